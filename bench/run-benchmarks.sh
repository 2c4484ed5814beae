#!/usr/bin/env bash
# Runs the benchmark suite of a Release build and prints its tables (docs/performance.md):
#   bench/run-benchmarks.sh BUILD_DIR [--quick] [--no-callgrind] [--soak] [--batch] [-- QELPRT-BENCH FLAGS...]
#   1. qelprt-bench-check: the canvas's shortened paths draw what one segment a LineTo draws;
#   2. qelprt-bench: in-process medians by page format, print model and sample rate, each with
#      its floor and the ratio to it (--quick: the six-page report only);
#   3. whole processes under /usr/bin/time -v: qelprint demo to PDF, PNG and the trace, and
#      qelprint RECORD -o out.pdf; median of RUNS (5) runs;
#   4. callgrind instruction counts of the six-page report to PDF, the figure to compare
#      between machines; the Cairo PDF model (PdfWriter=cairo) beside it as the reference;
#   5. with --soak: qelprt-soak, a thousand reports in one process for the trace and PDF models
#      and the resident memory they leave (a few minutes);
#   6. with --batch: reports a second of qelprint batch at -j 1, 4 and 8, to PDF and to the
#      trace (bench/batch-throughput.sh; about a minute), and qelprint batch beside a pool of
#      warm matplotlib workers (bench/batch-vs-pool.sh; about ten minutes).
set -euo pipefail

usage() {
    echo "usage: bench/run-benchmarks.sh BUILD_DIR [--quick] [--no-callgrind] [--soak] [--batch] [-- FLAGS...]" >&2
    exit 2
}
[ $# -ge 1 ] || usage
BUILD=$(cd "$1" && pwd)
shift
QUICK=()
CALLGRIND=1
SOAK=0
BATCH=0
EXTRA=()
while [ $# -gt 0 ]; do
    case "$1" in
    --quick) QUICK=(--quick) ;;
    --no-callgrind) CALLGRIND=0 ;;
    --soak) SOAK=1 ;;
    --batch) BATCH=1 ;;
    --) shift; EXTRA=("$@"); break ;;
    *) usage ;;
    esac
    shift
done
HERE=$(cd "$(dirname "$0")" && pwd)
RECORD=${QELBENCH_RECORD:-$HERE/../tests/data/ecg/HR06002.hea}
RUNS=${RUNS:-5}
BENCH=$BUILD/bench/qelprt-bench
CHECK=$BUILD/bench/qelprt-bench-check
QELPRINT=$BUILD/tools/qelprint/qelprint
for program in "$BENCH" "$CHECK" "$QELPRINT"; do
    [ -x "$program" ] || { echo "missing $program: build $BUILD first (Release)" >&2; exit 1; }
done
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BUILD/CMakeCache.txt" 2>/dev/null || true)
[ "$build_type" = Release ] || echo "note: $BUILD is a '$build_type' build, not Release" >&2

