#!/usr/bin/env bash
# dayvane-replay's speed through a long generated key script (the day cursor
# about the week, a month forward and back: a quarter of the keys redraw the
# month), with and without a trace, against replay_floor (bench/replay_floor.cpp),
# which does strictly less than the replay: the same script read, split into
# its keys, and a character cell filled for each key. The figure is the
# replay's CPU time over the floor's, the three run in turns, the median of the
# rounds' ratios; the targets (30x, traced 60x) are a little under twice
# today's, so that a replay twice as slow fails. Its peak memory when it runs
# the whole script or quits after a quarter of it must agree within 10 %.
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

# run KEYFILE [OPTION...]: prints "seconds peak-KB cpu-seconds"; the script
# runs out (124) or quits (0).
run() {
    local keyfile=$1; shift
    local line seconds rss status cpu
    line=$("$build/run_probe" "$build/dayvane-replay" --dir "$work/data" --date 2026-12-16 \
        --time 10:00 --keys-file "$keyfile" "$@")
    read -r seconds rss status cpu <<<"$line"
    [ "$status" = 124 ] || [ "$status" = 0 ] || { echo "replay_bench: dayvane-replay ended with $status" >&2; exit 1; }
    echo "$seconds $rss $cpu"
}
# The floor's CPU seconds for the same script (bench/replay_floor.cpp).
floor() {
    local seconds rss status cpu
    read -r seconds rss status cpu < <("$build/run_probe" "$build/replay_floor" "$work/long.keys" | tail -n 1)
    [ "$status" = 0 ] || { echo "replay_bench: replay_floor ended with $status" >&2; exit 1; }
    echo "$cpu"
}

# Each round runs the floor, the plain replay and the traced one in turns, so
# that the load of the machine falls on all three alike; a round's figures are
# CPU time (waiting for a core is not in it) as a multiple of its floor's.
# Printed: the medians of the rounds' ratios and wall times, the largest peaks.
ratios=() traced_ratios=() plain_times=() traced_times=() plain_rss=0 traced_rss=0
for (( i = 0; i < rounds; i++ )); do
    base=$(floor)
    read -r seconds rss cpu < <(run "$work/long.keys")
    ratios+=("$(echo "scale=4; $cpu / $base" | bc)") plain_times+=("$seconds")
    (( rss > plain_rss )) && plain_rss=$rss
    read -r seconds rss cpu < <(run "$work/long.keys" --trace "$work/trace.txt")
    traced_ratios+=("$(echo "scale=4; $cpu / $base" | bc)") traced_times+=("$seconds")
    (( rss > traced_rss )) && traced_rss=$rss
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
read -r _ short_rss _ < <(run "$work/short.keys")

awk -v keys="$keys" -v ratio="$(median "${ratios[@]}")" -v traced="$(median "${traced_ratios[@]}")" \
    -v plain_s="$(median "${plain_times[@]}")" -v traced_s="$(median "${traced_times[@]}")" \
    -v long="$plain_rss" -v longtraced="$traced_rss" -v short="$short_rss" 'BEGIN {
    printf "replay CPU time against its floor, no trace (%d keys; %.0f keys a second)\t%.2fx floor\t<= 30x floor\t%s\n",
        keys, keys / plain_s, ratio, (ratio <= 30 ? "PASS" : "FAIL")
    printf "replay CPU time against its floor, --trace (%d keys; %.0f keys a second)\t%.2fx floor\t<= 60x floor\t%s\n",
        keys, keys / traced_s, traced, (traced <= 60 ? "PASS" : "FAIL")
    flat = (long <= short * 1.1)
    printf "replay peak memory, %dk keys vs %dk of the same script, MB\t%.1f vs %.1f (traced %.1f)\tflat (<= +10%%)\t%s\n",
        keys / 1000, keys / 4000, long / 1024, short / 1024, longtraced / 1024, (flat ? "PASS" : "FAIL")
}'
