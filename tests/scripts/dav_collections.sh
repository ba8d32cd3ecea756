#!/usr/bin/env bash
# Several calendars and address books of a phone, end to end: a private
# Radicale holds two calendars and two address books, and a static file server
# on 127.0.0.1 a holidays calendar that vdirsyncer fetches with its http
# storage. vdirsyncer syncs them with collections = ["from a", "from b"] (a
# folder each) and the holidays into a folder of their own, which the
# configuration file names read-only; the organiser syncs with the documented
# chain (vdirsyncer sync, dayvane-data sync, vdirsyncer sync). Over rounds of
# edits on both sides in every collection: every item keeps every property,
# each edit lands in its own collection, the organiser's own items in the own
# ones, the holidays are never written, and khal and khard read the result.
set -euo pipefail
replay=$1
build=$2
here=$(cd "$(dirname "$0")" && pwd)
data_tool="$build/dayvane-data"
[ -x "$data_tool" ] || { echo "SKIPPED: dayvane-data is not built (it needs libical and libnotify)"; exit 77; }
export TZ=Europe/Helsinki
source "$here/davserver.inc"
dav_require
dav_start

fail() { echo "FAIL: $*"; exit 1; }
org="$DAV_ROOT/organiser"
dev="$DAV_ROOT/device1"
mkdir -p "$org" "$dev/status" "$DAV_ROOT/static"
cp "$build/KUVA.frc" "$org/"

# The second calendar and address book beside davserver.inc's.
curl -sf -X MKCALENDAR "$DAV_URL/work/" >/dev/null || fail "no work calendar"
curl -sf -X MKCOL -H 'Content-Type: application/xml' --data \
    '<?xml version="1.0"?><mkcol xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:carddav"><set><prop><resourcetype><collection/><C:addressbook/></resourcetype></prop></set></mkcol>' \
    "$DAV_URL/friends/" >/dev/null || fail "no friends address book"

# The holidays: one file on a static server of this test's own.
cat >"$DAV_ROOT/static/holidays.ics" <<'ICS'
BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//Holidays//EN
BEGIN:VEVENT
UID:holiday-christmas-eve
DTSTAMP:20260101T000000Z
DTSTART;VALUE=DATE:20261224
DTEND;VALUE=DATE:20261225
SUMMARY:Christmas Eve
CATEGORIES:HOLIDAY
END:VEVENT
BEGIN:VEVENT
UID:holiday-boxing-day
DTSTAMP:20260101T000000Z
DTSTART;VALUE=DATE:20261226
DTEND;VALUE=DATE:20261227
SUMMARY:Boxing Day
CATEGORIES:HOLIDAY
END:VEVENT
END:VCALENDAR
ICS
static_port=$(dav_free_port)
/usr/bin/python3 -m http.server --bind 127.0.0.1 --directory "$DAV_ROOT/static" "$static_port" \
    >"$DAV_ROOT/static.log" 2>&1 &
static_pid=$!
trap 'kill $static_pid 2>/dev/null || true; wait $static_pid 2>/dev/null || true; dav_stop' EXIT
tries=0
until curl -sf -o /dev/null "http://127.0.0.1:$static_port/holidays.ics"; do
    tries=$((tries + 1))
    { [ $tries -le 100 ] && kill -0 $static_pid 2>/dev/null; } ||
        fail "the static server did not start: $(cat "$DAV_ROOT/static.log")"
    sleep 0.1
done

