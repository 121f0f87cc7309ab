#!/usr/bin/python3
"""Builds the benchmark corpus: four sources made from files every Debian
machine has (or from fixed rules), each compressed into raw DEFLATE streams
by zlib at levels 1, 6 and 9 and by libdeflate at level 12.

Usage: make_corpus.py [--compressor PATH] [OUTDIR]

OUTDIR defaults to bench/corpus (git-ignored). The compressor is the
compress_corpus tool built with -DMIRD_BENCH=ON (default:
build-bench/bench/compress_corpus in the repository). Only python3's
standard library is used here.

The sources, each cut at an exact size:
  text     100 MB  Python sources (/usr/lib/python3*/**/*.py), then
                   decompressed man pages (/usr/share/man/**/*.gz), all in
                   sorted path order; if there are too few (a minimal image
                   without man pages), text from /usr/share/doc and
                   /usr/include headers follows
  binary   100 MB  ELF files of at most 8 MiB, alternately from sorted
                   /usr/bin and sorted /usr/lib, each taken whole
  repeats   20 MB  a phrase repeated, runs of one byte, and a 30000-byte
                   block repeated at the far end of the window
  random    20 MB  SHAKE-256 output of a fixed seed (stored blocks)

The same machine with the same packages gives the same bytes: which files
went in is listed in OUTDIR/<source>.files, and SHA256SUMS holds the digest
of every source and stream. A file that vanishes or becomes unreadable
between the directory walk and its reading (a package upgraded meanwhile)
is skipped and named on standard error.
"""

import concurrent.futures
import gzip
import hashlib
import os
import stat
import subprocess
import sys
import zlib

MB = 1_000_000
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STREAMS = [("zlib", 1), ("zlib", 6), ("zlib", 9), ("libdeflate", 12)]
MAX_BINARY_FILE = 8 << 20


def regular_files(top, accept):
    """Sorted paths of regular files (not symlinks) under top, one per inode."""
    found = []
    seen = set()
    for root, dirs, files in os.walk(top):
        dirs.sort()
        for name in files:
            path = os.path.join(root, name)
            try:
                st = os.lstat(path)
            except OSError:
                continue
            if not stat.S_ISREG(st.st_mode):  # from lstat: symlinks are not
                continue
            if (st.st_dev, st.st_ino) in seen or not accept(path, st):
                continue
            seen.add((st.st_dev, st.st_ino))
            found.append(path)
    return sorted(found)


class Collector:
    """Concatenates pieces up to an exact size and records where they came from."""

    def __init__(self, size):
        self.size = size
        self.parts = []
        self.used = 0
        self.log = []

    def full(self):
        return self.used >= self.size

    def add(self, path, data):
        if self.full() or not data:
            return
        data = data[: self.size - self.used]
        self.parts.append(data)
        self.used += len(data)
        self.log.append(f"{len(data)}\t{path}\n")

    def data(self):
        return b"".join(self.parts)


def skipped(path, why):
    print(f"make_corpus: skipping {path}: {why}", file=sys.stderr)


def read_text(path):
    # A file may vanish or become unreadable between the directory walk and
    # this read (a package being upgraded meanwhile): it is skipped.
    try:
        if path.endswith(".gz"):
            with gzip.open(path, "rb") as f:
                data = f.read()
        else:
            with open(path, "rb") as f:
                data = f.read()
    except (OSError, EOFError, zlib.error) as e:
        skipped(path, e)
        return b""
    # Text only: a NUL byte marks a binary file among the documentation.
    return b"" if b"\0" in data else data


def make_text():
    out = Collector(100 * MB)
    python = []
    for top in sorted(os.path.join("/usr/lib", d) for d in os.listdir("/usr/lib")):
        if os.path.basename(top).startswith("python3"):
            python += regular_files(top, lambda p, st: p.endswith(".py"))
    man = regular_files("/usr/share/man", lambda p, st: p.endswith(".gz"))
    for path in sorted(python) + man:
        out.add(path, read_text(path))
    if not out.full():
        print(f"text: only {out.used} bytes of Python sources and man pages "
              f"({len(man)} man pages found); filling up from /usr/share/doc and "
              "/usr/include", file=sys.stderr)
        for path in regular_files("/usr/share/doc", lambda p, st: True):
            out.add(path, read_text(path))
        for path in regular_files("/usr/include", lambda p, st: p.endswith(".h")):
            out.add(path, read_text(path))
    if not out.full():
        sys.exit(f"make_corpus: only {out.used} bytes of text found")
    return out


