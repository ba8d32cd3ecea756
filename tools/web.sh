# Sourced by ./run and ./test: builds the web page into build-web/page.
# Needs the native build's picture (build/KUVA.frc) first.

# Debian's emscripten runs its optimiser with Debian's node modules (acorn);
# a node that is not Debian's does not look there by itself.
web_environment() {
    local modules
    for modules in /usr/share/nodejs /usr/lib/nodejs; do
        if [ -d "$modules/acorn" ] && [[ ":${NODE_PATH:-}:" != *":$modules:"* ]]; then
            export NODE_PATH="$modules${NODE_PATH:+:$NODE_PATH}"
        fi
    done
    export PUPPETEER_SKIP_DOWNLOAD=1  # the tests use Debian's chromium
}

# The npm packages of src/hosts/web/package-lock.json in build-web/npm, installed
# again only when the lock file changed. What `npm ci` made for one package.json,
# lock file and node is kept in $DAYVANE_NPM_CACHE (by default
# ~/.cache/dayvane/npm; set it empty for none), so that another clone of the
# tree copies it (a fraction of a second) instead of installing it again.
web_npm_install() {
    local npm_dir=build-web/npm lock=src/hosts/web/package-lock.json cache kept temp
    mkdir -p "$npm_dir"
    if [ -d "$npm_dir/node_modules" ] && cmp -s "$lock" "$npm_dir/package-lock.json"; then
        return 0
    fi
    cp src/hosts/web/package.json "$lock" "$npm_dir/"
    cache=${DAYVANE_NPM_CACHE-${HOME:+${XDG_CACHE_HOME:-$HOME/.cache}/dayvane/npm}}
    if [ -n "$cache" ]; then
        kept=$cache/$( (node --version; cat src/hosts/web/package.json "$lock") | sha256sum | cut -c1-32)
        if [ -d "$kept/node_modules" ]; then
            rm -rf "$npm_dir/node_modules"
            cp -a "$kept/node_modules" "$npm_dir/" && return 0
        fi
    fi
    (cd "$npm_dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    # Kept whole or not at all: copied beside, then renamed (a run at the same
    # time that kept it first wins, and this copy goes).
    if [ -n "$cache" ] && mkdir -p "$cache" && temp=$(mktemp -d "$cache/.new.XXXXXX"); then
        { cp -a "$npm_dir/node_modules" "$temp/" && mv -T "$temp" "$kept" 2>/dev/null; } || rm -rf "$temp"
    fi
    return 0
}

# libical for the page: Debian's own source of the libical that the programs
# link, pinned to that version and checked by its digests, built static for
# wasm with Debian's Emscripten (no glib, ICU, docs or tests) into
# build-web/libical/install. Built again only when the version changes.
DAYVANE_LIBICAL_SOURCE=libical3
DAYVANE_LIBICAL_VERSION=3.0.16-1
DAYVANE_LIBICAL_DIGESTS="bc9bc505ac9dff93222db53fbcc8eba14f4b20e153488be2e349b97c716a26fd  libical3_3.0.16-1.dsc
b44705dd71ca4538c86fb16248483ab4b48978524fb1da5097bd76aa2e0f0c33  libical3_3.0.16.orig.tar.gz
77bb1c778db134a78b7dc57d3893c0830504aa7900ec92621bd3e9a7220882c2  libical3_3.0.16-1.debian.tar.xz"

# The source lists (deb-src) beside the binary ones, for the same archives:
# as root they are added, otherwise the lines to add are printed.
web_source_lists() {
    local lines list
    if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return 0
    fi
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        list=/etc/apt/sources.list.d/dayvane-deb-src.sources
        lines=$(sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources)
    else
        list=/etc/apt/sources.list.d/dayvane-deb-src.list
        lines=$(sed -n 's/^deb /deb-src /p' /etc/apt/sources.list 2>/dev/null)
    fi
    if [ "$(id -u)" -ne 0 ]; then
        echo "The page's libical is built from Debian's source package: as root, put these lines" >&2
        echo "into $list and run apt-get update:" >&2
        printf '%s\n' "$lines" >&2
        return 1
    fi
    printf '%s\n' "$lines" >"$list"
    apt-get update -q >/dev/null
}

web_libical() {
    local dir=build-web/libical version=$DAYVANE_LIBICAL_VERSION
    local prefix=$dir/install
    local linked
    linked=$(dpkg-query -W -f='${source:Version}' libical-dev 2>/dev/null)
    if [ "$linked" != "$version" ]; then
        echo "The programs link libical $linked, the page's is pinned to $version:" \
            "pin tools/web.sh to the same version (and its digests)" >&2
        return 1
    fi
    [ -f "$prefix/.built-$version" ] && return 0
    rm -rf "$dir" && mkdir -p "$dir/package"
    if ! (cd "$dir/package" && apt-get source -qq --download-only \
        "$DAYVANE_LIBICAL_SOURCE=$version" >/dev/null 2>&1); then
        web_source_lists || return 1
        (cd "$dir/package" && apt-get source -qq --download-only \
            "$DAYVANE_LIBICAL_SOURCE=$version" >/dev/null) || return 1
    fi
    if ! (cd "$dir/package" && sha256sum --quiet -c - <<<"$DAYVANE_LIBICAL_DIGESTS"); then
        echo "libical's source package does not have the digests it was pinned to" >&2
        return 1
    fi
    dpkg-source -q -x "$dir/package/${DAYVANE_LIBICAL_SOURCE}_$version.dsc" "$dir/source" >/dev/null
    # shellcheck disable=SC2086
    emcmake cmake -S "$dir/source" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release \
        -DSTATIC_ONLY=ON -DICAL_GLIB=OFF -DICAL_BUILD_DOCS=OFF -DLIBICAL_BUILD_TESTING=OFF \
        -DGOBJECT_INTROSPECTION=OFF -DICAL_GLIB_VAPI=OFF \
        -DCMAKE_DISABLE_FIND_PACKAGE_ICU=ON -DCMAKE_DISABLE_FIND_PACKAGE_BDB=ON \
        ${DAYVANE_LAUNCHER:-} >"$dir/configure.log" || return 1
    cmake --build "$dir/build" --target ical ${1:+-j "$1"} >"$dir/build.log" || return 1
    mkdir -p "$prefix/lib" "$prefix/include/libical"
    cp "$dir/build/lib/libical.a" "$prefix/lib/"
    cp "$dir/build/src/libical/ical.h" "$dir/source/src/libical/libical_ical_export.h" \
        "$prefix/include/libical/"
    touch "$prefix/.built-$version"
}

# build_web [JOBS]: without JOBS the build takes its jobs from the make that
# runs it (./test's steps share one pool).
build_web() {
    local jobs=${1:-}
    web_environment
    web_npm_install
    web_libical "$jobs" || return 1
    # DAYVANE_LAUNCHER: ./test's compiler cache (tools/test-steps.mk), if any.
    # shellcheck disable=SC2086
    emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DDAYVANE_WERROR=ON ${DAYVANE_LAUNCHER:-} \
        -DDAYVANE_PICTURE="$(pwd)/build/KUVA.frc" -DDAYVANE_WEB_LIBICAL="$(pwd)/build-web/libical/install" \
        -DDAYVANE_ZONEINFO=/usr/share/zoneinfo >/dev/null
    cmake --build build-web ${jobs:+-j "$jobs"}
}
