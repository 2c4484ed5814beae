#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build (fuzz/CMakeLists.txt) for FUZZ_SECONDS each (default
# 30), starting from its committed seeds, and prints one line per target. Exits non-zero when a
# target crashed, leaked, hung, broke a property or printed a sanitizer report, or is missing
# (fuzz/findings.sh tells a finding from a notice).
#   fuzz/run-fuzzers.sh BUILD_DIR [NAME...]      e.g. fuzz/run-fuzzers.sh build-fuzz ini gbk
#   FUZZ_SECONDS=600 fuzz/run-fuzzers.sh build-fuzz
# New corpus entries, logs and crashing inputs go to FUZZ_WORK (default: a new temporary
# folder, kept when something failed). Builds nothing.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=fuzz/findings.sh
. "$here/findings.sh"
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 BUILD_DIR [NAME...]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
shift
seconds=${FUZZ_SECONDS:-30}
work=${FUZZ_WORK:-$(mktemp -d "${TMPDIR:-/tmp}/qelprt-fuzz-XXXXXX")}
mkdir -p "$work"

if [ $# -gt 0 ]; then
    names=("$@")
else
    names=()
    for source in "$here"/*/fuzz_*.cpp; do names+=("$(basename "$(dirname "$source")")"); done
fi

# Leaks are reported at exit of each input's run; UBSan stops at the first report.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

failed=0
for name in "${names[@]}"; do
    exe=$build/fuzz/fuzz_$name
    if [ ! -x "$exe" ]; then
        printf '%-10s FAIL  not built: %s\n' "$name" "$exe"
        failed=1
        continue
    fi
    corpus=$work/$name/corpus
    mkdir -p "$corpus"
    log=$work/$name/fuzz.log
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$work/$name/")
    [ -f "$here/$name/$name.dict" ] && options+=(-dict="$here/$name/$name.dict")
    # The first corpus folder receives what the run finds; the seeds stay as committed.
    # stdin is /dev/null: an input that makes a parser read it must not stall the run.
    "$exe" "${options[@]}" "$corpus" "$here/$name/corpus" </dev/null >"$log" 2>&1
    status=$?

    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    coverage=$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+')
    entries=$(find "$corpus" -type f | wc -l)
    report=$(fuzz_finding "$log")
    artifact=$(find "$work/$name" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' \
        -o -name 'timeout-*' -o -name 'oom-*' \) | head -n 1)
    if [ "$status" -ne 0 ] || [ -n "$report" ] || [ -n "$artifact" ]; then
        printf '%-10s FAIL  exit %s: %s\n' "$name" "$status" "${report:-see $log}"
        [ -n "$artifact" ] && printf '%-10s       input: %s\n' "" "$artifact"
        failed=1
    else
        printf '%-10s ok    %s runs in %s s, coverage %s, %s new corpus entries\n' "$name" \
            "${runs:-?}" "$seconds" "${coverage:-?}" "$entries"
    fi
done

if [ "$failed" -ne 0 ]; then
    echo "logs and inputs: $work"
    exit 1
fi
[ -z "${FUZZ_WORK:-}" ] && rm -rf "$work"
exit 0
