#!/usr/bin/env bash
# dayvane-data backup of a full folder (a four-line note on every day of the
# three years of the window, 199 cards) against `tar -czf` of the same folder
# in the same run: the backup's CPU time over tar's (gzip, which tar starts,
# included), the median of the turns (bench/lib.sh), target at most 1.5x, as
# the backup also lists and fingerprints the folder for its manifest.
# BENCH_BUILD names the build folder (default build/); BENCH_QUICK=1 runs
# fewer turns.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BENCH_BUILD:-$here/../build}
tool=$build/dayvane-data
[ -x "$tool" ] || { echo "backup_bench: no $tool (build it first)" >&2; exit 1; }
source "$here/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/share  # the backups, not in the user's home
if [ "${BENCH_QUICK:-0}" = 1 ]; then rounds=5; else rounds=11; fi
today=2026-12-20

full_folder
rm -rf "$XDG_DATA_HOME"  # the backups those imports made
files=$(find "$work/full" -type f | wc -l)

backup() {
    rm -rf "$XDG_DATA_HOME"
    cpu_seconds "$tool" --dir "$work/full" --date $today backup
}
peer_tar() {
    rm -f "$work/full.tar.gz"
    cpu_seconds tar -czf "$work/full.tar.gz" -C "$work" full
}

versus "backup of a folder of $files files" "tar -czf" 1.5 backup peer_tar
ls "$XDG_DATA_HOME"/dayvane-backups/*.tar.gz >/dev/null ||
    { echo "backup_bench: no backup made" >&2; exit 1; }
