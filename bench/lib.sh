# shellcheck shell=bash disable=SC2154  # build and rounds come from the sourcing script
# Sourced by the *_bench.sh that judge a command against a peer program doing
# the same job on the same data (calcurse, grep, vdirsyncer, tar): the two are
# run in turns, the first of a turn alternating, so that the load of the
# machine falls on both alike, and each is measured by its CPU time (user and
# system, its children included, from run_probe), which waiting for a core is
# not in: other builds on the machine slow the wall time of both, not the
# work either does. The figure is the median of the turns' ratios.
#
# Needs `build` (the build folder, with run_probe in it) and `rounds` (the
# number of turns) set by the script that sources it. Beside those, what more
# than one bench makes the same way: its seed data and full folder, the
# sync's check that it did nothing, vdirsyncer's configuration.

# cpu_seconds [-o FILE] COMMAND...: the CPU seconds of one run of COMMAND, its
# standard output to FILE (default /dev/null). A command that fails ends the
# bench: a figure of a run that did not do its job means nothing.
cpu_seconds() {
    local out=/dev/null status cpu
    if [ "$1" = -o ]; then out=$2; shift 2; fi
    read -r _ _ status cpu < <("$build/run_probe" -o "$out" "$@")
    if [ "${status:-}" != 0 ]; then
        echo "$(basename "$0" .sh): $* ended with status ${status:-unknown}" >&2
        return 1
    fi
    echo "$cpu"
}

# versus NAME PEER TARGET OURS THEIRS: `rounds` turns of the shell functions
# OURS and THEIRS, each of which prepares its run (untimed) and prints the CPU
# seconds of the run (cpu_seconds). Prints the figure line: our time over the
# peer's, the median of the turns' ratios, against TARGET (a multiple of the
# peer's), with both medians beside it.
versus() {
    local name=$1 peer=$2 target=$3 ours=$4 theirs=$5
    local i a b list=""
    for (( i = 0; i < rounds; i++ )); do
        if (( i % 2 == 0 )); then
            a=$("$ours") && b=$("$theirs") || return 1
        else
            b=$("$theirs") && a=$("$ours") || return 1
        fi
        list+="$a $b"$'\n'
    done
    printf '%s' "$list" | awk -v name="$name" -v peer="$peer" -v target="$target" -v n="$rounds" '
        function median(v, count,   i, j, t) {
            for (i = 2; i <= count; i++)
                for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
            return count % 2 ? v[(count + 1) / 2] : (v[count / 2] + v[count / 2 + 1]) / 2
        }
        { ours[NR] = $1; theirs[NR] = $2; ratio[NR] = ($2 > 0 ? $1 / $2 : 999) }
        END {
            r = median(ratio, NR)
            printf "%s\t%.2fx %s (%.1f vs %.1f ms CPU, medians of %d turns)\t<= %sx %s\t%s\n",
                name, r, peer, median(ours, NR) * 1000, median(theirs, NR) * 1000, n,
                target, peer, (r <= target + 0 ? "PASS" : "FAIL")
        }'
}

# seed_calendar FILE: a calendar of a four-line event on every day of the
# three years of the window (2025 to 2027, 1095 days).
seed_calendar() {
    local offset day
    {
        printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:bench\r\n'
        for offset in $(seq 0 1094); do
            day=$(date -u -d "2025-01-01 + $offset days" +%Y%m%d)
            printf 'BEGIN:VEVENT\r\nUID:b%s\r\nDTSTAMP:20261201T000000Z\r\nDTSTART;VALUE=DATE:%s\r\n' "$day" "$day"
            printf 'SUMMARY:Day %s: a meeting with the team\r\nLOCATION:Room 4\\, second floor\r\n' "$day"
            printf 'DESCRIPTION:Agenda: the budget\\, the plans for spring and the party after it\\nBring coffee\r\nEND:VEVENT\r\n'
        done
        printf 'END:VCALENDAR\r\n'
    } >"$1"
}

# seed_cards FILE: 199 cards as CSV, each with a street, a city and a phone.
seed_cards() {
    local i
    {
        printf 'kind,last,first,company,street,st_zip,city,phone\r\n'
        for i in $(seq 1 199); do
            printf 'person,Lastname%03d,First%d,,Street %d,ST %05d,City %d,+358 40 %07d\r\n' "$i" "$i" "$i" "$i" "$i" "$i"
        done
    } >"$1"
}

# did_nothing WHICH: the last sync's report ($work/report) says it carried
# nothing either way; else the bench ends, saying which sync did something.
did_nothing() {
    grep -q 'organiser -> vdir: added 0, changed 0, deleted 0' "$work/report" &&
        grep -q 'vdir -> organiser: added 0, changed 0, deleted 0' "$work/report" ||
        { echo "$(basename "$0" .sh): the $1 sync did something: $(cat "$work/report")" >&2; exit 1; }
}

# vdirsyncer_pairs CONF STATUS CALENDAR_A CALENDAR_B CONTACTS_A CONTACTS_B:
# writes to CONF a vdirsyncer configuration, its status in the folder STATUS,
# that pairs the filesystem calendars A and B (.ics) and the address books A
# and B (.vcf), each one collection.
vdirsyncer_pairs() {
    cat >"$1" <<CONF
[general]
status_path = "$2/"
[pair calendar]
a = "calendar_a"
b = "calendar_b"
collections = null
[storage calendar_a]
type = "filesystem"
path = "$3/"
fileext = ".ics"
[storage calendar_b]
type = "filesystem"
path = "$4/"
fileext = ".ics"
[pair contacts]
a = "contacts_a"
b = "contacts_b"
collections = null
[storage contacts_a]
type = "filesystem"
path = "$5/"
fileext = ".vcf"
[storage contacts_b]
type = "filesystem"
path = "$6/"
fileext = ".vcf"
CONF
}

# full_folder: the folder $work/full as the tool itself makes it from the seed
# calendar and cards ($work/seed.ics and seed.csv, kept), on the day $today.
full_folder() {
    seed_calendar "$work/seed.ics"
    seed_cards "$work/seed.csv"
    mkdir "$work/full"
    "$tool" --dir "$work/full" --date "$today" import ics "$work/seed.ics" >/dev/null
    "$tool" --dir "$work/full" --date "$today" import csv "$work/seed.csv" >/dev/null
}
