#!/usr/bin/env bash
# fuzz_finding on logs as libFuzzer and the sanitizers write them: notices about the symbolizer
# are no finding, every real report is one, also when the notices come first.
set -uo pipefail
. "$(dirname "$0")/../../fuzz/findings.sh"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed=0

# check NAME EXPECTED LOG-TEXT: EXPECTED is the finding's first line, or empty for none.
check() {
    printf '%s\n' "$3" >"$log"
    local got
    got=$(fuzz_finding "$log")
    if [ "$got" != "$2" ]; then
        printf 'FAIL %s: expected "%s", got "%s"\n' "$1" "$2" "$got"
        failed=1
    fi
}

start='INFO: Running with entropic power schedule (0xFF, 100).
INFO: Seed: 1234
#2	INITED cov: 42 ft: 43 corp: 5/120b exec/s: 0 rss: 30Mb'
nosym='==4242==WARNING: invalid path to external symbolizer!'
restart='==4242==WARNING: Failed to use and restart external symbolizer!'
done_='Done 81234 runs in 21 second(s)
stat::number_of_executed_units: 81234'

check "clean run" "" "$start
$done_"
# As libFuzzer writes it when it cannot name a new function.
check "no symbolizer installed" "" "$start
	NEW_FUNC[1/1]: $nosym
$restart
$done_"
check "symbolizer failed to restart" "" "$nosym
$restart
$done_"
check "heap overflow after the notice" \
    "==4242==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000011" "$start
$nosym
==4242==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000011
    #0 0x55d0c0  (/build-fuzz/fuzz/fuzz_wfdb+0x55d0c0)"
check "leak" "==4242==ERROR: LeakSanitizer: detected memory leaks" "$nosym
==4242==ERROR: LeakSanitizer: detected memory leaks
Direct leak of 24 byte(s) in 1 object(s) allocated from:"
check "undefined behaviour" \
    "Wfdb.cpp:120:31: runtime error: signed integer overflow: 2147483647 + 1 cannot be represented in type 'int'" \
    "$start
$nosym
Wfdb.cpp:120:31: runtime error: signed integer overflow: 2147483647 + 1 cannot be represented in type 'int'"
check "libFuzzer timeout" "==4242== ERROR: libFuzzer: timeout after 11 seconds" "$start
==4242== ERROR: libFuzzer: timeout after 11 seconds"
check "broken property" "property failed: the text does not round-trip" "$start
property failed: the text does not round-trip"
check "failed allocation" \
    "==4242==WARNING: AddressSanitizer failed to allocate 0x10000000000 bytes" "$start
$nosym
==4242==WARNING: AddressSanitizer failed to allocate 0x10000000000 bytes"

[ "$failed" -eq 0 ] && echo "findings ok"
exit "$failed"
