#!/usr/bin/env bash
# Prints a note through a real print server: a private cupsd with a PDF printer
# as the default destination, driven by dayvane-replay --printer cups. The PDF's
# text must hold every line of the note; a disabled queue, a queue that rejects
# jobs and no print server at all must show "Printer is not ready" and print
# nothing. Arguments: the dayvane-replay executable, the build folder (KUVA.frc).
set -euo pipefail
replay=$1
build=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/printserver.inc"
printserver_require
printserver_start

work="$PS_ROOT/work"
mkdir -p "$work/data"
cp "$build/KUVA.frc" "$work/data/"

# 19 December 2026 marked (word 731 of box.dat: this year, month 12, day 19) and
# its note, in the notes' own character set (code page 437: ä 0x84, Ö 0x99, é 0x82).
{ head -c 1462 /dev/zero; printf '\x01'; head -c 769 /dev/zero; } >"$work/data/box.dat"
printf 'K\x84vely ja kahvi\r\n\x99ljynvaihto klo 14\r\nCaf\x82 Ren\x82 - p\x84iv\x84ll\x84\r\nlast line\r\n' \
    >"$work/data/19122026.dat"
expected=("12.19. 2026" "Kävely ja kahvi" "Öljynvaihto klo 14" "Café René - päivällä" "last line")

# Today is the 20th; Left puts the cursor on the 19th, P prints its note. A run
# that does not end (a print library waiting on the server) is stopped and
# fails the test.
print_note() {
    local status=0
    timeout "$PS_DEADLINE" "$replay" --dir "$work/data" --date 2026-12-20 --time 10:00 \
        --printer cups --keys '{Left}p{Esc}{Esc}' --trace "$work/trace.txt" || status=$?
    [ "$status" -eq 0 ] ||
        fail "$1: the run ended with status $status (124: not within $PS_DEADLINE s)"
}

# 1. The queue is ready: one PDF with every line of the note, in order.
start=$(date +%s%N)
print_note "a ready queue"
grep -qx 'printer status 0x90' "$work/trace.txt" || fail "the printer was not ready"
grep -qx 'printer close' "$work/trace.txt" || fail "the job was not finished"
printserver_wait_pdf
text=$(pdftotext -layout "$PS_FILE" -) || fail "pdftotext cannot read $PS_FILE"
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
echo "P to PDF in $elapsed ms (including the program's start and end)"
remaining=$(printf '%s\n' "$text" | sed 's/^[[:space:]]*//; s/[[:space:]]*$//' | grep -v '^$') ||
    fail "the PDF has no text"
for line in "${expected[@]}"; do
    first=$(printf '%s\n' "$remaining" | head -n 1)
    [ "$first" = "$line" ] || fail "expected the line '$line', the PDF has '$first'"
    remaining=$(printf '%s\n' "$remaining" | tail -n +2)
done
[ -z "$remaining" ] || fail "the PDF has more lines than the note: $remaining"
header=$(printf '%s\n' "$text" | grep -m1 '12.19. 2026') || fail "the PDF has no header line: $text"
[[ "$header" =~ ^[[:space:]]{10,} ]] || fail "the header line is not indented: '$header'"
# The page keeps a margin of about 2 cm (57 points) clear at the left and the
# top, where a note's lines begin (they are too short and too few to reach the
# right and the bottom), and its words are text.
boxes=$(pdftotext -bbox "$PS_FILE" -) || fail "pdftotext -bbox cannot read $PS_FILE"
read -r left top < <(awk '/<word / { n = split($0, f, "\""); x = f[2]; y = f[4]
        if (!seen || x < l) l = x; if (!seen || y < t) t = y; seen = 1 }
    END { if (seen) printf "%d %d\n", l, t }' <<<"$boxes") ||
    fail "the PDF's words have no boxes: $(head -c 2000 <<<"$boxes")"
echo "margins: left $left points, top $top points"
[ "${left:-0}" -ge 50 ] && [ "${top:-0}" -ge 50 ] || fail "a margin under 2 cm: left $left, top $top"
rm -f "$PS_PDF"/*.pdf

# 2-4. Not ready: the box until Esc, no job, nothing printed. The server has
# taken no new job once the run has ended (a job is sent while the program
# runs, so none can come after it).
expect_not_ready() {
    local why=$1 jobs
    jobs=$(printserver_job_count)
    print_note "$why"
    grep -q '^text 0 38 270 0 default 1 Printer is not ready$' "$work/trace.txt" ||
        fail "$why: no 'Printer is not ready' box"
    ! grep -qx 'printer open' "$work/trace.txt" || fail "$why: the printer was opened"
    [ "$(printserver_job_count)" -eq "$jobs" ] || fail "$why: a job was sent: $(lpstat -W all -o 2>&1)"
    [ "$(printserver_pdf_count)" -eq 0 ] || fail "$why: something was printed"
}
printserver_admin cupsdisable dayvanepdf
expect_not_ready "a disabled queue"
printserver_admin cupsenable dayvanepdf
printserver_admin cupsreject dayvanepdf
expect_not_ready "a queue that rejects jobs"
printserver_admin cupsaccept dayvanepdf
printserver_stop_server
expect_not_ready "no print server"

echo "PASS: printed through the print server; not-ready cases shown"
