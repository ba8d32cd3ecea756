#!/usr/bin/env bash
# dayvane-data sync on a full folder: a note on every day of the three years
# (the days of the five shared-name pairs a year aside: a pair shares one file,
# so one day of each stays without) and 199 cards. Measures the first sync into
# empty vdirs, a sync with nothing changed (the median of 9 runs), and a sync
# after one note changed. Build folder: BENCH_BUILD, or the first argument.
set -euo pipefail
build=${BENCH_BUILD:-${1:?usage: sync_bench.sh BUILD_FOLDER}}
tool="$build/dayvane-data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/org"
today=2026-06-15

{
    printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n'
    for ((d = 0; d < 1095; d++)); do
        day=$(date -u -d "2025-01-01 + $d days" +%Y%m%d)
        printf 'BEGIN:VEVENT\r\nUID:bench-%s\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:%s\r\nSUMMARY:Day %s\r\nDESCRIPTION:a second line\\na third line\r\nEND:VEVENT\r\n' \
            "$day" "$day" "$day"
    done
    printf 'END:VCALENDAR\r\n'
} >"$work/notes.ics"
for ((c = 1; c <= 199; c++)); do
    printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nN:Person%03d;Given;;;\r\nFN:Given Person%03d\r\nADR:;;Street %d;City;;%05d;\r\nTEL:040 %07d\r\nEND:VCARD\r\n' \
        "$c" "$c" "$c" "$c" "$c"
done >"$work/cards.vcf"
"$tool" --dir "$work/org" --date $today import ics "$work/notes.ics" >/dev/null
"$tool" --dir "$work/org" --date $today import vcf "$work/cards.vcf" >/dev/null
notes=$(ls "$work/org" | grep -v -e '^box.dat$' -e '^puhnum.dat$' | grep -c '\.dat$' || true)
cards=$(( ($(stat -c %s "$work/org/puhnum.dat") / 115) - 1 ))

ms() { echo $(( ($2 - $1) / 1000000 )).$(( ($2 - $1) / 100000 % 10 )); }
sync_once() {
    "$tool" --dir "$work/org" --date $today sync --calendar "$work/calendar" --contacts "$work/contacts" >/dev/null
}
start=$(date +%s%N); sync_once; end=$(date +%s%N)
first=$(ms "$start" "$end")
times=()
for _ in 1 2 3 4 5 6 7 8 9; do
    start=$(date +%s%N); sync_once; end=$(date +%s%N)
    times+=($((end - start)))
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 5p)
printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VEVENT\r\nUID:bench-extra\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:20260615\r\nSUMMARY:one more line\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' \
    >"$work/one.ics"
"$tool" --dir "$work/org" --date $today import ics "$work/one.ics" >/dev/null
start=$(date +%s%N); sync_once; end=$(date +%s%N)
one=$(ms "$start" "$end")

echo "sync of a full folder ($notes note files, $cards cards; $(ls "$work/calendar" | wc -l) events, $(ls "$work/contacts" | wc -l) vCards):"
echo "  into empty vdirs:        $first ms   (target under 2000 ms)"
echo "  nothing changed:         $(ms 0 "$median") ms   (median of 9; target under 200 ms)"
echo "  after one note changed:  $one ms"
