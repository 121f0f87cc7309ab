#!/bin/bash
# Times the whole tool, `mird FILE > trace`, against a python3 process that
# decodes the same raw stream with the standard library's zlib, and measures
# the tool's peak memory; prints Markdown tables.
#
# Usage: whole_process.sh [--pairs N] [--cpu C] [MIRD [CORPUS_DIR]]
#
# Both commands run pinned to CPU C (default 2) with taskset, in N pairs
# (default 5) whose order alternates, so that neither always runs on caches
# the other warmed. The trace goes to a real file in /tmp. The figures are
# the medians of the wall-clock times; the ratio is mird's median over
# python's. Peak memory is GNU time's %M (maximum resident set, KiB) of one
# run of the tool, against the file's size plus 4 MiB.
set -euo pipefail

pairs=5
cpu=2
while [[ $# -gt 0 && $1 == --* ]]; do
    case $1 in
    --pairs) pairs=$2; shift 2 ;;
    --cpu) cpu=$2; shift 2 ;;
    *) echo "usage: $0 [--pairs N] [--cpu C] [MIRD [CORPUS_DIR]]" >&2; exit 2 ;;
    esac
done
here=$(cd "$(dirname "$0")" && pwd)
mird=${1:-$here/../build-bench/mird}
corpus=${2:-$here/corpus}
trace=/tmp/mird_whole_process.$$.trace
# The interpreter itself, not a version manager's shim in front of it.
python=/usr/bin/python3

for tool in "$mird" "$python" /usr/bin/time taskset; do
    command -v "$tool" >/dev/null || { echo "$0: $tool not found" >&2; exit 1; }
done

decode_py='
import sys, zlib
with open(sys.argv[1], "rb") as f:
    data = f.read()
d = zlib.decompressobj(-15)
out = d.decompress(data)
if not d.eof:
    sys.exit("stream incomplete")
print(len(out))
'

now() { date +%s%N; }

# Runs the tool once, pinned; prints its decoded size (from its result line)
# and its time in nanoseconds. Fails loudly if it fails.
run_mird() {
    local start stop status=0
    start=$(now)
    taskset -c "$cpu" "$mird" "$1" >"$trace" 2>"$trace.err" || status=$?
    stop=$(now)
    if [[ $status -ne 0 ]]; then
        echo "$0: FAILED: mird $1 exited with $status: $(cat "$trace.err")" >&2
        exit 1
    fi
    echo "$(sed -n 's/^mird() succeeded uncompressing \([0-9]*\) bytes$/\1/p' "$trace.err") $((stop - start))"
}

run_python() {
    local start stop size
    start=$(now)
    size=$(taskset -c "$cpu" "$python" -c "$decode_py" "$1")
    stop=$(now)
    echo "$size $((stop - start))"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

streams=()
for kind in text binary; do
    for method in zlib1 zlib6 zlib9 libdeflate12; do
        if [[ -e $corpus/$kind-$method.deflate ]]; then
            streams+=("$corpus/$kind-$method.deflate")
        fi
    done
done
if [[ ${#streams[@]} -eq 0 ]]; then
    echo "$0: no text-*.deflate or binary-*.deflate in $corpus (run make_corpus.py)" >&2
    exit 1
fi

time_rows=()
memory_rows=()
for file in "${streams[@]}"; do
    name=$(basename "$file" .deflate)
    mird_times=()
    python_times=()
    for ((i = 0; i < pairs; i++)); do
        if ((i % 2 == 0)); then
            read -r mird_size t <<<"$(run_mird "$file")"; mird_times+=("$t")
            read -r python_size t <<<"$(run_python "$file")"; python_times+=("$t")
        else
            read -r python_size t <<<"$(run_python "$file")"; python_times+=("$t")
            read -r mird_size t <<<"$(run_mird "$file")"; mird_times+=("$t")
        fi
        if [[ $mird_size != "$python_size" ]]; then
            echo "$0: FAILED: $name: mird decoded $mird_size bytes, python $python_size" >&2
            exit 1
        fi
    done
    m=$(printf '%s\n' "${mird_times[@]}" | median)
    p=$(printf '%s\n' "${python_times[@]}" | median)
    kind=${name%%-*}
    bound=$([[ $kind == text ]] && echo 0.9 || echo 1.3)
    time_rows+=("$(awk -v n="$name" -v m="$m" -v p="$p" -v b="$bound" 'BEGIN {
        r = m / p
        printf "| %s | %.3f | %.3f | %.2f× | ≤ %.1f× | %s |", n, m / 1e9, p / 1e9, r, b, (r <= b) ? "yes" : "**no**" }')")
    echo "$name: mird $m ns, python $p ns" >&2

    peak=$(/usr/bin/time -f %M "$mird" "$file" 2>&1 >"$trace" | tail -n 1)
    size=$(stat -L -c %s "$file")
    memory_rows+=("$(awk -v n="$name" -v k="$peak" -v s="$size" 'BEGIN {
        limit = s / 1024 + 4096
        printf "| %s | %.0f | %d | %.0f | %+.0f | %s |", n, s / 1024, k, limit, k - s / 1024, (k <= limit) ? "yes" : "**no**" }')")
done
rm -f "$trace" "$trace.err"

echo "### Whole process: \`mird FILE > /tmp/FILE.trace\` vs python3's zlib.decompressobj(-15)"
echo
echo "Median wall-clock seconds of $pairs alternating pairs, both pinned to CPU $cpu with taskset; $("$python" --version)."
echo
echo "| stream | mird s | python s | mird / python | bound | met |"
echo "|---|--:|--:|--:|--:|---|"
printf '%s\n' "${time_rows[@]}"
echo
echo "### Peak memory of the tool (GNU time %M)"
echo
echo "| stream | file KiB | peak KiB | file + 4 MiB, KiB | peak − file, KiB | met |"
echo "|---|--:|--:|--:|--:|---|"
printf '%s\n' "${memory_rows[@]}"
