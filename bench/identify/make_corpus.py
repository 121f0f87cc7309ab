#!/usr/bin/python3
"""Builds the labelled corpus of mird-inspect --identify: inputs of four
kinds (text, source, binary, image), each compressed by every encoder found
here at every level it offers, with a manifest naming who made each file.

Usage: make_corpus.py [--small] [--no-install] [OUTDIR]

OUTDIR defaults to bench/identify/corpus (git-ignored). Missing Debian
packages (gzip, pigz, zopfli, libdeflate-tools, p7zip-full, advancecomp,
busybox, golang-go, default-jdk-headless, isal) are installed with
.ci/deps.sh and the npm ones (pako, fflate, pinned in package-lock.json
beside this script) with `npm ci`, unless --no-install; an encoder that is
still missing is skipped and named on standard error. --small makes one
small input of each kind and a few levels per encoder, for CI (seconds).

OUTDIR/manifest.tsv has one line per compressed file, tab-separated:
  file     path relative to OUTDIR
  program  the program or library that made it (gzip, pigz, python-zlib...)
  family   the identifier --identify should give (zlib, gnu-gzip, ...)
  level    the level asked for, or - when the program has none
  input    the input's id (text-0, binary-3, ...)
  split    train or test: by input id, so that the two parts share no input

Only python3's standard library is used here; the same machine with the
same packages makes the same files.
"""

import os
import shutil
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
DEBIAN = ["gzip", "pigz", "zopfli", "libdeflate-tools", "p7zip-full", "advancecomp",
          "busybox", "golang-go", "default-jdk-headless", "isal"]


def install():
    subprocess.run(["sh", os.path.join(REPO, ".ci", "deps.sh")] + DEBIAN, check=False)
    if shutil.which("npm") and not os.path.isdir(os.path.join(HERE, "node_modules", "fflate")):
        subprocess.run(["npm", "ci", "--no-audit", "--no-fund", "--silent"], cwd=HERE,
                       check=False)


