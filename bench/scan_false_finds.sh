#!/bin/bash
# How often `mird-inspect --scan` finds a stream that is not there, and
# whether it finds every one that is: the finds that nothing verified (raw
# streams, and wrapped ones whose check failed) per MiB of
#   - the ELF shared objects under /usr/lib, in name order, up to 500 MiB;
#   - text: /usr/include, /usr/share/doc's files that are no gzip, bzip2 or
#     xz files, and man pages decompressed into WORK, 100 MB or more in all;
#   - 256 MiB of seeded pseudo-random bytes;
# then a tar of random, text and binary files with planted gzip, zlib, zip
# and PNG members (PNGs of 1 to 17 IDAT chunks): every planted stream found
# at its offset, against binwalk's findings on the same tar when binwalk is
# there (Debian: binwalk, run as it comes); and the packfile of a clone of
# this repository after `git gc`: every object `git verify-pack -v` lists
# found as a verified zlib stream at the offset of its data.
#
# Usage: scan_false_finds.sh [--work DIR] [BUILD_DIR]
#
# BUILD_DIR holds mird-inspect (default build/ in the repository); WORK
# (default /tmp/mird-scan-bench) gets the corpora and the scans' JSON.
# Needs python3, git, gzip (zcat) and GNU coreutils.
set -euo pipefail

work=/tmp/mird-scan-bench
if [ "${1-}" = "--work" ]; then
    work=$2
    shift 2
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
inspect=$build/mird-inspect
tool="python3 $repo/bench/scan_false_finds.py"
[ -x "$inspect" ] || { echo "scan_false_finds.sh: no $inspect (build first)" >&2; exit 2; }
rm -rf "$work"
mkdir -p "$work/man"

# The files of a list, scanned 64 at a time, into one JSON file. A scan that
# finds nothing exits 1, which xargs reports as 123.
scan_list() {
    local status=0
    xargs -d '\n' -n 64 "$inspect" --scan --json < "$1" > "$2" || status=$?
    [ "$status" -eq 0 ] || [ "$status" -eq 123 ]
}

echo "## ELF shared objects"
find /usr/lib -type f \( -name '*.so' -o -name '*.so.*' \) -size +0 2>/dev/null | LC_ALL=C sort |
    while IFS= read -r f; do
        [ "$(head -c 4 "$f" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] && echo "$f"
    done | awk -v limit=$((500 << 20)) 'BEGIN { cmd = "stat -c %s " }
        total < limit { c = cmd "\"" $0 "\""; c | getline size; close(c); print; total += size }' \
    > "$work/elf.list"
scan_list "$work/elf.list" "$work/elf.json"
$tool count "$work/elf.json"

echo "## Text: headers, documentation and man pages"
find /usr/share/man -type f -name '*.gz' 2>/dev/null | LC_ALL=C sort | sed -n '1,6000p' |
    while IFS= read -r f; do
        out="$work/man/$(echo "$f" | tr / _)"
        zcat "$f" > "${out%.gz}" 2>/dev/null || rm -f "${out%.gz}"
    done
{
    find /usr/include -type f
    find /usr/share/doc -type f ! -name '*.gz' ! -name '*.bz2' ! -name '*.xz' ! -name '*.zip' \
        ! -name '*.png' ! -name '*.jpg' ! -name '*.gif' ! -name '*.ods' ! -name '*.odt' \
        ! -name '*.pdf'
    find "$work/man" -type f
} 2>/dev/null | LC_ALL=C sort > "$work/text.list"
scan_list "$work/text.list" "$work/text.json"
$tool count "$work/text.json"

echo "## Random bytes"
$tool random "$work/random.bin" 256
"$inspect" --scan --json "$work/random.bin" > "$work/random.json" || [ $? -eq 1 ]
$tool count "$work/random.json"
rm -f "$work/random.bin"

echo "## A tar with planted streams"
$tool mixed "$work/mixed.tar" "$work/mixed.planted"
seconds() {
    local start=$EPOCHREALTIME
    "$@"
    echo "$start $EPOCHREALTIME" | awk '{ printf "%.1f s\n", $2 - $1 }' >&2
}
seconds "$inspect" --scan --json "$work/mixed.tar" > "$work/mixed.json" 2> "$work/mixed.time"
$tool count "$work/mixed.json"
$tool recall "$work/mixed.planted" "$work/mixed.json"
echo "  in $(cat "$work/mixed.time")"
if command -v binwalk > /dev/null; then
    # As it comes, binwalk reads the tar's first header and jumps past the
    # archive; --dumb turns such jumps off, so it looks at every offset.
    for mode in "" --dumb; do
        seconds binwalk $mode "$work/mixed.tar" > "$work/mixed.binwalk" 2> "$work/binwalk.time" || true
        echo "binwalk ${mode:-as it comes}:"
        $tool binwalk "$work/mixed.planted" "$work/mixed.binwalk"
        echo "  in $(tail -n 1 "$work/binwalk.time")"
    done
else
    echo "binwalk: not installed (Debian: binwalk), not compared"
fi

echo "## This repository's packfile"
git clone -q --no-local "$repo" "$work/clone"
git -C "$work/clone" gc -q --aggressive
pack=$(ls "$work"/clone/.git/objects/pack/pack-*.pack | head -n 1)
git -C "$work/clone" verify-pack -v "${pack%.pack}.idx" > "$work/pack.verify"
"$inspect" --scan --json "$pack" > "$work/pack.json"
$tool pack "$pack" "$work/pack.verify" "$work/pack.json"
