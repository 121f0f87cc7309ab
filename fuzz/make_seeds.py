#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: the hex fixtures of seeds.txt
and a few raw DEFLATE streams made with zlib (wbits -15), one file each.

Usage: make_seeds.py OUTPUT_DIR
Makes OUTPUT_DIR/fuzz_measure (bare streams) and OUTPUT_DIR/fuzz_inflate (each
stream behind the two bytes that choose the output capacity)."""

import os
import random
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


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    measure = os.path.join(out, "fuzz_measure")
    inflate = os.path.join(out, "fuzz_inflate")
    os.makedirs(measure, exist_ok=True)
    os.makedirs(inflate, exist_ok=True)
    streams = list(dict.fromkeys(list(fixtures()) + list(zlib_streams())))
    for number, stream in enumerate(streams):
        with open(os.path.join(measure, "seed-%03d" % number), "wb") as f:
            f.write(stream)
        # Capacity choices: none at all, and (taken modulo the room needed
        # plus two) often short by a little or just enough.
        for choice in (0x0000, 0xFFFF):
            with open(os.path.join(inflate, "seed-%03d-%04x" % (number, choice)), "wb") as f:
                f.write(choice.to_bytes(2, "little") + stream)
    print("%d streams written to %s" % (len(streams), out))


if __name__ == "__main__":
    main()
