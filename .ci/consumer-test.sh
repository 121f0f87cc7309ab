#!/bin/sh
# Uses mird the ways other projects do, and checks each:
# - a static and a shared build are installed into staging directories with
#   DESTDIR; exactly the expected files land there, the man page formats
#   without warnings, and the installed tool traces a stream;
# - the shared library has its SONAME and exports the public names only;
# - a C11 and a C++14 program are built against each staged install with
#   find_package, and with pkg-config (the static library from C with
#   --static, which must bring the C++ runtime along);
# - the same programs are built with add_subdirectory from a C11 parent and
#   from a C++14 parent that compiles with -fno-exceptions and sets no build
#   type, which mird must leave alone, as it must keep its internal headers
#   off the parent's include path and install nothing of its own.
# No arguments; run from the repository root. Exits non-zero on any failure.
set -eu

repo=$(pwd)
if [ ! -f "$repo/mird.1.in" ] || [ ! -f "$repo/tests/consumer/consumer.c" ]; then
    echo "consumer-test: run me from the root of the mird repository" >&2
    exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/mird-consumer.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Not /usr: there GNUInstallDirs picks a multiarch libdir, which would make
# the expected lists below depend on the machine.
prefix=/usr/local
jobs=$(nproc 2>/dev/null || echo 4)
cc=${CC:-cc}
cxx=${CXX:-c++}

fail() {
    echo "consumer-test: FAILED: $*" >&2
    exit 1
}
step() {
    echo "consumer-test: $*"
}
# run LOG COMMAND...: runs the command with its output in LOG, shown on failure.
run() {
    log=$1
    shift
    "$@" >"$log" 2>&1 || {
        cat "$log"
        return 1
    }
}

# install NAME CMAKE_ARGS...: configures, builds and stages mird in $work/NAME.
install_mird() {
    name=$1
    shift
    step "$name: configure, build and install into $work/$name-stage"
    run "$work/$name-configure.log" cmake -S "$repo" -B "$work/$name-build" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX="$prefix" "$@" ||
        fail "configuring mird ($name)"
    run "$work/$name-build.log" cmake --build "$work/$name-build" -j "$jobs" ||
        fail "building mird ($name)"
    DESTDIR=$work/$name-stage run "$work/$name-install.log" cmake --install "$work/$name-build" ||
        fail "installing mird ($name)"
}

# expect_files NAME LIST: the staged tree holds exactly the files in LIST.
expect_files() {
    printf '%s\n' "$2" | LC_ALL=C sort >"$work/$1-expected"
    (cd "$work/$1-stage" && find . ! -type d | LC_ALL=C sort) >"$work/$1-installed"
    diff -u "$work/$1-expected" "$work/$1-installed" ||
        fail "$1: the installed tree differs from the list"
}

# check_tool NAME: the staged tool traces one fixed block holding the letter a.
check_tool() {
    printf '\113\004\000' >"$work/a.raw"
    out=$("$work/$1-stage$prefix/bin/mird" "$work/a.raw" 2>"$work/a.err") ||
        fail "$1: installed mird exited $?"
    [ "$out" = "(L, 1)" ] || fail "$1: installed mird printed '$out'"
    [ "$(cat "$work/a.err")" = "mird() succeeded uncompressing 1 bytes" ] ||
        fail "$1: installed mird reported '$(cat "$work/a.err")'"
}

# consumers_find_package NAME: both programs through find_package.
consumers_find_package() {
    step "$1: consumers with find_package"
    run "$work/$1-cmake.log" cmake -S "$repo/tests/consumer" -B "$work/$1-consumer" \
        -DCMAKE_PREFIX_PATH="$work/$1-stage$prefix" -DMIRD_WANTED_VERSION="$version" ||
        fail "$1: configuring the consumers"
    grep -qx "mird_DIR:PATH=$work/$1-stage$prefix/lib/cmake/mird" \
        "$work/$1-consumer/CMakeCache.txt" ||
        fail "$1: the consumers found a mird package outside the staging tree"
    run "$work/$1-consumer.log" cmake --build "$work/$1-consumer" ||
        fail "$1: building the consumers with find_package"
    "$work/$1-consumer/consumer_c" || fail "$1: the find_package C consumer"
    "$work/$1-consumer/consumer_cxx" || fail "$1: the find_package C++ consumer"
}

