#!/usr/bin/env bash
# Contacts made by the real khard (Debian's), through a private configuration
# over the sync's contacts vdir, as a desktop with khard would share them: a
# person in vCard 3.0 with what khard writes (two TEL, EMAIL and ADR, BDAY,
# NICKNAME, ORG, CATEGORIES, URL, a NOTE of two lines, khard's X- objects), one
# in 4.0 (tel: URIs, PREF=1, ANNIVERSARY, a BDAY without a year), a company,
# and a person whose fields are longer than the card's (an escaped comma in
# the street). Each comes back from sync rounds byte for byte; the cities
# changed in the card file go into their ADR with every other property kept,
# and khard still reads them; a phone number changed with khard comes into the
# card file, and the vCard khard wrote is not written again.
# Arguments: the dayvane-replay executable (unused), the build folder.
set -euo pipefail
build=$2
data_tool="$build/dayvane-data"
[ -x "$data_tool" ] || { echo "SKIPPED: dayvane-data is not built (it needs libical and libnotify)"; exit 77; }
command -v khard >/dev/null || { echo "SKIPPED: khard is not installed (Debian package khard)"; exit 77; }

root=$(mktemp -d /tmp/dayvane-khard.XXXXXX)
trap '[ -n "${DAYVANE_KEEP_ROOT:-}" ] || rm -rf "$root"' EXIT
# The backups the sync makes, and anything khard would keep, stay in the test's folder.
export XDG_DATA_HOME="$root/xdg" XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache"
export HOME="$root/home"
mkdir -p "$root/org" "$root/contacts" "$root/calendar" "$HOME"
fail() {
    echo "FAIL: $*"
    [ ! -s "$root/khard.err" ] || { echo "khard said:"; cat "$root/khard.err"; }
    exit 1
}

