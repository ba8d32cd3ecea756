#!/usr/bin/env bash
# dayvane-data sync with a phone's calendar and address book: 5,000 events of
# another client (timed, in a zone with its VTIMEZONE, with an alarm; a weekly
# series among them) spread over the three years, and 2,000 vCards (199 fit the
# card file, the rest are left alone and counted), against vdirsyncer's own
# pass over the same items: a vdirsyncer sync of the phone's vdirs to empty
# filesystem storages, its status private to the bench. Each figure is the
# sync's CPU time over vdirsyncer's, the median of the turns (bench/lib.sh),
# target at most 1.0x: the first sync into an empty data folder; the sync
# right after it (which also backs up what the first wrote) and the one after
# that, which has nothing to do. Beside them the peak memory of the first sync
# (at most 60 MB). The backups go to the work folder, not the user's.
# BENCH_BUILD names the build folder (default build/); BENCH_QUICK=1 runs
# fewer turns.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BENCH_BUILD:-$here/../build}
tool=$build/dayvane-data
[ -x "$tool" ] || { echo "sync_foreign_bench: no $tool (build it first)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "sync_foreign_bench: needs /usr/bin/time (package time)" >&2; exit 1; }
command -v vdirsyncer >/dev/null || { echo "sync_foreign_bench: needs vdirsyncer (package vdirsyncer)" >&2; exit 1; }
source "$here/lib.sh"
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

sync_args=(--dir "$work/org" --date "$today" sync --calendar "$work/calendar" --contacts "$work/contacts")
vdirsyncer_pairs "$work/vdirsyncer.conf" "$work/peer-status" \
    "$work/phone/calendar" "$work/peer-calendar" "$work/phone/contacts" "$work/peer-contacts"
vdirsyncer_cmd=(vdirsyncer --verbosity WARNING -c "$work/vdirsyncer.conf")

fresh() {
    rm -rf "$work/org" "$work/calendar" "$work/contacts" "$work/share"
    mkdir "$work/org"
    cp -r "$work/phone/calendar" "$work/phone/contacts" "$work/"
}
first() { fresh; cpu_seconds -o "$work/report" "$tool" "${sync_args[@]}"; }
peer_first() {
    rm -rf "$work/peer-status" "$work/peer-calendar" "$work/peer-contacts"
    mkdir "$work/peer-calendar" "$work/peer-contacts"
    "${vdirsyncer_cmd[@]}" discover >/dev/null 2>&1
    cpu_seconds "${vdirsyncer_cmd[@]}" sync
}
# The sync right after the first: it finds what it wrote and backs it up.
second() {
    fresh
    "$tool" "${sync_args[@]}" >/dev/null
    cpu_seconds -o "$work/report" "$tool" "${sync_args[@]}"
    did_nothing second
}
peer_second() { cpu_seconds "${vdirsyncer_cmd[@]}" sync; }
unchanged() {
    cpu_seconds -o "$work/report" "$tool" "${sync_args[@]}"
    did_nothing unchanged
}

versus "sync of 5000 events and 2000 vCards of a phone, first" vdirsyncer 1.0 first peer_first
versus "the sync right after the first (it backs up what that wrote)" vdirsyncer 1.0 second peer_second
versus "the same, nothing changed" vdirsyncer 1.0 unchanged peer_second
fresh
/usr/bin/time -f '%M' -o "$work/peak" "$tool" "${sync_args[@]}" >"$work/report"
shown=$(grep -c . <(ls "$work/org" | grep '^[0-9]*\.dat$') || true)
echo "# $shown noted days; $(grep '^not shown' "$work/report" || echo 'all shown')" >&2
peak=$(( $(cat "$work/peak") / 1024 ))
printf 'peak memory of the first sync\t%s MB\t<= 60 MB\t%s\n' "$peak" "$( ((peak <= 60)) && echo PASS || echo FAIL)"