# consumers_pkg_config NAME [--static]: both programs through pkg-config, the
# C one linked by the C compiler driver.
consumers_pkg_config() {
    step "$1: consumers with pkg-config $2"
    # PKG_CONFIG_LIBDIR instead of PKG_CONFIG_PATH keeps any system mird.pc
    # out of the search; the sysroot prefixes the -I and -L paths with the
    # staging directory, as mird.pc names the final install location.
    flags=$(PKG_CONFIG_LIBDIR="$work/$1-stage$prefix/lib/pkgconfig" \
        PKG_CONFIG_SYSROOT_DIR="$work/$1-stage" pkg-config --cflags --libs $2 mird) ||
        fail "$1: pkg-config does not know mird"
    echo "  pkg-config --cflags --libs $2 mird: $flags"
    # shellcheck disable=SC2086 # the flags are meant to be split
    run "$work/$1-pc-c.log" "$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror \
        -o "$work/$1-pc-c" "$repo/tests/consumer/consumer.c" $flags ||
        fail "$1: building the C consumer with pkg-config $2"
    # shellcheck disable=SC2086
    run "$work/$1-pc-cxx.log" "$cxx" -std=c++14 -Wall -Wextra -Wpedantic -Werror \
        -o "$work/$1-pc-cxx" "$repo/tests/consumer/consumer.cpp" $flags ||
        fail "$1: building the C++ consumer with pkg-config $2"
    LD_LIBRARY_PATH="$work/$1-stage$prefix/lib" "$work/$1-pc-c" ||
        fail "$1: the pkg-config C consumer"
    LD_LIBRARY_PATH="$work/$1-stage$prefix/lib" "$work/$1-pc-cxx" ||
        fail "$1: the pkg-config C++ consumer"
}

common_files=".$prefix/bin/mird
.$prefix/bin/mird-inspect
.$prefix/include/mird.h
.$prefix/include/mird_version.h
.$prefix/lib/cmake/mird/mirdConfig.cmake
.$prefix/lib/cmake/mird/mirdConfigVersion.cmake
.$prefix/lib/cmake/mird/mirdTargets-release.cmake
.$prefix/lib/cmake/mird/mirdTargets.cmake
.$prefix/lib/pkgconfig/mird.pc
.$prefix/share/man/man1/mird-inspect.1
.$prefix/share/man/man1/mird.1"

# ---- The static library ----
install_mird static
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$work/static-build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in the CMake cache"
expect_files static "$common_files
.$prefix/lib/libmird.a"
check_tool static

step "man pages"
for name in mird mird-inspect; do
    page=$work/static-stage$prefix/share/man/man1/$name.1
    title=$(echo "$name" | tr a-z A-Z)
    head -n 20 "$page" | grep -q "^\.TH $title 1 [0-9-]* \"mird $version\"" ||
        fail "$name.1 does not carry version $version and a date"
    run "$work/groff.log" groff -man -Tutf8 -ww -z "$page" || fail "groff exited $? on $name.1"
    if [ -s "$work/groff.log" ]; then
        cat "$work/groff.log"
        fail "groff warns about $name.1"
    fi
done
"$work/static-stage$prefix/bin/mird-inspect" --version | grep -qx "mird-inspect $version" ||
    fail "the installed mird-inspect does not say version $version"

step "static: no C++ name outside a namespace"
# A static consumer with a struct bit_reader of its own must not meet the
# decoder's: every name libmird.a defines is the C interface's, in the
# decoder's namespaces, or the C++ runtime's.
nm -C --defined-only "$work/static-stage$prefix/lib/libmird.a" |
    awk 'NF >= 3 && $2 !~ /^[a-z]$/ || $2 == "u" { $1 = ""; $2 = ""; print substr($0, 3) }' |
    grep -vE '^(mird|mird_[a-z_]+)$|^mird_(decoder|format)::|^(typeinfo|typeinfo name|vtable) for mird_(decoder|format)::|^DW\.ref\.(_ZTIN12mird_decoder|__gxx_personality_v0)|^std::' \
    >"$work/global-names" || true
if [ -s "$work/global-names" ]; then
    cat "$work/global-names"
    fail "libmird.a defines C++ names outside its namespaces"
fi

consumers_find_package static
step "the version file refuses the next minor version while the major is 0"
next=$(echo "$version" | awk -F. '$1 == 0 { print "0." $2 + 1; next } { print $1 + 1 }')
if cmake -S "$repo/tests/consumer" -B "$work/static-next" \
    -DCMAKE_PREFIX_PATH="$work/static-stage$prefix" -DMIRD_WANTED_VERSION="$next" \
    >/dev/null 2>&1; then
    fail "find_package(mird $next) accepted version $version"
fi
consumers_pkg_config static --static

