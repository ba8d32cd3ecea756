#!/usr/bin/env bash
# Notes and cards on two devices through a private CalDAV and CardDAV server.
# Device 1 is the organiser: notes and cards made through dayvane-replay,
# carried by dayvane-data sync and vdirsyncer. Device 2 is another computer
# with khal and khard on the same collections. Changes made there come back
# into the organiser's grid and card file; a change on both sides keeps the
# organiser's text and the other under sync-conflicts/.
# Arguments: the dayvane-replay executable, the build folder.
set -euo pipefail
replay=$1
build=$2
here=$(cd "$(dirname "$0")" && pwd)
data_tool="$build/dayvane-data"
[ -x "$data_tool" ] || { echo "SKIPPED: dayvane-data is not built (it needs libical and libnotify)"; exit 77; }
source "$here/davserver.inc"
dav_require
dav_start
dav_device 1
dav_device 2
dav_clients 2

fail() { echo "FAIL: $*"; exit 1; }
org="$DAV_ROOT/organiser"
dev1="$DAV_ROOT/device1"
dev2="$DAV_ROOT/device2"
mkdir -p "$org"
cp "$build/KUVA.frc" "$org/"

organiser() {
    "$replay" --dir "$org" --date 2026-12-20 --time 10:00 "$@" >/dev/null
}
data_sync() {
    "$data_tool" --dir "$org" --date 2026-12-20 sync \
        --calendar "$dev1/calendar" --contacts "$dev1/contacts"
}

# 1. Device 1: three notes (19, 26 and 12 December) and two cards, made as a
#    person makes them.
organiser --keys '{Left}nMeeting with Anna{Enter}at the office{F2}{Down}nDentist{F2}{Up}{Up}nSauna evening{F2}cnxMatti{Enter}Virtanen{Enter}Mannerheimintie 1{Enter}00100{Enter}Helsinki{Enter}040 123{F2}nsAcme Oy{Enter}Street 2{Enter}00200{Enter}Espoo{Enter}09 555{F2}{Esc}{Esc}'
report=$(data_sync) || fail "the first sync ended with $?"
grep -qx 'organiser -> vdir: added 5, changed 0, deleted 0, conflicts 0' <<<"$report" ||
    fail "first sync: $report"
dav_sync 1

# 2. Device 2 sees them in khal and khard.
dav_sync 2
agenda=$(dav_khal 2 list 2026-12-01 40d)
for expected in '2026-12-12' 'Sauna evening' '2026-12-19' 'Meeting with Anna' '2026-12-26' 'Dentist'; do
    grep -q "$expected" <<<"$agenda" || fail "khal on device 2 does not list '$expected': $agenda"
done
people=$(dav_khard 2 list)
grep -q 'Matti Virtanen' <<<"$people" && grep -q 'Acme Oy' <<<"$people" ||
    fail "khard on device 2 does not list both cards: $people"

