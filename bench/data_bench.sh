#!/usr/bin/env bash
# dayvane-data on a full folder: a note on every day of the three years of the
# window and 199 cards. Prints one line a figure (figure, measured, target,
# verdict, separated by tabs): the export and the import of the notes
# (iCalendar) and of the cards (vCard, CSV), each the median of the rounds,
# the import into an empty folder. BENCH_BUILD names the build folder
# (default build/); BENCH_QUICK=1 runs one round.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BENCH_BUILD:-$here/../build}
tool=$build/dayvane-data
[ -x "$tool" ] || { echo "data_bench: no $tool (build it first)" >&2; exit 1; }
[ -x "$build/run_probe" ] || { echo "data_bench: no $build/run_probe (a build with -DDAYVANE_BENCH=ON)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/share  # the backups a writing run makes, not in the user's home
if [ "${BENCH_QUICK:-0}" = 1 ]; then rounds=1; else rounds=5; fi
today=2026-12-20

# The full folder, made by the tool itself: every day of the window has an
# event of four lines (1095 days; the second day of each of the 15 pairs that
# share a note file is left out, as the organiser keeps them apart), 199 cards.
{
    printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:bench\r\n'
    for offset in $(seq 0 1094); do
        day=$(date -u -d "2025-01-01 + $offset days" +%Y%m%d)
        printf 'BEGIN:VEVENT\r\nUID:b%s\r\nDTSTAMP:20261201T000000Z\r\nDTSTART;VALUE=DATE:%s\r\n' "$day" "$day"
        printf 'SUMMARY:Day %s: a meeting with the team\r\nLOCATION:Room 4\\, second floor\r\n' "$day"
        printf 'DESCRIPTION:Agenda: the budget\\, the plans for spring and the party after it\\nBring coffee\r\nEND:VEVENT\r\n'
    done
    printf 'END:VCALENDAR\r\n'
} >"$work/seed.ics"
{
    printf 'kind,last,first,company,street,st_zip,city,phone\r\n'
    for i in $(seq 1 199); do
        printf 'person,Lastname%03d,First%d,,Street %d,ST %05d,City %d,+358 40 %07d\r\n' "$i" "$i" "$i" "$i" "$i" "$i"
    done
} >"$work/seed.csv"
mkdir "$work/full"
"$tool" --dir "$work/full" --date $today import ics "$work/seed.ics" >/dev/null
"$tool" --dir "$work/full" --date $today import csv "$work/seed.csv" >/dev/null
notes=$(ls "$work/full" | grep -c '^[0-9]*\.dat$' || true)
[ "$notes" -ge 1080 ] || { echo "data_bench: only $notes note files" >&2; exit 1; }

# seconds COMMAND...: "wall cpu" of one run, in seconds (bench/run_probe.cpp;
# the CPU time is user and system, which waiting for a core is not in).
seconds() {
    local wall rss status cpu
    read -r wall rss status cpu < <("$build/run_probe" "$@" | tail -n 1)
    [ "$status" = 0 ] || { echo "data_bench: $* ended with $status" >&2; exit 1; }
    echo "$wall $cpu"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# figure NAME CPU_MS COMMAND...: the medians over the rounds of the CPU time,
# against CPU_MS (about 1.7 times the figure of data_results.md, so that a
# command twice as slow fails, whatever else runs on the machine), and of the
# wall time, against a second (which catches time spent waiting on the disk).
figure() {
    local name=$1 target=$2; shift 2
    local walls=() cpus=() i wall cpu verdict
    for (( i = 0; i < rounds; i++ )); do
        read -r wall cpu < <("$@")
        walls+=("$wall") cpus+=("$cpu")
    done
    wall=$(printf '%s\n' "${walls[@]}" | median | awk '{ printf "%d", $1 * 1000 }')
    cpu=$(printf '%s\n' "${cpus[@]}" | median | awk '{ printf "%d", $1 * 1000 }')
    verdict=$([ "$cpu" -lt "$target" ] && [ "$wall" -lt 1000 ] && echo PASS || echo FAIL)
    printf '%s\t%s ms CPU, %s ms wall\t< %s ms CPU, < 1000 ms wall\t%s\n' \
        "$name" "$cpu" "$wall" "$target" "$verdict"
}

export_notes() { seconds "$tool" --dir "$work/full" --date $today export ics -o "$work/notes.ics"; }
import_notes() {
    rm -rf "$work/empty"; mkdir "$work/empty"
    seconds "$tool" --dir "$work/empty" --date $today import ics "$work/notes.ics"
}
import_notes_again() { seconds "$tool" --dir "$work/full" --date $today import ics "$work/notes.ics"; }
export_cards() { seconds "$tool" --dir "$work/full" --date $today export vcf -o "$work/cards.vcf"; }
import_cards() {
    rm -rf "$work/empty"; mkdir "$work/empty"
    seconds "$tool" --dir "$work/empty" --date $today import vcf "$work/cards.vcf"
}
export_csv() { seconds "$tool" --dir "$work/full" --date $today export csv -o "$work/cards.csv"; }
import_csv() {
    rm -rf "$work/empty"; mkdir "$work/empty"
    seconds "$tool" --dir "$work/empty" --date $today import csv "$work/cards.csv"
}

export_notes >/dev/null  # notes.ics for the imports
export_cards >/dev/null
figure "export ics, $notes notes" 45 export_notes
figure "import ics into an empty folder" 210 import_notes
figure "import ics again (all there)" 100 import_notes_again
figure "export vcf, 199 cards" 13 export_cards
figure "import vcf into an empty folder" 13 import_cards
figure "export csv, 199 cards" 13 export_csv
figure "import csv into an empty folder" 13 import_csv
