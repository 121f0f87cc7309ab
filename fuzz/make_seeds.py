#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: the hex fixtures of seeds.txt
and a few raw DEFLATE streams made with zlib (wbits -15), one file each, and
small gzip, zlib, zip and PNG files built field by field around such streams.

Usage: make_seeds.py OUTPUT_DIR
Makes a directory of seeds in OUTPUT_DIR for each target, in the form its
input takes:
  fuzz_measure, fuzz_peers          bare streams
  fuzz_inspect_analysis             a choice byte and a bare stream
  fuzz_inflate                      two bytes of output capacity and a stream
  fuzz_containers, fuzz_detect,     container files (and the samples/)
  fuzz_gzip, fuzz_zlib, fuzz_zip,
  fuzz_png
  fuzz_web_walk, fuzz_identify      streams and container files
  fuzz_scan                         a choice byte (0: scan the rest; 1: scan
                                    fixed-code blocks written from it) and a
                                    stream or container file
  fuzz_diff                         two files: the first's size in two bytes
                                    (little-endian), the first, the second;
                                    each file with itself and with others of
                                    the same bytes compressed otherwise
  fuzz_known_formats                container files and other formats'
                                    signatures, whole and cut by a byte"""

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


def zip_archive(entries, descriptor=False, zip64=False, base=0, extra_fields=b"", comment=b""):
    """APPNOTE 4.3: a local header and data per entry (a data descriptor
    with its signature after it when asked), the central directory, ZIP64
    end records when asked, and the end record. `entries` are (name, data,
    method) with method 0 (stored) or 8 (deflated); the offsets count from
    `base` bytes before the archive (an archive appended to a file);
    `extra_fields` go into every central record's extra field, `comment` is
    the archive's."""
    out = b""
    central = b""
    flags = 8 if descriptor else 0
    for name, data, method in entries:
        stored = raw(data) if method == 8 else data
        offset = base + len(out)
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
        extra += extra_fields
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x31E, 45 if zip64 else 20,
                               flags, method, 0, 0x21, crc(data), size_fields[0], size_fields[1],
                               len(name), len(extra), 0, 0, 0, 0, size_fields[2])
        central += name + extra
    start = base + len(out)
    out += central
    count = len(entries)
    if zip64:
        record = base + len(out)
        out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 0x31E, 45, 0, 0, count, count,
                           len(central), start)
        out += struct.pack("<IIQI", 0x07064B50, 0, record, 1)
        return out + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF,
                                 0xFFFFFFFF, 0)
    return out + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), start,
                             len(comment)) + comment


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
    # Extra fields the report spells out: extended timestamp, Info-ZIP Unix
    # UID/GID, PKWARE Unix, and a Unicode path whose CRC is that of the code
    # page 437 name; and an archive comment.
    name = b"\x91o\x86"
    extras = (struct.pack("<HHBI", 0x5455, 5, 1, 1700000000) +
              struct.pack("<HHBBIBI", 0x7875, 11, 1, 4, 1000, 4, 1000) +
              struct.pack("<HHIIHH", 0x000D, 12, 0, 1700000000, 7, 8) +
              struct.pack("<HHBI", 0x7075, 5 + len("æoå".encode()), 1, crc(name)) +
              "æoå".encode())
    yield zip_archive([(name, text, 8)], extra_fields=extras, comment=b"archive \x9b")
    yield png_file(24, 16, [1, 40])
    yield png_file(8, 8, [])
    # Streams inside random bytes, for the scan.
    yield noise[:101] + zlib.compress(text) + noise[101:300] + raw(text, 1) + noise[300:333]
    # Where detection has more than one candidate (detect.h): a gzip member
    # with an archive appended to it, its offsets counted from the file's
    # start; a raw stream whose first bytes read as a zlib header (a stored
    # block of 0x0101 bytes, NLEN 0xFEFE, then an empty final fixed block);
    # a raw stream that ends with a stored copy of an archive.
    member = gzip_member(text)
    yield member + zip_archive([(b"a.txt", text, 8)], base=len(member))
    yield b"\x78\x01\x01\xfe\xfe" + noise[:257] + b"\x03\x00"
    archive = zip_archive([(b"a.txt", text[:200], 8)])
    yield b"\x01" + struct.pack("<HH", len(archive), len(archive) ^ 0xFFFF) + archive
    # A zlib stream of one stored block whose data ends with an empty
    # archive's end record, its 4-byte comment the Adler-32: zlib reads it
    # cleanly, and so might zip.
    end_record = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0, 0, 0, 0, 4)
    yield zlib.compress(text[:100] + end_record, 0)
    # The samples shipped with the sources.
    samples = os.path.join(HERE, "..", "samples")
    for name in sorted(os.listdir(samples)):
        if not name.endswith(".txt"):
            with open(os.path.join(samples, name), "rb") as f:
                yield f.read()


