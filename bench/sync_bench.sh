#!/usr/bin/env bash
# dayvane-data sync on a full folder (a note on every day of the three years:
# 1080 of the 1095, the second day of each of the 15 pairs that share a note
# file has none; 199 cards) against vdirsyncer's own pass over the same items:
# a vdirsyncer sync between two local filesystem storages, from the vdirs the
# organiser's sync wrote to empty ones, with its status private to the bench.
# Each figure is the sync's CPU time over vdirsyncer's, the median of the
# turns (bench/lib.sh), target at most 1.0x: the first sync into empty vdirs;
# again with nothing changed; after one note (one item) changed. BENCH_BUILD
# names the build folder (default build/); BENCH_QUICK=1 runs fewer turns.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BENCH_BUILD:-$here/../build}
tool=$build/dayvane-data
[ -x "$tool" ] || { echo "sync_bench: no $tool (build it first)" >&2; exit 1; }
command -v vdirsyncer >/dev/null || { echo "sync_bench: needs vdirsyncer (package vdirsyncer)" >&2; exit 1; }
source "$here/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/share  # the backups a writing run makes, not in the user's home
if [ "${BENCH_QUICK:-0}" = 1 ]; then rounds=5; else rounds=9; fi
today=2026-06-15

{
    printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:bench\r\n'
    for ((d = 0; d < 1095; d++)); do
        day=$(date -u -d "2025-01-01 + $d days" +%Y%m%d)
        printf 'BEGIN:VEVENT\r\nUID:b%s\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:%s\r\n' "$day" "$day"
        printf 'SUMMARY:Day %s: a meeting\r\nDESCRIPTION:a second line\\na third line\r\nEND:VEVENT\r\n' "$day"
    done
    printf 'END:VCALENDAR\r\n'
} >"$work/notes.ics"
for ((c = 1; c <= 199; c++)); do
    printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nN:Person%03d;Given;;;\r\nFN:Given Person%03d\r\nADR:;;Street %d;City;;%05d;\r\nTEL:040 %07d\r\nEND:VCARD\r\n' \
        "$c" "$c" "$c" "$c" "$c"
done >"$work/cards.vcf"
mkdir "$work/org"
"$tool" --dir "$work/org" --date $today import ics "$work/notes.ics" >/dev/null
"$tool" --dir "$work/org" --date $today import vcf "$work/cards.vcf" >/dev/null
notes=$(ls "$work/org" | grep -c '^[0-9]*\.dat$' || true)
[ "$notes" -ge 1080 ] || { echo "sync_bench: only $notes note files" >&2; exit 1; }

sync_args=(--dir "$work/org" --date "$today" sync --calendar "$work/calendar" --contacts "$work/contacts")
"$tool" "${sync_args[@]}" >/dev/null

# vdirsyncer's pairs: the organiser's vdirs as they are after the sync (a copy
# the peer's turns change) to empty storages.
cp -r "$work/calendar" "$work/peer-calendar"
cp -r "$work/contacts" "$work/peer-contacts"
vdirsyncer_pairs "$work/vdirsyncer.conf" "$work/peer-status" \
    "$work/peer-calendar" "$work/peer-calendar-b" "$work/peer-contacts" "$work/peer-contacts-b"
peer() { vdirsyncer --verbosity WARNING -c "$work/vdirsyncer.conf" "$@"; }

into_empty() {
    rm -rf "$work/calendar" "$work/contacts" "$work/org/.dayvane-sync"
    cpu_seconds "$tool" "${sync_args[@]}"
}
peer_into_empty() {
    rm -rf "$work/peer-status" "$work/peer-calendar-b" "$work/peer-contacts-b"
    mkdir "$work/peer-calendar-b" "$work/peer-contacts-b"
    peer discover >/dev/null 2>&1
    cpu_seconds vdirsyncer --verbosity WARNING -c "$work/vdirsyncer.conf" sync
}
unchanged() { cpu_seconds "$tool" "${sync_args[@]}"; }
peer_unchanged() { cpu_seconds vdirsyncer --verbosity WARNING -c "$work/vdirsyncer.conf" sync; }
one_note_changed() {
    printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:bench\r\nBEGIN:VEVENT\r\nUID:x%s\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:20260615\r\nSUMMARY:one more line %s\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' \
        "$RANDOM" "$RANDOM" >"$work/one.ics"
    "$tool" --dir "$work/org" --date $today import ics "$work/one.ics" >/dev/null
    cpu_seconds "$tool" "${sync_args[@]}"
}
peer_one_changed() {
    local item
    item=$(ls "$work/peer-calendar" | head -n 1)
    sed -i "s/^SUMMARY:.*/SUMMARY:changed $RANDOM/" "$work/peer-calendar/$item"
    cpu_seconds vdirsyncer --verbosity WARNING -c "$work/vdirsyncer.conf" sync
}

versus "sync into empty vdirs, $notes notes, 199 cards" vdirsyncer 1.0 into_empty peer_into_empty
versus "sync with nothing changed" vdirsyncer 1.0 unchanged peer_unchanged
versus "sync after one note changed" vdirsyncer 1.0 one_note_changed peer_one_changed
