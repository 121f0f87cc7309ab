"""What the module's tests share: the built programs to compare with, and
fixtures of DEFLATE streams and containers built field by field.

The programs come from the environment ctest sets (MIRD_EXE,
MIRD_INSPECT_EXE, MIRD_SAMPLES); run by hand, the tests look in build/.
"""

import json
import os
import struct
import subprocess
import zlib

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MIRD_EXE = os.environ.get("MIRD_EXE", os.path.join(ROOT, "build", "mird"))
MIRD_INSPECT_EXE = os.environ.get("MIRD_INSPECT_EXE", os.path.join(ROOT, "build", "mird-inspect"))
SAMPLES = os.environ.get("MIRD_SAMPLES", os.path.join(ROOT, "samples"))


def run_mird(path):
    """`mird PATH`: its standard output (bytes) and exit status."""
    done = subprocess.run([MIRD_EXE, path], capture_output=True, check=False)
    return done.stdout, done.returncode


def run_inspect(args, stdin=None):
    """`mird-inspect --json ARGS...`: its records, one dict per line."""
    done = subprocess.run(
        [MIRD_INSPECT_EXE, "--json", *args], input=stdin, capture_output=True, check=False
    )
    assert done.returncode in (0, 1), done.stderr
    return [json.loads(line) for line in done.stdout.decode().splitlines()]