# The phone's items, put straight on the server.
put() {  # put COLLECTION NAME TYPE TEXT
    curl -sf -X PUT -H "Content-Type: $3; charset=utf-8" --data-binary "$4" "$DAV_URL/$1/$2" >/dev/null ||
        fail "the phone cannot put $1/$2"
}
get() { curl -sf "$DAV_URL/$1/$2"; }
event() {  # event UID DAY SUMMARY [MORE LINES]
    printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\nBEGIN:VEVENT\r\nUID:%s\r\nDTSTAMP:20261201T100000Z\r\nDTSTART;VALUE=DATE:%s\r\nDTEND;VALUE=DATE:%s\r\nSUMMARY:%s\r\nX-PHONE-COLOUR:%s\r\n%sEND:VEVENT\r\nEND:VCALENDAR\r\n' \
        "$1" "$2" "$(( $2 + 1 ))" "$3" "$1" "${4:-}"
}
vcard() {  # vcard UID LAST FIRST CITY
    printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%s\r\nN:%s;%s;;;\r\nFN:%s %s\r\nADR;TYPE=HOME:;;Main street 1;%s;;00100;Finland\r\nTEL;TYPE=CELL:040 111\r\nX-PHONE-GROUP:%s\r\nEND:VCARD\r\n' \
        "$1" "$2" "$3" "$3" "$2" "$4" "$1"
}
put calendar home-1.ics text/calendar "$(event home-1 20261221 'Dentist')"
put calendar home-2.ics text/calendar "$(event home-2 20261222 'Sauna evening')"
put work work-1.ics text/calendar "$(event work-1 20261221 'Team review')"
put work work-2.ics text/calendar "$(event work-2 20261223 'Planning day')"
put contacts family-1.vcf text/vcard "$(vcard family-1 Virtanen Aino Helsinki)"
put friends friend-1.vcf text/vcard "$(vcard friend-1 Korhonen Eero Tampere)"

# The device: vdirsyncer with a folder a collection, and the configuration
# file beside it, as the README gives them.
cat >"$dev/vdirsyncer.conf" <<CONF
[general]
status_path = "$dev/status/"

[pair calendars]
a = "calendars_local"
b = "calendars_server"
collections = ["from a", "from b"]

[storage calendars_local]
type = "filesystem"
path = "$dev/calendars/"
fileext = ".ics"

[storage calendars_server]
type = "caldav"
url = "$DAV_URL/"

[pair contacts]
a = "contacts_local"
b = "contacts_server"
collections = ["from a", "from b"]

[storage contacts_local]
type = "filesystem"
path = "$dev/contacts/"
fileext = ".vcf"

[storage contacts_server]
type = "carddav"
url = "$DAV_URL/"

[pair holidays]
a = "holidays_local"
b = "holidays_remote"
collections = null
partial_sync = "ignore"

[storage holidays_local]
type = "filesystem"
path = "$dev/holidays/"
fileext = ".ics"

