# Sourced by ./run and ./test: makes sure the Debian packages a step needs are
# installed. As root it installs what is missing; otherwise it says what to run.

declare -A DAYVANE_PACKAGES=(
    [build]="cmake g++ make pkg-config libpng-dev libsdl2-dev libcups2-dev"
    [test]="libgtest-dev googletest cups-daemon cups-client printer-driver-cups-pdf poppler-utils xvfb xdotool x11-utils util-linux"
    [fuzz]="clang libclang-rt-14-dev"
)

ensure_packages() {
    local wanted=() missing=() step pkg
    for step in "$@"; do
        # shellcheck disable=SC2206
        wanted+=(${DAYVANE_PACKAGES[$step]})
    done
    for pkg in "${wanted[@]}"; do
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
