#!/usr/bin/python3
"""Measures mird-inspect --identify on the corpus that make_corpus.py built:
runs `--identify --json` over one part of it (the held-out test part by
default) and prints the README's table, the held-out family's figures, the
timing on a 10 MB stream and the confusion matrix of docs/identify.md.

Usage: evaluate.py [--inspect PATH] [--split test|train] [--held-out FAMILY]
                   [--no-reencode] [--no-timing] [--list-wrong] [CORPUS]

CORPUS defaults to bench/identify/corpus; mird-inspect to build/mird-inspect
in the repository. The rules are tuned on the train part only; the figures
to quote are the test part's. Only python3's standard library is used.
"""

import collections
import json
import os
import subprocess
import sys
import tempfile
import time
import zlib
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
CONFIDENT = 0.7  # mird-inspect.1's threshold (identify/identity.h CONFIDENT)
LEVELLED = ["zlib", "gnu-gzip", "libdeflate"]


def read_manifest(corpus):
    with open(os.path.join(corpus, "manifest.tsv")) as f:
        lines = f.read().splitlines()
    keys = lines[0].split("\t")
    return [dict(zip(keys, line.split("\t"))) for line in lines[1:] if line]


def identify(inspect, corpus, rows, extra):
    """{file: first identity record} for the rows' files."""
    files = [os.path.join(corpus, r["file"]) for r in rows]
    chunks = [files[i:i + 40] for i in range(0, len(files), 40)]

    def run(chunk):
        r = subprocess.run([inspect, "--identify", "--json"] + extra + chunk,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        found = {}
        for line in r.stdout.decode().splitlines():
            rec = json.loads(line)
            if rec.get("kind") == "identity" and rec["file"] not in found:
                found[rec["file"]] = rec
        return found

    answers = {}
    with ThreadPoolExecutor(max_workers=3) as pool:
        for found in pool.map(run, chunks):
            answers.update(found)
    return {os.path.relpath(k, corpus): v for k, v in answers.items()}


def skip_gzip_header(data, at):
    """Offset of a gzip member's DEFLATE data (RFC 1952's header fields)."""
    flags = data[at + 3]
    pos = at + 10  # ID1 ID2 CM FLG, MTIME (4), XFL, OS
    if flags & 4:  # FEXTRA: XLEN then XLEN bytes
        pos += 2 + int.from_bytes(data[pos:pos + 2], "little")
    for bit in (8, 16):  # FNAME, FCOMMENT: zero-terminated
        if flags & bit:
            pos = data.index(0, pos) + 1
    if flags & 2:  # FHCRC
        pos += 2
    return pos


def deflate_data(path):
    """The file's DEFLATE bytes without its wrapper: every gzip member's data
    joined, a zlib stream's between header and Adler-32, a raw file whole.
    The stream's end is where Python's zlib stops decoding it."""
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith(".raw"):
        return data
    if path.endswith(".zlib"):
        return data[6 if data[1] & 0x20 else 2:-4]
    parts = []
    at = 0
    while at + 18 <= len(data) and data[at:at + 2] == b"\x1f\x8b":
        start = skip_gzip_header(data, at)
        inflater = zlib.decompressobj(-15)
        inflater.decompress(data[start:])
        end = len(data) - len(inflater.unused_data)
        parts.append(data[start:end])
        at = end + 8  # CRC-32, ISIZE
    return b"".join(parts)


def same_streams(corpus, rows):
    """{file: set of (family, level)} of the streams over the same input whose
    DEFLATE bytes are the file's own, the file's own label included."""
    groups = collections.defaultdict(list)
    for r in rows:
        try:
            key = (r["input"], zlib.crc32(deflate_data(os.path.join(corpus, r["file"]))))
        except (OSError, ValueError, IndexError, zlib.error):
            key = (r["input"], r["file"])
        groups[key].append(r)
    same = {}
    for group in groups.values():
        labels = {(r["family"], r["level"]) for r in group}
        for r in group:
            same[r["file"]] = labels
    return same


def level_range(rec):
    level = rec["level"]
    if level is None:
        return None
    if isinstance(level, list):
        return level[0], level[1]
    return level, level


def pct(n, d):
    return "%.1f %%" % (100.0 * n / d) if d else "-"


def level_scores(got, wants):
    """(exact, within 1) of an answer's level range against the levels wanted:
    exact when every level of the range is one of them (a range such as
    [8, 9] for a stream that both levels write alike is no less right than
    either), within 1 when both ends are within 1 of one of them."""
    exact = bool(got) and all(level in wants for level in range(got[0], got[1] + 1))
    near = bool(got) and any(abs(got[0] - w) <= 1 and abs(got[1] - w) <= 1 for w in wants)
    return exact, near


def scores(rows, answers, same):
    """Per family, strict counts (the stream's own label) and accepted counts
    (any label of a stream with the same DEFLATE bytes over the same input:
    an answer no reader of the stream could do better than)."""
    by_family = collections.defaultdict(lambda: collections.Counter())
    confusion = collections.defaultdict(collections.Counter)
    for r in rows:
        rec = answers.get(r["file"])
        family = r["family"]
        labels = same.get(r["file"], {(family, r["level"])})
        said = rec["encoder"] if rec else None
        confusion[family][said or "unknown"] += 1
        c = by_family[family]
        c["n"] += 1
        c["right"] += said == family
        others = {f for f, _ in labels} - {family}
        c["twin"] += bool(others)
        c["right_ok"] += said == family or said in others
        if r["level"] != "-" and family in LEVELLED:
            c["levelled"] += 1
            own = {int(l) for f, l in labels if f == family and l != "-"}
            c["level_twin"] += len(own) > 1
            got = level_range(rec) if rec else None
            exact, near = level_scores(got if said == family else None, [int(r["level"])])
            c["exact"] += exact
            c["near"] += near
            wants = [int(l) for f, l in labels if f == said and l != "-"]
            exact, near = level_scores(got, wants)
            c["exact_ok"] += exact
            c["near_ok"] += near
    return by_family, confusion


def make_big_stream(directory):
    """A 10 MB zlib stream (level 6) of the corpus inputs, concatenated."""
    data = bytearray()
    inputs = os.path.join(directory, "inputs")
    names = sorted(os.listdir(inputs))
    while len(data) < 10_000_000 and names:
        for name in names:
            with open(os.path.join(inputs, name), "rb") as f:
                data += f.read()
            if len(data) >= 10_000_000:
                break
    fd, path = tempfile.mkstemp(suffix=".zlib")
    with os.fdopen(fd, "wb") as f:
        f.write(zlib.compress(bytes(data[:10_000_000]), 6))
    return path


def best_time(args, runs=5):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    args = sys.argv[1:]
    opts = {"--inspect": os.path.join(REPO, "build", "mird-inspect"), "--split": "test",
            "--held-out": "fflate"}
    flags = set()
    rest = []
    i = 0
    while i < len(args):
        if args[i] in opts and i + 1 < len(args):
            opts[args[i]] = args[i + 1]
            i += 2
            continue
        if args[i].startswith("--"):
            flags.add(args[i])
        else:
            rest.append(args[i])
        i += 1
    corpus = os.path.abspath(rest[0] if rest else os.path.join(HERE, "corpus"))
    inspect = opts["--inspect"]
    extra = ["--no-reencode"] if "--no-reencode" in flags else []
    rows = [r for r in read_manifest(corpus) if r["split"] == opts["--split"]]
    answers = identify(inspect, corpus, rows, extra)
    same = same_streams(corpus, read_manifest(corpus))
    by_family, confusion = scores(rows, answers, same)
    if "--list-wrong" in flags:
        for r in rows:
            rec = answers.get(r["file"]) or {}
            if rec.get("encoder") != r["family"]:
                accepted = rec.get("encoder") in {f for f, _ in same.get(r["file"], ())}
                print("%s: %s %s -> %s %s %s" % ("identical" if accepted else "wrong", r["file"], r["family"], rec.get("encoder"),
                                                 rec.get("level"), rec.get("evidence")))

    print("Streams of the %s part: %d%s" % (opts["--split"], len(rows),
                                              " (parse only, no re-encode)" if extra else ""))
    print()
    print("Each figure: strict (the stream's own label) / with identical streams "
          "accepted (any family, or level, of a stream of the corpus with the same "
          "DEFLATE bytes over the same input). Identical: streams whose bytes another "
          "family's stream also has; same at other levels: levelled streams whose bytes "
          "the family also writes at another level.")
    print()
    print("| family | streams | identical | same at other levels | family right "
          "| level exact | level within 1 |")
    print("| --- | ---: | ---: | ---: | ---: | ---: | ---: |")

    def both(c, key, of):
        return "%s / %s" % (pct(c[key], c[of]), pct(c[key + "_ok"], c[of]))

    total = collections.Counter()
    for family in sorted(by_family):
        c = by_family[family]
        total.update(c)
        levelled = family in LEVELLED
        print("| %s | %d | %d | %s | %s | %s | %s |" % (
            family, c["n"], c["twin"], c["level_twin"] if levelled else "",
            both(c, "right", "n"), both(c, "exact", "levelled") if levelled else "",
            both(c, "near", "levelled") if levelled else ""))
    print("| all | %d | %d | %d | %s | %s | %s |" % (
        total["n"], total["twin"], total["level_twin"], both(total, "right", "n"),
        both(total, "exact", "levelled"), both(total, "near", "levelled")))

    held = opts["--held-out"]
    held_rows = [r for r in rows if r["family"] == held]
    if held_rows:
        held_answers = identify(inspect, corpus, held_rows,
                                extra + ["--identify-without=" + held])
        unknown = sum(1 for r in held_rows
                      if not held_answers.get(r["file"]) or
                      held_answers[r["file"]]["encoder"] is None)
        wrong = sum(1 for r in held_rows
                    if held_answers.get(r["file"]) and held_answers[r["file"]]["encoder"]
                    and held_answers[r["file"]]["confidence"] > CONFIDENT)
        print()
        print("Held-out family %s (its rules left out): %d streams, unknown %s, "
              "confident and wrong (confidence above %.2f) %s" % (
                  held, len(held_rows), pct(unknown, len(held_rows)), CONFIDENT,
                  pct(wrong, len(held_rows))))

    if "--no-timing" not in flags:
        path = make_big_stream(corpus)
        try:
            plain = best_time([inspect, path])
            parse = best_time([inspect, "--identify", "--no-reencode", path])
            full = best_time([inspect, "--identify", path])
        finally:
            os.remove(path)
        print()
        print("10 MB zlib stream (level 6), best of 5: default run %.3f s; --identify "
              "--no-reencode %.3f s (%.1fx); --identify %.3f s (%.1fx)" % (
                  plain, parse, parse / plain, full, full / plain))

    print()
    columns = sorted({said for row in confusion.values() for said in row})
    print("| made by \\ named | " + " | ".join(columns) + " |")
    print("| --- | " + " | ".join("---:" for _ in columns) + " |")
    for family in sorted(confusion):
        print("| %s | " % family + " | ".join(str(confusion[family][c] or "") for c in columns)
              + " |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
