#!/bin/sh
# Builds the benchmarks (they link zlib, libdeflate and ISA-L) so that they
# keep compiling, runs the check of the hostile streams they time (no timing
# there), and runs mird-inspect on the hostile inputs of hostile_inputs in
# each of its modes against its bounds on memory and on time (a ratio to
# mird's time in the same run).
# No arguments; run from anywhere. Exits non-zero on any failure.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-bench-check -DCMAKE_BUILD_TYPE=Release -DMIRD_BENCH=ON -DBUILD_TESTING=ON
cmake --build build-bench-check -j"$jobs" --target mird_bench worst_case events_bench compress_corpus \
    hostile_inputs
build-bench-check/bench/worst_case --check
build-bench-check/bench/hostile_inputs
