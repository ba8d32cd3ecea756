#!/usr/bin/env bash
# The window tells the window manager it may not shrink below 640 x 480 inside
# its frame, the smallest size at which nearest scaling keeps every pixel row
# and column of the screen. Runs dayvane on a private Xvfb display and reads the
# window's size hints. Arguments: the dayvane-replay executable, the build folder.
set -euo pipefail
programs=$(dirname "$1")
build=$2

source "$(dirname "$0")/xdisplay.inc"
xdisplay_require "window size" "xvfb xdotool x11-utils" Xvfb xdotool xprop
xdisplay_start window

# On a real display SDL talks to the session bus, whose library keeps a buffer
# to the end; the leak checker of a sanitizer build is told that one is not ours.
echo 'leak:libdbus-1.so' >"$root/leaks.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/leaks.supp"

xdisplay_open
hints=$(xprop -id "$window" WM_NORMAL_HINTS)
grep -q 'program specified minimum size: 640 by 480' <<<"$hints" || fail "size hints: $hints"
kill -TERM "$program"
wait "$program" || fail "dayvane ended with status $?: $(cat "$root/err.txt")"
program=
echo "PASS: the window's minimum size is 640 x 480"
