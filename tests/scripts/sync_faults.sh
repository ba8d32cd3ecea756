#!/usr/bin/env bash
# dayvane-data sync stopped or failing at every point: killed before each of its
# writes in turn, on a full disk, with a vdir it may not write, with the folder
# held by a running organiser, with an item that is not iCalendar. Each side
# stays whole per item, and the next sync finishes the work without losing or
# doubling anything. Arguments: the dayvane-replay executable, the build folder.
# ctest-shards: 6
set -euo pipefail
source "$(dirname "$0")/shard.inc"
replay=$1
build=$2
data_tool="$build/dayvane-data"
[ -x "$data_tool" ] || { echo "SKIPPED: dayvane-data is not built (it needs libical and libnotify)"; exit 77; }

root=$(mktemp -d /tmp/dayvane-syncfaults.XXXXXX)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# The numbers of the operations that change a file (writes, renames, removals)
# in the DAYVANE_FILE_FAULT=list output of a run.
changes() { awk '$1 == "file-op" && $3 ~ /^(write|rename|erase)$/ { print $2 }' "$1"; }

sync_in() {  # sync_in FOLDER [env...]: the organiser's folder and its vdirs inside FOLDER
    local at=$1; shift
    env "$@" "$data_tool" --dir "$at/org" --date 2026-12-20 sync \
        --calendar "$at/calendar" --contacts "$at/contacts"
}

# The template: four notes and two cards synced once, then changed on both
# sides: a note changed here, a note changed on both sides, a card's phone
# changed there, a card renamed there, a note deleted there, a note moved to
# another day there, an event of another client added there.
# It is made where every run works ($root/run): the state names its vdirs.
t="$root/run"
mkdir -p "$t/org"
cp "$build/KUVA.frc" "$t/org/"
"$replay" --dir "$t/org" --date 2026-12-20 --time 10:00 >/dev/null --keys \
    '{Left}nMeeting with Anna{F2}{Down}nDentist{F2}{Up}{Up}nSauna evening{F2}{Up}nFifth{F2}cnxMatti{Enter}Virtanen{Enter}Street 1{Enter}00100{Enter}Helsinki{Enter}040 123{F2}nsAcme Oy{Enter}Street 2{Enter}00200{Enter}Espoo{Enter}09 555{F2}{Esc}{Esc}'
cp -a "$t" "$root/unsynced"
sync_in "$t" >/dev/null || fail "the first sync ended with $?"
cp -a "$t" "$root/synced"
"$replay" --dir "$t/org" --date 2026-12-20 --time 11:00 >/dev/null \
    --keys '{Left}sUpdated {F2}{Up}sChanged here {F2}{Esc}'
sed -i 's/^SUMMARY:.*/SUMMARY:Changed there/; s/^DESCRIPTION:.*/DESCRIPTION:Changed there/' \
    "$t/calendar/dayvane-20261212.ics"
sed -i 's/^TEL:040 123/TEL:040 999/' "$(grep -l 'FN:Matti' "$t"/contacts/*.vcf)"
rm "$t/calendar/dayvane-20261226.ics"
sed -i 's/^DTSTART;VALUE=DATE:20261205/DTSTART;VALUE=DATE:20261208/; s/^DTEND;VALUE=DATE:20261206/DTEND;VALUE=DATE:20261209/' \
    "$t/calendar/dayvane-20261205.ics"
sed -i 's/Acme Oy/Acme Group/' "$(grep -l 'FN:Acme' "$t"/contacts/*.vcf)"
printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other//EN\r\nBEGIN:VEVENT\r\nUID:K3X9QW\r\nDTSTAMP:20261220T090000Z\r\nDTSTART;VALUE=DATE:20261224\r\nDTEND;VALUE=DATE:20261225\r\nSUMMARY:Christmas dinner\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' \
    >"$t/calendar/K3X9QW.ics"

