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
# again only when the lock file changed.
web_npm_install() {
    local npm_dir=build-web/npm lock=src/hosts/web/package-lock.json
    mkdir -p "$npm_dir"
    if [ -d "$npm_dir/node_modules" ] && cmp -s "$lock" "$npm_dir/package-lock.json"; then
        return 0
    fi
    cp src/hosts/web/package.json "$lock" "$npm_dir/"
    (cd "$npm_dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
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
