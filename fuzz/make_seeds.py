#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: the hex fixtures of seeds.txt
and a few raw DEFLATE streams made with zlib (wbits -15), one file each, and
small gzip, zlib, zip and PNG files built field by field around such streams.

Usage: make_seeds.py OUTPUT_DIR
Makes OUTPUT_DIR/fuzz_measure (bare streams), OUTPUT_DIR/fuzz_inflate (each
stream behind the two bytes that choose the output capacity) and
OUTPUT_DIR/fuzz_containers (container files)."""

import os
import random
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def fixtures():
    with open(os.path.join(HERE, "seeds.txt"), encoding="ascii") as lines:
        for line in lines:
            fields = line.split("#", 1)[0].split()
            if fields:
                yield bytes.fromhex("".join(fields[1:]))


def zlib_streams():
    rng = random.Random(1)
    text = b"".join(b"line %d: the quick brown fox jumps over the lazy dog\n" % i for i in range(40))
    samples = [
        text,
        bytes(rng.randrange(256) for _ in range(600)),  # incompressible: stored blocks
        b"a" * 1500 + b"b" * 700,  # long runs: matches of 258 at distance 1
        bytes(rng.choice(b"ACGT") for _ in range(1200)),  # small alphabet
        b"",
    ]
    for sample in samples:
        for level, strategy in [(0, zlib.Z_DEFAULT_STRATEGY), (1, zlib.Z_DEFAULT_STRATEGY),
                                (6, zlib.Z_DEFAULT_STRATEGY), (9, zlib.Z_FILTERED),
                                (6, zlib.Z_HUFFMAN_ONLY), (6, zlib.Z_RLE), (6, zlib.Z_FIXED)]:
            compressor = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
            yield compressor.compress(sample) + compressor.flush()
    # Several blocks: a full flush ends a block and adds an empty stored one.
    compressor = zlib.compressobj(6, zlib.DEFLATED, -15)
    yield (compressor.compress(text[:700]) + compressor.flush(zlib.Z_FULL_FLUSH) +
           compressor.compress(text[700:]) + compressor.flush())


def raw(data, level=6):
    compressor = zlib.compressobj(level, zlib.DEFLATED, -15)
    return compressor.compress(data) + compressor.flush()


def crc(data):
    return zlib.crc32(data) & 0xFFFFFFFF


def gzip_member(data, flags=0, extra=b"", name=b"", comment=b""):
    """RFC 1952: ID1 ID2 CM FLG MTIME XFL OS, the optional fields FLG asks
    for, the DEFLATE data, CRC32 and ISIZE."""
    header = struct.pack("<BBBBIBB", 0x1F, 0x8B, 8, flags, 0, 0, 3)
    if flags & 4:
        header += struct.pack("<H", len(extra)) + extra
    if flags & 8:
        header += name + b"\0"
    if flags & 16:
        header += comment + b"\0"
    if flags & 2:
        header += struct.pack("<H", crc(header) & 0xFFFF)
    return header + raw(data) + struct.pack("<II", crc(data), len(data) & 0xFFFFFFFF)


def zip_archive(entries, descriptor=False, zip64=False):
    """APPNOTE 4.3: a local header and data per entry (a data descriptor
    with its signature after it when asked), the central directory, ZIP64
    end records when asked, and the end record. `entries` are (name, data,
    method) with method 0 (stored) or 8 (deflated)."""
    out = b""
    central = b""
    flags = 8 if descriptor else 0
    for name, data, method in entries:
        stored = raw(data) if method == 8 else data
        offset = len(out)
        sizes = (0, 0) if descriptor else (len(stored), len(data))
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45 if zip64 else 20, flags, method, 0, 0x21,
                           0 if descriptor else crc(data), sizes[0], sizes[1], len(name), 0)
        out += name + stored
        if descriptor:
            out += struct.pack("<IIII", 0x08074B50, crc(data), len(stored), len(data))
        extra = b""
        size_fields = (len(stored), len(data), offset)
        if zip64:
            extra = struct.pack("<HHQQQ", 1, 24, len(data), len(stored), offset)
            size_fields = (0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x31E, 45 if zip64 else 20,
                               flags, method, 0, 0x21, crc(data), size_fields[0], size_fields[1],
                               len(name), len(extra), 0, 0, 0, 0, size_fields[2])
        central += name + extra
    start = len(out)
    out += central
    count = len(entries)
    if zip64:
        record = len(out)
        out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 0x31E, 45, 0, 0, count, count,
                           len(central), start)
        out += struct.pack("<IIQI", 0x07064B50, 0, record, 1)
        return out + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF,
                                 0xFFFFFFFF, 0)
    return out + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), start, 0)


def png_file(width, height, cuts):
    """A greyscale 8-bit PNG: signature, IHDR, the zlib stream of its
    scanlines (filter byte 0 each) cut into IDATs at `cuts`, IEND."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc(kind + data))
    rows = b"".join(b"\0" + bytes((x * 7 + y) % 256 for x in range(width)) for y in range(height))
    stream = zlib.compress(rows, 6)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
    edges = [0] + list(cuts) + [len(stream)]
    for a, b in zip(edges, edges[1:]):
        out += chunk(b"IDAT", stream[a:b])
    return out + chunk(b"IEND", b"")


