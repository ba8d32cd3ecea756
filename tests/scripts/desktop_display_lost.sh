#!/usr/bin/env bash
# The desktop program ends when its X server goes away (the session ends, the
# server crashes) instead of staying behind, waiting on a dead connection.
# Arguments: the dayvane-replay executable, the build folder (dayvane, KUVA.frc).
set -euo pipefail
build=$2
dayvane="$build/dayvane"
if [ ! -x "$dayvane" ] || ! command -v Xvfb >/dev/null; then
    echo "SKIP: needs the desktop program and Xvfb"
    exit 77
fi
work=$(mktemp -d)
xvfb= program=
cleanup() {
    for pid in $program $xvfb; do kill -9 "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/data" "$work/xdg"
cp "$build/KUVA.frc" "$work/data/"
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp 2>"$work/xvfb.log" &
xvfb=$!
display=
read -r -t 10 -u "$displayfd" display || fail "Xvfb gave no display: $(cat "$work/xvfb.log")"

(cd "$work/data" && DISPLAY=":$display" XDG_DATA_HOME="$work/xdg" SDL_AUDIODRIVER=dummy \
    exec "$dayvane") >"$work/out.txt" 2>&1 &
program=$!
# Up once SDL has taken over SIGTERM, which it does when its video starts.
for _ in $(seq 400); do
    caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$program/status" 2>/dev/null || echo 0)
    (( (0x${caught:-0} >> 14) & 1 )) && break
    sleep 0.025
done
sleep 0.2

kill -9 "$xvfb"
wait "$xvfb" 2>/dev/null || true
xvfb=
for _ in $(seq 100); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$program" 2>/dev/null; then
    fail "dayvane still runs 10 s after its display went away: $(cat "$work/out.txt")"
fi
status=0
wait "$program" || status=$?
program=
[ "$status" -ne 0 ] || fail "dayvane ended with status 0 without its display"
echo "PASS: dayvane ended (status $status) when its display went away"
