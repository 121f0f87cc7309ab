#!/bin/sh
# Builds everything with Clang, the library shared this time (GCC builds it
# static in the main job), and runs every test; warnings are errors here.
# No arguments; run from anywhere. Exits non-zero on any failure.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_COMPILER=clang -DBUILD_SHARED_LIBS=ON -DCMAKE_CXX_FLAGS=-Werror
cmake --build build-clang -j"$jobs"
ctest --test-dir build-clang --output-on-failure -j"$jobs"