def files_under(top, accept, limit):
    found = []
    for root, dirs, names in os.walk(top):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(root, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            if accept(path):
                found.append(path)
                if len(found) >= limit:
                    return found
    return found


def gather(paths, size, start):
    """Bytes of the files from the start'th on, joined up to `size`."""
    out = bytearray()
    for path in paths[start:] + paths[:start]:
        try:
            with open(path, "rb") as f:
                out += f.read(size - len(out))
        except OSError:
            continue
        if len(out) >= size:
            break
    return bytes(out)


def png_pixels(path):
    """The decompressed IDAT data of a PNG file (filtered scan lines)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return b""
    at, idat = 8, bytearray()
    while at + 8 <= len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        kind = data[at + 4:at + 8]
        if kind == b"IDAT":
            idat += data[at + 8:at + 8 + length]
        at += 12 + length
    try:
        return zlib.decompress(bytes(idat))
    except zlib.error:
        return b""


def make_inputs(small):
    """(id, bytes) for each input: sizes from tens of KB to about 1 MB."""
    sizes = [24 << 10, 40 << 10] if small else [20 << 10, 60 << 10, 150 << 10, 300 << 10, 600 << 10,
                                      1 << 20]
    text = files_under("/usr/share/doc", lambda p: p.endswith(("README", ".txt", ".md",
                                                               "copyright")), 2000)
    source = files_under("/usr/include", lambda p: p.endswith((".h", ".hpp")), 4000)
    binary = files_under("/usr/bin", lambda p: os.path.getsize(p) > 4096, 400)
    pngs = files_under("/usr/share", lambda p: p.endswith(".png"), 400)
    pixels = [png_pixels(p) for p in pngs[:200]]
    pixels = [p for p in pixels if p]
    inputs = []
    for i, size in enumerate(sizes):
        step = 7 * i + 1
        inputs.append(("text-%d" % i, gather(text, size, step * 13)))
        inputs.append(("source-%d" % i, gather(source, size, step * 17)))
        inputs.append(("binary-%d" % i, gather(binary, size, step * 5)))
        image = bytearray()
        for p in pixels[step % max(1, len(pixels)):] + pixels:
            image += p
            if len(image) >= size:
                break
        inputs.append(("image-%d" % i, bytes(image[:size])))
    return [(name, data) for name, data in inputs if len(data) > 1024]


def split_of(input_id):
    # Even-numbered inputs train, odd ones test: each kind has both.
    return "train" if int(input_id.rsplit("-", 1)[1]) % 2 == 0 else "test"


def run(args, data=None, stdin_path=None, cwd=None):
    try:
        if stdin_path is not None:
            with open(stdin_path, "rb") as f:
                r = subprocess.run(args, stdin=f, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, cwd=cwd, timeout=300)
        else:
            r = subprocess.run(args, input=data, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, cwd=cwd, timeout=300)
    except (OSError, subprocess.TimeoutExpired):
        return None
    return r.stdout if r.returncode == 0 and r.stdout else None


def encoders(small, tools):
    """(program, family, levels, wrapper, make) with make(input_path, level) -> bytes."""
    def lv(full, few):
        return few if small else full

    js = os.path.join(HERE, "js_encode.js")
    out = [
        ("python-zlib", "zlib", lv(range(0, 10), [1, 6, 9]), "zlib",
         lambda p, l: zlib.compress(open(p, "rb").read(), l)),
        ("gzip", "gnu-gzip", lv(range(1, 10), [1, 6, 9]), "gzip",
         lambda p, l: run(["gzip", "-c", "-%d" % l, p])),
        ("pigz", "zlib", lv(range(1, 10), [6]), "gzip",
         lambda p, l: run(["pigz", "-c", "-p", "2", "-%d" % l, p])),
        ("libdeflate-gzip", "libdeflate", lv(range(1, 13), [1, 6, 12]), "gzip",
         lambda p, l: run(["libdeflate-gzip", "-c", "-%d" % l, p])),
        ("zopfli", "zopfli", lv([1, 5, 15], [1]), "gzip",
         lambda p, l: run(["zopfli", "-c", "--i%d" % l, p])),
        ("7z", "7-zip", lv([1, 3, 5, 7, 9], [5]), "gzip",
         lambda p, l: run(["7z", "a", "-tgzip", "-mx=%d" % l, "-si", "-so", "x"],
                          stdin_path=p)),
        ("busybox", "busybox", [None], "gzip",
         lambda p, l: run(["busybox", "gzip", "-c"], stdin_path=p)),
        ("igzip", "isa-l", lv(range(0, 4), [1]), "gzip",
         lambda p, l: run(["igzip", "-c", "-%d" % l, p])),
        ("pako", "zlib", lv(range(0, 10), [6]), "raw",
         lambda p, l: run(["node", js, "pako", str(l), "raw"], stdin_path=p)),
        ("fflate", "fflate", lv(range(0, 10), [6]), "gzip",
         lambda p, l: run(["node", js, "fflate", str(l), "gzip"], stdin_path=p)),
    ]
    if tools.get("go"):
        out.append(("go-flate", "go", lv([-2] + list(range(1, 10)), [6]), "raw",
                    lambda p, l: run([tools["go"], str(l)], stdin_path=p)))
    return out


def build_go(outdir):
    if not shutil.which("go"):
        return None
    exe = os.path.join(outdir, "go_encode")
    env = dict(os.environ, GOCACHE=os.path.join(outdir, "gocache"), GO111MODULE="off")
    r = subprocess.run(["go", "build", "-o", exe, os.path.join(HERE, "go_encode.go")], env=env,
                       stderr=subprocess.DEVNULL)
    return exe if r.returncode == 0 else None


def main():
    args = sys.argv[1:]
    small = "--small" in args
    do_install = "--no-install" not in args
    rest = [a for a in args if not a.startswith("--")]
    outdir = os.path.abspath(rest[0] if rest else os.path.join(HERE, "corpus"))
    if do_install:
        install()
    os.makedirs(os.path.join(outdir, "inputs"), exist_ok=True)
    os.makedirs(os.path.join(outdir, "streams"), exist_ok=True)
    tools = {"go": build_go(outdir)}
    inputs = make_inputs(small)
    lines = ["file\tprogram\tfamily\tlevel\tinput\tsplit"]
    missing = set()
    for input_id, data in inputs:
        path = os.path.join(outdir, "inputs", input_id)
        with open(path, "wb") as f:
            f.write(data)
        made = []
        for program, family, levels, wrapper, make in encoders(small, tools):
            for level in levels:
                try:
                    stream = make(path, level)
                except OSError:
                    stream = None
                if not stream:
                    missing.add(program)
                    continue
                made.append((program, family, level, wrapper, stream))
        if shutil.which("java"):
            prefix = os.path.join(outdir, "streams", "java-")
            levels = [6] if small else range(0, 10)
            r = subprocess.run(["java", os.path.join(HERE, "JavaDeflate.java"), path, prefix],
                               stderr=subprocess.DEVNULL)
            for level in levels:
                if r.returncode == 0 and os.path.exists(prefix + "%d.zlib" % level):
                    with open(prefix + "%d.zlib" % level, "rb") as f:
                        made.append(("java", "zlib", level, "zlib", f.read()))
            for level in range(0, 10):
                if os.path.exists(prefix + "%d.zlib" % level):
                    os.remove(prefix + "%d.zlib" % level)
        else:
            missing.add("java")
        for program, family, level, wrapper, stream in made:
            name = "%s.%s.%s.%s" % (input_id, program, "x" if level is None else level, wrapper)
            with open(os.path.join(outdir, "streams", name), "wb") as f:
                f.write(stream)
            lines.append("\t".join(["streams/" + name, program, family,
                                    "-" if level is None else str(level), input_id,
                                    split_of(input_id)]))
    with open(os.path.join(outdir, "manifest.tsv"), "w") as f:
        f.write("\n".join(lines) + "\n")
    for program in sorted(missing):
        print("make_corpus: %s missing or failed; its streams are left out" % program,
              file=sys.stderr)
    print("make_corpus: %d inputs, %d streams in %s" % (len(inputs), len(lines) - 1, outdir))
    return 0


if __name__ == "__main__":
    sys.exit(main())