# ---- The shared library ----
install_mird shared -DBUILD_SHARED_LIBS=ON
soversion=$(echo "$version" | awk -F. '$1 == 0 { print $1 "." $2; next } { print $1 }')
expect_files shared "$common_files
.$prefix/lib/libmird.so
.$prefix/lib/libmird.so.$soversion
.$prefix/lib/libmird.so.$version"
check_tool shared

step "shared: SONAME and exported names"
library=$work/shared-stage$prefix/lib/libmird.so.$version
readelf -d "$library" | grep -q "(SONAME).*\[libmird.so.$soversion\]" ||
    fail "libmird.so has no SONAME libmird.so.$soversion"
# Every defined dynamic symbol, whatever its type (functions, data, weak
# definitions and GNU unique objects from the C++ runtime alike), against the
# functions mird.h declares with MIRD_API.
nm -D --defined-only "$library" | awk '{ print $NF }' | LC_ALL=C sort >"$work/exported"
grep -hoE 'MIRD_API [^(]*[^A-Za-z0-9_(]mird[A-Za-z0-9_]*\(' decoder/include/mird.h |
    sed -E 's/.*[^A-Za-z0-9_](mird[A-Za-z0-9_]*)\($/\1/' | LC_ALL=C sort -u >"$work/public"
[ -s "$work/public" ] || fail "no MIRD_API declaration found in mird.h"
diff -u "$work/public" "$work/exported" || fail "libmird.so exports more or less than mird.h"

consumers_find_package shared
consumers_pkg_config shared ""

# ---- add_subdirectory ----
step "add_subdirectory from a C11 parent"
mkdir "$work/parent-c"
cat >"$work/parent-c/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(mird_parent_c LANGUAGES C)
set(CMAKE_C_STANDARD 11)
add_subdirectory("$repo" mird)
add_executable(consumer_c "$repo/tests/consumer/consumer.c")
target_link_libraries(consumer_c PRIVATE mird::decoder)
EOF
run "$work/parent-c.log" cmake -S "$work/parent-c" -B "$work/parent-c-build" ||
    fail "configuring the C parent"
run "$work/parent-c-build.log" cmake --build "$work/parent-c-build" -j "$jobs" ||
    fail "building the C parent with add_subdirectory"
"$work/parent-c-build/consumer_c" || fail "the add_subdirectory C consumer"
# The parent's build makes the library it links, and none of mird's
# programs or their libraries.
for built in mird/mird mird/mird-inspect mird/containers/libmird_containers.a \
    mird/text/libmird_text.a; do
    if [ -e "$work/parent-c-build/$built" ]; then
        fail "the parent's build made $built"
    fi
done

step "add_subdirectory from a C++14 parent with -fno-exceptions and no build type"
mkdir "$work/parent-cxx"
cat >"$work/parent-cxx/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(mird_parent_cxx LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 14)
set(CMAKE_CXX_FLAGS "\${CMAKE_CXX_FLAGS} -fno-exceptions")
add_subdirectory("$repo" mird)
add_executable(consumer_cxx "$repo/tests/consumer/consumer.cpp")
target_link_libraries(consumer_cxx PRIVATE mird::decoder)
# The internal headers beside the decoder's sources must not be found.
file(WRITE \${CMAKE_BINARY_DIR}/internal.cpp "#include <decode_state.h>\nint main() {}\n")
add_executable(sees_internal \${CMAKE_BINARY_DIR}/internal.cpp)
target_link_libraries(sees_internal PRIVATE mird::decoder)
EOF
run "$work/parent-cxx.log" cmake -S "$work/parent-cxx" -B "$work/parent-cxx-build" ||
    fail "configuring the C++ parent"
if grep -q '^CMAKE_BUILD_TYPE:[A-Z]*=.\+' "$work/parent-cxx-build/CMakeCache.txt"; then
    fail "mird set the parent's build type: $(grep '^CMAKE_BUILD_TYPE' "$work/parent-cxx-build/CMakeCache.txt")"
fi
run "$work/parent-cxx-build.log" cmake --build "$work/parent-cxx-build" -j "$jobs" \
    --target consumer_cxx || fail "building the C++ consumer with add_subdirectory"
"$work/parent-cxx-build/consumer_cxx" || fail "the add_subdirectory C++ consumer"
if cmake --build "$work/parent-cxx-build" --target sees_internal >/dev/null 2>&1; then
    fail "the parent can include mird's internal headers"
fi
DESTDIR=$work/parent-stage run "$work/parent-install.log" cmake --install "$work/parent-cxx-build" ||
    fail "installing the parent project"
if [ -d "$work/parent-stage" ] && [ -n "$(find "$work/parent-stage" ! -type d)" ]; then
    find "$work/parent-stage" ! -type d
    fail "mird installed files as a subproject"
fi

step "passed"
