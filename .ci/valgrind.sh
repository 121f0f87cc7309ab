#!/bin/sh
# Runs the command-line tests of mird and of mird-inspect with every run of
# the program under valgrind's memcheck: the tests put the words of
# MIRD_TEST_WRAPPER before the program's path, and a memory error turns the
# exit status into 100, which no case expects. Uses the release build in build/, building it if needed.
# No arguments; run from anywhere. Exits non-zero on any failure.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release
cmake --build --preset release -j"$jobs" --target mird cli_test mird-inspect inspect_test
MIRD_TEST_WRAPPER="valgrind --error-exitcode=100 -q" ./build/tests/cli_test
MIRD_TEST_WRAPPER="valgrind --error-exitcode=100 -q" ./build/tests/inspect_test
