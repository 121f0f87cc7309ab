#!/bin/sh
# Installs mird into a staging directory with DESTDIR, checks that exactly the
# expected files land there and that the man page formats without warnings,
# then builds and runs tests/consumer against the staged tree with
# find_package and with pkg-config, and once more through add_subdirectory.
# No arguments; run from the repository root. Exits non-zero on any failure.
set -eu

repo=$(pwd)
if [ ! -f "$repo/mird.1" ] || [ ! -f "$repo/tests/consumer/main.cpp" ]; then
    echo "consumer-test: run me from the root of the mird repository" >&2
    exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/mird-consumer.XXXXXX")
trap 'rm -rf "$work"' EXIT
build=$work/build
stage=$work/stage
# Not /usr: there GNUInstallDirs picks a multiarch libdir, which would make
# the expected list below depend on the machine.
prefix=/usr/local
jobs=$(nproc 2>/dev/null || echo 4)
cxx=${CXX:-c++}

fail() {
    echo "consumer-test: FAILED: $*" >&2
    exit 1
}
step() {
    echo "consumer-test: $*"
}

step "configure, build and install into $stage"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" >"$work/configure.log" || {
    cat "$work/configure.log"
    fail "configuring mird"
}
cmake --build "$build" -j "$jobs" >"$work/build.log" || {
    cat "$work/build.log"
    fail "building mird"
}
DESTDIR=$stage cmake --install "$build" >"$work/install.log" || {
    cat "$work/install.log"
    fail "installing mird"
}

step "installed files"
cat >"$work/expected" <<EOF
.$prefix/bin/mird
.$prefix/include/mird.h
.$prefix/lib/cmake/mird/mirdConfig.cmake
.$prefix/lib/cmake/mird/mirdConfigVersion.cmake
.$prefix/lib/cmake/mird/mirdTargets-release.cmake
.$prefix/lib/cmake/mird/mirdTargets.cmake
.$prefix/lib/libmird.a
.$prefix/lib/pkgconfig/mird.pc
.$prefix/share/man/man1/mird.1
EOF
(cd "$stage" && find . ! -type d | LC_ALL=C sort) >"$work/installed"
LC_ALL=C sort -o "$work/expected" "$work/expected"
diff -u "$work/expected" "$work/installed" || fail "the installed tree differs from the list above"

step "installed tool"
printf '\113\004\000' >"$work/a.raw" # one fixed block holding the letter a
out=$("$stage$prefix/bin/mird" "$work/a.raw" 2>"$work/a.err") || fail "installed mird exited $?"
[ "$out" = "(L, 1)" ] || fail "installed mird printed '$out'"
[ "$(cat "$work/a.err")" = "mird() succeeded uncompressing 1 bytes" ] ||
    fail "installed mird reported '$(cat "$work/a.err")'"

step "man page"
groff -man -Tutf8 -ww -z "$stage$prefix/share/man/man1/mird.1" >"$work/groff.log" 2>&1 ||
    fail "groff exited $?"
if [ -s "$work/groff.log" ]; then
    cat "$work/groff.log"
    fail "groff warns about mird.1"
fi

step "consumer with find_package"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
cmake -S "$repo/tests/consumer" -B "$work/consumer-cmake" -DCMAKE_PREFIX_PATH="$stage$prefix" \
    -DMIRD_WANTED_VERSION="$version" >"$work/consumer-cmake.log" || {
    cat "$work/consumer-cmake.log"
    fail "configuring the consumer"
}
grep -qx "mird_DIR:PATH=$stage$prefix/lib/cmake/mird" "$work/consumer-cmake/CMakeCache.txt" ||
    fail "the consumer found a mird package outside the staging tree"
cmake --build "$work/consumer-cmake" >"$work/consumer-build.log" || {
    cat "$work/consumer-build.log"
    fail "building the consumer with find_package"
}
"$work/consumer-cmake/consumer" || fail "the find_package consumer"

step "the version file refuses the next major version"
next_major=$((${version%%.*} + 1))
if cmake -S "$repo/tests/consumer" -B "$work/consumer-next" -DCMAKE_PREFIX_PATH="$stage$prefix" \
    -DMIRD_WANTED_VERSION="$next_major" >/dev/null 2>&1; then
    fail "find_package(mird $next_major) accepted version $version"
fi

step "consumer with pkg-config"
# PKG_CONFIG_LIBDIR instead of PKG_CONFIG_PATH keeps any system mird.pc out
# of the search; the sysroot prefixes the -I and -L paths with the staging
# directory, as mird.pc names the final install location.
flags=$(PKG_CONFIG_LIBDIR="$stage$prefix/lib/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$stage" \
    pkg-config --cflags --libs mird) || fail "pkg-config does not know mird"
echo "  pkg-config --cflags --libs mird: $flags"
# shellcheck disable=SC2086 # the flags are meant to be split
"$cxx" -std=c++20 -o "$work/consumer-pc" "$repo/tests/consumer/main.cpp" $flags ||
    fail "building the consumer with pkg-config"
"$work/consumer-pc" || fail "the pkg-config consumer"

step "consumer with add_subdirectory"
# A parent project links the alias mird::decoder from the source tree, and
# mird adds nothing to the parent's install.
mkdir "$work/parent"
cat >"$work/parent/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(mird_parent LANGUAGES CXX)
add_subdirectory("$repo" mird)
add_executable(consumer "$repo/tests/consumer/main.cpp")
target_link_libraries(consumer PRIVATE mird::decoder)
EOF
cmake -S "$work/parent" -B "$work/parent-build" -DBUILD_TESTING=OFF >"$work/parent.log" || {
    cat "$work/parent.log"
    fail "configuring the parent project"
}
cmake --build "$work/parent-build" -j "$jobs" --target consumer >"$work/parent-build.log" || {
    cat "$work/parent-build.log"
    fail "building the consumer with add_subdirectory"
}
"$work/parent-build/consumer" || fail "the add_subdirectory consumer"
DESTDIR=$work/parent-stage cmake --install "$work/parent-build" >/dev/null ||
    fail "installing the parent project"
if [ -d "$work/parent-stage" ] && [ -n "$(find "$work/parent-stage" ! -type d)" ]; then
    find "$work/parent-stage" ! -type d
    fail "mird installed files as a subproject"
fi

step "passed"
