# What a fuzz target's log reports, sourced by run-fuzzers.sh (and its test).
# fuzz_finding LOG prints the first line of a real finding: a sanitizer or libFuzzer error, a
# runtime error, a broken property or a sanitizer warning. Notices about the symbolizer (none
# installed, or one that failed to start) only make stack traces less readable and are no
# finding. Prints nothing when the log holds none.
fuzz_finding() {
    grep -E 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:|property failed:|==[0-9]+==WARNING: ' "$1" |
        grep -viE 'symbolizer' | head -n 1
}
