#!/usr/bin/env bash
# The X server goes away under an open note (as at some logouts): dayvane must
# end within a few seconds, never hang or spin, and the note must hold what was
# typed. Also: a run-time error shows its line in a message box, and the second
# copy on a held folder says so in one. A private Xvfb (-displayfd) is the display,
# xdotool types. Arguments: the dayvane-replay executable, the build folder.
set -euo pipefail
build=$(cd "$2" && pwd)
dayvane="$build/dayvane"
for tool in Xvfb xdotool xwininfo flock; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x "$dayvane" ] || { echo "SKIP: the desktop host is not built"; exit 77; }

here=$(cd "$(dirname "$0")" && pwd)
source "$here/failline.inc"
# How long the X server or the program may take to get somewhere before the
# test fails: far past what a loaded machine takes, so that only a hang
# fails. Each wait is for a condition.
deadline=120
# Under the sanitizers' build: what SDL leaves to D-Bus at exit is not ours.
export LSAN_OPTIONS="suppressions=$here/lsan-desktop.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

root=$(mktemp -d)
xpid=
cleanup() {
    failline_exit
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
    jobs -p | xargs -r kill -9 2>/dev/null || true
    [ -n "${KEEP:-}" ] || rm -rf "$root"
}
trap cleanup EXIT
fail() {
    failline_said
    echo "FAIL: $*"
    [ -f "$root/err" ] && sed 's/^/  stderr: /' "$root/err"
    exit 1
}

# Waits until the command succeeds, at most $deadline s; false after that.
within_deadline() {
    local start=$SECONDS
    until "$@"; do
        ((SECONDS - start <= deadline)) || return 1
        sleep 0.05
    done
}

# "the program still runs" or "the program has ended", for a failure's message.
program_state() {
    if kill -0 "$1" 2>/dev/null; then echo "the program still runs"; else echo "the program has ended"; fi
}

has_ended() { ! kill -0 "$1" 2>/dev/null; }

start_x() {
    : >"$root/displayfd"
    exec 3<>"$root/displayfd"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
    xpid=$!
    exec 3>&-
    within_deadline test -s "$root/displayfd" || fail "Xvfb gave no display within $deadline s"
    export DISPLAY=":$(head -1 "$root/displayfd")"
    # A loaded machine may name the display before it takes connections; a
    # program started then would find no display and fall back to none.
    within_deadline xwininfo_answers ||
        fail "Xvfb's display $DISPLAY takes no connections within $deadline s"
}
xwininfo_answers() { xwininfo -root >/dev/null 2>&1; }

# Waits (up to $deadline s) until each process PID is asleep and has not woken
# for 0.3 s: the X server has passed on the keys typed and the program has
# handled them. (A fixed half second was too short for the sanitizers' build
# on a loaded machine: keys still on their way were lost with the display.)
settled() {
    local pid state before after start=$SECONDS
    while ((SECONDS - start <= deadline)); do
        before=$(for pid in "$@"; do grep -s '^voluntary_ctxt_switches' "/proc/$pid/status"; done)
        sleep 0.3
        state=$(for pid in "$@"; do awk '{print $3}' "/proc/$pid/stat" 2>/dev/null; done)
        after=$(for pid in "$@"; do grep -s '^voluntary_ctxt_switches' "/proc/$pid/status"; done)
        [ "$before" = "$after" ] && ! grep -qv '^S$' <<<"$state" && return 0
    done
    fail "the X server and the program did not settle within $deadline s after the typing"
}

# The folder: today marked in box.dat, today's note holding one line. The
# program opens today's note for editing as it starts.
data="$root/xdg/dayvane"
mkdir -p "$data"
cp "$build/KUVA.frc" "$data/"
read -r year month day < <(date '+%Y %-m %-d')
note="$data/$day$month$year.dat"
word=$((372 + (month - 1) * 31 + day - 1))
{ head -c $((2 * word)) /dev/zero; printf '\x01'; head -c $((2232 - 2 * word - 1)) /dev/zero; } >"$data/box.dat"
printf 'old\r\n' >"$note"

start_x
# The folder is both the current one and the default one, whichever the program takes.
(cd "$data" && XDG_DATA_HOME="$root/xdg" exec "$dayvane") 2>"$root/err" &
pid=$!
window=$(timeout "$deadline" xdotool search --sync --name '^Dayvane$' | head -1) ||
    fail "no Dayvane window within $deadline s ($(program_state "$pid"))"
