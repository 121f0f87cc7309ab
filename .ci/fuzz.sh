#!/bin/sh
# Builds the libFuzzer targets with clang (the `fuzz` preset) and runs each
# for a short time (MIRD_FUZZ_SECONDS, 30 by default) with a fixed seed, from
# a copy of its corpus in the sources (fuzz/corpus/TARGET, which stays as it
# is) and the seeds fuzz/make_seeds.py writes, with the target's largest
# input (fuzz/max_len.txt). libFuzzer exits non-zero on a crash, a broken
# invariant, a sanitizer report, a leak or an input slower than the
# timeout, and keeps the input in build-fuzz/. Each target's executions per
# second are printed at the end (docs/fuzzing.md).
# No arguments; run from anywhere. Exits non-zero on any failure.
set -eu
cd "$(dirname "$0")/.."
seconds=${MIRD_FUZZ_SECONDS:-30}
cmake --preset fuzz
cmake --build --preset fuzz -j"$(nproc 2>/dev/null || echo 2)"
rm -rf build-fuzz/seeds build-fuzz/corpus
python3 fuzz/make_seeds.py build-fuzz/seeds
summary=""
while read -r target max_len; do
    case "$target" in "" | "#"*) continue ;; esac
    echo "fuzz: $target for $seconds s, inputs up to $max_len bytes"
    mkdir -p "build-fuzz/corpus/$target"
    if [ -d "fuzz/corpus/$target" ]; then
        cp -R "fuzz/corpus/$target/." "build-fuzz/corpus/$target/"
    fi
    "build-fuzz/fuzz/$target" -seed=1 -max_total_time="$seconds" -max_len="$max_len" \
        -timeout=30 -print_final_stats=1 -artifact_prefix="build-fuzz/$target-" \
        "build-fuzz/corpus/$target" "build-fuzz/seeds/$target" 2>"build-fuzz/$target.log" || {
        tail -n 40 "build-fuzz/$target.log"
        echo "fuzz: $target FAILED; the input is kept as build-fuzz/$target-*" >&2
        exit 1
    }
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "build-fuzz/$target.log")
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/$target.log")
    summary="$summary$(printf '%-24s %8s runs/s %10s runs' "$target" "$rate" "$runs")
"
done <fuzz/max_len.txt
printf 'fuzz: every target ran clean\n%s' "$summary"
