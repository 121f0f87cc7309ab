#!/bin/sh
# Checks that every C and C++ file git tracks is formatted as the
# repository's .clang-format says; lists the ones that are not.
# No arguments; run from anywhere. Exits non-zero if any file differs.
set -eu
cd "$(dirname "$0")/.."
git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
echo "format: every file is formatted"
