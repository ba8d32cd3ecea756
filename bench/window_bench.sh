#!/usr/bin/env bash
# The desktop window against the bare SDL2 window: start, memory, idle and
# key to pixels, under a private Xvfb server whose framebuffer the probe reads.
# Called by bench/run with the build folder; BENCH_QUICK=1 takes fewer starts
# and keys. The idle period is 61 s in either run: the organiser's clock
# redraws once a minute, and a period of a minute and a second holds that
# redraw wherever it starts. WINDOW_BENCH_ALSO names more programs (another
# build's dayvane, say) whose keys are timed in the same turns and shown beside,
# not judged. Arguments are passed on to window_probe (--starts 0 --idle 0
# times the keys alone).
set -euo pipefail
build=${BENCH_BUILD:?}
work=$(mktemp -d)
xvfb=
cleanup() {
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

if [ "${BENCH_QUICK:-0}" = 1 ]; then
    probe_options=(--starts 3 --idle 61 --keys 50)
else
    probe_options=(--starts 7 --idle 61 --keys 300)
fi

# shellcheck disable=SC2206
also=(${WINDOW_BENCH_ALSO:-})
width=$((960 * (2 + ${#also[@]})))  # the windows side by side

mkdir -p "$work/fb" "$work/data"
cp "$build/KUVA.frc" "$work/data/"
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -fbdir "$work/fb" -screen 0 "${width}x768x24" -br -nolisten tcp \
    -noreset 2>"$work/xvfb.log" &
xvfb=$!
display=
for _ in $(seq 100); do
    read -r -t 0.1 -u "$displayfd" display && break || true
done
[ -n "$display" ] || { echo "window_bench: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }

DISPLAY=":$display" "$build/window_probe" \
    --fb "$work/fb/Xvfb_screen0" --dir "$work/data" "${probe_options[@]}" \
    "$@" "$build/bare_window" "$build/dayvane" "${also[@]}"
