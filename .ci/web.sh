#!/bin/sh
# Builds the page with emscripten's toolchain (the `web` preset: the
# WebAssembly module, the site in build-web/web/site, a native mird-inspect
# to compare with) and runs its browser tests in headless Chromium, showing
# their output (the 10 MB timing among it).
# No arguments; run from anywhere. Exits non-zero on any failure.
set -eu
cd "$(dirname "$0")/.."
# emscripten and Chromium from Debian, and Node with npm for the tests;
# only what is missing (Node may come from elsewhere, with its own npm).
packages="emscripten chromium"
command -v node >/dev/null 2>&1 || packages="$packages nodejs"
command -v npm >/dev/null 2>&1 || packages="$packages npm"
# shellcheck disable=SC2086 # the list is meant to be split
.ci/deps.sh $packages
cmake --preset web
cmake --build --preset web -j"$(nproc 2>/dev/null || echo 2)"
ctest --preset web -L browser -V
