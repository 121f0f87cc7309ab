#!/bin/sh
# Builds the benchmarks (they link zlib, libdeflate and ISA-L) so that they
# keep compiling, and runs the check of the hostile streams they time; no
# timing happens here.
# No arguments; run from anywhere. Exits non-zero on any failure.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-bench-check -DCMAKE_BUILD_TYPE=Release -DMIRD_BENCH=ON -DBUILD_TESTING=ON
cmake --build build-bench-check -j"$jobs" --target mird_bench worst_case events_bench compress_corpus
build-bench-check/bench/worst_case --check