# 3. Device 2: an event added with khal, Matti's phone changed in his vCard, the
#    dentist's event deleted.
dav_khal 2 new 2026-12-24 'Christmas dinner' >/dev/null
matti=$(grep -l 'FN:Matti Virtanen' "$dev2"/contacts/*.vcf)
sed -i 's/^TEL:040 123/TEL:040 999/' "$matti"
rm "$dev2/calendar/dayvane-20261226.ics"
dav_sync 2
dav_sync 1
khal_before=$(cat "$(grep -l 'Christmas dinner' "$dev1"/calendar/*.ics)")
report=$(data_sync) || fail "the sync back ended with $?"
grep -qx 'vdir -> organiser: added 1, changed 1, deleted 1, conflicts 0' <<<"$report" ||
    fail "sync back: $report"
[ ! -e "$org/26122026.dat" ] || fail "the deleted note's file is still there"
grep -q 'Christmas dinner' "$org/24122026.dat" || fail "no note on 24 December"
# khal's event stays khal's item, as khal wrote it: it is never replaced by one
# of the organiser's.
khal_item=$(grep -l 'Christmas dinner' "$dev1"/calendar/*.ics) || fail "khal's event is gone"
[ "$(basename "$khal_item")" != dayvane-20261224.ics ] || fail "khal's event was replaced"
[ "$(cat "$khal_item")" = "$khal_before" ] || fail "khal's event was rewritten"
[ "$(ls "$dev1/calendar" | wc -l)" -eq 3 ] || fail "device 1 calendar: $(ls "$dev1/calendar")"

# 4. The organiser shows it: 24 December framed, 26 December not, the new phone.
organiser --shots "$DAV_ROOT/shots" --trace "$DAV_ROOT/trace" \
    --keys '{shot calendar}c{Down}{shot card}{Esc}{Esc}'
# The grid's day numbers: "text 0 X Y COLOUR default 1 DAY" above y 200; a frame
# runs 3 pixels above the number and 4 to its left, in colour 5.
frame_colour() {
    local at
    at=$(awk -v d="$1" '$1 == "text" && $2 == 0 && $4 < 200 && $8 == d { x = $3; y = $4 } END { print x, y }' \
        "$DAV_ROOT/trace")
    read -r x y <<<"$at"
    /usr/bin/python3 "$here/pngpixel.py" "$DAV_ROOT/shots/calendar-page0.png" $((x + 7)) $((y - 3))
}
[ "$(frame_colour 24)" = 5 ] || fail "24 December is not framed"
[ "$(frame_colour 19)" = 5 ] || fail "19 December is not framed"
[ "$(frame_colour 26)" != 5 ] || fail "26 December is still framed"
grep -q '^text 1 .*040 999' "$DAV_ROOT/trace" || fail "Matti's card does not show the new phone"
if [ -n "${DAYVANE_KEEP_SHOTS:-}" ]; then cp "$DAV_ROOT"/shots/*.png "$DAYVANE_KEEP_SHOTS"/; fi

# 5. Both devices carry it on; device 2 has the organiser's items, nothing twice.
dav_sync 1
dav_sync 2
agenda=$(dav_khal 2 list 2026-12-01 40d)
[ "$(grep -c 'Christmas dinner' <<<"$agenda")" -eq 1 ] || fail "device 2: $agenda"
! grep -q 'Dentist' <<<"$agenda" || fail "device 2 still has the dentist: $agenda"
[ "$(ls "$dev2/calendar")" = "$(ls "$dev1/calendar")" ] || fail "the devices' calendars differ"
report=$(data_sync)
grep -qx 'organiser -> vdir: added 0, changed 0, deleted 0, conflicts 0' <<<"$report" &&
    grep -qx 'vdir -> organiser: added 0, changed 0, deleted 0, conflicts 0' <<<"$report" ||
    fail "a sync with nothing new: $report"
dav_sync 1
! grep -Eq 'Copying|Updating|Deleting' "$dev1/sync.log" ||
    fail "a sync with nothing new made server traffic: $(cat "$dev1/sync.log")"

# 6. The note of 19 December changed on both sides: the organiser's text stays,
#    the other is kept under sync-conflicts/, and device 2 gets the organiser's.
organiser --keys '{Left}sUpdated: {F2}{Esc}'
sed -i 's/^SUMMARY:.*/SUMMARY:Meeting moved to Friday/; s/^DESCRIPTION:.*/DESCRIPTION:Meeting moved to Friday/' \
    "$dev2/calendar/dayvane-20261219.ics"
dav_sync 2
dav_sync 1
report=$(data_sync) || fail "the conflicting sync ended with $?"
grep -qx 'vdir -> organiser: added 0, changed 0, deleted 0, conflicts 1' <<<"$report" ||
    fail "conflict: $report"
grep -q '^Updated: Meeting with Anna' "$org/19122026.dat" || fail "the organiser's text is gone"
kept=$(ls "$org"/sync-conflicts/dayvane-20261219-*.ics) || fail "nothing under sync-conflicts/"
grep -q 'Meeting moved to Friday' "$kept" || fail "the other version is not kept"
dav_sync 1
dav_sync 2
dav_khal 2 list 2026-12-19 1d | grep -q 'Updated: Meeting with Anna' ||
    fail "device 2 does not have the organiser's text"

echo "PASS: notes and cards synced both ways through CalDAV and CardDAV; a conflict kept aside"