[storage holidays_remote]
type = "http"
url = "http://127.0.0.1:$static_port/holidays.ics"
read_only = true
CONF
mkdir -p "$XDG_CONFIG_HOME/dayvane"
cat >"$XDG_CONFIG_HOME/dayvane/config" <<CONF
[calendar phone]
path = $dev/calendars/*
[calendar holidays]
path = $dev/holidays
read-only = yes
[contacts phone]
path = $dev/contacts/*
[sync]
own-calendar = calendar
own-contacts = contacts
CONF
mkdir -p "$dev/holidays"
{ yes || true; } | vdirsyncer -c "$dev/vdirsyncer.conf" discover >"$dev/discover.log" 2>&1 ||
    fail "vdirsyncer discover: $(cat "$dev/discover.log")"
data_sync() { "$data_tool" --dir "$org" --date 2026-12-20 sync; }
chain() {
    dav_sync 1
    report=$(data_sync) || fail "dayvane-data sync ended with $?: $report"
    dav_sync 1
}
note25() { local n; for n in $(seq 1 25); do if [ "$n" -le $# ]; then printf '%s\r\n' "${!n}"; else printf ' \r\n'; fi; done; }
# The holidays folder as vdirsyncer left it: only vdirsyncer writes there.
holidays_now() { (cd "$dev/holidays" && sha256sum -- * 2>/dev/null | sort); }
expect_report() {  # expect_report ROUND LINE...
    local round=$1 line
    shift
    for line in "$@"; do grep -qxF -- "$line" <<<"$report" || fail "round $round: no '$line' in: $report"; done
}
# server_has COLLECTION NAME TEXT...: the server's item holds each text.
server_has() {
    local item text
    item=$(get "$1" "$2" | tr -d '\r') || fail "the server has no $1/$2"
    for text in "${@:3}"; do grep -qF -- "$text" <<<"$item" || fail "$1/$2 on the server lacks '$text': $item"; done
}
count() { find "$1" -maxdepth 1 -type f ! -name '.*' | wc -l; }
expect_counts() {  # expect_counts ROUND CALENDAR WORK CONTACTS FRIENDS
    [ "$(count "$dev/calendars/calendar")" = "$2" ] && [ "$(count "$dev/calendars/work")" = "$3" ] &&
        [ "$(count "$dev/contacts/contacts")" = "$4" ] && [ "$(count "$dev/contacts/friends")" = "$5" ] ||
        fail "round $1: an item doubled, lost or in another collection: $(ls -R "$dev/calendars" "$dev/contacts")"
}

# 1. The first chain: every collection's items in the notes and cards; the
#    organiser's own note goes to the own calendar only.
"$replay" --dir "$org" --date 2026-12-20 --time 10:00 >/dev/null --keys '{Left}nMy own note{F2}{Esc}'
dav_sync 1
holidays=$(holidays_now)
chain
expect_report 1 'vdir -> organiser: added 8, changed 0, deleted 0, conflicts 0' \
    'organiser -> vdir: added 1, changed 0, deleted 0, conflicts 0'
[ "$(tr -d '\r' <"$org/21122026.dat" | head -2)" = "$(printf 'Dentist\nTeam review')" ] ||
    fail "the 21st: $(cat "$org/21122026.dat")"
grep -q '^Christmas Eve' "$org/24122026.dat" || fail "the holidays are not in the notes"
cards=$("$data_tool" --dir "$org" --date 2026-12-20 export csv)
grep -q 'Virtanen,Aino' <<<"$cards" && grep -q 'Korhonen,Eero' <<<"$cards" || fail "cards: $cards"
server_has calendar dayvane-20261219.ics 'SUMMARY:My own note'
! get work dayvane-20261219.ics >/dev/null 2>&1 || fail "the own note went to the work calendar too"
[ "$(holidays_now)" = "$holidays" ] || fail "round 1 wrote the holidays"
expect_counts 1 3 2 1 1

# 2. Edits on both sides in every collection.
note25 'Dentist' 'Team review moved to Friday' >"$org/21122026.dat"
note25 'Sauna evening at eight' >"$org/22122026.dat"
note25 "Christmas Eve at grandma's" >"$org/24122026.dat"
rm "$org/puhnum.dat"
sed 's/,Tampere,/,Turku,/' <<<"$cards" >"$DAV_ROOT/cards.csv"
"$data_tool" --dir "$org" --date 2026-12-20 import csv "$DAV_ROOT/cards.csv" >/dev/null
put work work-2.ics text/calendar "$(event work-2 20261223 'Planning day remote')"
put contacts family-1.vcf text/vcard "$(vcard family-1 Virtanen Aino Espoo)"
chain
expect_report 2 'organiser -> vdir: added 0, changed 3, deleted 0, conflicts 0' \
    'vdir -> organiser: added 0, changed 2, deleted 0, conflicts 0' 'read-only 1'
server_has work work-1.ics 'SUMMARY:Team review moved to Friday' 'X-PHONE-COLOUR:work-1'
server_has calendar home-2.ics 'SUMMARY:Sauna evening at eight' 'X-PHONE-COLOUR:home-2'
server_has friends friend-1.vcf 'Turku' 'X-PHONE-GROUP:friend-1' 'TEL;TYPE=CELL:040 111'
server_has contacts family-1.vcf 'Espoo' 'X-PHONE-GROUP:family-1'
grep -q '^Planning day remote' "$org/23122026.dat" || fail "the work calendar's change is not in the note"
grep -q ',Espoo,' <<<"$("$data_tool" --dir "$org" --date 2026-12-20 export csv)" ||
    fail "the family address book's change is not a card"
grep -q "^Christmas Eve at grandma's" "$org/24122026.dat" || fail "the user's holiday line was not kept"
[ "$(holidays_now)" = "$holidays" ] || fail "round 2 wrote the holidays"
expect_counts 2 3 2 1 1

# 3. The phone deletes an item, the user removes the lines of another and
#    edits the own note; the holidays file changes one holiday.
curl -sf -X DELETE "$DAV_URL/calendar/home-1.ics" >/dev/null || fail "the phone cannot delete"
note25 >"$org/23122026.dat"
note25 'My own note, longer' >"$org/19122026.dat"
sed -i 's/^SUMMARY:Boxing Day$/SUMMARY:Boxing Day (observed)/' "$DAV_ROOT/static/holidays.ics"
dav_sync 1
holidays=$(holidays_now)
chain
# (vdirsyncer names a fetched item by its content: the changed holiday is a
# new file, the old one gone.)
expect_report 3 'organiser -> vdir: added 0, changed 1, deleted 1, conflicts 0' \
    'vdir -> organiser: added 1, changed 0, deleted 2, conflicts 0'
! get work work-2.ics >/dev/null 2>&1 || fail "the removed lines' item is still on the server"
server_has calendar dayvane-20261219.ics 'SUMMARY:My own note\, longer'
grep -q '^Boxing Day (observed)' "$org/26122026.dat" || fail "the holiday's change is not in the note"
grep -q "^Christmas Eve at grandma's" "$org/24122026.dat" || fail "the user's holiday line did not stay"
! grep -q '^Dentist' "$org/21122026.dat" || fail "the phone's deletion did not reach the note"
[ "$(holidays_now)" = "$holidays" ] || fail "round 3 wrote the holidays"
expect_counts 3 2 1 1 1

# 4. Nothing new: no write, no server traffic.
chain
expect_report 4 'organiser -> vdir: added 0, changed 0, deleted 0, conflicts 0' \
    'vdir -> organiser: added 0, changed 0, deleted 0, conflicts 0'
! grep -Eq 'Copying|Updating|Deleting' "$dev/sync.log" || fail "round 4 made server traffic: $(cat "$dev/sync.log")"

# khal and khard read every collection as the sync left it.
cat >"$dev/khal.conf" <<CONF
[calendars]
[[phone]]
path = $dev/calendars/*
type = discover
[[holidays]]
path = $dev/holidays/
type = calendar
[locale]
timeformat = %H:%M
dateformat = %Y-%m-%d
longdateformat = %Y-%m-%d
datetimeformat = %Y-%m-%d %H:%M
longdatetimeformat = %Y-%m-%d %H:%M
local_timezone = Europe/Helsinki
default_timezone = Europe/Helsinki
[sqlite]
path = $dev/khal.db
CONF
cat >"$dev/khard.conf" <<CONF
[addressbooks]
[[contacts]]
path = $dev/contacts/contacts/
[[friends]]
path = $dev/contacts/friends/
[general]
default_action = list
editor = /bin/false
merge_editor = /bin/false
[contact table]
display = first_name
sort = last_name
CONF
agenda=$(khal -c "$dev/khal.conf" list 2026-12-19 10d 2>&1) || fail "khal: $agenda"
for text in 'My own note, longer' 'Team review moved to Friday' 'Sauna evening at eight' \
    'Christmas Eve' 'Boxing Day (observed)'; do
    grep -qF -- "$text" <<<"$agenda" || fail "khal does not show '$text': $agenda"
done
people=$(khard -c "$dev/khard.conf" list 2>&1) || fail "khard: $people"
grep -q 'Eero' <<<"$people" && grep -q 'Aino' <<<"$people" || fail "khard: $people"
echo "PASS: two calendars, two address books and a read-only holidays calendar through rounds of edits"
