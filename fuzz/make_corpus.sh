#!/bin/bash
# Grows and minimises the seed corpus kept in the sources, fuzz/corpus/TARGET
# for each target of fuzz/max_len.txt (or only those named as arguments):
# the target runs for SECONDS (MIRD_FUZZ_SECONDS, 120 by default) from what
# the corpus holds and from the seeds fuzz/make_seeds.py writes, and then
# libFuzzer's -merge=1 keeps the smallest set of inputs that covers as much,
# which replaces the corpus. Runs four targets at a time; the fuzz preset
# must be built (cmake --preset fuzz && cmake --build --preset fuzz).
# Exits non-zero when a target fails; its input stays in build-fuzz/.
set -eu
cd "$(dirname "$0")/.."
seconds=${MIRD_FUZZ_SECONDS:-120}
work=build-fuzz/make-corpus
rm -rf "$work"
mkdir -p "$work"
python3 fuzz/make_seeds.py "$work/seeds" >/dev/null

grow() {
    target=$1
    max_len=$2
    mkdir -p "$work/$target.grown" "$work/$target.merged" "fuzz/corpus/$target"
    "build-fuzz/fuzz/$target" -seed=1 -max_total_time="$seconds" -max_len="$max_len" \
        -timeout=30 -artifact_prefix="build-fuzz/$target-" "$work/$target.grown" \
        "fuzz/corpus/$target" "$work/seeds/$target" >"$work/$target.log" 2>&1 &&
        "build-fuzz/fuzz/$target" -merge=1 -max_len="$max_len" -timeout=30 \
            "$work/$target.merged" "fuzz/corpus/$target" "$work/seeds/$target" \
            "$work/$target.grown" >>"$work/$target.log" 2>&1 || {
        echo "make_corpus: $target FAILED (see $work/$target.log)" >&2
        return 1
    }
    rm -rf "fuzz/corpus/$target"
    mv "$work/$target.merged" "fuzz/corpus/$target"
    echo "make_corpus: $target: $(ls "fuzz/corpus/$target" | wc -l) inputs," \
        "$(du -sb "fuzz/corpus/$target" | cut -f1) bytes"
}

failed=0
running=0
while read -r target max_len; do
    case "$target" in "" | "#"*) continue ;; esac
    if [ $# -gt 0 ] && ! echo " $* " | grep -q " $target "; then
        continue
    fi
    grow "$target" "$max_len" &
    running=$((running + 1))
    if [ "$running" -eq 4 ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
done <fuzz/max_len.txt
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
echo "make_corpus: fuzz/corpus holds $(du -sb fuzz/corpus | cut -f1) bytes"
exit "$failed"
