#!/usr/bin/env bash
# The web page: the size of its files compressed, and the time from the start
# of loading to its first complete calendar frame in headless chromium (the
# median of several loads, each in a fresh browser profile). Builds the page
# into build-web/ with the picture of the build folder BENCH_BUILD (or the first
# argument); BENCH_QUICK=1 loads it fewer times. Built pages named after the
# build folder (a copy of an earlier build-web/page, say) are loaded in the same
# turns and measured against the same peer, for a before and after.
# Reference pages are loaded in the same turns too: the least program built
# with the page's toolchain (web_least.cpp), with the page's link options and
# with the toolchain's defaults, and a page that waits for a wasm module of one
# empty function (web_bench.js makes it): what any first frame that needs the
# program's kind of code pays. The page's first frame is judged against the
# first of them, least-page-options (at most 1.3 times its time), and shown
# against the floor (a page of one canvas) without a verdict; a line beside
# the figures says when each step of the page's start was done.
# Then the page's import of a year of events against dayvane-data's.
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
web_libical
if ! log=$(emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release \
        -DDAYVANE_PICTURE="$build/KUVA.frc" -DDAYVANE_WEB_LIBICAL="$PWD/build-web/libical/install" \
        -DDAYVANE_ZONEINFO=/usr/share/zoneinfo 2>&1); then
    echo "$log" >&2
    exit 1
fi
cmake --build build-web -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

references=build-web/bench-references
rm -rf "$references"
least() {  # folder, link options...
    local folder=$references/$1 log
    mkdir -p "$folder"
    cp bench/web_least.html "$folder/index.html"
    if ! log=$(emcc -O3 bench/web_least.cpp -o "$folder/least.js" -sENVIRONMENT=web "${@:2}" 2>&1); then
        echo "$log" >&2
        exit 1
    fi
}
least least-page-options -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sALLOW_MEMORY_GROWTH \
    -sFORCE_FILESYSTEM
least least-default-options

DAYVANE_REPLAY="$build/dayvane-replay" BENCH_WEB_REFERENCES="$references/least-page-options $references/least-default-options" \
    node bench/web_bench.js build-web/page "${others[@]}"
# The page's import of a calendar against dayvane-data's of the same file.
DAYVANE_REPLAY="$build/dayvane-replay" node bench/web_import_bench.js build-web/page "$build/dayvane-data"
