#!/bin/sh
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# (the `asan` preset: -fsanitize=address,undefined -fno-sanitize-recover=all,
# assertions on) and runs it. The tests labelled slow are left out: the tool
# loads a sparse file of more than 4 GiB, and a 4 GB stream is measured,
# which the sanitizers' shadow memory and a small machine's time cannot
# afford; the normal test run covers them.
# No arguments; run from anywhere. Exits non-zero on any failure.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset asan
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"
