#!/usr/bin/env bash
# dayvane-data sync stopped or failing at every point: killed before each call
# that takes part in changing a file (open for writing, write, fsync, close,
# rename, unlink) in turn, on a full disk, with a vdir it may not write, with
# the folder held by a running organiser or the vdir by another sync, with an
# item that is not iCalendar, with a FIFO where its state should be. Each side
# stays whole per item, and the next sync finishes the work without losing or
# doubling anything, as the sync that was not stopped did. Other clients'
# items (a phone's series and contact) take part: shown, changed on both sides,
# written back. Arguments: the dayvane-replay executable, the build folder, and
# "kills" for the kill sweeps (sync_kills.sh); without it, the faults. Either
# is shared among CTest shards (this script's for the faults, sync_kills.sh's
# for the kills): each kill point, fault check and EIO point a piece of its
# own (see shard.inc).
# ctest-shards: 8
set -euo pipefail
export TZ=Europe/Helsinki  # the phone's times in UTC are 14:00 here
replay=$1
build=$2
source "$(dirname "$0")/shard.inc"
part=${3:-faults}
data_tool="$build/dayvane-data"
[ -x "$data_tool" ] || { echo "SKIPPED: dayvane-data is not built (it needs libical and libnotify)"; exit 77; }

root=$(mktemp -d /tmp/dayvane-syncfaults.XXXXXX)
# The backups the sync makes before it writes stay in the test's folder.
export XDG_DATA_HOME="$root/xdg"
trap '[ -n "${DAYVANE_KEEP_ROOT:-}" ] || rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# The numbers of the operations that change a file (writes, renames, removals)
# in the DAYVANE_FILE_FAULT=list output of a run; not those of the backup a
# sync makes first when an earlier one changed the folder.
changes() {
    awk -v backups="$XDG_DATA_HOME/" '$1 == "file-op" && $3 ~ /^(create|write|rename|erase)$/ &&
        index($4, backups) != 1 { print $2 }' "$1"
}
# Every operation that takes part in changing a file: those, and the syncs and
# the closes of the files written (the closes of files read change nothing).
kill_points() {
    awk '$1 != "file-op" { next }
         $3 == "create" { written[$4] = 1 }
         $3 ~ /^(create|write|sync|rename|sync-folder|erase)$/ || ($3 == "close" && written[$4]) { print $2 }' "$1"
}

