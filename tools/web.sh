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
# wasm with Debian's Emscripten (no glib, docs or tests) into
# build-web/libical/install. Debian builds libical with ICU, which then
# follows every recurrence rule on ICU's calendar, so the page's has ICU too:
# ICU's common and i18n libraries from Debian's source of the ICU that the
# programs link (tools/icu-wasm), into build-web/icu/install. Each is built
# again only when its version changes.
DAYVANE_LIBICAL_SOURCE=libical3
DAYVANE_LIBICAL_VERSION=3.0.16-1
DAYVANE_LIBICAL_DIGESTS="bc9bc505ac9dff93222db53fbcc8eba14f4b20e153488be2e349b97c716a26fd  libical3_3.0.16-1.dsc
b44705dd71ca4538c86fb16248483ab4b48978524fb1da5097bd76aa2e0f0c33  libical3_3.0.16.orig.tar.gz
77bb1c778db134a78b7dc57d3893c0830504aa7900ec92621bd3e9a7220882c2  libical3_3.0.16-1.debian.tar.xz"
DAYVANE_ICU_SOURCE=icu
DAYVANE_ICU_SWITCHES="-DUCONFIG_NO_SERVICE=1 -DUCONFIG_NO_COLLATION=1 -DUCONFIG_NO_BREAK_ITERATION=1 \
-DUCONFIG_NO_TRANSLITERATION=1 -DUCONFIG_NO_REGULAR_EXPRESSIONS=1 -DUCONFIG_NO_IDNA=1 \
-DUCONFIG_NO_LEGACY_CONVERSION=1"
DAYVANE_ICU_VERSION=72.1-3+deb12u1
DAYVANE_ICU_DIGESTS="8fd50a21664422b2dd5df4e20175dce3396c89a3a85363db26dd4529bba62a92  icu_72.1-3+deb12u1.dsc
a2d2d38217092a7ed56635e34467f92f976b370e20182ad325edea6681a71d68  icu_72.1.orig.tar.gz
bd6b27fc0a18f6044a47cd96c7d687720b95e4f592718bf8e34c6391b7753a1d  icu_72.1-3+deb12u1.debian.tar.xz"

# The source lists (deb-src) beside the binary ones, for the same archives:
# as root they are added (and read), otherwise the lines to add are printed.
web_source_lists() {
    local lines list
    if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        [ "$(id -u)" -ne 0 ] || apt-get update -q >/dev/null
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

# web_source_package DIR NAME VERSION DIGESTS: Debian's source package NAME at
# VERSION, its files checked against DIGESTS, unpacked (with Debian's
# patches) into DIR/source. The package's files stay in DIR/package.
web_source_package() {
    local dir=$1 name=$2 version=$3 digests=$4
    rm -rf "$dir" && mkdir -p "$dir/package"
    if ! (cd "$dir/package" && apt-get source -qq --download-only "$name=$version" >/dev/null 2>&1); then
        web_source_lists || return 1
        (cd "$dir/package" && apt-get source -qq --download-only "$name=$version" >/dev/null) ||
            return 1
    fi
    if ! (cd "$dir/package" && sha256sum --quiet -c - <<<"$digests"); then
        echo "The source package $name $version does not have the digests it was pinned to" >&2
        return 1
    fi
    # Its signature cannot be checked without the maintainers' keys (gpgv says
    # so): the digests above are the check.
    if ! dpkg-source -q -x "$dir/package/${name}_${version#*:}.dsc" "$dir/source" \
        >"$dir/unpack.log" 2>&1; then
        cat "$dir/unpack.log" >&2
        return 1
    fi
}

# The installed development package PACKAGE is of the source VERSION.
web_same_version() {
    local linked
    linked=$(dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null)
    if [ "$linked" != "$2" ]; then
        echo "The programs link $1 $linked, the page's is pinned to $2:" \
            "pin tools/web.sh to the same version (and its digests)" >&2
        return 1
    fi
}

# What the builds of ICU and libical are made of: ICU's version and switches,
# its build file and the steps below.
web_icu_stamp() {
    echo ".built-$DAYVANE_ICU_VERSION-$({
        echo "$DAYVANE_ICU_SWITCHES"
        cat tools/icu-wasm/CMakeLists.txt
        declare -f web_icu web_libical
    } | sha256sum | cut -c1-12)"
}

