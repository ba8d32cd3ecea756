#!/usr/bin/env bash
# Makes the Debian package with cpack and checks it: the file name
# dayvane_VERSION_ARCH.deb, dependencies read from the programs, the installed
# layout inside it, and no error from lintian. Arguments: the dayvane-replay
# executable, the build folder.
set -euo pipefail
build=$2
programs=$(dirname "$1")  # where the build puts its programs

missing=()
for tool in cpack dpkg-deb dpkg-shlibdeps lintian file; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "SKIPPED: the package test needs ${missing[*]} (packages cmake dpkg-dev lintian file)"
    exit 77
fi
[ -x "$programs/dayvane" ] || { echo "SKIPPED: the desktop host is not built"; exit 77; }

root=$(mktemp -d /tmp/dayvane-package.XXXXXX)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$root" >"$root/cpack.log" 2>&1) || fail "cpack: $(cat "$root/cpack.log")"
version=$("$programs/dayvane" --version)
version=${version#dayvane }
deb="$root/dayvane_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$root")"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libsdl2-2.0-0 libcups2 libpng16-16 libarchive13 libnettle8 libnotify4 libcairo2 libpaper1; do
    grep -q "\b$library\b" <<<"$depends" || fail "Depends has no $library: $depends"
done
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/dayvane ./usr/share/dayvane/KUVA.frc ./usr/share/applications/dayvane.desktop \
    ./usr/share/metainfo/dayvane.metainfo.xml ./usr/share/man/man1/dayvane.1.gz \
    ./usr/share/icons/hicolor/256x256/apps/dayvane.png ./usr/lib/systemd/user/dayvane-remind.service; do
    grep -qx "$path" <<<"$contents" || fail "the package has no $path"
done
# Nothing the package removes can be the user's data: it holds no maintainer
# scripts, and all its files are under /usr.
! dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/' | grep -qv '^\./$' ||
    fail "files outside /usr"
dpkg-deb -e "$deb" "$root/control"
for script in preinst postinst prerm postrm; do
    [ ! -e "$root/control/$script" ] || fail "the package has a $script script"
done

lintian --fail-on error "$deb" >"$root/lintian.log" 2>&1 ||
    fail "lintian: $(grep -v 'root privileges' "$root/lintian.log")"
grep -v 'root privileges' "$root/lintian.log" || true
echo "PASS: $(basename "$deb"), lintian finds no error"
