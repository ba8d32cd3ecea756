#!/usr/bin/env bash
# A machine without a sound device: the beep (D on a day without a note) is
# silent, and neither the sound library nor SDL says anything on standard error.
# ALSA is made to find no device (an empty configuration), whatever this
# machine has. Runs dayvane on a private Xvfb display; the keys come from
# xdotool. Arguments: the dayvane-replay executable, the build folder.
set -euo pipefail
programs=$(dirname "$1")
build=$2

source "$(dirname "$0")/xdisplay.inc"
xdisplay_require "silent beep" "xvfb xdotool" Xvfb xdotool
xdisplay_start beep

echo 'leak:libdbus-1.so' >"$root/leaks.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/leaks.supp:print_suppressions=0"
# No sound device: ALSA with a configuration that names none ("Unknown PCM
# default", a dozen lines from its library unless they are quieted).
: >"$root/asound.conf"
export SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH="$root/asound.conf"

xdisplay_open
# D twice (two beeps: a day without a note), then Esc: the program reads them in
# order, so it has beeped before it quits.
xdotool key --window "$window" d d Escape
for _ in $(seq 1 200); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.05
done
kill -0 "$program" 2>/dev/null && fail "dayvane did not quit after Esc"
wait "$program" || fail "dayvane ended with status $?: $(cat "$root/err.txt")"
program=
[ ! -s "$root/err.txt" ] || fail "standard error after the beeps: $(cat "$root/err.txt")"
echo "PASS: no sound device: the beep is silent and nothing is said"