WORK=$(mktemp -d /tmp/qelprt-bench-run-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export QELPRT_CONFIG_DIR=/nonexistent-qelprt-bench-config
export QELPRT_RESOLUTION=300
export LC_ALL=C.UTF-8

echo "# qelprt benchmarks"
echo
echo "- machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "- build: $BUILD ($build_type), $(date -u +%Y-%m-%dT%H:%MZ)"
echo "- real recording: $RECORD"
echo

echo "## Check: shortened paths draw the same pixels"
echo
if ! "$CHECK" --record "$RECORD" >"$WORK/check.txt"; then
    grep -v ' identical$' "$WORK/check.txt"
    exit 1
fi
tail -n 1 "$WORK/check.txt"
echo

if ! "$BENCH" "${QUICK[@]}" --record "$RECORD" --benchmark_color=false "${EXTRA[@]}" \
    >"$WORK/bench.txt" 2>"$WORK/bench.err"; then
    cat "$WORK/bench.err" "$WORK/bench.txt" >&2
    exit 1
fi
grep -h 'Load Average' "$WORK/bench.err" "$WORK/bench.txt" | sed 's/^/- /' || true
sed -n '/^## In-process/,$p' "$WORK/bench.txt"
echo

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

now_ns() { date +%s%N; }

PERF=()
if perf stat -x, -e task-clock -o /dev/null true >/dev/null 2>&1; then
    PERF=(perf stat -x, -e task-clock -o "$WORK/perf.txt" --)
fi

# whole NAME COMMAND...: medians of RUNS runs of the wall time, the CPU time (perf stat's
# task-clock, else user + sys of /usr/bin/time) and the peak memory (/usr/bin/time -v), and the
# size of what the last run wrote into $WORK/out.
whole() {
    local name=$1
    shift
    local i start end cpu
    : >"$WORK/times"
    for i in $(seq "$RUNS"); do
        rm -rf "$WORK/out" && mkdir -p "$WORK/out"
        rm -f "$WORK/perf.txt"
        start=$(now_ns)
        "${PERF[@]}" /usr/bin/time -v -o "$WORK/time.txt" "$@" >/dev/null 2>"$WORK/stderr" ||
            { cat "$WORK/stderr" >&2; echo "| $name | failed | | | |"; return; }
        end=$(now_ns)
        cpu=$(awk -F, '/task-clock/ { print $1 }' "$WORK/perf.txt" 2>/dev/null || true)
        awk -F': ' -v wall=$(((end - start) / 1000)) -v cpu="$cpu" '
            /User time/ { user = $2 } /System time/ { sys = $2 }
            /Maximum resident set size/ { rss = $2 }
            END { if (cpu == "") cpu = (user + sys) * 1000
                  printf "%.1f %.1f %.1f\n", wall / 1000, cpu, rss / 1024 }' \
            "$WORK/time.txt" >>"$WORK/times"
    done
    local bytes
    bytes=$(du -cb "$WORK"/out/* 2>/dev/null | tail -n 1 | cut -f1)
    printf '| %s | %s | %s | %s | %s |\n' "$name" "$(cut -d' ' -f1 "$WORK/times" | median)" \
        "$(cut -d' ' -f2 "$WORK/times" | median)" "$(cut -d' ' -f3 "$WORK/times" | median)" \
        "$(awk -v b="${bytes:-0}" 'BEGIN {printf "%.0f", b / 1024}')"
}

echo "## Whole processes (median of $RUNS runs)"
echo
echo "| command | wall ms | CPU ms | peak RSS MB | output kB |"
echo "|---|---|---|---|---|"
whole "qelprint demo -o report.pdf (six pages)" "$QELPRINT" demo -o "$WORK/out/report.pdf"
whole "qelprint demo -o report.png (PNG 300 dpi, six pages)" "$QELPRINT" demo -o "$WORK/out/report.png"
whole "qelprint demo -o report.jsonl (trace, six pages)" "$QELPRINT" demo -o "$WORK/out/report.jsonl"
whole "qelprint $(basename "$RECORD" .hea) -o out.pdf" "$QELPRINT" "$RECORD" -o "$WORK/out/out.pdf"
# The Cairo PDF model, the reference of the one the library writes itself.
whole "qelprint $(basename "$RECORD" .hea) -o out.pdf, PdfWriter=cairo" \
    env QELPRT_PDFWRITER=cairo "$QELPRINT" "$RECORD" -o "$WORK/out/out.pdf"
echo

if [ "$CALLGRIND" = 1 ] && command -v valgrind >/dev/null; then
    echo "## Instructions (callgrind), six-page report to PDF"
    echo
    echo "| what | instructions |"
    echo "|---|---|"
    count() { sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$1"; }
    rm -rf "$WORK/out" && mkdir -p "$WORK/out"
    valgrind --tool=callgrind --callgrind-out-file="$WORK/cg.whole" \
        "$QELPRINT" demo -o "$WORK/out/report.pdf" >/dev/null 2>"$WORK/cg.whole.txt"
    echo "| qelprint demo -o report.pdf, whole process | $(count "$WORK/cg.whole.txt") |"
    valgrind --tool=callgrind --toggle-collect=QelPrintTaskOpt --callgrind-out-file="$WORK/cg.first" \
        "$QELPRINT" demo -o "$WORK/out/report.pdf" >/dev/null 2>"$WORK/cg.first.txt"
    echo "| its QelPrintTaskOpt (the process's first report) | $(count "$WORK/cg.first.txt") |"
    for what in pdf floor_pdf trace; do
        valgrind --tool=callgrind --toggle-collect='*ProfiledReport*' \
            --callgrind-out-file="$WORK/cg.$what" "$BENCH" --run "$what" \
            >/dev/null 2>"$WORK/cg.$what.txt"
        echo "| a later report in the same process: qelprt-bench --run $what | $(count "$WORK/cg.$what.txt") |"
    done
    QELPRT_PDFWRITER=cairo valgrind --tool=callgrind --toggle-collect='*ProfiledReport*' \
        --callgrind-out-file="$WORK/cg.cairo" "$BENCH" --run pdf >/dev/null 2>"$WORK/cg.cairo.txt"
    echo "| the same with PdfWriter=cairo (the Cairo PDF model) | $(count "$WORK/cg.cairo.txt") |"
    echo
fi

if [ "$SOAK" = 1 ]; then
    echo "## Soak: a thousand reports in one process"
    echo
    echo '```'
    "$BUILD/bench/soak/qelprt-soak" 1000 4 1
    echo '```'
fi

if [ "$BATCH" = 1 ]; then
    echo "## Batches: reports a second"
    echo
    "$HERE/batch-throughput.sh" "$QELPRINT" 4 pdf
    echo
    "$HERE/batch-throughput.sh" "$QELPRINT" 16 jsonl
    echo
    echo "## Batches beside a pool of warm plotting workers"
    echo
    "$HERE/batch-vs-pool.sh" "$QELPRINT"
fi
