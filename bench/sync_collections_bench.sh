#!/usr/bin/env bash
# dayvane-data sync over 20 collections a phone has, named by the configuration
# file with two "/*" paths: 10 calendars holding 5,000 events of another client
# in all (timed, in a zone with its VTIMEZONE, one in 500 a weekly series)
# spread over the three years, and 10 address books holding 2,000 vCards in all
# (199 fit the card file, the rest are left alone and counted), an empty data
# folder. Prints one line a figure (figure, measured, target, verdict,
# separated by tabs), each the median of the rounds: the first (full) sync; the
# sync with nothing changed since a sync that changed nothing, by its processor
# time (user + system) and by its wall time at best (a loaded machine only ever
# adds to it); the peak memory of the first sync. The backups go to the work
# folder, not the user's. BENCH_BUILD names the build folder (default build/);
# BENCH_QUICK=1 runs fewer rounds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BENCH_BUILD:-$here/../build}
tool=$build/dayvane-data
[ -x "$tool" ] || { echo "sync_collections_bench: no $tool (build it first)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "sync_collections_bench: needs /usr/bin/time (package time)" >&2; exit 1; }
source "$here/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "${BENCH_QUICK:-0}" = 1 ]; then rounds=3; else rounds=5; fi
today=2026-06-15
export TZ=Europe/Helsinki
export XDG_DATA_HOME=$work/share      # the backups a sync makes before it writes
export XDG_CONFIG_HOME=$work/config  # the configuration below, not the user's

/usr/bin/python3 - "$work" <<'PY'
import datetime, os, sys
work = sys.argv[1]
zone = ("BEGIN:VTIMEZONE\r\nTZID:Europe/Helsinki\r\nBEGIN:STANDARD\r\nDTSTART:19701025T040000\r\n"
        "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0200\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
        "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T030000\r\nTZOFFSETFROM:+0200\r\n"
        "TZOFFSETTO:+0300\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n")
for c in range(10):
    os.makedirs(f"{work}/phone/calendars/calendar-{c}")
    os.makedirs(f"{work}/phone/contacts/book-{c}")
first = datetime.date(2025, 1, 1)
for n in range(5000):
    day = first + datetime.timedelta(days=n % 1095)
    hour = 8 + n // 1095
    rule = "RRULE:FREQ=WEEKLY;COUNT=10\r\n" if n % 500 == 0 else ""
    with open(f"{work}/phone/calendars/calendar-{n % 10}/{n:05d}-phone.ics", "w", newline="") as f:
        f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\n" + zone +
                f"BEGIN:VEVENT\r\nUID:phone-event-{n}\r\nDTSTAMP:20260101T000000Z\r\n"
                f"DTSTART;TZID=Europe/Helsinki:{day:%Y%m%d}T{hour:02d}0000\r\n"
                f"DTEND;TZID=Europe/Helsinki:{day:%Y%m%d}T{hour:02d}3000\r\n{rule}"
                f"SUMMARY:Meeting {n}\r\nLOCATION:Room {n % 40}\r\n"
                "END:VEVENT\r\nEND:VCALENDAR\r\n")
for n in range(2000):
    with open(f"{work}/phone/contacts/book-{n % 10}/{n:05d}-phone.vcf", "w", newline="") as f:
        f.write(f"BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-contact-{n}\r\nN:Person{n:04d};Given;;;\r\n"
                f"FN:Given Person{n:04d}\r\nEMAIL:p{n}@example.org\r\nTEL;TYPE=CELL:040 {n:07d}\r\n"
                f"ADR;TYPE=HOME:;;Street {n};City;;{n:05d};Finland\r\nEND:VCARD\r\n")
os.makedirs(f"{work}/config/dayvane")
with open(f"{work}/config/dayvane/config", "w") as f:
    f.write(f"[calendar phone]\npath = {work}/calendars/*\n"
            f"[contacts phone]\npath = {work}/contacts/*\n")
PY

fresh() {
    rm -rf "$work/org" "$work/calendars" "$work/contacts" "$work/share"
    mkdir "$work/org"
    cp -r "$work/phone/calendars" "$work/phone/contacts" "$work/"
}
# timed: one sync; adds "wall user system" (milliseconds) to the file $1.
timed() {
    /usr/bin/python3 - "$1" "$tool" --dir "$work/org" --date $today sync <<'PY' >"$work/report"
import os, sys, time
out, command = sys.argv[1], sys.argv[2:]
start = time.perf_counter()
pid = os.fork()
if pid == 0:
    os.execv(command[0], command)
_, status, usage = os.wait4(pid, 0)
wall = time.perf_counter() - start
if status != 0:
    sys.exit(f"sync_collections_bench: the sync ended with status {status >> 8}")
with open(out, "a") as f:
    print(round(wall * 1000), round(usage.ru_utime * 1000), round(usage.ru_stime * 1000), file=f)
PY
}
wall() { awk '{ print $1 }' "$1"; }
cpu() { awk '{ print $2 + $3 }' "$1"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
least() { sort -n | head -n 1; }
line() {  # line NAME VALUE UNIT TARGET
    local verdict=-
    if [ "$4" != - ]; then [ "$2" -le "$4" ] && verdict=PASS || verdict=FAIL; fi
    printf '%s\t%s %s\t%s\t%s\n' "$1" "$2" "$3" "$([ "$4" = - ] && echo - || echo "<= $4 $3")" \
        "$verdict"
}

rm -f "$work/first" "$work/second" "$work/unchanged"
for (( i = 0; i < rounds; i++ )); do
    fresh
    timed "$work/first"
    timed "$work/second"
    did_nothing second
    timed "$work/unchanged"
    timed "$work/unchanged"
    did_nothing unchanged
done
fresh
/usr/bin/time -f '%M' -o "$work/peak" "$tool" --dir "$work/org" --date $today sync >"$work/report"
shown=$(grep -c . <(ls "$work/org" | grep '^[0-9]*\.dat$') || true)
echo "# 20 collections: $shown noted days; $(grep '^not shown' "$work/report" || echo 'all shown')" >&2
line "sync of 20 collections (5000 events, 2000 vCards), first" "$(wall "$work/first" | median)" ms 2000
line "the same, nothing changed: processor time" "$(cpu "$work/unchanged" | median)" ms 200
line "the same, nothing changed: wall time at best" "$(wall "$work/unchanged" | least)" ms 200
line "the same, nothing changed: wall time" "$(wall "$work/unchanged" | median)" ms -
line "peak memory of the first sync" "$(( $(cat "$work/peak") / 1024 ))" MB 60
