#!/bin/sh
# The identification corpus built small (bench/identify/make_corpus.py
# --small: a few streams from each encoder, seconds) and mird-inspect
# --identify scored on it, so that the corpus tools and the evaluation keep
# working; the full evaluation is a benchmark (docs/identify.md), not a test.
# Needs build/mird-inspect (the README's build). Exits non-zero on failure.
set -eu
cd "$(dirname "$0")/.."
# The feature dump used when tuning the rules is built on request only;
# build it here so that it keeps compiling.
cmake --build build --target mird_identify_features
out=build/identify-corpus
rm -rf "$out"
python3 bench/identify/make_corpus.py --small "$out"
python3 bench/identify/evaluate.py --inspect build/mird-inspect --split test --no-timing "$out"
