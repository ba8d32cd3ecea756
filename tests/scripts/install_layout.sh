#!/usr/bin/env bash
# Installs the build into a private DESTDIR and checks what a user gets: the
# installed layout, the menu entry, the metainfo and the manual pages under their
# validators, the icons' sizes, and the installed dayvane started from a folder
# that is not its data folder: it makes (mode 0700) and uses its own folder, with
# the shipped picture. Arguments: the dayvane-replay executable, the build folder.
set -euo pipefail
build=$2
programs=$(dirname "$1")  # where the build puts its programs

missing=()
for tool in desktop-file-validate appstreamcli groff file; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "SKIPPED: the install test needs ${missing[*]}" \
        "(packages desktop-file-utils appstream groff-base file)"
    exit 77
fi
[ -x "$programs/dayvane" ] || { echo "SKIPPED: the desktop host is not built"; exit 77; }

root=$(mktemp -d /tmp/dayvane-install.XXXXXX)
pid=
cleanup() {
    [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

dest="$root/dest"
DESTDIR="$dest" cmake --install "$build" --prefix /usr >"$root/install.log" ||
    fail "cmake --install: $(cat "$root/install.log")"
usr="$dest/usr"

# 1. The layout.
expected=(
    bin/dayvane bin/frctool share/dayvane/KUVA.frc share/applications/dayvane.desktop
    share/metainfo/dayvane.metainfo.xml share/man/man1/dayvane.1.gz share/man/man1/frctool.1.gz
    share/doc/dayvane/copyright share/doc/dayvane/changelog.gz
)
if [ -x "$programs/dayvane-data" ]; then
    expected+=(bin/dayvane-data lib/systemd/user/dayvane-remind.service)
fi
for size in 16 22 24 32 48 64 128 256 512; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/dayvane.png")
done
expected+=(share/icons/hicolor/scalable/apps/dayvane.svg)
for path in "${expected[@]}"; do
    [ -f "$usr/$path" ] || fail "not installed: /usr/$path"
done
cmp -s "$build/KUVA.frc" "$usr/share/dayvane/KUVA.frc" || fail "the installed picture is not the built one"
[ ! -e "$usr/bin/dayvane-replay" ] || fail "the tests' replay host was installed"
# Every installed command has its manual page (packaging/man/NAME.1); the
# companion data tool brings its own.
for program in "$usr"/bin/*; do
    name=$(basename "$program")
    [ -f "$usr/share/man/man1/$name.1.gz" ] && continue
    [ "$name" = dayvane-data ] || fail "no manual page for $name"
    echo "NOTE: no manual page for $name yet (packaging/man/$name.1)"
done

# The reminders' user service starts the installed tool.
if [ -x "$programs/dayvane-data" ]; then
    grep -qx 'ExecStart=/usr/bin/dayvane-data remind --watch' \
        "$usr/lib/systemd/user/dayvane-remind.service" || fail "the remind service starts no /usr/bin/dayvane-data"
fi
# It lives and dies with the graphical session, whose notification service it needs.
unit="$usr/lib/systemd/user/dayvane-remind.service"
for line in WantedBy=graphical-session.target PartOf=graphical-session.target; do
    grep -qx "$line" "$unit" || fail "the remind service lacks $line: $(cat "$unit")"
done
grep -qE '^After=(.* )?graphical-session\.target( |$)' "$unit" ||
    fail "the remind service does not start after the graphical session: $(cat "$unit")"

# 2. The validators.
out=$(desktop-file-validate "$usr/share/applications/dayvane.desktop" 2>&1) ||
    fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
grep -qx 'Categories=Office;Calendar;ContactManagement;' "$usr/share/applications/dayvane.desktop" ||
    fail "the menu entry's categories"
out=$(appstreamcli validate --no-net "$usr/share/metainfo/dayvane.metainfo.xml" 2>&1) ||
    fail "appstreamcli validate: $out"
# No address is made up: a home page or a screenshot is named only when the
# build is told where it is.
! grep -qE '<url|<screenshot' "$usr/share/metainfo/dayvane.metainfo.xml" ||
    fail "the metainfo names an address nobody gave it"
version=$("$usr/bin/dayvane" --version) || fail "dayvane --version"
grep -q "<release version=\"${version#dayvane }\" date=\"" "$usr/share/metainfo/dayvane.metainfo.xml" ||
    fail "the metainfo's release is not $version"
for page in "$usr"/share/man/man1/*.1.gz; do
    out=$(zcat "$page" | groff -ww -z -man 2>&1) || fail "groff on $(basename "$page"): $out"
    [ -z "$out" ] || fail "groff on $(basename "$page"): $out"
done
page=$(zcat "$usr/share/man/man1/dayvane.1.gz")
for section in KEYS FILES "EXIT STATUS" ENVIRONMENT; do
    grep -qx ".SH $section" <<<"$page" || fail "the dayvane page has no $section"
done
for size in 16 22 24 32 48 64 128 256 512; do
    file "$usr/share/icons/hicolor/${size}x${size}/apps/dayvane.png" |
        grep -q "PNG image data, $size x $size," || fail "the ${size}x${size} icon is not that size"
done

# 3. The installed program, from a folder that is not its data folder, as a menu
# starts it: no arguments, only HOME to go by. SDL turns SIGTERM into the close
# request once its video is up, so the program saves and quits.
mkdir -p "$root/home" "$root/elsewhere"
# Caught by the program itself, not by the shell that is yet to exec it.
signal_caught() {
    local mask
    [ "$(readlink "/proc/$1/exe")" = "$usr/bin/dayvane" ] || return 1
    mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
    [ -n "$mask" ] && (( (0x$mask >> 14) & 1 ))  # bit 14: SIGTERM
}
(cd "$root/elsewhere" && exec env -u XDG_DATA_HOME HOME="$root/home" SDL_VIDEODRIVER=dummy \
    SDL_AUDIODRIVER=dummy "$usr/bin/dayvane" >"$root/out.txt" 2>"$root/err.txt") &
pid=$!
for _ in $(seq 1 400); do
    signal_caught "$pid" && break
    sleep 0.025
done
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the installed dayvane ended with status $status: $(cat "$root/err.txt")"
data="$root/home/.local/share/dayvane"
[ -d "$data" ] || fail "no data folder $data"
[ "$(stat -c %a "$data")" = 700 ] || fail "the data folder's mode is $(stat -c %a "$data"), not 700"
cmp -s "$usr/share/dayvane/KUVA.frc" "$data/KUVA.frc" || fail "the shipped picture was not put there"
[ "$(stat -c %s "$data/box.dat" 2>/dev/null)" = 2232 ] || fail "the marks were not saved there"
[ -z "$(ls -A "$root/elsewhere")" ] || fail "files in the folder it was started from: $(ls -A "$root/elsewhere")"

echo "PASS: installed layout, validators, and the installed dayvane in its own folder"
