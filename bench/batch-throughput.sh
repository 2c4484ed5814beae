#!/usr/bin/env bash
# Reports a second of `qelprint batch`, at -j 1, 4 and 8:
#   bench/batch-throughput.sh QELPRINT [COPIES] [TYPE]
# The batch prints COPIES (4) copies of the test recordings (tests/data/ecg), each as the
# six-page report to TYPE (pdf); the figure is the median of RUNS (3) runs of the whole batch,
# wall time, reports divided by seconds. Prints a Markdown table.
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: bench/batch-throughput.sh QELPRINT [COPIES] [TYPE]" >&2; exit 2; }
QELPRINT=$(realpath "$1")
COPIES=${2:-4}
TYPE=${3:-pdf}
RUNS=${RUNS:-3}
HERE=$(cd "$(dirname "$0")" && pwd)
RECORDS=$HERE/../tests/data/ecg

WORK=$(mktemp -d /tmp/qelprt-batch-bench-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export QELPRT_CONFIG_DIR=/nonexistent-qelprt-bench-config
export QELPRT_RESOLUTION=300
export LC_ALL=C.UTF-8

for c in $(seq "$COPIES"); do
    mkdir -p "$WORK/in/copy$c"
    cp "$RECORDS"/*.hea "$RECORDS"/*.mat "$RECORDS"/*.dat "$RECORDS"/*.xyz "$WORK/in/copy$c/" 2>/dev/null || true
done
reports=$(find "$WORK/in" -name '*.hea' | wc -l)

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "| qelprint batch, $reports six-page reports to $TYPE | wall s | reports/s |"
echo "|---|---|---|"
for jobs in 1 4 8; do
    : >"$WORK/times"
    for run in $(seq "$RUNS"); do
        rm -rf "$WORK/out"
        start=$(date +%s%N)
        "$QELPRINT" batch "$WORK/in" -o "$WORK/out" -j "$jobs" --type "$TYPE" >/dev/null 2>"$WORK/err" ||
            { cat "$WORK/err" >&2; exit 1; }
        end=$(date +%s%N)
        echo "$(((end - start) / 1000000))" >>"$WORK/times"
    done
    ms=$(median <"$WORK/times")
    awk -v ms="$ms" -v n="$reports" -v j="$jobs" \
        'BEGIN {printf "| -j %d | %.2f | %.1f |\n", j, ms / 1000, n / (ms / 1000)}'
done
