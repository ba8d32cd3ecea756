#!/usr/bin/env bash
# dayvane-data on calendars far larger than a person keeps, made by
# bench/calendar_gen.py for the run (never kept in the repository): what the
# import and the sync take is bounded by what they keep, not by what the file
# holds. Each figure is the peak resident memory (run_probe's, the maximum
# resident set of the run) with the CPU time beside it, the medians of the
# turns:
# - import of 100,000 events (timed, in a zone with its VTIMEZONE, a weekly
#   series among them; about 91 a day over the three years of the window, so
#   that most do not fit their day's note and are dropped): at most 100 MB,
#   and its CPU time at most half of what the import took before it read the
#   calendar one event at a time (BeforeMs, measured by this bench on this
#   kind of machine: 2.14 s CPU, 441 MB);
# - import of a calendar of about 63 MB (240,500 such events, every tenth
#   with a DESCRIPTION): at most 300 MB (before: 974 MB);
# - the first sync with a vdir holding that calendar as one item: at most
#   300 MB (before: 974 MB).
# BENCH_BUILD names the build folder (default build/); BENCH_QUICK=1 runs
# fewer turns.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BENCH_BUILD:-$here/../build}
tool=$build/dayvane-data
[ -x "$tool" ] || { echo "calendar_size_bench: no $tool (build it first)" >&2; exit 1; }
[ -x "$build/run_probe" ] || { echo "calendar_size_bench: no $build/run_probe (a build with -DDAYVANE_BENCH=ON)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/share  # the backups a writing run makes, not in the user's home
if [ "${BENCH_QUICK:-0}" = 1 ]; then rounds=1; else rounds=3; fi
today=2026-06-15
BeforeMs=2140

/usr/bin/python3 "$here/calendar_gen.py" many >"$work/many.ics"
/usr/bin/python3 "$here/calendar_gen.py" large >"$work/large.ics"

# probe NAME COMMAND...: one run of COMMAND; appends "peak-KB cpu-seconds" to
# $work/NAME. A run that fails ends the bench.
probe() {
    local name=$1 wall peak status cpu
    shift
    read -r wall peak status cpu < <("$build/run_probe" -o "$work/$name.out" "$@")
    if [ "${status:-}" != 0 ]; then
        echo "calendar_size_bench: $* ended with status ${status:-unknown}" >&2
        exit 1
    fi
    echo "$peak $cpu" >>"$work/$name"
}
import_run() {  # import_run NAME FILE
    rm -rf "$work/org"; mkdir "$work/org"
    probe "$1" "$tool" --dir "$work/org" --date $today import ics "$2"
}
sync_run() {
    rm -rf "$work/org" "$work/calendar" "$work/contacts" "$work/share"
    mkdir -p "$work/org" "$work/calendar" "$work/contacts"
    cp "$work/large.ics" "$work/calendar/large.ics"
    probe sync "$tool" --dir "$work/org" --date $today sync --calendar "$work/calendar" \
        --contacts "$work/contacts"
}
for (( i = 0; i < rounds; i++ )); do
    import_run many "$work/many.ics"
    import_run large "$work/large.ics"
    sync_run
done
grep -q '^imported [1-9]' "$work/many.out" ||
    { echo "calendar_size_bench: the import took nothing: $(head -1 "$work/many.out")" >&2; exit 1; }
grep -q 'vdir -> organiser: added 1,' "$work/sync.out" ||
    { echo "calendar_size_bench: the sync did not take the item: $(cat "$work/sync.out")" >&2; exit 1; }
echo "# 100,000 events: $(head -1 "$work/many.out")" >&2
echo "# 63 MB: $(head -1 "$work/large.out")" >&2

# median COLUMN FILE: the median of the turns' values in that column.
median() { sort -g -k"$1" "$2" | awk -v c="$1" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'; }
# figure NAME WHAT LIMIT-MB [CPU-LIMIT-MS]: the medians of the turns against the limits.
figure() {
    local mb ms ok target
    mb=$(( $(median 1 "$work/$1") / 1024 ))
    ms=$(awk -v s="$(median 2 "$work/$1")" 'BEGIN { printf "%.0f", s * 1000 }')
    ok=$(( mb <= $3 ))
    target="<= $3 MB"
    if [ -n "${4:-}" ]; then ok=$(( ok && ms <= $4 )); target+=", <= $4 ms CPU"; fi
    printf '%s\t%s MB peak, %s ms CPU (medians of %s turns)\t%s\t%s\n' \
        "$2" "$mb" "$ms" "$rounds" "$target" "$( ((ok)) && echo PASS || echo FAIL)"
}
figure many "import ics, 100,000 events ($(( $(stat -c %s "$work/many.ics") / 1000000 )) MB)" 100 $((BeforeMs / 2))
figure large "import ics, a calendar of $(( $(stat -c %s "$work/large.ics") / 1000000 )) MB" 300
figure sync "sync, a vdir holding the $(( $(stat -c %s "$work/large.ics") / 1000000 )) MB calendar as one item" 300
