#!/usr/bin/env bash
# Prints a month with dayvane-data through a real print server: a private cupsd
# with a PDF printer as the default destination. The printed PDF must hold the
# month's title and note, the job must carry the month's name; an unknown
# printer, a queue that rejects jobs and no print server at all are status 69
# with a line saying which.
# Arguments: the dayvane-replay executable (unused), the build folder.
set -euo pipefail
build=$2
data_tool="$build/dayvane-data"
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$data_tool" ] || { echo "SKIPPED: dayvane-data is not built"; exit 77; }
source "$here/printserver.inc"
printserver_require
printserver_start

work="$PS_ROOT/work"
mkdir -p "$work/data"
# 19 December 2026 marked (word 731 of box.dat: this year, month 12, day 19) and
# its note, in the notes' own character set (code page 437: ä 0x84).
{ head -c 1462 /dev/zero; printf '\x01'; head -c 769 /dev/zero; } >"$work/data/box.dat"
printf 'K\x84vely ja kahvi\r\nlast line\r\n' >"$work/data/19122026.dat"

print_month() {
    PAPERSIZE=a4 "$data_tool" --dir "$work/data" --date 2026-12-20 print month "$@"
}

# 1. The default destination: one PDF with the month's title and its note, its
# file named by cups-pdf after the job's title.
print_month 2>"$work/err" || fail "the print ended with status $? ($(cat "$work/err"))"
printserver_wait_pdf
text=$(pdftotext -layout "$PS_FILE" -)
for line in "December 2026" "Kävely ja kahvi" "last line" "Monday"; do
    grep -qF "$line" <<<"$text" || fail "the printed page lacks '$line': $text"
done
pdf=$(find "$PS_PDF" -name '*.pdf' | head -n 1)
case "$(basename "$pdf")" in
    *Dayvane_December_2026*) ;;
    *) fail "the job is not named 'Dayvane December 2026': $(basename "$pdf")" ;;
esac
rm -f "$PS_PDF"/*.pdf

# 2. A printer named: the same queue by name.
print_month 2026-11 --printer dayvanepdf || fail "--printer dayvanepdf ended with status $?"
printserver_wait_pdf
text=$(pdftotext -layout "$PS_FILE" -)
grep -qF "November 2026" <<<"$text" || fail "the printed page is not November: $text"
rm -f "$PS_PDF"/*.pdf

# 3. No such printer, then no print server: 69, one line saying which.
expect_69() {
    local why=$1 says=$2
    shift 2
    set +e
    print_month "$@" 2>"$work/err"
    local status=$?
    set -e
    [ "$status" -eq 69 ] || fail "$why: status $status, not 69 ($(cat "$work/err"))"
    grep -q "$says" "$work/err" || fail "$why: the message does not say '$says': $(cat "$work/err")"
}
expect_69 "an unknown printer" "no printer named nosuch" --printer nosuch
cupsreject dayvanepdf
expect_69 "a queue that rejects jobs" "dayvanepdf took no job"
cupsaccept dayvanepdf
printserver_stop_server
expect_69 "no print server" "no print server"
[ "$(printserver_pdf_count)" -eq 0 ] || fail "something was printed"

echo "PASS: the month printed through the print server; no printer and no server are 69"
