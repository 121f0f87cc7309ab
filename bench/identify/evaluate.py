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


def level_range(rec):
    level = rec["level"]
    if level is None:
        return None
    if isinstance(level, list):
        return level[0], level[1]
    return level, level


def pct(n, d):
    return "%.1f %%" % (100.0 * n / d) if d else "-"


def scores(rows, answers):
    by_family = collections.defaultdict(lambda: collections.Counter())
    confusion = collections.defaultdict(collections.Counter)
    for r in rows:
        rec = answers.get(r["file"])
        family = r["family"]
        said = rec["encoder"] if rec else None
        confusion[family][said or "unknown"] += 1
        c = by_family[family]
        c["n"] += 1
        c["right"] += said == family
        if r["level"] != "-" and family in LEVELLED:
            c["levelled"] += 1
            got = level_range(rec) if rec and said == family else None
            want = int(r["level"])
            if got and got[0] == got[1] == want:
                c["exact"] += 1
            if got and abs(got[0] - want) <= 1 and abs(got[1] - want) <= 1:
                c["near"] += 1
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


def best_time(args, runs=3):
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
    by_family, confusion = scores(rows, answers)
    if "--list-wrong" in flags:
        for r in rows:
            rec = answers.get(r["file"]) or {}
            if rec.get("encoder") != r["family"]:
                print("wrong: %s %s -> %s %s %s" % (r["file"], r["family"], rec.get("encoder"),
                                                 rec.get("level"), rec.get("evidence")))

    print("Streams of the %s part: %d%s" % (opts["--split"], len(rows),
                                              " (parse only, no re-encode)" if extra else ""))
    print()
    print("| family | streams | family right | level exact | level within 1 |")
    print("| --- | ---: | ---: | ---: | ---: |")
    total = collections.Counter()
    for family in sorted(by_family):
        c = by_family[family]
        total.update(c)
        levelled = family in LEVELLED
        print("| %s | %d | %s | %s | %s |" % (
            family, c["n"], pct(c["right"], c["n"]),
            pct(c["exact"], c["levelled"]) if levelled else "",
            pct(c["near"], c["levelled"]) if levelled else ""))
    print("| all | %d | %s | %s | %s |" % (total["n"], pct(total["right"], total["n"]),
                                           pct(total["exact"], total["levelled"]),
                                           pct(total["near"], total["levelled"])))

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
        print("10 MB zlib stream (level 6), best of 3: default run %.3f s; --identify "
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