sync_in() {  # sync_in FOLDER [env...]: the organiser's folder and its vdirs inside FOLDER
    local at=$1; shift
    # Each sync starts with no backup, so each makes one before it writes, as
    # the run whose file calls were counted did: a folder that equals the last
    # backup gets none, and the calls after it would be numbered otherwise.
    rm -rf "$XDG_DATA_HOME/dayvane-backups"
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
mkdir -p "$t/calendar" "$t/contacts"
printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\nBEGIN:VEVENT\r\nUID:phone-series-1\r\nDTSTAMP:20261201T090000Z\r\nDTSTART:20261203T120000Z\r\nDTEND:20261203T130000Z\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\nSUMMARY:Yoga\r\nX-PHONE:keep\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT10M\r\nDESCRIPTION:Yoga\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' \
    >"$t/calendar/phone-series-1.ics"
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-card-1\r\nN:Berg;Anna;;;\r\nFN:Anna Berg\r\nEMAIL:anna@example.org\r\nTEL;TYPE=CELL:040 555\r\nADR:;;Katu 1;Oulu;;90100;Finland\r\nEND:VCARD\r\n' \
    >"$t/contacts/phone-card-1.vcf"
cp -a "$t" "$root/unsynced"
sync_in "$t" >/dev/null || fail "the first sync ended with $?"
grep -q '^14:00 Yoga' "$t/org/10122026.dat" || fail "the phone's series is not in the notes"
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
# The phone's series: one occurrence moved and renamed here, one removed here,
# its alarm changed there (so the item changed on both sides); the phone's
# contact's city changed there.
note25() { local n; for n in $(seq 1 25); do if [ "$n" -le $# ]; then printf '%s\r\n' "${!n}"; else printf ' \r\n'; fi; done; }
note25 '15:30 Yoga, the long class' >"$t/org/17122026.dat"
note25 >"$t/org/24122026.dat"
sed -i 's/^TRIGGER:-PT10M/TRIGGER:-PT30M/' "$t/calendar/phone-series-1.ics"
sed -i 's/;Oulu;/;Kemi;/' "$t/contacts/phone-card-1.vcf"
printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other//EN\r\nBEGIN:VEVENT\r\nUID:K3X9QW\r\nDTSTAMP:20261220T090000Z\r\nDTSTART;VALUE=DATE:20261224\r\nDTEND;VALUE=DATE:20261225\r\nSUMMARY:Christmas dinner\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' \
    >"$t/calendar/K3X9QW.ics"

cp -a "$root/run" "$root/template"
fresh() { rm -rf "$root/run"; cp -a "$root/template" "$root/run"; }
# What a folder holds: every file's name and text, the sync state aside and the
# DTSTAMP lines (the time a note file was written) left out. One process for
# the folder, not two a file: every kill and EIO point takes a fingerprint, and
# on a loaded machine starting processes is most of a piece's time.
fingerprint() {
    (cd "$1" && find . -type f ! -path './org/.dayvane-sync/*' ! -name '.*' -print0 | sort -z |
        perl -MDigest::MD5 -0ne 'chomp; my $name = $_; local $/ = "\n";
            open(my $in, "<", $name) or die "$name: $!"; my $md5 = Digest::MD5->new;
            while (<$in>) { $md5->add($_) unless /^DTSTAMP/ }
            print "== $name ", $md5->hexdigest, "\n"')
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
    ! ls -A "$XDG_DATA_HOME/dayvane-backups" | grep -q '^\.' ||
        fail "$1: a backup's temporary file was left: $(ls -A "$XDG_DATA_HOME/dayvane-backups")"
}

# The outcome of one sync that is not stopped.
fresh
report=$(sync_in "$root/run" DAYVANE_FILE_FAULT=list 2>"$root/ops") ||
    fail "the whole sync ended with $?"
grep -qx 'organiser -> vdir: added 0, changed 3, deleted 0, conflicts 0' <<<"$report" &&
    grep -qx 'vdir -> organiser: added 1, changed 5, deleted 1, conflicts 1' <<<"$report" ||
    fail "the whole sync: $report"
series="$root/run/calendar/phone-series-1.ics"
for kept in 'X-PHONE:keep' 'TRIGGER:-PT30M' 'RRULE:FREQ=WEEKLY;COUNT=4' 'EXDATE:20261224T120000Z' \
    'RECURRENCE-ID:20261217T120000Z' 'DTSTART:20261217T133000Z' 'SUMMARY:Yoga., the long class'; do
    grep -q "^$kept" "$series" || fail "the phone's series lacks $kept: $(cat "$series")"
done
grep -q 'Kemi' "$root/run/org/puhnum.dat" || fail "the phone's contact did not come in"
grep -q '^ADR:;;Katu 1;Kemi;;90100;Finland' "$root/run/contacts/phone-card-1.vcf" ||
    fail "the phone's contact was written"
[ ! -e "$root/run/calendar/dayvane-20261217.ics" ] || fail "the phone's lines became an own item"
expected=$(fingerprint "$root/run")
kill_points=$(kill_points "$root/ops")
steps=$(wc -w <<<"$kill_points")
[ "$steps" -gt 30 ] || fail "only $steps file calls were counted"
grep -q 'Christmas dinner' "$root/run/org/24122026.dat" || fail "the other client's event was not taken"
[ -e "$root/run/org/8122026.dat" ] && [ ! -e "$root/run/org/5122026.dat" ] || fail "the note was not moved"
grep -q 'FN:Acme Group' "$root"/run/contacts/*.vcf && ! grep -q 'Acme Oy' "$root"/run/contacts/*.vcf ||
    fail "the card was not renamed"
[ "$(ls "$root/run/org/sync-conflicts" | wc -l)" -eq 1 ] || fail "not one conflict copy"
quiet_sync "the whole sync"

if [ "$part" = kills ]; then
    # The first sync's kill points, into empty vdirs: found by every shard
    # before its first piece.
    first_expected=$(fingerprint "$root/synced")
    rm -rf "$root/run"
    cp -a "$root/unsynced" "$root/run"
    sync_in "$root/run" DAYVANE_FILE_FAULT=list >/dev/null 2>"$root/first-ops" ||
        fail "the first sync ended with $?"
    first_points=$(kill_points "$root/first-ops")

    # The first sync after a version that made each noted day one all-day item
    # of its whole note: two notes now with appointments, their items and the
    # state as that version left them. The sync turns them into the new items
    # (an item an appointment, the rest the all-day item) once.
    rm -rf "$root/run"
    cp -a "$root/synced" "$root/run"
    note25 'Meeting with Anna' '09:00 Dentist' 'Room 5' ' ' '14:00-15:30 Gym' >"$root/run/org/19122026.dat"
    note25 '18:00 Sauna evening' >"$root/run/org/12122026.dat"
    /usr/bin/python3 - "$root/run/org/.dayvane-sync/calendar.state" "$root/run/calendar" <<'PY'
import re, sys
state, vdir = sys.argv[1], sys.argv[2]
old = {'dayvane-20261219': 'Meeting with Anna\\n09:00 Dentist\\nRoom 5\\n\\n14:00-15:30 Gym',
       'dayvane-20261212': None}
def fnv1a(data):
    h = 14695981039346656037
    for byte in data:
        h = ((h ^ byte) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return '%016x' % h
lines = open(state).read().split('\n')
for n, line in enumerate(lines):
    f = line.split('\t')
    if len(f) != 5 or f[0] != 'item' or f[1] not in old:
        continue
    path = vdir + '/' + f[2]
    item = open(path, 'rb').read().decode().split('\r\n')
    at = next(i for i, l in enumerate(item) if l.startswith('SUMMARY:'))
    if old[f[1]] is None:
        item[at] = 'SUMMARY:18:00 Sauna evening'
    else:
        item[at] = 'SUMMARY:Meeting with Anna'
        item.insert(at + 1, 'DESCRIPTION:' + old[f[1]].split('\\n', 1)[1])
    text = '\r\n'.join(item).encode()
    open(path, 'wb').write(text)
    kept = b''.join(l for l in re.findall(b'[^\n]*\n|[^\n]+$', text) if not l.startswith(b'DTSTAMP:'))
    f[3], f[4] = fnv1a(kept), fnv1a(text)
    lines[n] = '\t'.join(f)
open(state, 'w').write('\n'.join(lines))
PY
    grep -q '^DESCRIPTION:09:00 Dentist' "$root/run/calendar/dayvane-20261219.ics" ||
        fail "the earlier version's item was not made"
    cp -a "$root/run" "$root/earlier"
    report=$(sync_in "$root/run" DAYVANE_FILE_FAULT=list 2>"$root/earlier-ops") ||
        fail "the sync after the earlier version ended with $?"
    grep -qx 'organiser -> vdir: added 3, changed 1, deleted 1, conflicts 0' <<<"$report" &&
        grep -qx 'vdir -> organiser: added 0, changed 0, deleted 0, conflicts 0' <<<"$report" ||
        fail "the sync after the earlier version: $report"
    for item in dayvane-20261219.ics dayvane-20261219-0900.ics dayvane-20261219-1400.ics \
        dayvane-20261212-1800.ics; do
        [ -e "$root/run/calendar/$item" ] || fail "no $item after the earlier version: $(ls "$root/run/calendar")"
    done
    [ ! -e "$root/run/calendar/dayvane-20261212.ics" ] || fail "the earlier all-day item of 12 December stayed"
    ! grep -q Dentist "$root/run/calendar/dayvane-20261219.ics" || fail "the all-day item still holds the appointment"
    earlier_expected=$(fingerprint "$root/run")
    earlier_points=$(kill_points "$root/earlier-ops")
    quiet_sync "the sync after the earlier version"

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
    echo "killed at each file call of the $steps this shard was given: finished by the next sync"

    # kill_sweep WHAT FROM EXPECTED POINTS: the sync WHAT names, from the
    # folder FROM, killed at each of the file calls POINTS this shard is
    # given; the next sync must leave the folder as EXPECTED.
    kill_sweep() {
        local what=$1 from=$2 expected=$3 points=$4 n status
        for n in $points; do
            shard_take || continue
            rm -rf "$root/run"
            cp -a "$from" "$root/run"
            status=0
            sync_in "$root/run" DAYVANE_FILE_FAULT=$n:kill >/dev/null 2>&1 || status=$?
            [ $status -eq 137 ] || fail "$what to be killed at write $n ended with $status"
            sync_in "$root/run" >/dev/null || fail "the sync after $what killed at write $n ended with $?"
            [ "$(fingerprint "$root/run")" = "$expected" ] ||
                fail "$what killed at write $n, then synced: $(diff <(echo "$expected") <(fingerprint "$root/run"))"
            quiet_sync "$what killed at write $n"
        done
        echo "$what killed at each file call of its $(wc -w <<<"$points") this shard was given: finished by the next sync"
    }
    # The same for the first sync, and for the first sync after the earlier
    # version's items.
    kill_sweep "the first sync" "$root/unsynced" "$first_expected" "$first_points"
    kill_sweep "the sync after the earlier version" "$root/earlier" "$earlier_expected" "$earlier_points"
    shard_done
    exit 0
fi

# 2. A full disk, where the vdirs are and where the data folder is: status 73,
#    a message, every file whole; then the disk has room and the sync finishes.
if shard_take; then
    for place in calendar org; do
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
fi

# 3. A vdir that may not be written: 73, then finished once it may.
if shard_take; then
    fresh
    chmod 0755 "$root" "$root/run"
    if [ "$(id -u)" -eq 0 ]; then
        chown -R nobody "$root/run/org" "$root/run/contacts" "$root/run/calendar"
        mkdir -p "$root/xdg-nobody" && chown nobody "$root/xdg-nobody"
        export XDG_DATA_HOME="$root/xdg-nobody"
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
    export XDG_DATA_HOME="$root/xdg"  # the pieces after it in this shard run as before
fi

# A sync while another process holds HELD (flock): 75, MESSAGE on standard
# error, and nothing written.
sync_while_held() {
    local held=$1 message=$2 what=$3 before status=0
    fresh
    before=$(fingerprint "$root/run")
    flock "$held" "$data_tool" --dir "$root/run/org" --date 2026-12-20 sync \
        --calendar "$root/run/calendar" --contacts "$root/run/contacts" >/dev/null 2>"$root/err" || status=$?
    [ $status -eq 75 ] || fail "$what: status $status"
    grep -q "$message" "$root/err" || fail "$what: $(cat "$root/err")"
    [ "$(fingerprint "$root/run")" = "$before" ] || fail "$what: something was written"
}

# 4. A running organiser holds the folder: 75 and nothing written.
if shard_take; then
    sync_while_held "$root/run/org" "Dayvane is already running on $root/run/org" "locked folder"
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

# 6. Another sync of another data folder holds the vdir: 75, nothing written.
if shard_take; then
    sync_while_held "$root/run/contacts" "$root/run/contacts: another sync is writing this vdir" \
        "locked vdir"
fi

# 7. A FIFO where a state file should be is refused at once (65), not waited on.
if shard_take; then
    fresh
    rm -f "$root/run/org/.dayvane-sync/calendar.foreign"
    mkfifo "$root/run/org/.dayvane-sync/calendar.foreign"
    status=0
    timeout 10 "$data_tool" --dir "$root/run/org" --date 2026-12-20 sync \
        --calendar "$root/run/calendar" --contacts "$root/run/contacts" >/dev/null 2>"$root/err" || status=$?
    [ $status -eq 65 ] || fail "a FIFO as the state: status $status"
    grep -q 'calendar.foreign: not a regular file' "$root/err" || fail "a FIFO: $(cat "$root/err")"
fi

# 8. EIO at each call that takes part in changing a file (those of the whole
#    sync above): 73 with the system's reason, and the next sync ends as the
#    whole one did (a close of a file read again after it was written is a read
#    that fails: 66). Each call is a piece of its own, so the shards share them.
for n in $kill_points; do
    shard_take || continue
    fresh
    status=0
    sync_in "$root/run" DAYVANE_FILE_FAULT=$n:EIO >/dev/null 2>"$root/err" || status=$?
    [ $status -eq 73 ] || [ $status -eq 66 ] || [ $status -eq 0 ] ||
        fail "EIO at $n: status $status ($(cat "$root/err"))"
    [ $status -eq 0 ] || grep -q 'Input/output error' "$root/err" || fail "EIO at $n: $(cat "$root/err")"
    sync_in "$root/run" >/dev/null || fail "after EIO at $n: the sync ended with $?"
    [ "$(fingerprint "$root/run")" = "$expected" ] ||
        fail "EIO at $n, then synced: $(diff <(echo "$expected") <(fingerprint "$root/run"))"
done
echo "EIO at each file call of the $steps this shard was given: 73 or 66, finished by the next sync"

shard_done
echo "PASS: sync failing on a full disk, an unwritable vdir, a locked folder and vdir, a broken item, a FIFO as its state, EIO (the pieces of this shard)"
