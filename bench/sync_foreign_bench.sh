#!/usr/bin/env bash
# dayvane-data sync with a phone's calendar and address book: 5,000 events of
# another client (timed, in a zone with its VTIMEZONE, with an alarm; a weekly
# series among them) spread over the three years, and 2,000 vCards (199 fit the
# card file, the rest are left alone and counted). Prints one line a figure
# (figure, measured, target, verdict, separated by tabs), each the median of the
# rounds: the first sync; the sync with nothing changed since a sync that
# changed nothing, by its processor time (user + system, which waiting for a
# core on a loaded machine is not in) and by its wall time at best (the load
# only ever adds to it); the sync right after the first (which also backs up
# what the first wrote), shown without a target; the peak memory of the first
# sync. The backups go to the work folder, not the user's. BENCH_BUILD names
# the build folder (default build/); BENCH_QUICK=1 runs fewer rounds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BENCH_BUILD:-$here/../build}
tool=$build/dayvane-data
[ -x "$tool" ] || { echo "sync_foreign_bench: no $tool (build it first)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "sync_foreign_bench: needs /usr/bin/time (package time)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "${BENCH_QUICK:-0}" = 1 ]; then rounds=3; else rounds=5; fi
today=2026-06-15
export TZ=Europe/Helsinki
export XDG_DATA_HOME=$work/share  # the backups a sync makes before it writes

/usr/bin/python3 - "$work" <<'PY'
import datetime, os, sys
work = sys.argv[1]
os.makedirs(f"{work}/phone/calendar"); os.makedirs(f"{work}/phone/contacts")
zone = ("BEGIN:VTIMEZONE\r\nTZID:Europe/Helsinki\r\nBEGIN:STANDARD\r\nDTSTART:19701025T040000\r\n"
        "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0200\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
        "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T030000\r\nTZOFFSETFROM:+0200\r\n"
        "TZOFFSETTO:+0300\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n")
first = datetime.date(2025, 1, 1)
for n in range(5000):
    day = first + datetime.timedelta(days=n % 1095)
    hour = 8 + n // 1095
    rule = "RRULE:FREQ=WEEKLY;COUNT=10\r\n" if n % 500 == 0 else ""
    with open(f"{work}/phone/calendar/{n:05d}-phone.ics", "w", newline="") as f:
        f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\n" + zone +
                f"BEGIN:VEVENT\r\nUID:phone-event-{n}\r\nDTSTAMP:20260101T000000Z\r\n"
                f"DTSTART;TZID=Europe/Helsinki:{day:%Y%m%d}T{hour:02d}0000\r\n"
                f"DTEND;TZID=Europe/Helsinki:{day:%Y%m%d}T{hour:02d}3000\r\n{rule}"
                f"SUMMARY:Meeting {n}\r\nLOCATION:Room {n % 40}\r\n"
                "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:Soon\r\nEND:VALARM\r\n"
                "END:VEVENT\r\nEND:VCALENDAR\r\n")
for n in range(2000):
    with open(f"{work}/phone/contacts/{n:05d}-phone.vcf", "w", newline="") as f:
        f.write(f"BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-contact-{n}\r\nN:Person{n:04d};Given;;;\r\n"
                f"FN:Given Person{n:04d}\r\nEMAIL:p{n}@example.org\r\nTEL;TYPE=CELL:040 {n:07d}\r\n"
                f"TEL;TYPE=WORK:09 {n:07d}\r\nADR;TYPE=HOME:;;Street {n};City;;{n:05d};Finland\r\n"
                "NOTE:from the phone\r\nEND:VCARD\r\n")
PY

fresh() {
    rm -rf "$work/org" "$work/calendar" "$work/contacts" "$work/share"
    mkdir "$work/org"
    cp -r "$work/phone/calendar" "$work/phone/contacts" "$work/"
}
# timed: one sync; adds "wall user system" (milliseconds) to the file $1.
timed() {
    /usr/bin/python3 - "$1" "$tool" --dir "$work/org" --date $today sync \
        --calendar "$work/calendar" --contacts "$work/contacts" <<'PY' >"$work/report"
import os, sys, time
out, command = sys.argv[1], sys.argv[2:]
start = time.perf_counter()
pid = os.fork()
if pid == 0:
    os.execv(command[0], command)
_, status, usage = os.wait4(pid, 0)
wall = time.perf_counter() - start
if status != 0:
    sys.exit(f"sync_foreign_bench: the sync ended with status {status >> 8}")
with open(out, "a") as f:
    print(round(wall * 1000), round(usage.ru_utime * 1000), round(usage.ru_stime * 1000), file=f)
PY
}
# The figures of the rounds, one a line: wall or processor time (user + system).
wall() { awk '{ print $1 }' "$1"; }
cpu() { awk '{ print $2 + $3 }' "$1"; }
user() { awk '{ print $2 }' "$1"; }
system() { awk '{ print $3 }' "$1"; }
# "(user N ms, system M ms)": the medians of the two parts of the processor time.
parts() { echo "(user $(user "$1" | median) ms, system $(system "$1" | median) ms)"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
least() { sort -n | head -n 1; }
line() {  # line NAME VALUE UNIT TARGET [DETAIL]
    local verdict=-
    if [ "$4" != - ]; then [ "$2" -le "$4" ] && verdict=PASS || verdict=FAIL; fi
    printf '%s\t%s %s%s\t%s\t%s\n' "$1" "$2" "$3" "${5:+ $5}" \
        "$([ "$4" = - ] && echo - || echo "<= $4 $3")" "$verdict"
}

did_nothing() {  # did_nothing WHICH: the last report says the sync carried nothing
    grep -q 'organiser -> vdir: added 0, changed 0, deleted 0' "$work/report" &&
        grep -q 'vdir -> organiser: added 0, changed 0, deleted 0' "$work/report" ||
        { echo "sync_foreign_bench: the $1 sync did something: $(cat "$work/report")" >&2; exit 1; }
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
/usr/bin/time -f '%M' -o "$work/peak" "$tool" --dir "$work/org" --date $today sync \
    --calendar "$work/calendar" --contacts "$work/contacts" >"$work/report"
shown=$(grep -c . <(ls "$work/org" | grep '^[0-9]*\.dat$') || true)
echo "# $shown noted days; $(grep '^not shown' "$work/report" || echo 'all shown')" >&2
line "sync of 5000 events and 2000 vCards of a phone, first" "$(wall "$work/first" | median)" ms 2000
line "the same, nothing changed: processor time" "$(cpu "$work/unchanged" | median)" ms 200 \
    "$(parts "$work/unchanged")"
line "the same, nothing changed: wall time at best" "$(wall "$work/unchanged" | least)" ms 200
line "the same, nothing changed: wall time" "$(wall "$work/unchanged" | median)" ms -
line "the sync right after the first (it backs up what that wrote): wall time" \
    "$(wall "$work/second" | median)" ms -
line "the sync right after the first: processor time" "$(cpu "$work/second" | median)" ms - \
    "$(parts "$work/second")"
line "peak memory of the first sync" "$(( $(cat "$work/peak") / 1024 ))" MB 60
