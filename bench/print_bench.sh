#!/usr/bin/env bash
# dayvane-data print: a month whose every day has a full note (25 lines) and a
# birthday, and the year of such notes, each to a PDF file. Prints one line a
# figure (figure, measured, target, verdict, separated by tabs): the median of
# the rounds, the month at most 0.1 s and the year at most 0.2 s, the tool's
# start and end included. BENCH_BUILD names the build folder (default
# build/); BENCH_QUICK=1 runs one round.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BENCH_BUILD:-$here/../build}
tool=$build/dayvane-data
[ -x "$tool" ] || { echo "print_bench: no $tool (build it first)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/share PAPERSIZE=a4
if [ "${BENCH_QUICK:-0}" = 1 ]; then rounds=1; else rounds=9; fi
today=2026-12-20
mkdir -p "$work/data/contacts"

# Every day of 2026 marked, with a full note; a contact born on each day of
# December.
/usr/bin/python3 - "$work/data" <<'PY'
import datetime, os, sys
folder = sys.argv[1]
marks = bytearray(2232)
day = datetime.date(2026, 1, 1)
while day.year == 2026:
    marks[2 * (372 + (day.month - 1) * 31 + day.day - 1)] = 1
    lines = [f"{n:02d}:00 Line {n} of the note of {day.isoformat()}, to the end" for n in range(25)]
    with open(f"{folder}/{day.day}{day.month}{day.year}.dat", "wb") as f:
        f.write("".join(line[:46] + "\r\n" for line in lines).encode("latin-1"))
    day += datetime.timedelta(days=1)
with open(f"{folder}/box.dat", "wb") as f:
    f.write(marks)
os.utime(f"{folder}/box.dat", (1790000000, 1790000000))  # dated 2026
for d in range(1, 32):
    with open(f"{folder}/contacts/person{d}.vcf", "w") as f:
        f.write(f"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person Number {d}\r\n"
                f"N:Number {d};Person;;;\r\nBDAY:1980-12-{d:02d}\r\nEND:VCARD\r\n")
PY
"$tool" --dir "$work/data" --date $today print month -o "$work/check.pdf"
[ -s "$work/check.pdf" ] || { echo "print_bench: no PDF made" >&2; exit 1; }

seconds() {  # seconds COMMAND...: the wall time of one run, in seconds
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null || true
    end=$(date +%s%N)
    echo "scale=3; ($end - $start) / 1000000000" | bc
}
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f\n", v[int((NR + 1) / 2)] }'; }

figure() {  # figure NAME TARGET COMMAND...: the median over the rounds
    local name=$1 target=$2; shift 2
    local times=() i value verdict
    for (( i = 0; i < rounds; i++ )); do times+=("$(seconds "$@")"); done
    value=$(printf '%s\n' "${times[@]}" | median)
    verdict=$(echo "$value <= $target" | bc -l | sed 's/1/PASS/; s/0/FAIL/')
    printf '%s\t%s s\t%s\t%s\n' "$name" "$value" "<= $target s" "$verdict"
}

figure "print month, a full note and a birthday every day" 0.1 \
    "$tool" --dir "$work/data" --date $today print month -o "$work/month.pdf"
figure "print year, every day noted" 0.2 \
    "$tool" --dir "$work/data" --date $today print year -o "$work/year.pdf"
