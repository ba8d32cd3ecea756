#!/usr/bin/env bash
# dayvane-data search over 10,000 note files (every day from 1999 on: older
# years' files stay in the folder) and 199 cards, against `grep -ri` over the
# same folder in the same run: the word is in one note in a hundred, and grep
# prints every line that holds it as the search does (not -l, which stops
# reading a file at its first hit), in the C locale, as the files are of one
# byte a character. Each figure is the search's CPU time over grep's, the
# median of the turns (bench/lib.sh), as text and as JSON, target at most
# 1.1x. BENCH_BUILD names the build folder (default build/); BENCH_QUICK=1
# runs fewer turns.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BENCH_BUILD:-$here/../build}
tool=$build/dayvane-data
[ -x "$tool" ] || { echo "search_bench: no $tool (build it first)" >&2; exit 1; }
source "$here/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/share  # the backups a writing run makes, not in the user's home
if [ "${BENCH_QUICK:-0}" = 1 ]; then rounds=5; else rounds=11; fi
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
seed_cards "$work/seed.csv"
"$tool" --dir "$work/full" --date $today import csv "$work/seed.csv" >/dev/null
notes=$(find "$work/full" -name '*.dat' ! -name box.dat ! -name puhnum.dat | wc -l)
hits=$("$tool" --dir "$work/full" --date $today search "äiti" | wc -l)
[ "$hits" -eq 100 ] || { echo "search_bench: $hits hits, not 100" >&2; exit 1; }

# The same hits, counted the same way: a line each.
grep_hits=$(LC_ALL=C grep -ri $'\x8eiti' "$work/full" | wc -l)
[ "$grep_hits" -eq 100 ] || { echo "search_bench: grep found $grep_hits, not 100" >&2; exit 1; }

search() { cpu_seconds "$tool" --dir "$work/full" --date $today search "äiti"; }
search_json() { cpu_seconds "$tool" --dir "$work/full" --date $today search --json "äiti"; }
grep_all() { LC_ALL=C cpu_seconds grep -ri $'\x8eiti' "$work/full"; }

versus "search, $notes notes and 199 cards, 100 hits" "grep -ri" 1.1 search grep_all
versus "search --json, the same" "grep -ri" 1.1 search_json grep_all
