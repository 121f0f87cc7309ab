#!/bin/sh
# Builds the libFuzzer targets with clang (the `fuzz` preset) and runs each
# for 60 seconds from the seed corpus with a fixed seed. libFuzzer exits
# non-zero on a crash, a broken invariant, a sanitizer report, a leak or an
# input slower than the timeout, and keeps the input in build-fuzz/.
# No arguments; run from anywhere. Exits non-zero on any failure.
set -eu
cd "$(dirname "$0")/.."
cmake --preset fuzz
cmake --build --preset fuzz -j"$(nproc 2>/dev/null || echo 2)"
rm -rf build-fuzz/seeds build-fuzz/corpus
python3 fuzz/make_seeds.py build-fuzz/seeds
for target in fuzz_measure fuzz_inflate fuzz_resume fuzz_peers fuzz_web_walk fuzz_containers \
    fuzz_inspect_analysis; do
    echo "fuzz: $target for 60 s"
    mkdir -p "build-fuzz/corpus/$target"
    # fuzz_peers takes bare streams, as fuzz_measure does; so may
    # fuzz_web_walk, which reads them as raw files.
    seeds=build-fuzz/seeds/$target
    case "$target" in
    fuzz_peers) seeds=build-fuzz/seeds/fuzz_measure ;;
    # A choice byte, then a bare stream: the streams serve, shifted by one.
    fuzz_inspect_analysis) seeds=build-fuzz/seeds/fuzz_measure ;;
    # The page's walk reads every container: the containers' seeds too.
    fuzz_web_walk) seeds="build-fuzz/seeds/fuzz_measure build-fuzz/seeds/fuzz_containers" ;;
    esac
    "build-fuzz/fuzz/$target" -seed=1 -max_total_time=60 -max_len=8192 -timeout=30 \
        -print_final_stats=1 -artifact_prefix="build-fuzz/$target-" \
        "build-fuzz/corpus/$target" $seeds 2>"build-fuzz/$target.log" || {
        tail -n 40 "build-fuzz/$target.log"
        echo "fuzz: $target FAILED; the input is kept as build-fuzz/$target-*" >&2
        exit 1
    }
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "build-fuzz/$target.log"
done