cat >"$root/khard.conf" <<CONF
[addressbooks]
[[book]]
path = $root/contacts/
[general]
editor = /bin/false
merge_editor = /bin/false
[vcard]
private_objects = Jabber, Skype
CONF
# khard's notes ("Wrapping unversioned vCard object") go to a file, shown on a failure.
khard_() { khard -c "$root/khard.conf" "$@" 2>>"$root/khard.err"; }
data_sync() {
    "$data_tool" --dir "$root/org" --date 2026-12-20 sync \
        --calendar "$root/calendar" --contacts "$root/contacts"
}
quiet() {  # a sync after the last one has nothing to do
    local report
    report=$(data_sync) || fail "$1: the sync ended with $?"
    grep -qx 'organiser -> vdir: added 0, changed 0, deleted 0, conflicts 0' <<<"$report" &&
        grep -qx 'vdir -> organiser: added 0, changed 0, deleted 0, conflicts 0' <<<"$report" ||
        fail "$1: a sync with nothing new did something: $report"
}
# The content lines of a vCard, unfolded, without CR.
content_lines() {
    tr -d '\r' <"$1" | awk '/^[ \t]/ { line = line substr($0, 2); next }
                            NR > 1 { print line } { line = $0 } END { print line }'
}
file_of() { grep -l "$1" "$root"/contacts/*.vcf; }

# 1. khard makes the four contacts from its templates.
khard_ new -a book -i - >/dev/null <<'YAML' || fail "khard new (3.0) ended with $?"
First name : Sören
Last name  : Järvinen
Nickname : Sörkka
Birthday : 1985-03-14
Organisation : Puu Oy
Phone :
    cell : +358 40 111 2223
    home, pref : 09 876 543
Email :
    home : soren@example.org
    work : soren@puu.example
Address :
    home :
        Street   : Käpyläntie 3
        Code     : 00610
        City     : Helsinki
        Region   : Uusimaa
        Country  : Finland
    work :
        Street   : Teollisuuskatu 1
        Code     : 00510
        City     : Helsinki
        Country  : Finland
Categories :
    - friends
    - work
Webpage : https://example.org/soren
Private :
    Jabber : soren@jabber.example
Note : |
    Met at the sauna
    Likes rye bread
YAML
khard_ new -a book --vcard-version 4.0 -i - >/dev/null <<'YAML' || fail "khard new (4.0) ended with $?"
Prefix : Dr.
First name : Maria
Additional : Elisabet
Last name  : Lindqvist
Birthday : --04-12
Anniversary : 2010-06-19
Organisation :
    -
        - Acme Oy
        - Sales
Title : Sales manager
Phone :
    cell, pref : +358 50 765 4321
    work : +358 9 555 0101
Email :
    work, pref : maria@acme.example
    home : maria@home.example
Address :
    work :
        Street   : Esplanadi 10
        Code     : 00130
        City     : Helsinki
        Region   : UU
        Country  : Finland
Private :
    Jabber : maria@jabber.example
    Skype : maria.l
Categories : customers
YAML
khard_ new -a book -i - >/dev/null <<'YAML' || fail "khard new (a company) ended with $?"
Organisation : Leipomo Oy
Phone :
    work : 02 444 5555
Address :
    work :
        Street   : Torikatu 2
        Code     : 20100
        City     : Turku
        Country  : Finland
Webpage : https://leipomo.example
YAML
khard_ new -a book -i - >/dev/null <<'YAML' || fail "khard new (long fields) ended with $?"
First name : Väinö
Last name  : Väinämöinen
Phone :
    cell : +358 40 123 4567 890
Address :
    home :
        Street   : Kalevalankatu 123 A 45, rappu C
        Code     : 33100
        City     : Kangasalan keskusta
        Country  : Finland
YAML
[ "$(ls "$root/contacts" | wc -l)" -eq 4 ] || fail "khard made $(ls "$root/contacts")"
soren=$(file_of 'FN:Sören Järvinen') && maria=$(file_of 'FN:Dr. Maria Lindqvist') &&
    bakery=$(file_of 'FN:Leipomo Oy') && vaino=$(file_of 'FN:Väinö Väinämöinen') ||
    fail "khard's files: $(head -n 5 "$root"/contacts/*.vcf)"
grep -q '^VERSION:4.0' "$maria" && grep -q 'VALUE=uri:tel:' "$maria" || fail "not 4.0: $(cat "$maria")"
grep -q 'rappu C' "$vaino" || fail "khard wrote no street: $(cat "$vaino")"
cp -a "$root/contacts" "$root/made"

# 2. The first sync shows them as cards: the preferred (else first) TEL and
#    ADR, "ST & Zip" the region and postal code when both fit, fields cut to
#    the card's lengths.
report=$(data_sync) || fail "the first sync ended with $?"
grep -qx 'vdir -> organiser: added 4, changed 0, deleted 0, conflicts 0' <<<"$report" ||
    fail "the first sync: $report"
csv=$("$data_tool" --dir "$root/org" export csv)
for row in 'person,Järvinen,Sören,,Käpyläntie 3,00610,Helsinki,09 876 543' \
    'person,Lindqvist,Maria,,Esplanadi 10,UU 00130,Helsinki,+358507654321' \
    'company,,,Leipomo Oy,Torikatu 2,20100,Turku,02 444 5555' \
    'person,Väinämöinen,Väinö,,"Kalevalankatu 123 A 45, rappu",33100,Kangasalan keskus,+35840123456789'; do
    grep -qF "$row" <<<"$csv" || fail "no card $row in: $csv"
done

# 3. Sync rounds with nothing changed write nothing: khard's files stay as
#    khard wrote them, byte for byte.
quiet "the second sync"
quiet "the third sync"
diff -r "$root/made" "$root/contacts" >/dev/null || fail "a sync rewrote khard's files: $(diff -r "$root/made" "$root/contacts")"

# 4. The city of every card changed in the card file (a CSV round trip):
#    each vCard gets it in its shown ADR, and keeps every other line.
rm "$root/org/puhnum.dat"
sed 's/,Helsinki,09 876 543/,Lahti,09 876 543/; s/,Helsinki,+358507/,Lahti,+358507/; s/,Turku,/,Lahti,/; s/,Kangasalan keskus,/,Lahti,/' \
    <<<"$csv" >"$root/cards.csv"
"$data_tool" --dir "$root/org" import csv "$root/cards.csv" >/dev/null || fail "the import ended with $?"
report=$(data_sync) || fail "the sync of the changed cards ended with $?"
grep -qx 'organiser -> vdir: added 0, changed 4, deleted 0, conflicts 0' <<<"$report" ||
    fail "the sync of the changed cards: $report"
for made in "$root"/made/*.vcf; do
    now="$root/contacts/$(basename "$made")"
    [ -f "$now" ] || fail "$(basename "$made") is gone: $(ls "$root/contacts")"
    while IFS= read -r line; do
        case $line in ADR*|REV:*) continue ;; esac
        content_lines "$now" | grep -qxF -- "$line" || fail "$(basename "$made") lost '$line': $(cat "$now")"
    done < <(content_lines "$made")
    [ "$(content_lines "$now" | grep -c '^ADR')" -eq "$(content_lines "$made" | grep -c '^ADR')" ] ||
        fail "$(basename "$made"): not as many ADR as khard wrote: $(cat "$now")"
done
grep -q '^ADR;TYPE=home:;;Käpyläntie 3;Lahti;Uusimaa;00610;Finland' "$soren" &&
    grep -q '^ADR;TYPE=work:;;Teollisuuskatu 1;Helsinki;;00510;Finland' "$soren" ||
    fail "Sören's addresses: $(cat "$soren")"
grep -q '^ADR;TYPE=work:;;Esplanadi 10;Lahti;UU;00130;Finland' "$maria" || fail "Maria's: $(cat "$maria")"
# The fields the card showed cut keep their full text.
grep -q '^ADR;TYPE=home:;;Kalevalankatu 123 A 45\\, rappu C;Lahti;;33100;Finland' "$vaino" &&
    grep -q '^TEL;TYPE=cell:+358 40 123 4567 890' "$vaino" || fail "Väinö's: $(cat "$vaino")"
quiet "after the changed cards"

# 5. khard reads what the sync wrote.
people=$(khard_ list) || fail "khard list ended with $?: $people"
for name in 'Sören Järvinen' 'Maria Elisabet Lindqvist' 'Leipomo Oy' 'Väinö Väinämöinen'; do
    grep -q "$name" <<<"$people" || fail "khard does not list $name: $people"
done
shown=$(khard_ show --format yaml Järvinen) || fail "khard show ended with $?: $shown"
grep -q 'Lahti' <<<"$shown" && grep -q 'soren@puu.example' <<<"$shown" &&
    grep -q 'Likes rye bread' <<<"$shown" || fail "khard shows: $shown"

# 6. khard changes the company's phone: the card gets it, and the vCard as
#    khard wrote it is not written again.
khard_ show --format yaml Leipomo >"$root/bakery.yaml"
sed -i 's/02 444 5555/02 444 6666/' "$root/bakery.yaml"
echo y | khard_ edit -i "$root/bakery.yaml" Leipomo >/dev/null || fail "khard edit ended with $?"
grep -q '02 444 6666' "$bakery" || fail "khard did not change the phone: $(cat "$bakery")"
cp "$bakery" "$root/bakery-by-khard.vcf"
report=$(data_sync) || fail "the sync of khard's change ended with $?"
grep -qx 'vdir -> organiser: added 0, changed 1, deleted 0, conflicts 0' <<<"$report" ||
    fail "the sync of khard's change: $report"
"$data_tool" --dir "$root/org" export csv | grep -qF 'company,,,Leipomo Oy,Torikatu 2,20100,Lahti,02 444 6666' ||
    fail "the card did not get khard's phone: $("$data_tool" --dir "$root/org" export csv)"
cmp -s "$bakery" "$root/bakery-by-khard.vcf" || fail "khard's vCard was written again: $(cat "$bakery")"
quiet "after khard's change"
[ "$(ls "$root/contacts" | wc -l)" -eq 4 ] || fail "the vdir holds $(ls "$root/contacts")"

echo "PASS: khard's contacts (3.0, 4.0, a company, long fields) kept through sync rounds, changed on both sides"
