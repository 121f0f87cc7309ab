#!/bin/bash
# The whole measurement in one command: builds mird and the benchmarks
# (Release), makes the corpus if it is missing or damaged, runs mird_bench
# over every stream, then worst_case on its hostile streams, events_bench on
# the text and binary streams, then the whole-process comparison, and prints
# the Markdown tables, also saved to CORPUS_DIR/results.md.
#
# Usage: bench/run.sh [--repetitions N] [--pairs N] [--cpu C] [--remake-corpus]
#                     [--rev REV] [BUILD_DIR [CORPUS_DIR]]
# Defaults: 5 repetitions, 5 pairs, CPU 2, build-bench/ and bench/corpus/ in
# the repository. The working tree is measured as it is, edits included;
# --rev measures a commit instead, exported into BUILD_DIR/src-REV and built
# in BUILD_DIR/build-REV. Needs cmake, a C++20 compiler, zlib1g-dev, libdeflate-dev,
# libisal-dev, pkg-config, python3 and time.
set -euo pipefail

repetitions=5
pairs=5
cpu=2
remake=0
rev=
while [[ $# -gt 0 && $1 == --* ]]; do
    case $1 in
    --repetitions) repetitions=$2; shift 2 ;;
    --pairs) pairs=$2; shift 2 ;;
    --cpu) cpu=$2; shift 2 ;;
    --remake-corpus) remake=1; shift ;;
    --rev) rev=$2; shift 2 ;;
    *) sed -n '8,9p' "$0" >&2; exit 2 ;;
    esac
done
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$repo/build-bench}")
corpus=$(realpath -m "${2:-$repo/bench/corpus}")

source=$repo
version="working tree of $(git -C "$repo" rev-parse --short HEAD)"
if ! git -C "$repo" diff --quiet HEAD -- . ':!bench'; then
    version+=" with uncommitted changes"
fi
if [[ -n $rev ]]; then
    rev=$(git -C "$repo" rev-parse --short "$rev")
    source=$build/src-$rev
    rm -rf "$source"
    mkdir -p "$source"
    git -C "$repo" archive "$rev" | tar -x -C "$source"
    build=$build/build-$rev
    version="commit $rev"
fi

cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMIRD_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
# An older --rev may predate worst_case, or keep the tool in cli/ of the
# build tree rather than at its top.
targets=(mird mird_bench compress_corpus)
has_worst_case=0
if [[ -f $source/bench/worst_case.cpp ]]; then
    targets+=(worst_case)
    has_worst_case=1
fi
has_events_bench=0
if [[ -f $source/bench/events_bench.cpp ]]; then
    targets+=(events_bench)
    has_events_bench=1
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null
tool=$build/mird
[[ -x $tool ]] || tool=$build/cli/mird

if [[ $remake -eq 1 ]] || ! (cd "$corpus" 2>/dev/null && sha256sum --quiet -c SHA256SUMS 2>/dev/null); then
    echo "making the corpus in $corpus" >&2
    "$source/bench/make_corpus.py" --compressor "$build/bench/compress_corpus" "$corpus" >/dev/null
fi

streams=()
for kind in text binary repeats random; do
    for method in zlib1 zlib6 zlib9 libdeflate12; do
        streams+=("$corpus/$kind-$method.deflate")
    done
done

{
    echo "## mird benchmark, $(date -u +%Y-%m-%d), $version"
    echo
    echo "$(nproc) CPUs, load average before the run: $(cut -d' ' -f1-3 /proc/loadavg)."
    echo
    taskset -c "$cpu" "$build/bench/mird_bench" --repetitions "$repetitions" "${streams[@]}"
    echo
    if [[ $has_worst_case -eq 1 ]]; then
        taskset -c "$cpu" "$build/bench/worst_case" --repetitions "$repetitions"
        echo
    fi
    if [[ $has_events_bench -eq 1 ]]; then
        taskset -c "$cpu" "$build/bench/events_bench" --repetitions "$repetitions" \
            "$corpus"/text-*.deflate "$corpus"/binary-*.deflate
        echo
    fi
    "$source/bench/whole_process.sh" --pairs "$pairs" --cpu "$cpu" "$tool" "$corpus"
} | tee "$corpus/results.md.part"
mv "$corpus/results.md.part" "$corpus/results.md"
echo "saved to $corpus/results.md" >&2
