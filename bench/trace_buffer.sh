#!/bin/bash
# Measures the tool's trace buffer size (the CMake variable
# MIRD_TRACE_BUFFER_SIZE): builds the tool once per size, from the working
# tree with only that variable changed, then times `mird FILE > trace` with
# each on the text and binary corpus streams and measures its peak memory;
# prints a Markdown table.
#
# Usage: trace_buffer.sh [--runs N] [--cpu C] [--sizes "K..."] [BUILD_DIR [CORPUS_DIR]]
#
# Sizes are powers of two given by their exponent K (2^K bytes), default 14
# to 22: 16 KiB to 4 MiB. Each stream is run N times (default 5) with every
# size, the sizes in an order that starts one further on every round, so
# that the runs of one round form a set that saw the same machine; all runs
# are pinned to CPU C (default 2). Each run writes a new trace file in /tmp
# (the previous one is removed outside the timed region) and is timed by
# bash's `time`: wall-clock and CPU (user + system) milliseconds. A size's
# figure per stream is the median of its N runs; the table adds up those
# medians over the text and over the binary streams. Peak memory is GNU
# time's %M of one run per stream, against the file's size plus 4 MiB.
# Defaults: build-bench/ and bench/corpus/ in the repository.
set -euo pipefail

runs=5
cpu=2
sizes="14 15 16 17 18 19 20 21 22"
while [[ $# -gt 0 && $1 == --* ]]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --cpu) cpu=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    *) sed -n '8p' "$0" >&2; exit 2 ;;
    esac
done
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$repo/build-bench}")/trace-buffer
corpus=$(realpath -m "${2:-$repo/bench/corpus}")
trace=/tmp/mird_trace_buffer.$$.trace
timing=/tmp/mird_trace_buffer.$$.time

for tool in /usr/bin/time taskset cmake; do
    command -v "$tool" >/dev/null || { echo "$0: $tool not found" >&2; exit 1; }
done

streams=()
for kind in text binary; do
    for method in zlib1 zlib6 zlib9 libdeflate12; do
        [[ -e $corpus/$kind-$method.deflate ]] && streams+=("$corpus/$kind-$method.deflate")
    done
done
if [[ ${#streams[@]} -eq 0 ]]; then
    echo "$0: no text-*.deflate or binary-*.deflate in $corpus (run make_corpus.py)" >&2
    exit 1
fi

# One tool per size.
tools=()
for k in $sizes; do
    cmake -S "$repo" -B "$build/build-$k" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DMIRD_TRACE_BUFFER_SIZE=$((1 << k)) >/dev/null
    cmake --build "$build/build-$k" -j8 --target mird >/dev/null
    tools+=("$build/build-$k/mird")
done
read -r -a exponents <<<"$sizes"
count=${#exponents[@]}

TIMEFORMAT='%3R %3U %3S'

# Runs tool $1 on file $2 into a new trace; prints "wall cpu" in ms.
run_once() {
    local status=0
    rm -f "$trace"
    { time taskset -c "$cpu" "$1" "$2" >"$trace" 2>/dev/null; } 2>"$timing" || status=$?
    rm -f "$trace"
    if [[ $status -ne 0 ]]; then
        echo "$0: FAILED: $1 $2 exited with $status" >&2
        exit 1
    fi
    awk '{ printf "%d %d\n", $1 * 1000 + 0.5, ($2 + $3) * 1000 + 0.5 }' "$timing"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Per size and kind: the sums of the per-stream medians; per size: the
# largest peak above the file's size.
declare -A wall cpu_time over
for ((s = 0; s < count; s++)); do
    wall[$s,text]=0 wall[$s,binary]=0 cpu_time[$s,text]=0 cpu_time[$s,binary]=0 over[$s]=-1000000
done
for file in "${streams[@]}"; do
    name=$(basename "$file" .deflate)
    kind=${name%%-*}
    declare -A walls=() cpus=()
    for ((round = 0; round < runs; round++)); do
        for ((i = 0; i < count; i++)); do
            s=$(((round + i) % count))
            read -r w c <<<"$(run_once "${tools[$s]}" "$file")"
            walls[$s]+="$w " cpus[$s]+="$c "
        done
    done
    size_kib=$(($(stat -L -c %s "$file") / 1024))
    line="$name:"
    for ((s = 0; s < count; s++)); do
        mw=$(printf '%s\n' ${walls[$s]} | median)
        mc=$(printf '%s\n' ${cpus[$s]} | median)
        wall[$s,$kind]=$(awk -v a="${wall[$s,$kind]}" -v b="$mw" 'BEGIN { print a + b }')
        cpu_time[$s,$kind]=$(awk -v a="${cpu_time[$s,$kind]}" -v b="$mc" 'BEGIN { print a + b }')
        rm -f "$trace"
        peak=$(/usr/bin/time -f %M "${tools[$s]}" "$file" 2>&1 >"$trace" | tail -n 1)
        rm -f "$trace"
        if ((peak - size_kib > over[$s])); then
            over[$s]=$((peak - size_kib))
        fi
        line+=" $((1 << (exponents[s] - 10))) KiB ${mw}/${mc} ms;"
    done
    echo "$line" >&2
done
rm -f "$trace" "$timing"

echo "### The tool's trace buffer: \`mird FILE > /tmp/FILE.trace\` by buffer size"
echo
echo "Sums over the ${#streams[@]} text and binary streams of each stream's median of $runs runs, pinned to CPU $cpu; wall-clock and CPU (user + system) seconds. Peak memory: the most any stream's run held above the file's size (GNU time %M), against 4 MiB."
echo
echo "| buffer | text wall s | text CPU s | binary wall s | binary CPU s | peak − file, KiB | within file + 4 MiB |"
echo "|--:|--:|--:|--:|--:|--:|---|"
for ((s = 0; s < count; s++)); do
    awk -v k="${exponents[s]}" -v tw="${wall[$s,text]}" -v tc="${cpu_time[$s,text]}" \
        -v bw="${wall[$s,binary]}" -v bc="${cpu_time[$s,binary]}" -v o="${over[$s]}" 'BEGIN {
        size = 2 ^ k
        label = size >= 1048576 ? sprintf("%d MiB", size / 1048576) : sprintf("%d KiB", size / 1024)
        printf "| %s | %.3f | %.3f | %.3f | %.3f | %+d | %s |\n", label, tw / 1e3, tc / 1e3, bw / 1e3,
            bc / 1e3, o, (o <= 4096) ? "yes" : "**no**" }'
done