def containers():
    rng = random.Random(2)
    text = b"".join(b"entry %d: the quick brown fox jumps over the lazy dog\n" % i for i in range(30))
    noise = bytes(rng.randrange(256) for _ in range(700))
    yield gzip_member(text)
    yield gzip_member(text, 2 | 4 | 8 | 16, b"AP\x02\x00xy", b"name.txt", b"comment")
    yield gzip_member(text[:300]) + gzip_member(noise) + b"\0" * 8
    yield zlib.compress(text, 1)
    yield zlib.compress(text, 9) + b"trailing"
    yield zip_archive([(b"a.txt", text, 8), (b"b.bin", noise[:100], 0)])
    yield zip_archive([(b"dir/c.txt", text, 8)], descriptor=True)
    yield zip_archive([(b"big.txt", text, 8), (b"x", b"", 0)], zip64=True)
    yield png_file(24, 16, [1, 40])
    yield png_file(8, 8, [])
    # Streams inside random bytes, for the scan.
    yield noise[:101] + zlib.compress(text) + noise[101:300] + raw(text, 1) + noise[300:333]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    measure = os.path.join(out, "fuzz_measure")
    inflate = os.path.join(out, "fuzz_inflate")
    resume = os.path.join(out, "fuzz_resume")
    os.makedirs(measure, exist_ok=True)
    os.makedirs(inflate, exist_ok=True)
    os.makedirs(resume, exist_ok=True)
    streams = list(dict.fromkeys(list(fixtures()) + list(zlib_streams())))
    for number, stream in enumerate(streams):
        with open(os.path.join(measure, "seed-%03d" % number), "wb") as f:
            f.write(stream)
        # Capacity choices: none at all, and (taken modulo the room needed
        # plus two) often short by a little or just enough.
        for choice in (0x0000, 0xFFFF):
            with open(os.path.join(inflate, "seed-%03d-%04x" % (number, choice)), "wb") as f:
                f.write(choice.to_bytes(2, "little") + stream)
        # Control bytes: a block header a third of the way in with unknown
        # history; a fixed-code symbol halfway with given history; the
        # second block.
        for control in (b"\x00\x50\x40\x01", b"\x1a\x78\xf8\x01", b"\x10\x00\x10\x01"):
            name = "seed-%03d-%s" % (number, control.hex())
            with open(os.path.join(resume, name), "wb") as f:
                f.write(control + stream)
    containers_dir = os.path.join(out, "fuzz_containers")
    os.makedirs(containers_dir, exist_ok=True)
    files = list(containers())
    for number, data in enumerate(files):
        with open(os.path.join(containers_dir, "seed-%03d" % number), "wb") as f:
            f.write(data)
    print("%d streams and %d container files written to %s" % (len(streams), len(files), out))


if __name__ == "__main__":
    main()
