#!/usr/bin/env bash
# The web page: the size of its files compressed, and the time from the start
# of loading to its first complete calendar frame in headless chromium (the
# median of several loads, each in a fresh browser profile). Builds the page
# into build-web/ with the picture of the build folder BENCH_BUILD (or the first
# argument); BENCH_QUICK=1 loads it fewer times. Built pages named after the
# build folder (a copy of an earlier build-web/page, say) are loaded in the same
# turns and measured against the same floor, for a before and after.
set -euo pipefail
build=${BENCH_BUILD:-${1:?usage: web_bench.sh BUILD_FOLDER [OTHER_PAGE_FOLDER...]}}
build=$(cd "$build" && pwd)
others=()
for other in "${@:2}"; do
    others+=("$(cd "$other" && pwd)")
done
cd "$(dirname "$0")/.."
source tools/web.sh
web_environment
web_npm_install
if ! log=$(emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release \
        -DDAYVANE_PICTURE="$build/KUVA.frc" 2>&1); then
    echo "$log" >&2
    exit 1
fi
cmake --build build-web -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
DAYVANE_REPLAY="$build/dayvane-replay" node bench/web_bench.js build-web/page "${others[@]}"
