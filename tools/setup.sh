# Sourced by ./run and ./test: makes sure the Debian packages a step needs are
# installed. As root it installs what is missing; otherwise it says what to run.

declare -A DAYVANE_PACKAGES=(
    [build]="cmake g++ make pkg-config libpng-dev libsdl2-dev libcups2-dev libical-dev libnotify-dev libutfcpp-dev nlohmann-json3-dev libarchive-dev libcairo2-dev libpaper-dev fonts-dejavu-core nettle-dev libinih-dev"
    [test]="ccache libgtest-dev googletest cups-daemon cups-client printer-driver-cups-pdf poppler-utils xvfb libx11-dev desktop-file-utils appstream groff-base file dpkg-dev lintian xdotool x11-utils khal calcurse khard abook dbus-daemon dbus-bin python3-dbus python3-gi radicale xandikos vdirsyncer curl librapidcheck-dev util-linux faketime"
    [package]="dpkg-dev file"
    [display]="xvfb xauth"
    [web]="emscripten binaryen node-acorn nodejs dpkg-dev tzdata"
    [browser]="chromium"
    [bench]="xvfb libx11-dev libxtst-dev libxdamage-dev bsdextrautils calcurse abook vdirsyncer time"
    [habits]="clang-format clang-tidy python3"
    [fuzz]="clang libclang-rt-14-dev"
)

# As ensure_packages, but returns non-zero instead of exiting when the packages
# cannot be installed (not root, or apt-get fails), for steps that can be skipped.
try_packages() {
    (ensure_packages "$@") >&2
}

ensure_packages() {
    local wanted=() missing=() step pkg
    for step in "$@"; do
        # shellcheck disable=SC2206
        wanted+=(${DAYVANE_PACKAGES[$step]})
    done
    for pkg in "${wanted[@]}"; do
        # npm comes with some builds of nodejs; Debian's own npm would conflict with them.
        if [ "$pkg" = nodejs ] && ! command -v npm >/dev/null; then
            missing+=(npm)
        fi
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q >/dev/null
        apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
    else
        echo "Missing packages: ${missing[*]}" >&2
        echo "Install them with: sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
}