def is_elf(path, st):
    if st.st_size > MAX_BINARY_FILE or st.st_size < 4:
        return False
    try:
        with open(path, "rb") as f:
            return f.read(4) == b"\x7fELF"
    except OSError:
        return False


def read_elf(path):
    """The file's bytes, or b"" if it vanished, became unreadable, or is no
    longer an ELF file of at most MAX_BINARY_FILE bytes since it was listed."""
    try:
        with open(path, "rb") as f:
            data = f.read(MAX_BINARY_FILE + 1)
    except OSError as e:
        skipped(path, e)
        return b""
    if len(data) > MAX_BINARY_FILE or data[:4] != b"\x7fELF":
        skipped(path, "changed while the corpus was being made")
        return b""
    return data


def make_binary():
    out = Collector(100 * MB)
    lists = [regular_files("/usr/bin", is_elf), regular_files("/usr/lib", is_elf)]
    for i in range(max(len(l) for l in lists)):
        for files in lists:
            if i < len(files):
                out.add(files[i], read_elf(files[i]))
    if not out.full():
        sys.exit(f"make_corpus: only {out.used} bytes of ELF files found")
    return out


def make_repeats():
    out = Collector(20 * MB)
    phrase = b"the quick brown fox jumps over the lazy dog. "
    out.add("phrase", phrase * (6 * MB // len(phrase) + 1))
    runs = bytearray()
    i = 0
    while len(runs) < 6 * MB:
        runs += bytes([i * 37 % 256]) * (1000 + i * 7919 % 60000)
        i += 1
    out.add("runs", bytes(runs))
    block = hashlib.shake_256(b"mird repeats block").digest(30000)
    out.add("block", block * (8 * MB // len(block) + 1))
    return out


def make_random():
    out = Collector(20 * MB)
    out.add("shake256", hashlib.shake_256(b"mird benchmark corpus").digest(20 * MB))
    return out


def sha256_of(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()


def main(argv):
    compressor = os.path.join(REPO, "build-bench", "bench", "compress_corpus")
    outdir = os.path.join(REPO, "bench", "corpus")
    args = argv[1:]
    while args:
        if args[0] == "--compressor" and len(args) > 1:
            compressor = args[1]
            args = args[2:]
        elif args[0].startswith("-") or len(args) > 1:
            sys.exit(__doc__)
        else:
            outdir = args[0]
            args = args[1:]
    if not os.access(compressor, os.X_OK):
        sys.exit(f"make_corpus: no compressor at {compressor}; build the mird_bench "
                 "targets first (cmake -DMIRD_BENCH=ON)")
    os.makedirs(outdir, exist_ok=True)

    sources = []
    for name, make in [("text", make_text), ("binary", make_binary),
                       ("repeats", make_repeats), ("random", make_random)]:
        collected = make()
        path = os.path.join(outdir, name + ".src")
        with open(path, "wb") as f:
            f.write(collected.data())
        with open(os.path.join(outdir, name + ".files"), "w") as f:
            f.writelines(collected.log)
        print(f"{name}: {collected.used} bytes from {len(collected.log)} pieces", file=sys.stderr)
        sources.append((name, path))

    jobs = []
    for name, source in sources:
        for library, level in STREAMS:
            dest = os.path.join(outdir, f"{name}-{library}{level}.deflate")
            jobs.append([compressor, library, str(level), source, dest])
    # The slow ones first (libdeflate 12 and zlib 9 on the large sources), so
    # that they do not finish last on their own.
    jobs.sort(key=lambda j: (-int(j[2]), j[3]))
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        for job, rc in zip(jobs, pool.map(lambda j: subprocess.call(j), jobs)):
            if rc != 0:
                sys.exit(f"make_corpus: {' '.join(job)} failed with {rc}")

    names = sorted(n for n in os.listdir(outdir) if n.endswith((".src", ".deflate")))
    with open(os.path.join(outdir, "SHA256SUMS"), "w") as f:
        for n in names:
            f.write(f"{sha256_of(os.path.join(outdir, n))}  {n}\n")
    for n in names:
        if n.endswith(".deflate"):
            print(f"{os.path.getsize(os.path.join(outdir, n)):>12}  {n}")


if __name__ == "__main__":
    main(sys.argv)