cp -a "$root/run" "$root/template"
fresh() { rm -rf "$root/run"; cp -a "$root/template" "$root/run"; }
# What a folder holds: every file's name and text, the sync state aside and the
# DTSTAMP lines (the time a note file was written) left out.
fingerprint() {
    (cd "$1" && find . -type f ! -path './org/.dayvane-sync/*' ! -name '.*' | sort |
        while read -r f; do echo "== $f $(grep -av "^DTSTAMP" "$f" | md5sum)"; done)
}
# A sync with nothing to do reports nothing and makes no write, rename or
# removal at all; no temporary file is left.
quiet_sync() {
    local report
    rm -f "$root/quiet"
    report=$(sync_in "$root/run" DAYVANE_FILE_FAULT=list 2>"$root/quiet") ||
        fail "$1: the sync ended with $?"
    grep -qx 'organiser -> vdir: added 0, changed 0, deleted 0, conflicts 0' <<<"$report" &&
        grep -qx 'vdir -> organiser: added 0, changed 0, deleted 0, conflicts 0' <<<"$report" ||
        fail "$1: a sync after the finished one still did something: $report"
    [ -z "$(changes "$root/quiet")" ] ||
        fail "$1: a sync with nothing to do wrote $(changes "$root/quiet" | wc -l) times"
    ! ls -A "$root/run/calendar" "$root/run/contacts" | grep -q '^\.dayvane-' ||
        fail "$1: a temporary file was left in a vdir"
}

# The outcome of one sync that is not stopped.
fresh
report=$(sync_in "$root/run" DAYVANE_FILE_FAULT=list 2>"$root/ops") ||
    fail "the whole sync ended with $?"
grep -qx 'organiser -> vdir: added 0, changed 2, deleted 0, conflicts 0' <<<"$report" &&
    grep -qx 'vdir -> organiser: added 1, changed 3, deleted 1, conflicts 1' <<<"$report" ||
    fail "the whole sync: $report"
