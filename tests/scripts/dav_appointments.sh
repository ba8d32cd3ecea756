#!/usr/bin/env bash
# The organiser's appointments on another device through a private CalDAV
# server (Radicale) and vdirsyncer: a note's "09:00 Dentist" is a 09:00 event
# there, listed by khal at its time (khal here reads every time in UTC, so the
# instants are checked, across both changes of the organiser's zone in 2027),
# and the phone moving it on the server moves the note's line.
# Arguments: the dayvane-replay executable, the build folder.
set -euo pipefail
build=$2
here=$(cd "$(dirname "$0")" && pwd)
data_tool="$build/dayvane-data"
[ -x "$data_tool" ] || { echo "SKIPPED: dayvane-data is not built (it needs libical and libnotify)"; exit 77; }
export TZ=Europe/Helsinki
source "$here/davserver.inc"
dav_require
dav_start
dav_device 1
dav_device 2
dav_clients 2

fail() { echo "FAIL: $*"; exit 1; }
org="$DAV_ROOT/organiser"
dev1="$DAV_ROOT/device1"
mkdir -p "$org"
data_sync() {
    "$data_tool" --dir "$org" --date 2026-12-20 sync \
        --calendar "$dev1/calendar" --contacts "$dev1/contacts"
}
note25() { local n; for n in $(seq 1 25); do if [ "$n" -le $# ]; then printf '%s\r\n' "${!n}"; else printf ' \r\n'; fi; done; }
# Marks the days (YYYY MM DD ...) in a box.dat of 2026, as the organiser keeps them.
marks() {
    /usr/bin/python3 - "$org/box.dat" "$@" <<'PY'
import sys
marks = bytearray(2232)
days = sys.argv[2:]
for y, m, d in zip(days[0::3], days[1::3], days[2::3]):
    marks[2 * ((int(y) - 2025) * 372 + (int(m) - 1) * 31 + int(d) - 1)] = 1
open(sys.argv[1], 'wb').write(marks)
PY
    touch -d 2026-06-01 "$org/box.dat"
}
# khal's lines of a day on device 2 (times in UTC).
khal_day() { dav_khal 2 list "$1" 1d; }

# 1. The notes: a day with appointments (one with an end) among its own lines,
#    and one on each day the organiser's zone changes its clock.
note25 'Christmas week' '09:00 Dentist' 'Room 5' ' ' '14:00-15:30 Meeting' >"$org/21122026.dat"
note25 '08:30 Summer time begins' >"$org/2832027.dat"
note25 '08:30 Summer time ends' >"$org/31102027.dat"
marks 2026 12 21 2027 3 28 2027 10 31
report=$(data_sync) || fail "the first sync ended with $?"
grep -qx 'organiser -> vdir: added 5, changed 0, deleted 0, conflicts 0' <<<"$report" ||
    fail "first sync: $report"
dav_sync 1
dav_sync 2

# 2. khal on device 2 lists each at its instant: 09:00 in Helsinki in December
#    is 07:00 UTC; 08:30 on 28 March 2027 (summer time from 03:00) 05:30 UTC;
#    08:30 on 31 October 2027 (winter time from 04:00) 06:30 UTC.
day=$(khal_day 2026-12-21)
grep -q '^07:00.* Dentist' <<<"$day" || fail "khal does not list the dentist at 07:00 UTC: $day"
grep -q '^12:00-13:30 Meeting' <<<"$day" || fail "khal does not list the meeting 12:00-13:30 UTC: $day"
grep -q 'Christmas week' <<<"$day" || fail "khal does not list the day's own item: $day"
! grep -q '09:00' <<<"$day" || fail "the appointment is still in the all-day item: $day"
day=$(khal_day 2027-03-28)
grep -q '^05:30.* Summer time begins' <<<"$day" || fail "28 March 2027: $day"
day=$(khal_day 2027-10-31)
grep -q '^06:30.* Summer time ends' <<<"$day" || fail "31 October 2027: $day"

# 3. A phone moves the dentist to 11:00 and renames it, on the server.
item=dayvane-20261221-0900.ics
dav_get calendar "$item" >"$DAV_ROOT/moved.ics" || fail "the server has no $item"
sed -i 's/^DTSTART;TZID=Europe\/Helsinki:20261221T090000/DTSTART;TZID=Europe\/Helsinki:20261221T110000/; s/^SUMMARY:Dentist/SUMMARY:Dentist Dr Who/' \
    "$DAV_ROOT/moved.ics"
grep -q 'T110000' "$DAV_ROOT/moved.ics" || fail "the phone's edit did not apply: $(cat "$DAV_ROOT/moved.ics")"
dav_put calendar "$item" "$DAV_ROOT/moved.ics"
dav_sync 1
report=$(data_sync) || fail "the sync back ended with $?"
grep -qx 'vdir -> organiser: added 0, changed 1, deleted 0, conflicts 0' <<<"$report" ||
    fail "sync back: $report"
expected=$(note25 'Christmas week' '11:00 Dentist Dr Who' 'Room 5' ' ' '14:00-15:30 Meeting' | sed 's/^ \r$/\r/')
[ "$(sed 's/^ \r$/\r/' "$org/21122026.dat")" = "$expected" ] ||
    fail "the note did not follow the phone: $(cat -A "$org/21122026.dat")"
dav_sync 1
dav_sync 2

# 4. Device 2 has it once, at 09:00 UTC, under the UID of its new time; the
#    organiser's remind reads the same line.
day=$(khal_day 2026-12-21)
[ "$(grep -c 'Dentist' <<<"$day")" -eq 1 ] || fail "device 2 does not have the dentist once: $day"
grep -q '^09:00.* Dentist Dr Who' <<<"$day" || fail "device 2 does not have the moved dentist at 09:00 UTC: $day"
[ -e "$DAV_ROOT/device2/calendar/dayvane-20261221-1100.ics" ] ||
    fail "device 2's items: $(ls "$DAV_ROOT/device2/calendar")"
[ ! -e "$DAV_ROOT/device2/calendar/$item" ] || fail "the old item stayed on device 2"

# 5. Nothing more to do on either side.
report=$(data_sync)
grep -qx 'organiser -> vdir: added 0, changed 0, deleted 0, conflicts 0' <<<"$report" &&
    grep -qx 'vdir -> organiser: added 0, changed 0, deleted 0, conflicts 0' <<<"$report" ||
    fail "a sync with nothing new: $report"
dav_sync 1
! grep -Eq 'Copying|Updating|Deleting' "$dev1/sync.log" ||
    fail "a sync with nothing new made server traffic: $(cat "$dev1/sync.log")"
echo "PASS: appointments are timed events on the other device, at their instants, and come back moved"
