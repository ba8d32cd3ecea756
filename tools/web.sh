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

# build_web [JOBS]: without JOBS the build takes its jobs from the make that
# runs it (./test's steps share one pool).
build_web() {
    local jobs=${1:-}
    web_environment
    web_npm_install
    # DAYVANE_LAUNCHER: ./test's compiler cache (tools/test-steps.mk), if any.
    # shellcheck disable=SC2086
    emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DDAYVANE_WERROR=ON ${DAYVANE_LAUNCHER:-} \
        -DDAYVANE_PICTURE="$(pwd)/build/KUVA.frc" >/dev/null
    cmake --build build-web ${jobs:+-j "$jobs"}
}
