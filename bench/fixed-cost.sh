#!/usr/bin/env bash
# The fixed cost of one qelprint process, for one or two builds side by side:
#   bench/fixed-cost.sh QELPRINT [QELPRINT_B] [RUNS]
# For a one-page trace report, a one-page PDF and --help: instructions (callgrind, every
# thread), the median wall time of RUNS (default 11) runs, A and B interleaved, the system calls
# that name a file (strace -f -c -e trace=%file), all system calls, and the threads started
# (clone, clone3). No settings file is read (QELPRT_CONFIG_DIR=/nonexistent).
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: bench/fixed-cost.sh QELPRINT [QELPRINT_B] [RUNS]" >&2; exit 2; }
A=$(realpath "$1")
B=${2:+$(realpath "$2")}
RUNS=${3:-11}
export QELPRT_CONFIG_DIR=/nonexistent LC_ALL=C.UTF-8
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

CASES=("trace|demo --formats 0 -o one.jsonl" "pdf|demo --formats 0 -o one.pdf" "help|--help")

run() {  # binary args...: quietly
    "$@" >/dev/null 2>&1
}

instructions() {  # binary args...
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

syscalls() {  # class binary args...: total calls of the class
    local class=$1
    shift
    strace -f -c ${class:+-e trace=$class} -o "$WORK/strace.txt" "$@" >/dev/null 2>&1
    # The total row: % time, seconds, usecs/call, calls, [errors,] "total"; none without calls.
    awk '$NF == "total" {n = $4} END {print n + 0}' "$WORK/strace.txt"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

wall_ms() {  # binary args...: one run in ms
    local start end
    start=$(date +%s%N)
    run "$@"
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}

echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //');" \
    "load $(cut -d' ' -f1-3 /proc/loadavg); $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "A: $A"
[ -n "$B" ] && echo "B: $B"
echo
echo "| case | build | instructions | wall ms (median of $RUNS) | file calls | all calls | threads started |"
echo "|---|---|---|---|---|---|---|"
for c in "${CASES[@]}"; do
    name=${c%%|*}
    read -r -a args <<<"${c#*|}"
    bins=("$A")
    [ -n "$B" ] && bins+=("$B")
    declare -A walls=()
    for ((i = 0; i < RUNS; i++)); do
        for b in "${bins[@]}"; do walls[$b]+="$(wall_ms "$b" "${args[@]}") "; done
    done
    for b in "${bins[@]}"; do
        label=A
        [ "$b" = "$B" ] && label=B
        us=$(tr ' ' '\n' <<<"${walls[$b]}" | grep . | median)
        printf '| %s | %s | %s | %s.%s | %s | %s | %s |\n' "$name" "$label" \
            "$(instructions "$b" "${args[@]}")" $((us / 1000)) $(((us % 1000) / 100)) \
            "$(syscalls %file "$b" "${args[@]}")" "$(syscalls '' "$b" "${args[@]}")" \
            "$(syscalls clone,clone3 "$b" "${args[@]}")"
    done
    unset walls
done