web_icu() {
    local dir=build-web/icu version=$DAYVANE_ICU_VERSION
    web_same_version libicu-dev "$version" || return 1
    local stamp
    stamp=$(web_icu_stamp)
    [ -f "$dir/install/$stamp" ] && return 0
    web_source_package "$dir" "$DAYVANE_ICU_SOURCE" "$version" "$DAYVANE_ICU_DIGESTS" || return 1
    # shellcheck disable=SC2086
    emcmake cmake -S tools/icu-wasm -B "$dir/build" -DCMAKE_BUILD_TYPE=MinSizeRel \
        -DICU_SOURCE="$PWD/$dir/source/source" -DCMAKE_INSTALL_PREFIX="$PWD/$dir/install" \
        -DICU_SWITCHES="$DAYVANE_ICU_SWITCHES" \
        ${DAYVANE_LAUNCHER:-} >"$dir/configure.log" 2>&1 || { tail -20 "$dir/configure.log" >&2; return 1; }
    cmake --build "$dir/build" ${1:+-j "$1"} >"$dir/build.log" 2>&1 || { tail -20 "$dir/build.log" >&2; return 1; }
    cmake --install "$dir/build" >/dev/null || return 1
    touch "$dir/install/$stamp"
}

web_libical() {
    local dir=build-web/libical version=$DAYVANE_LIBICAL_VERSION
    local prefix=$dir/install icu=$PWD/build-web/icu/install
    web_same_version libical-dev "$version" || return 1
    web_same_version libicu-dev "$DAYVANE_ICU_VERSION" || return 1
    local stamp cache kept temp
    stamp=.built-$version-icu$(web_icu_stamp)
    [ -f "$prefix/$stamp" ] && return 0
    # What a build made is kept in $DAYVANE_WASM_CACHE (by default
    # ~/.cache/dayvane/wasm; set it empty for none), as the npm packages are:
    # another clone of the tree copies it instead of building ICU and libical.
    cache=${DAYVANE_WASM_CACHE-${HOME:+${XDG_CACHE_HOME:-$HOME/.cache}/dayvane/wasm}}
    kept=${cache:+$cache/libical$stamp}
    if [ -n "$kept" ] && [ -f "$kept/$stamp" ]; then
        rm -rf "$prefix" && mkdir -p "$dir" && cp -a "$kept" "$prefix" && return 0
    fi
    web_icu "$@" || return 1
    web_source_package "$dir" "$DAYVANE_LIBICAL_SOURCE" "$version" "$DAYVANE_LIBICAL_DIGESTS" ||
        return 1
    # shellcheck disable=SC2086
    emcmake cmake -S "$dir/source" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release \
        -DSTATIC_ONLY=ON -DICAL_GLIB=OFF -DICAL_BUILD_DOCS=OFF -DLIBICAL_BUILD_TESTING=OFF \
        -DGOBJECT_INTROSPECTION=OFF -DICAL_GLIB_VAPI=OFF -DCMAKE_DISABLE_FIND_PACKAGE_BDB=ON \
        -DICU_INCLUDE_DIR="$icu/include" -DICU_UC_LIBRARY_RELEASE="$icu/lib/libicuuc.a" \
        -DICU_I18N_LIBRARY_RELEASE="$icu/lib/libicui18n.a" -DCMAKE_C_FLAGS="$DAYVANE_ICU_SWITCHES" \
        ${DAYVANE_LAUNCHER:-} >"$dir/configure.log" 2>&1 || { tail -20 "$dir/configure.log" >&2; return 1; }
    if ! grep -q '^#define HAVE_LIBICU 1' "$dir/build/config.h"; then
        echo "libical for the page was configured without ICU (see $dir/configure.log)" >&2
        return 1
    fi
    cmake --build "$dir/build" --target ical ${1:+-j "$1"} >"$dir/build.log" 2>&1 || { tail -20 "$dir/build.log" >&2; return 1; }
    mkdir -p "$prefix/lib" "$prefix/include/libical"
    cp "$dir/build/lib/libical.a" "$icu/lib/libicui18n.a" "$icu/lib/libicuuc.a" "$prefix/lib/"
    cp "$dir/build/src/libical/ical.h" "$dir/source/src/libical/libical_ical_export.h" \
        "$prefix/include/libical/"
    touch "$prefix/$stamp"
    # Kept whole or not at all (as web_npm_install keeps its packages).
    if [ -n "$kept" ] && mkdir -p "$cache" && temp=$(mktemp -d "$cache/.new.XXXXXX"); then
        { cp -a "$prefix/." "$temp/" && mv -T "$temp" "$kept" 2>/dev/null; } || rm -rf "$temp"
    fi
    return 0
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