expected=$(fingerprint "$root/run")
kill_points=$(changes "$root/ops")
steps=$(wc -w <<<"$kill_points")
[ "$steps" -gt 10 ] || fail "only $steps writes were counted"
grep -q 'Christmas dinner' "$root/run/org/24122026.dat" || fail "the other client's event was not taken"
[ -e "$root/run/org/8122026.dat" ] && [ ! -e "$root/run/org/5122026.dat" ] || fail "the note was not moved"
grep -q 'FN:Acme Group' "$root"/run/contacts/*.vcf && ! grep -q 'Acme Oy' "$root"/run/contacts/*.vcf ||
    fail "the card was not renamed"
[ "$(ls "$root/run/org/sync-conflicts" | wc -l)" -eq 1 ] || fail "not one conflict copy"
quiet_sync "the whole sync"

# 1. Killed before each write in turn, then synced again: the same outcome.
for n in $kill_points; do
    shard_take || continue
    fresh
    status=0
    sync_in "$root/run" DAYVANE_FILE_FAULT=$n:kill >/dev/null 2>&1 || status=$?
    [ $status -eq 137 ] || fail "the sync to be killed at write $n ended with $status"
    sync_in "$root/run" >/dev/null || fail "the sync after a kill at write $n ended with $?"
    [ "$(fingerprint "$root/run")" = "$expected" ] || { [ -n "${DAYVANE_KEEP_FAILED:-}" ] && cp -a "$root/run" "$DAYVANE_KEEP_FAILED"; false; } ||
        fail "killed at operation $n ($steps writes), then synced: $(diff <(echo "$expected") <(fingerprint "$root/run"))"
    quiet_sync "killed at write $n"
done
echo "killed at each of $steps writes: finished by the next sync"

# The same for the first sync, into empty vdirs.
first_expected=$(fingerprint "$root/synced")
rm -rf "$root/run"
cp -a "$root/unsynced" "$root/run"
sync_in "$root/run" DAYVANE_FILE_FAULT=list >/dev/null 2>"$root/ops" || fail "the first sync ended with $?"
first_kill_points=$(changes "$root/ops")
first_steps=$(wc -w <<<"$first_kill_points")
[ "$first_steps" -gt 5 ] || fail "the first sync made only $first_steps writes"
for n in $first_kill_points; do
    shard_take || continue
    rm -rf "$root/run"
    cp -a "$root/unsynced" "$root/run"
    status=0
    sync_in "$root/run" DAYVANE_FILE_FAULT=$n:kill >/dev/null 2>&1 || status=$?
    [ $status -eq 137 ] || fail "the first sync to be killed at write $n ended with $status"
    sync_in "$root/run" >/dev/null || fail "the first sync after a kill at write $n ended with $?"
    [ "$(fingerprint "$root/run")" = "$first_expected" ] ||
        fail "first sync killed at write $n, then synced: $(diff <(echo "$first_expected") <(fingerprint "$root/run"))"
    quiet_sync "the first sync killed at write $n"
done
echo "first sync killed at each of $first_steps writes: finished by the next sync"

# 2. A full disk, where the vdirs are and where the data folder is: status 73,
#    a message, every file whole; then the disk has room and the sync finishes.
for place in calendar org; do
    shard_take || continue
    fresh
    before=$(fingerprint "$root/run")
    status=0
    sync_in "$root/run" DAYVANE_FILE_FAULT="full:$root/run/$place" >/dev/null 2>"$root/err" ||
        status=$?
    [ $status -eq 73 ] || fail "full disk at $place: status $status"
    grep -q "$root/run/$place" "$root/err" || fail "full disk at $place: $(cat "$root/err")"
    if [ $place = calendar ]; then
        # Nothing reached the vdir, and its files are as they were.
        diff <(echo "$before" | grep -A1 '^== ./calendar') \
             <(fingerprint "$root/run" | grep -A1 '^== ./calendar') >/dev/null ||
            fail "full disk: the vdir changed"
    fi
    ! ls -A "$root/run/$place" | grep -Eq '^\.(dayvane-[A-Za-z0-9]{6}|.*\.[A-Za-z0-9]{6})$' ||
        fail "full disk at $place: a temporary file was left: $(ls -A "$root/run/$place")"
    sync_in "$root/run" >/dev/null || fail "full disk at $place: the next sync ended with $?"
    [ "$(fingerprint "$root/run")" = "$expected" ] || { [ -n "${DAYVANE_KEEP_FAILED:-}" ] && cp -a "$root/run" "$DAYVANE_KEEP_FAILED"; false; } || fail "full disk at $place: another outcome"
done
echo "full disk: 73, nothing lost, finished by the next sync"

# 3. A vdir that may not be written: 73, then finished once it may.
if shard_take; then
    fresh
    chmod 0755 "$root" "$root/run"
    if [ "$(id -u)" -eq 0 ]; then
        chown -R nobody "$root/run/org" "$root/run/contacts" "$root/run/calendar"
        as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    else
        as_user=()
    fi
    chmod 0555 "$root/run/calendar"
    status=0
    "${as_user[@]}" "$data_tool" --dir "$root/run/org" --date 2026-12-20 sync \
        --calendar "$root/run/calendar" --contacts "$root/run/contacts" >/dev/null 2>"$root/err" || status=$?
    [ $status -eq 73 ] || fail "unwritable vdir: status $status ($(cat "$root/err"))"
    grep -q "$root/run/calendar" "$root/err" || fail "unwritable vdir: $(cat "$root/err")"
    chmod 0755 "$root/run/calendar"
    "${as_user[@]}" "$data_tool" --dir "$root/run/org" --date 2026-12-20 sync \
        --calendar "$root/run/calendar" --contacts "$root/run/contacts" >/dev/null ||
        fail "writable again: the sync ended with $?"
    [ "$(fingerprint "$root/run")" = "$expected" ] || fail "unwritable vdir: another outcome"
    echo "unwritable vdir: 73, finished once it may be written"
fi

# 4. A running organiser holds the folder: 75 and nothing written.
if shard_take; then
    fresh
    before=$(fingerprint "$root/run")
    status=0
    flock "$root/run/org" "$data_tool" --dir "$root/run/org" --date 2026-12-20 sync \
        --calendar "$root/run/calendar" --contacts "$root/run/contacts" >/dev/null 2>"$root/err" || status=$?
    [ $status -eq 75 ] || fail "locked folder: status $status"
    grep -q "Dayvane is already running on $root/run/org" "$root/err" || fail "locked: $(cat "$root/err")"
    [ "$(fingerprint "$root/run")" = "$before" ] || fail "locked folder: something was written"
fi

# 5. An item that is not iCalendar is reported and left as it is.
if shard_take; then
    fresh
    printf 'BEGIN:VCALENDAR\r\nthis is not a property\r\n' >"$root/run/calendar/broken.ics"
    report=$(sync_in "$root/run") || fail "a broken item: the sync ended with $?"
    grep -q '^calendar: skipped broken.ics: not valid iCalendar (line 2' <<<"$report" ||
        fail "a broken item is not reported: $report"
    [ "$(cat "$root/run/calendar/broken.ics")" = "$(printf 'BEGIN:VCALENDAR\r\nthis is not a property\r')" ] ||
        fail "the broken item was changed"
fi

shard_done
echo "PASS: sync killed at every write, full disk, unwritable vdir, locked folder, broken item"