def diff_pairs(singles):
    """Pairs of files for --diff: the same bytes (an odd number of them) as
    raw DEFLATE at several levels and strategies and in each container, every
    one against each of the others and against itself; and each of
    `singles` against itself."""
    text = b"".join(b"pair %d: the quick brown fox jumps over the lazy dog\n" % i for i in range(13))
    same = [raw(text, 1), raw(text, 9), zlib.compress(text, 6), gzip_member(text),
            zip_archive([(b"t.txt", text, 8)]), raw(text, 0)]
    compressor = zlib.compressobj(6, zlib.DEFLATED, -15, 8, zlib.Z_FIXED)
    same.append(compressor.compress(text) + compressor.flush())
    other = raw(text[:-1] + b"!")  # differs in the last byte
    files = same + [other]
    for a in files:
        for b in files:
            yield struct.pack("<H", len(a)) + a + b
    for a in singles:
        yield struct.pack("<H", len(a)) + a + a


def write_seeds(directory, seeds):
    os.makedirs(directory, exist_ok=True)
    for number, data in enumerate(seeds):
        with open(os.path.join(directory, "seed-%03d" % number), "wb") as f:
            f.write(data)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    streams = list(dict.fromkeys(list(fixtures()) + list(zlib_streams())))
    files = list(containers())
    for target in ("fuzz_measure", "fuzz_peers"):
        write_seeds(os.path.join(out, target), streams)
    # A choice byte of 0 (Adler-32, the size stated right) before each.
    for target in ("fuzz_inspect_analysis", "fuzz_inspect_window"):
        write_seeds(os.path.join(out, target), [b"\0" + s for s in streams])
    # Capacity choices: none at all, and (taken modulo the room needed plus
    # two) often short by a little or just enough.
    write_seeds(os.path.join(out, "fuzz_inflate"),
                [choice.to_bytes(2, "little") + s for s in streams for choice in (0x0000, 0xFFFF)])
    # Control bytes: a block header a third of the way in with unknown
    # history; a fixed-code symbol halfway with given history; the second
    # block.
    for target in ("fuzz_resume", "fuzz_resume_blocks"):
        write_seeds(os.path.join(out, target),
                    [control + s for s in streams
                     for control in (b"\x00\x50\x40\x01", b"\x1a\x78\xf8\x01",
                                     b"\x10\x00\x10\x01")])
    # Control bytes: 8 bytes wiped a third of the way in, size stated; 4
    # bytes inverted halfway; a bit flipped at a quarter; a cut at three
    # quarters, size stated.
    write_seeds(os.path.join(out, "fuzz_salvage"),
                [control + s for s in streams
                 for control in (b"\x3c\x55", b"\x19\x80", b"\x22\x40", b"\x07\xc0")])
    # Control byte: the container the file is read as (raw, gzip, zlib,
    # zip, PNG); each file as what it is and as raw.
    write_seeds(os.path.join(out, "fuzz_salvage_walk"),
                [bytes([choice]) + f for f in files for choice in range(5)])
    for target in ("fuzz_containers", "fuzz_detect", "fuzz_gzip", "fuzz_zlib", "fuzz_zip",
                   "fuzz_png"):
        write_seeds(os.path.join(out, target), files)
    for target in ("fuzz_web_walk", "fuzz_identify"):
        write_seeds(os.path.join(out, target), streams + files)
    write_seeds(os.path.join(out, "fuzz_scan"),
                [bytes([choice]) + f for f in files + streams for choice in (0, 1, 3)])
    # The other formats' signatures, each whole and cut by a byte.
    signatures = [b"\x7fELF\x02\x01\x01", b"!<arch>\n", bytes(257) + b"ustar\x0000",
                  b"%PDF-1.7\n", b"\xfd7zXZ\x00\x00\x04", b"BZh9", b"\x28\xb5\x2f\xfd"]
    write_seeds(os.path.join(out, "fuzz_known_formats"),
                files + signatures + [s[:-1] for s in signatures])
    pairs = list(diff_pairs(streams + files))
    write_seeds(os.path.join(out, "fuzz_diff"), pairs)
    print("%d streams, %d container files and %d pairs written to %s" %
          (len(streams), len(files), len(pairs), out))


if __name__ == "__main__":
    main()
