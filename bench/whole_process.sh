#!/bin/bash
# Times the whole tool, `mird FILE > trace`, against a python3 process that
# decodes the same raw stream with the standard library's zlib, and measures
# the tool's peak memory; prints Markdown tables.
#
# Usage: whole_process.sh [--pairs N] [--cpu C] [MIRD [CORPUS_DIR]]
#
# Both commands run pinned to CPU C (default 2) with taskset, in N pairs
# (default 5) whose order alternates, so that neither always runs on caches
# the other warmed. The trace goes to a new file in /tmp: the previous run's
# trace is removed outside the timed region, so that the kernel's work of
# freeing its pages (or writing them back) is charged to nobody, as python
# writes nothing. Each run is timed by bash's `time`: the wall-clock time,
# and the CPU time (user + system) of the process, in milliseconds. The
# figures are the medians; the ratios are mird's medians over python's.
# Peak memory is GNU time's %M (maximum resident set, KiB) of one run of the
# tool, against the file's size plus 4 MiB.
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
timing=/tmp/mird_whole_process.$$.time
python_out=/tmp/mird_whole_process.$$.python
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

# `time` reports "wall user system" in seconds, to the millisecond. User and
# system time are those of the timed command's process (taskset execs the
# command, so it is one process).
TIMEFORMAT='%3R %3U %3S'

# Prints the last timing as "wall cpu" in milliseconds, cpu = user + system.
read_timing() {
    awk '{ printf "%d %d\n", $1 * 1000 + 0.5, ($2 + $3) * 1000 + 0.5 }' "$timing"
}

# Runs the tool once, pinned, into a trace file that does not exist yet;
# prints its decoded size (from its result line), its wall time and its CPU
# time. Fails loudly if it fails.
run_mird() {
    local status=0
    rm -f "$trace"
    { time taskset -c "$cpu" "$mird" "$1" >"$trace" 2>"$trace.err"; } 2>"$timing" || status=$?
    rm -f "$trace"
    if [[ $status -ne 0 ]]; then
        echo "$0: FAILED: mird $1 exited with $status: $(cat "$trace.err")" >&2
        exit 1
    fi
    echo "$(sed -n 's/^mird() succeeded uncompressing \([0-9]*\) bytes$/\1/p' "$trace.err") $(read_timing)"
}

run_python() {
    local status=0
    { time taskset -c "$cpu" "$python" -c "$decode_py" "$1" >"$python_out"; } 2>"$timing" || status=$?
    if [[ $status -ne 0 ]]; then
        echo "$0: FAILED: python on $1 exited with $status" >&2
        exit 1
    fi
    echo "$(cat "$python_out") $(read_timing)"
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
    mird_wall=() mird_cpu=() python_wall=() python_cpu=()
    for ((i = 0; i < pairs; i++)); do
        if ((i % 2 == 0)); then
            read -r mird_size w c <<<"$(run_mird "$file")"; mird_wall+=("$w"); mird_cpu+=("$c")
            read -r python_size w c <<<"$(run_python "$file")"; python_wall+=("$w"); python_cpu+=("$c")
        else
            read -r python_size w c <<<"$(run_python "$file")"; python_wall+=("$w"); python_cpu+=("$c")
            read -r mird_size w c <<<"$(run_mird "$file")"; mird_wall+=("$w"); mird_cpu+=("$c")
        fi
        if [[ $mird_size != "$python_size" ]]; then
            echo "$0: FAILED: $name: mird decoded $mird_size bytes, python $python_size" >&2
            exit 1
        fi
    done
    mw=$(printf '%s\n' "${mird_wall[@]}" | median)
    mc=$(printf '%s\n' "${mird_cpu[@]}" | median)
    pw=$(printf '%s\n' "${python_wall[@]}" | median)
    pc=$(printf '%s\n' "${python_cpu[@]}" | median)
    kind=${name%%-*}
    bound=$([[ $kind == text ]] && echo 0.9 || echo 1.3)
    time_rows+=("$(awk -v n="$name" -v mw="$mw" -v mc="$mc" -v pw="$pw" -v pc="$pc" -v b="$bound" 'BEGIN {
        r = mw / pw
        printf "| %s | %.3f | %.3f | %.2f× | %.3f | %.3f | %.2f× | ≤ %.1f× | %s |", n, mw / 1e3, pw / 1e3, r,
            mc / 1e3, pc / 1e3, mc / pc, b, (r <= b) ? "yes" : "**no**" }')")
    echo "$name: mird $mw ms wall, $mc ms CPU; python $pw ms wall, $pc ms CPU" >&2

    rm -f "$trace"
    peak=$(/usr/bin/time -f %M "$mird" "$file" 2>&1 >"$trace" | tail -n 1)
    rm -f "$trace"
    size=$(stat -L -c %s "$file")
    memory_rows+=("$(awk -v n="$name" -v k="$peak" -v s="$size" 'BEGIN {
        limit = s / 1024 + 4096
        printf "| %s | %.0f | %d | %.0f | %+.0f | %s |", n, s / 1024, k, limit, k - s / 1024, (k <= limit) ? "yes" : "**no**" }')")
done
rm -f "$trace" "$trace.err" "$timing" "$python_out"

echo "### Whole process: \`mird FILE > /tmp/FILE.trace\` vs python3's zlib.decompressobj(-15)"
echo
echo "Medians of $pairs alternating pairs, both pinned to CPU $cpu with taskset; $("$python" --version). Wall: wall-clock seconds; CPU: user + system seconds of the process. The bound is on the wall-clock ratio."
echo
echo "| stream | mird wall s | python wall s | mird / python wall | mird CPU s | python CPU s | mird / python CPU | bound | met |"
echo "|---|--:|--:|--:|--:|--:|--:|--:|---|"
printf '%s\n' "${time_rows[@]}"
echo
echo "### Peak memory of the tool (GNU time %M)"
echo
echo "| stream | file KiB | peak KiB | file + 4 MiB, KiB | peak − file, KiB | met |"
echo "|---|--:|--:|--:|--:|---|"
printf '%s\n' "${memory_rows[@]}"
