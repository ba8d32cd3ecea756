#!/usr/bin/env bash
# dayvane-data sync on a full folder: a note on every day of the three years
# (1080 of the 1095: the second day of each of the 15 pairs that share a note
# file has none) and 199 cards. Prints one line a figure (figure, measured,
# target, verdict, separated by tabs): the sync into empty vdirs, the sync with
# nothing changed, and the sync after one note changed, each the median of the
# rounds. BENCH_BUILD names the build folder (default build/); BENCH_QUICK=1
# runs fewer rounds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BENCH_BUILD:-$here/../build}
tool=$build/dayvane-data
[ -x "$tool" ] || { echo "sync_bench: no $tool (build it first)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/share  # the backups a writing run makes, not in the user's home
if [ "${BENCH_QUICK:-0}" = 1 ]; then rounds=3; else rounds=9; fi
today=2026-06-15

{
    printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:bench\r\n'
    for ((d = 0; d < 1095; d++)); do
        day=$(date -u -d "2025-01-01 + $d days" +%Y%m%d)
        printf 'BEGIN:VEVENT\r\nUID:b%s\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:%s\r\n' "$day" "$day"
        printf 'SUMMARY:Day %s: a meeting\r\nDESCRIPTION:a second line\\na third line\r\nEND:VEVENT\r\n' "$day"
    done
    printf 'END:VCALENDAR\r\n'
} >"$work/notes.ics"
for ((c = 1; c <= 199; c++)); do
    printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nN:Person%03d;Given;;;\r\nFN:Given Person%03d\r\nADR:;;Street %d;City;;%05d;\r\nTEL:040 %07d\r\nEND:VCARD\r\n' \
        "$c" "$c" "$c" "$c" "$c"
done >"$work/cards.vcf"
mkdir "$work/org"
"$tool" --dir "$work/org" --date $today import ics "$work/notes.ics" >/dev/null
"$tool" --dir "$work/org" --date $today import vcf "$work/cards.vcf" >/dev/null
notes=$(ls "$work/org" | grep -c '^[0-9]*\.dat$' || true)
[ "$notes" -ge 1080 ] || { echo "sync_bench: only $notes note files" >&2; exit 1; }

sync_once() {
    "$tool" --dir "$work/org" --date $today sync \
        --calendar "$work/calendar" --contacts "$work/contacts" >/dev/null
}
# milliseconds COMMAND...: the wall time of one run.
milliseconds() {
    local start end
    start=$(date +%s%N)
    "$@"
    end=$(date +%s%N)
    echo $(( (end - start) / 1000000 ))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
figure() {  # figure NAME TARGET_MS COMMAND...: the median over the rounds
    local name=$1 target=$2; shift 2
    local times=() i value verdict=-
    for (( i = 0; i < rounds; i++ )); do times+=("$("$@")"); done
    value=$(printf '%s\n' "${times[@]}" | median)
    [ "$target" = - ] || { [ "$value" -lt "$target" ] && verdict=PASS || verdict=FAIL; }
    printf '%s\t%s ms\t%s\t%s\n' "$name" "$value" "$([ "$target" = - ] && echo - || echo "< $target ms")" "$verdict"
}

into_empty() {
    rm -rf "$work/calendar" "$work/contacts" "$work/org/.dayvane-sync"
    milliseconds sync_once
}
one_note_changed() {
    printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:bench\r\nBEGIN:VEVENT\r\nUID:x%s\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:20260615\r\nSUMMARY:one more line %s\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' \
        "$RANDOM" "$RANDOM" >"$work/one.ics"
    "$tool" --dir "$work/org" --date $today import ics "$work/one.ics" >/dev/null
    milliseconds sync_once
}

figure "sync into empty vdirs, $notes notes, 199 cards" 2000 into_empty
figure "sync with nothing changed" 200 milliseconds sync_once
figure "sync after one note changed" - one_note_changed