xdotool windowfocus --sync "$window" || fail "xdotool cannot focus the window $window"
xdotool type --delay 10 'typed ' || fail "xdotool cannot type"
# A keypad digit, twice: xdotool turns Num Lock on for it, and SDL reports it on
# for the first press but off for the second, which still types "4". Each press
# is one key, the digit, never the digit and an arrow.
xdotool key KP_4 && xdotool type 'x' && xdotool key KP_4 && xdotool type 'x' ||
    fail "xdotool cannot type"
settled "$xpid" "$pid"   # the keys reach the note
kill "$xpid"
wait "$xpid" 2>/dev/null || true
xpid=
# It ends as soon as it sees the display go (within a second when it gets the
# processor); the bound only tells a hang from a loaded machine.
lost=$(date +%s%N)
within_deadline has_ended "$pid" || fail "dayvane still runs $deadline s after its display went away"
echo "ended $(( ($(date +%s%N) - lost) / 1000000 )) ms after its display went away"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "dayvane ended with status $status"
first=$(head -1 "$note" | tr -d '\r')
[ "$first" = "typed 4x4xold" ] || fail "the note's first line is '$first', not 'typed 4x4xold'"
[ "$(wc -c <"$data/box.dat")" -eq 2232 ] || fail "box.dat was not saved"
ls -A "$data" | grep -q '^\.' && fail "a temporary file was left: $(ls -A "$data")"
echo "ok: display lost under an open note: ended, note saved"

# Waits up to $deadline s (a loaded machine starts programs slowly) until a
# message box titled Dayvane is mapped (SDL's box has no class, which tells it
# from the main window); prints its id.
wait_box() {
    local found start=$SECONDS
    while ((SECONDS - start <= deadline)); do
        found=$(xwininfo -root -tree 2>/dev/null | awk '/"Dayvane": \(\)/ {print $1; exit}')
        if [ -n "$found" ]; then
            echo "$found"
            return 0
        fi
        sleep 0.05
    done
    return 1
}

# Ends a message box with Enter and waits for the program; its status in $status.
dismiss_and_wait() {
    local box=$1 pid=$2
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its message box was dismissed"
    xdotool windowfocus --sync "$box" key Return || fail "xdotool cannot press Return in the box"
    within_deadline has_ended "$pid" ||
        fail "the program still runs $deadline s after its message box was dismissed"
    status=0
    wait "$pid" || status=$?
}

# A run-time error (a box.dat cut short) shows its line in a message box over
# the window and ends with its number once the box is dismissed.
start_x
bare="$root/bare-xdg/dayvane"
mkdir -p "$bare"
cp "$build/KUVA.frc" "$bare/"
printf 'short' >"$bare/box.dat"
(cd "$bare" && XDG_DATA_HOME="$root/bare-xdg" exec "$dayvane") 2>"$root/err" &
pid=$!
box=$(wait_box) || fail "no message box for the run-time error ($(program_state "$pid"))"
dismiss_and_wait "$box" "$pid"
[ "$status" -eq 100 ] || fail "the run-time error ended with status $status, not 100"
grep -q "^Runtime error $status: " "$root/err" || fail "no run-time error line for status $status"

# The second copy on a held folder says so in a message box and ends with 75.
exec 9<"$data"
flock -n 9 || fail "cannot lock the folder for the test"
before=$(cd "$data" && ls -la --time-style=full-iso; md5sum ./*)
(cd "$data" && XDG_DATA_HOME="$root/xdg" exec "$dayvane") 2>"$root/err" &
pid=$!
box=$(wait_box) || fail "no message box for the second copy ($(program_state "$pid"))"
dismiss_and_wait "$box" "$pid"
exec 9<&-
[ "$status" -eq 75 ] || fail "the second copy ended with status $status, not 75"
grep -q "^dayvane: Dayvane is already running on " "$root/err" || fail "no line on standard error"
after=$(cd "$data" && ls -la --time-style=full-iso; md5sum ./*)
[ "$before" = "$after" ] || fail "the second copy changed the folder"
echo "ok: message boxes for a run-time error and for a second copy"
