#!/usr/bin/env bash
# dayvane-data on a full folder (a four-line event on every day of the three
# years of the window, 199 cards) against a peer doing the same job with the
# same data in the same run: calcurse (its data folder private to the bench)
# for the calendar, abook for the cards. Each figure is dayvane-data's CPU
# time over the peer's, the median of the turns (bench/lib.sh), target at
# most 1.0x:
# - import of the calendar into an empty folder (calcurse -i into an empty
#   one), and again into the full folder (calcurse -i into its full one);
# - the agenda of the 366 days from the bench's today (calcurse -Q --from
#   --days, the form of -d that takes a first day);
# - export of the calendar (calcurse --export);
# - import and export of the cards as vCard and CSV (abook --convert from
#   and to its own address book file).
# BENCH_BUILD names the build folder (default build/); BENCH_QUICK=1 runs
# fewer turns.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BENCH_BUILD:-$here/../build}
tool=$build/dayvane-data
[ -x "$tool" ] || { echo "data_bench: no $tool (build it first)" >&2; exit 1; }
[ -x "$build/run_probe" ] || { echo "data_bench: no $build/run_probe (a build with -DDAYVANE_BENCH=ON)" >&2; exit 1; }
for peer in calcurse abook; do
    command -v $peer >/dev/null || { echo "data_bench: needs $peer (package $peer)" >&2; exit 1; }
done
source "$here/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/share  # the backups a writing run makes, not in the user's home
export HOME=$work/home            # the peers' settings, not the user's
mkdir -p "$HOME"
if [ "${BENCH_QUICK:-0}" = 1 ]; then rounds=5; else rounds=11; fi
today=2026-12-20

# The full folder, made by the tool itself: every day of the window has an
# event of four lines (1095 days; the second day of each of the 15 pairs that
# share a note file is left out, as the organiser keeps them apart), 199 cards.
full_folder
notes=$(ls "$work/full" | grep -c '^[0-9]*\.dat$' || true)
[ "$notes" -ge 1080 ] || { echo "data_bench: only $notes note files" >&2; exit 1; }
"$tool" --dir "$work/full" --date $today export vcf -o "$work/cards.vcf"
"$tool" --dir "$work/full" --date $today export csv -o "$work/cards.csv"

# calcurse's full data folder, of the same calendar; abook's address book of
# the same cards.
mkdir -p "$work/calcurse-full"
calcurse -D "$work/calcurse-full" -i "$work/seed.ics" >/dev/null
events=$(grep -c . "$work/calcurse-full/apts")
[ "$events" -ge 1095 ] || { echo "data_bench: calcurse took only $events events" >&2; exit 1; }
abook --convert --informat vcard --infile "$work/cards.vcf" --outformat abook \
    --outfile "$work/cards.abook"
[ "$(grep -c '^name=' "$work/cards.abook")" -eq 199 ] ||
    { echo "data_bench: abook did not take the 199 cards" >&2; exit 1; }

fresh() { rm -rf "${work:?}/${1:?}"; mkdir "$work/$1"; }

import_ics() { fresh empty; cpu_seconds "$tool" --dir "$work/empty" --date $today import ics "$work/seed.ics"; }
calcurse_import() { fresh cal; cpu_seconds calcurse -D "$work/cal" -i "$work/seed.ics"; }
import_again() { cpu_seconds "$tool" --dir "$work/full" --date $today import ics "$work/seed.ics"; }
calcurse_again() {
    rm -rf "$work/cal"; cp -r "$work/calcurse-full" "$work/cal"
    cpu_seconds calcurse -D "$work/cal" -i "$work/seed.ics"
}
agenda() { cpu_seconds "$tool" --dir "$work/full" --date $today agenda --days 366; }
calcurse_agenda() { cpu_seconds calcurse -D "$work/calcurse-full" -Q --from 12/20/2026 --days 366; }
export_ics() { cpu_seconds "$tool" --dir "$work/full" --date $today export ics -o "$work/notes.ics"; }
calcurse_export() { cpu_seconds -o "$work/calcurse.ics" calcurse -D "$work/calcurse-full" --export; }
import_vcf() { fresh empty; cpu_seconds "$tool" --dir "$work/empty" --date $today import vcf "$work/cards.vcf"; }
# abook_convert INFORMAT INFILE OUTFORMAT OUTFILE: one timed conversion;
# abook refuses to write over a file.
abook_convert() {
    rm -f "$4"
    cpu_seconds abook --convert --informat "$1" --infile "$2" --outformat "$3" --outfile "$4"
}
abook_import_vcf() { abook_convert vcard "$work/cards.vcf" abook "$work/out.abook"; }
export_vcf() { cpu_seconds "$tool" --dir "$work/full" --date $today export vcf -o "$work/out.vcf"; }
abook_export_vcf() { abook_convert abook "$work/cards.abook" vcard "$work/abook.vcf"; }
import_csv() { fresh empty; cpu_seconds "$tool" --dir "$work/empty" --date $today import csv "$work/cards.csv"; }
abook_import_csv() { abook_convert csv "$work/cards.csv" abook "$work/out.abook"; }
export_csv() { cpu_seconds "$tool" --dir "$work/full" --date $today export csv -o "$work/out.csv"; }
abook_export_csv() { abook_convert abook "$work/cards.abook" csv "$work/abook.csv"; }

versus "import ics, 1095 events, into an empty folder" calcurse 1.0 import_ics calcurse_import
versus "import ics again into the full folder" calcurse 1.0 import_again calcurse_again
versus "agenda, 366 days of $notes noted days" calcurse 1.0 agenda calcurse_agenda
versus "export ics, $notes notes" calcurse 1.0 export_ics calcurse_export
versus "import vcf, 199 cards, into an empty folder" abook 1.0 import_vcf abook_import_vcf
versus "export vcf, 199 cards" abook 1.0 export_vcf abook_export_vcf
versus "import csv, 199 cards, into an empty folder" abook 1.0 import_csv abook_import_csv
versus "export csv, 199 cards" abook 1.0 export_csv abook_export_csv
