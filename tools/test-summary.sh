#!/usr/bin/env bash
# The end of a ./test run that failed: each step that failed and, for a test
# suite, each test that failed with the lines that say why, so that the last
# lines of ./test name them (the steps' whole logs are above them, and in
# build-logs/). A step failed when its log is there and it is not marked done.
# Arguments: the logs' folder (default build-logs).
set -uo pipefail
logs=${1:-build-logs}

# The build folder whose ctest a suite step runs; none for another step.
build_of() {
    case $1 in
        normal-tests) echo build ;;
        sanitize-tests) echo build-sanitize ;;
        fuzz-tests) echo build-clang ;;
    esac
}

# Why the test failed, from ctest's record of the run (LastTest.log): its
# FAIL: lines, GoogleTest's failures with the lines after them, a run that did
# not finish, a sanitizer's report; else the last lines of its output.
reasons() {
    local record=$1 name=$2
    awk -v name="$name" '
        function say(line) { if (said < 8) { print "    " line; said++ } }
        /^[0-9]+\/[0-9]+ Testing: / {
            sub(/^[0-9]+\/[0-9]+ Testing: /, ""); sub(/  # GetParam\(\).*/, "")
            inside = ($0 == name); out = 0; next }
        !inside { next }
        /^Output:$/ { out = 1; next }
        /^<end of output>$/ { out = 0; next }
        !out || /^-+$/ { next }
        { tail[++n] = $0 }
        more > 0 { say($0); more--; next }
        /: Failure$/ { say($0); more = 4; next }
        /^FAIL: |did not finish within|ERROR: AddressSanitizer|runtime error:|LeakSanitizer|ended by signal/ { say($0) }
        END { if (!said) for (i = (n > 5 ? n - 4 : 1); i <= n; i++) print "    " tail[i] }
    ' "$record"
}

summarise_suite() {
    local step=$1 log=$2 build
    build=$(build_of "$step")
    if ! grep -q "tests passed, .* tests failed out of" "$log"; then
        echo "  ctest did not reach its summary (stopped or killed); the end of its log:"
        tail -n 15 "$log" | sed 's/^/    /'
        return
    fi
    grep -h "tests passed, .* tests failed out of" "$log" | sed 's/^/  /'
    # "  123 - Name (Failed)" under "The following tests FAILED:"
    sed -n '/^The following tests FAILED:/,/^Errors while running CTest/p' "$log" |
        grep -E '^[[:space:]]+[0-9]+ - ' | while read -r line; do
            local name=${line#* - }
            name=${name% (*}
            name=${name%%  # GetParam()*}
            echo "  FAILED: ${line#* - }" | cut -c1-200
            [ -f "$build/Testing/Temporary/LastTest.log" ] &&
                reasons "$build/Testing/Temporary/LastTest.log" "$name" | cut -c1-300
        done
}

summarise_web() {
    local log=$1
    grep -E '^# (pass|fail) ' "$log" | sed 's/^/  /'
    grep -E -A6 '^[[:space:]]*not ok ' "$log" | grep -E 'not ok|error:|message:|Error' |
        head -n 40 | sed 's/^/  /' | cut -c1-300
}

failed=0
for log in "$logs"/*.log; do
    [ -f "$log" ] || continue
    step=$(basename "$log" .log)
    [ -e "$logs/done/$step" ] && continue
    failed=$((failed + 1))
    echo "./test: FAILED: $step (build-logs/$step.log)"
    if [ -n "$(build_of "$step")" ]; then
        summarise_suite "$step" "$log"
    elif [ "$step" = web-tests ]; then
        summarise_web "$log"
    else
        tail -n 15 "$log" | sed 's/^/    /' | cut -c1-300
    fi
done
[ "$failed" -gt 0 ] || echo "./test: a step failed before it wrote its log (see above)"