class BitWriter:
    """DEFLATE's bit order: fields from the least significant bit, Huffman
    codes from their most significant bit (RFC 1951 §3.1.1)."""

    def __init__(self):
        self.bits = []

    def field(self, value, count):
        self.bits += [(value >> i) & 1 for i in range(count)]

    def code(self, value, count):
        self.bits += [(value >> (count - 1 - i)) & 1 for i in range(count)]

    def fixed_literal(self, byte):
        # Literals 0-143 have the 8-bit codes 0x30 + byte.
        assert byte < 144
        self.code(0x30 + byte, 8)

    def fixed_symbol(self, symbol):
        # 256-279: 7-bit codes from 0; 280-287: 8-bit codes from 0xC0.
        if symbol < 280:
            self.code(symbol - 256, 7)
        else:
            self.code(0xC0 + symbol - 280, 8)

    def bytes(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(
            sum(bit << i for i, bit in enumerate(padded[k : k + 8]))
            for k in range(0, len(padded), 8)
        )


def fixed_block(literals, final=True, end=True, extra=None):
    """One fixed-code block of ASCII literals, optionally with more symbols
    (a list of (kind, value)) before the end-of-block code."""
    w = BitWriter()
    w.field(1 if final else 0, 1)  # BFINAL
    w.field(1, 2)  # BTYPE 01: fixed codes
    for byte in literals:
        w.fixed_literal(byte)
    for kind, value in extra or []:
        if kind == "symbol":
            w.fixed_symbol(value)
        else:  # a 5-bit fixed distance code
            w.code(value, 5)
    if end:
        w.fixed_symbol(256)  # end of block
    return w.bytes()


def stored_block(data, final=True, nlen=None):
    """A stored block: header bits, padding, LEN, NLEN, the bytes."""
    header = bytes([1 if final else 0])  # BFINAL, BTYPE 00, padding to the byte
    length = struct.pack("<H", len(data))  # LEN
    complement = struct.pack("<H", (~len(data) & 0xFFFF) if nlen is None else nlen)  # NLEN
    return header + length + complement + data


def deflate(data, level=6):
    compressor = zlib.compressobj(level, zlib.DEFLATED, -15)
    return compressor.compress(data) + compressor.flush()


TEXT = b"".join(b"line %d of a text that repeats itself, more or less\n" % (i % 97) for i in range(3000))

# Raw DEFLATE streams: name, bytes.
RAW_STREAMS = [
    ("empty fixed block", fixed_block(b"")),
    ("three literals", fixed_block(b"abc")),
    ("stored block", stored_block(b"stored bytes")),
    ("stored then fixed", stored_block(b"first", final=False) + fixed_block(b"second")),
    ("level 1", deflate(TEXT, 1)),
    ("level 9", deflate(TEXT, 9)),
    ("level 0, several stored blocks", deflate(TEXT * 3, 0)),
    ("bytes after the final block", fixed_block(b"xy") + b"trailing"),
    # Malformed, one fault each:
    ("reserved block type", bytes([0b111])),  # BFINAL 1, BTYPE 11
    ("stored LEN and NLEN disagree", stored_block(b"abc", nlen=0x1234)),
    # A match of length 3 (symbol 257) at distance 1 (code 0) before any byte.
    ("match before any byte", fixed_block(b"", extra=[("symbol", 257), ("distance", 0)])),
    ("symbol 286", fixed_block(b"a", extra=[("symbol", 286)])),
    ("cut short", deflate(TEXT, 6)[:100]),
    ("no end of block", fixed_block(b"abc", end=False)[:3]),
    ("empty input", b""),
]


def gzip_member(data, name=None, comment=None, extra=None, mtime=0, os_byte=3):
    """A gzip member, field by field (RFC 1952 §2.3)."""
    flags = (4 if extra is not None else 0) | (8 if name is not None else 0)
    flags |= 16 if comment is not None else 0
    out = b"\x1f\x8b"  # ID1, ID2
    out += b"\x08"  # CM: deflate
    out += bytes([flags])  # FLG
    out += struct.pack("<I", mtime)  # MTIME
    out += b"\x00"  # XFL
    out += bytes([os_byte])  # OS
    if extra is not None:
        out += struct.pack("<H", len(extra)) + extra  # XLEN, the subfields
    if name is not None:
        out += name + b"\x00"  # FNAME, zero-terminated
    if comment is not None:
        out += comment + b"\x00"  # FCOMMENT, zero-terminated
    out += deflate(data)
    out += struct.pack("<I", zlib.crc32(data))  # CRC32
    out += struct.pack("<I", len(data) & 0xFFFFFFFF)  # ISIZE
    return out


def zlib_stream(data, fcheck_wrong=False):
    """A zlib stream: CMF 0x78 (deflate, 32 KiB window), FLG, the DEFLATE
    data, the Adler-32 big-endian (RFC 1950 §2.2)."""
    flg = 0x9C if not fcheck_wrong else 0x9D  # FLEVEL 2, FCHECK making 0x789C a multiple of 31
    return b"\x78" + bytes([flg]) + deflate(data) + struct.pack(">I", zlib.adler32(data))


def zip_archive(entries):
    """A zip archive of (name, data, method) entries: local headers, data,
    central directory, end record (APPNOTE 4.3)."""
    local = b""
    central = b""
    for name, data, method in entries:
        body = deflate(data) if method == 8 else data
        crc = zlib.crc32(data)
        offset = len(local)
        fields = struct.pack(
            "<HHHHHIIIHH",
            20,  # version needed
            0,  # general purpose flags
            method,  # compression method
            0,  # modification time
            0x21,  # modification date (1980-01-01)
            crc,  # CRC-32
            len(body),  # compressed size
            len(data),  # uncompressed size
            len(name),  # name length
            0,  # extra field length
        )
        local += b"PK\x03\x04" + fields + name + body
        central += (
            b"PK\x01\x02"
            + struct.pack("<H", 20)  # version made by
            + fields
            + struct.pack(
                "<HHHII",
                0,  # comment length
                0,  # disk number start
                0,  # internal attributes
                0,  # external attributes
                offset,  # local header offset
            )
            + name
        )
    end = b"PK\x05\x06" + struct.pack(
        "<HHHHIIH",
        0,  # this disk
        0,  # disk with the central directory
        len(entries),  # entries on this disk
        len(entries),  # entries in all
        len(central),  # central directory size
        len(local),  # central directory offset
        0,  # comment length
    )
    return local + central + end


def png_file(width=4, height=3):
    """An 8-bit greyscale PNG whose image data is split over two IDAT chunks."""

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = b"".join(b"\x00" + bytes(range(y, y + width)) for y in range(height))
    image = zlib.compress(rows)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)  # size, depth 8, grey
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", ihdr)
        + chunk(b"IDAT", image[:5])
        + chunk(b"IDAT", image[5:])
        + chunk(b"IEND", b"")
    )


# Files with containers: name, bytes.
CONTAINER_FILES = [
    ("gzip with name, comment, extra", gzip_member(TEXT, b"text.txt", b"a comment", b"AB\x02\x00xy")),
    ("gzip, two members", gzip_member(b"one\n") + gzip_member(b"two\n", b"n\xe9me")),
    ("gzip, CRC-32 wrong", gzip_member(b"data")[:-8] + struct.pack("<II", 1, 4)),
    ("gzip cut in its trailer", gzip_member(TEXT)[:-3]),
    ("gzip with trailing zeros", gzip_member(b"zeros follow") + b"\x00" * 5),
    ("gzip with trailing garbage", gzip_member(b"garbage follows") + b"garbage"),
    ("zlib", zlib_stream(TEXT)),
    ("zlib with FCHECK wrong", zlib_stream(b"check", fcheck_wrong=True)),
    ("zip: deflated and stored", zip_archive([(b"a.txt", TEXT, 8), (b"b.bin", b"stored", 0)])),
    ("png in two IDAT chunks", png_file()),
]


@pytest.fixture
def tmp_file(tmp_path):
    """Writes bytes to a file of the test's own; returns its path."""

    def write(data, name="input"):
        path = tmp_path / name
        path.write_bytes(data)
        return str(path)

    return write
