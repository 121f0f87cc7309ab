#!/usr/bin/python3
"""Tokens per second through Stream.tokens() against the path Python users
have without the module: `mird-inspect --json --tokens` read line by line
with Python's json, and against mird-inspect's default run on the same
stream. Ratios in one run, on this machine.

Usage: tokens_bench.py [--megabytes N] [--build DIR] [--no-json]

The streams: N MB (default 4) of text (Python's own sources under
/usr/lib/python3*, in sorted path order) and of binaries (ELF files from
/usr/bin, sorted), each compressed to raw DEFLATE by zlib at level 6.
--no-json leaves out the JSON path, which takes minutes from 20 MB on.
Run with the build's package on the path: PYTHONPATH=build/python.
"""

import argparse
import glob
import json
import os
import subprocess
import sys
import tempfile
import time
import zlib

import mird


def source(kind, size):
    if kind == "text":
        paths = sorted(glob.glob("/usr/lib/python3*/**/*.py", recursive=True))
    else:
        paths = sorted(p for p in glob.glob("/usr/bin/*") if os.path.isfile(p))
    out = bytearray()
    for path in paths:
        if len(out) >= size:
            break
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            continue
        if kind == "binary" and not data.startswith(b"\x7fELF"):
            continue
        out += data
    return bytes(out[:size])


def best_of(runs, call):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        call()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--megabytes", type=float, default=4)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "..", "build"))
    parser.add_argument("--no-json", action="store_true")
    args = parser.parse_args()
    inspect_exe = os.path.join(args.build, "mird-inspect")
    size = int(args.megabytes * 1e6)
    print(f"| stream ({args.megabytes:g} MB, zlib -6) | tokens | .tokens() | tokens/s | "
          f"mird-inspect | JSON --tokens + json | .tokens() vs inspect | JSON vs .tokens() |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for kind in ("text", "binary"):
        compressor = zlib.compressobj(6, zlib.DEFLATED, -15)
        original = source(kind, size)
        stream = compressor.compress(original) + compressor.flush()
        with tempfile.NamedTemporaryFile(suffix=".raw") as f:
            f.write(stream)
            f.flush()
            count = len(mird.parse(stream).tokens())
            t_tokens = best_of(3, lambda: mird.parse(stream).tokens())
            t_inspect = best_of(
                3,
                lambda: subprocess.run(
                    [inspect_exe, "--format", "raw", f.name], stdout=subprocess.DEVNULL, check=True
                ),
            )

            def through_json():
                with subprocess.Popen(
                    [inspect_exe, "--json", "--tokens", "--format", "raw", f.name],
                    stdout=subprocess.PIPE,
                ) as child:
                    # Counted, not kept: a dict a token would not fit in
                    # memory at 100 MB.
                    tokens = sum(
                        json.loads(line)["kind"] in ("literal", "match") for line in child.stdout
                    )
                assert tokens == count

            t_json = float("nan") if args.no_json else best_of(1, through_json)
        print(
            f"| {kind}, {len(original) / 1e6:g} MB | {count} | {t_tokens:.3f} s | {count / t_tokens / 1e6:.1f} M | "
            f"{t_inspect:.3f} s | {t_json:.2f} s | {t_tokens / t_inspect:.2f}x | "
            f"{t_json / t_tokens:.0f}x |"
        )
    print(f"\nmemory: {mird.TOKEN_DTYPE.itemsize} bytes a token in the array "
          f"(it grows in a mapping of up to twice that in address space, not in memory)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
