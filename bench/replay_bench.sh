#!/usr/bin/env bash
# dayvane-replay's speed through a long generated key script, with and without
# a trace, and its peak memory when it runs the whole script or quits after a
# quarter of it.
# Called by bench/run with the build folder; BENCH_QUICK=1 runs a shorter script.
set -euo pipefail
build=${BENCH_BUILD:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "${BENCH_QUICK:-0}" = 1 ]; then keys=100000 rounds=3; else keys=400000 rounds=5; fi

# A session's mix: the day cursor about the week, a month forward and back
# (each redraws the month), eight keys a cycle. The date is a Wednesday, so
# every move moves; PgDn and PgUp leave the cursor on the 1st, a Tuesday.
cycle='{Right}{Right}{Left}{Left}{Down}{Up}{PgDn}{PgUp}'
cycles() {  # cycles COUNT: the cycle COUNT times
    local chunk="" i
    for (( i = 0; i < 1000; i++ )); do chunk+=$cycle; done
    for (( i = 0; i < $1 / 1000; i++ )); do printf '%s' "$chunk"; done
    for (( i = 0; i < $1 % 1000; i++ )); do printf '%s' "$cycle"; done
}
cycles $(( keys / 8 )) >"$work/long.keys"
# The same text with Esc (quit) after a quarter of it: the script held is the
# same, the keys run a quarter, so any difference in memory is what keys cost.
{ cycles $(( keys / 32 )); printf '{Esc}'; cycles $(( keys / 8 - keys / 32 )); } >"$work/short.keys"
mkdir -p "$work/data"
cp "$build/KUVA.frc" "$work/data/"

# run KEYFILE [OPTION...]: prints "seconds peak-KB"; the script runs out (124)
# or quits (0).
run() {
    local keyfile=$1; shift
    local line seconds rss status
    line=$("$build/run_probe" "$build/dayvane-replay" --dir "$work/data" --date 2026-12-16 \
        --time 10:00 --keys-file "$keyfile" "$@")
    read -r seconds rss status <<<"$line"
    [ "$status" = 124 ] || [ "$status" = 0 ] || { echo "replay_bench: dayvane-replay ended with $status" >&2; exit 1; }
    echo "$seconds $rss"
}
# The median of the rounds' times, the largest peak.
measure() {
    local times=() peak=0 seconds rss i
    for (( i = 0; i < rounds; i++ )); do
        read -r seconds rss < <(run "$@")
        times+=("$seconds")
        (( rss > peak )) && peak=$rss
    done
    printf '%s\n' "${times[@]}" | sort -g | awk -v peak="$peak" \
        '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)], peak }'
}

read -r plain plain_rss < <(measure "$work/long.keys")
read -r traced traced_rss < <(measure "$work/long.keys" --trace "$work/trace.txt")
read -r _ short_rss < <(rounds=1 measure "$work/short.keys")

awk -v keys="$keys" -v plain="$plain" -v traced="$traced" -v long="$plain_rss" \
    -v longtraced="$traced_rss" -v short="$short_rss" 'BEGIN {
    rate = keys / plain
    printf "replay keys a second, no trace (%d keys)\t%.0f\t>= 300000\t%s\n", keys, rate,
        (rate >= 300000 ? "PASS" : "FAIL")
    printf "replay keys a second, --trace (%d keys)\t%.0f\t-\t-\n", keys, keys / traced
    flat = (long <= short * 1.1)
    printf "replay peak memory, %dk keys vs %dk of the same script, MB\t%.1f vs %.1f (traced %.1f)\tflat (<= +10%%)\t%s\n",
        keys / 1000, keys / 4000, long / 1024, short / 1024, longtraced / 1024, (flat ? "PASS" : "FAIL")
}'
