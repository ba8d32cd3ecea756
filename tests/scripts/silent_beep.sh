#!/usr/bin/env bash
# A machine without a sound device: the beep (D on a day without a note) is
# silent, and neither the sound library nor SDL says anything on standard error.
# ALSA is made to find no device (an empty configuration), whatever this
# machine has. Runs dayvane on a private Xvfb display; the keys come from
# xdotool. Arguments: the dayvane-replay executable, the build folder.
set -euo pipefail
programs=$(dirname "$1")
build=$2

missing=()
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "SKIPPED: the silent beep test needs ${missing[*]} (packages xvfb xdotool)"
    exit 77
fi
[ -x "$programs/dayvane" ] || { echo "SKIPPED: the desktop host is not built"; exit 77; }

root=$(mktemp -d /tmp/dayvane-beep.XXXXXX)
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

echo 'leak:libdbus-1.so' >"$root/leaks.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/leaks.supp:print_suppressions=0"
# No sound device: ALSA with a configuration that names none ("Unknown PCM
# default", a dozen lines from its library unless they are quieted).
: >"$root/asound.conf"
export SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH="$root/asound.conf"

mkdir "$root/data"
cp "$build/KUVA.frc" "$root/data/"
"$programs/dayvane" --dir "$root/data" 2>"$root/err.txt" &
program=$!
window=$(timeout 10 xdotool search --sync --name '^Dayvane$' | head -n 1) ||
    fail "no window: $(cat "$root/err.txt")"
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
