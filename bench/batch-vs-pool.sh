#!/usr/bin/env bash
# qelprint batch beside a pool of warm matplotlib workers (bench/plot-pool.py), whole runs:
#   bench/batch-vs-pool.sh QELPRINT
# Two workloads over copies of the test recordings (tests/data/ecg): ONE (100) one-page PDFs
# (qelprint --format 0, the pool one page a record) and SIX (48) six-page reports (qelprint's
# six formats, the pool six pages a record in one PDF), at 1, 4 and 8 workers. The two sides
# alternate, A B A B, RUNS (3) times; the figures are medians of wall time. Prints a Markdown
# table: seconds, ours over the pool, reports a second, and the scaling from 1 to 8 workers
# (reports a second at 8 over 8 times those at 1).
#   bench/batch-vs-pool.sh --python BUILD/python
# compares the Python module instead: the same pages made by a thread pool in one process
# (bench/python-threads.py, the module imported from BUILD/python) for "qelprint".
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: bench/batch-vs-pool.sh QELPRINT | --python BUILD/python" >&2; exit 2; }
MODULE=
if [ "$1" = --python ]; then
    MODULE=$(realpath "$2")
else
    QELPRINT=$(realpath "$1")
fi
ONE=${ONE:-100}
SIX=${SIX:-48}
RUNS=${RUNS:-3}
WIDTHS=${WIDTHS:-"1 4 8"}
HERE=$(cd "$(dirname "$0")" && pwd)
RECORDS=$HERE/../tests/data/ecg
PYTHON=/usr/bin/python3  # Debian's, with python3-matplotlib
"$PYTHON" -c 'import matplotlib, numpy' 2>/dev/null ||
    { echo "batch-vs-pool: needs python3-matplotlib and python3-numpy" >&2; exit 1; }

WORK=$(mktemp -d /tmp/qelprt-pool-bench-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export QELPRT_CONFIG_DIR=/nonexistent-qelprt-bench-config
export LC_ALL=C.UTF-8

# copies FOLDER COUNT: the first COUNT records of copies of the test recordings.
copies() {
    local folder=$1 count=$2 made=0 c=0 hea name
    while [ "$made" -lt "$count" ]; do
        c=$((c + 1))
        mkdir -p "$folder/copy$c"
        for hea in "$RECORDS"/*.hea; do
            [ "$made" -lt "$count" ] || break
            name=$(basename "$hea" .hea)
            cp "$RECORDS/$name".* "$folder/copy$c/"
            rm -f "$folder/copy$c/$name.csv"
            made=$((made + 1))
        done
    done
}
copies "$WORK/one" "$ONE"
copies "$WORK/six" "$SIX"

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# timed FILE COMMAND...: appends the command's wall time in ms to FILE.
timed() {
    local file=$1 start end
    shift
    rm -rf "$WORK/out"
    start=$(date +%s%N)
    "$@" >/dev/null 2>"$WORK/err" || { cat "$WORK/err" >&2; exit 1; }
    end=$(date +%s%N)
    echo "$(((end - start) / 1000000))" >>"$file"
}

echo "| workload | workers | qelprint s | pool s | ours/pool | qelprint reports/s | pool reports/s |"
echo "|---|---|---|---|---|---|---|"
for workload in one six; do
    if [ $workload = one ]; then n=$ONE ours=(--format 0) pages=1; else n=$SIX ours=() pages=6; fi
    for j in $WIDTHS; do
        : >"$WORK/ours.$j" && : >"$WORK/pool.$j"
        for run in $(seq "$RUNS"); do
            if [ -n "$MODULE" ]; then
                timed "$WORK/ours.$j" env PYTHONPATH="$MODULE" "$PYTHON" "$HERE/python-threads.py" \
                    -j "$j" --formats "$([ $workload = one ] && echo 0 || echo 012345)" \
                    -o "$WORK/out" "$WORK/$workload"
            else
                timed "$WORK/ours.$j" "$QELPRINT" batch "$WORK/$workload" -o "$WORK/out" -j "$j" "${ours[@]}"
            fi
            timed "$WORK/pool.$j" "$PYTHON" "$HERE/plot-pool.py" -j "$j" --pages $pages \
                -o "$WORK/out" "$WORK/$workload"
        done
        a=$(median <"$WORK/ours.$j") b=$(median <"$WORK/pool.$j")
        echo "$a $b" >"$WORK/median.$workload.$j"
        awk -v a="$a" -v b="$b" -v n="$n" -v j="$j" -v w="$n x $pages-page" 'BEGIN {
            printf "| %s | %d | %.2f | %.2f | %.2f | %.1f | %.1f |\n",
                w, j, a / 1000, b / 1000, a / b, n / (a / 1000), n / (b / 1000) }'
    done
done
first=${WIDTHS%% *} last=${WIDTHS##* }
echo
echo "| workload | qelprint scaling $first to $last | pool scaling $first to $last |"
echo "|---|---|---|"
for workload in one six; do
    read -r a1 b1 <"$WORK/median.$workload.$first"
    read -r a8 b8 <"$WORK/median.$workload.$last"
    awk -v a1="$a1" -v b1="$b1" -v a8="$a8" -v b8="$b8" -v w=$workload -v f="$first" -v l="$last" \
        'BEGIN { k = l / f; printf "| %s | %.2f | %.2f |\n", w, a1 / a8 / k, b1 / b8 / k }'
done
