#!/usr/bin/env bash
# dayvane-data search over 10,000 note files (every day from 1999 on: older
# years' files stay in the folder) and 199 cards. Prints one line a figure
# (figure, measured, target, verdict, separated by tabs): the search for a word
# in one note in a hundred, as text and as JSON, the median of the rounds
# (target at most 0.3 s), and beside it `grep -ril` over the same files in the
# same run, for the machine's own speed. BENCH_BUILD names the build folder
# (default build/); BENCH_QUICK=1 runs one round.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BENCH_BUILD:-$here/../build}
tool=$build/dayvane-data
[ -x "$tool" ] || { echo "search_bench: no $tool (build it first)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/share  # the backups a writing run makes, not in the user's home
if [ "${BENCH_QUICK:-0}" = 1 ]; then rounds=1; else rounds=5; fi
today=2026-12-20
mkdir "$work/full"

# The note files as the organiser writes them (25 lines ended by CR LF), named
# by their day; one in a hundred holds the word looked for.
/usr/bin/python3 - "$work/full" <<'PY'
import datetime, sys
folder = sys.argv[1]
day = datetime.date(1999, 1, 1)
names = set()
n = 0
while len(names) < 10000:
    name = f"{day.day}{day.month}{day.year}.dat"
    if name not in names:
        names.add(name)
        lines = [f"{n % 24:02d}:15 Meeting about the plans, room {n % 40}",
                 "Bring the papers and the coffee for everybody",
                 "Call \x8eiti after it" if n % 100 == 0 else "Call the office after it"]
        lines += [" "] * (25 - len(lines))
        with open(f"{folder}/{name}", "wb") as f:
            f.write("".join(line + "\r\n" for line in lines).encode("latin-1"))
        n += 1
    day += datetime.timedelta(days=1)
PY
{
    printf 'kind,last,first,company,street,st_zip,city,phone\r\n'
    for i in $(seq 1 199); do
        printf 'person,Lastname%03d,First%d,,Street %d,ST %05d,City %d,+358 40 %07d\r\n' "$i" "$i" "$i" "$i" "$i" "$i"
    done
} >"$work/seed.csv"
"$tool" --dir "$work/full" --date $today import csv "$work/seed.csv" >/dev/null
notes=$(find "$work/full" -name '*.dat' ! -name box.dat ! -name puhnum.dat | wc -l)
hits=$("$tool" --dir "$work/full" --date $today search "äiti" | wc -l)
[ "$hits" -eq 100 ] || { echo "search_bench: $hits hits, not 100" >&2; exit 1; }

seconds() {  # seconds COMMAND...: the wall time of one run, in seconds
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null || true
    end=$(date +%s%N)
    echo "scale=3; ($end - $start) / 1000000000" | bc
}
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f\n", v[int((NR + 1) / 2)] }'; }

figure() {  # figure NAME TARGET COMMAND...: the median over the rounds
    local name=$1 target=$2; shift 2
    local times=() i value verdict
    for (( i = 0; i < rounds; i++ )); do times+=("$(seconds "$@")"); done
    value=$(printf '%s\n' "${times[@]}" | median)
    if [ "$target" = - ]; then
        verdict=-
    else
        verdict=$(echo "$value <= $target" | bc -l | sed 's/1/PASS/; s/0/FAIL/')
        target="<= $target s"
    fi
    printf '%s\t%s s\t%s\t%s\n' "$name" "$value" "$target" "$verdict"
}

figure "search, $notes notes and 199 cards" 0.3 "$tool" --dir "$work/full" --date $today search "äiti"
figure "search --json, the same" 0.3 "$tool" --dir "$work/full" --date $today search --json "äiti"
figure "grep -ril over the same files (for scale)" - grep -ril "iti after" "$work/full"
