#!/usr/bin/env bash
# The window tells the window manager it may not shrink below 640 x 480 inside
# its frame, the smallest size at which nearest scaling keeps every pixel row
# and column of the screen. Runs dayvane on a private Xvfb display and reads the
# window's size hints. Arguments: the dayvane-replay executable, the build folder.
set -euo pipefail
programs=$(dirname "$1")
build=$2

missing=()
for tool in Xvfb xdotool xprop; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "SKIPPED: the window size test needs ${missing[*]} (packages xvfb xdotool x11-utils)"
    exit 77
fi
[ -x "$programs/dayvane" ] || { echo "SKIPPED: the desktop host is not built"; exit 77; }

root=$(mktemp -d /tmp/dayvane-window.XXXXXX)
xvfb= program=
cleanup() {
    [ -z "$program" ] || kill -KILL "$program" 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$root/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 1 100); do
    [ -s "$root/display" ] && break
    sleep 0.05
done
[ -s "$root/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$root/display")"

# On a real display SDL talks to the session bus, whose library keeps a buffer
# to the end; the leak checker of a sanitizer build is told that one is not ours.
echo 'leak:libdbus-1.so' >"$root/leaks.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/leaks.supp"

mkdir "$root/data"
cp "$build/KUVA.frc" "$root/data/"
"$programs/dayvane" --dir "$root/data" 2>"$root/err.txt" &
program=$!
window=$(timeout 10 xdotool search --sync --name '^Dayvane$' | head -n 1) ||
    fail "no window: $(cat "$root/err.txt")"
hints=$(xprop -id "$window" WM_NORMAL_HINTS)
grep -q 'program specified minimum size: 640 by 480' <<<"$hints" || fail "size hints: $hints"
kill -TERM "$program"
wait "$program" || fail "dayvane ended with status $?: $(cat "$root/err.txt")"
program=
echo "PASS: the window's minimum size is 640 x 480"
