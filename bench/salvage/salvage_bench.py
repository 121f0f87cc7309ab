#!/usr/bin/python3
"""The salvage benchmark: damages gzip files in known ways and scores what
`mird-inspect --salvage` and gzrecover get back from them.

Usage: salvage_bench.py [OPTION]...

  --scratch DIR     where inputs, streams, damaged files and outputs go
                    (default: build-salvage-bench in the repository; kept
                    between runs, so that inputs and streams are made once)
  --inspect CMD     the salvage program, split as a shell would split it
                    (default: build/mird-inspect in the repository)
  --small           the small suite: one text input of 1 MB, gzip -9 and
                    libdeflate -12, four damages (seconds; for CI)
  --size MB         size of each input of the full suite (default 3)
  --jobs N          cases run at once (default 3)
  --only TEXT       only the cases whose name (input/encoder/damage) holds TEXT
  --report FILE     write the Markdown report to FILE too (default: stdout only)
  --json FILE       write every case's figures to FILE as JSON
  --check           exit 1 when a goal is missed (the goals are listed in the
                    report and in docs/salvage-bench.md), 0 when all are met
  --no-gzrecover    leave gzrecover out
  --keep            keep each case's damaged file (SCRATCH/cases/NAME/
                    damaged.gz, NAME the case with / as .), to rerun
                    mird-inspect --salvage on it by hand

Exit status: 0 (with --check: every goal met), 1 a goal missed, 2 usage
errors, a missing tool, or a salvage run that crashed or wrote no output.

Needs Debian's gzip, pigz, zopfli, libdeflate-tools, p7zip-full and gzrt:
  apt-get install gzip pigz zopfli libdeflate-tools p7zip-full gzrt
(.ci/deps.sh installs them when given their names). Only python3's standard
library is used; run it with Debian's /usr/bin/python3.

The suite (the full one; --small takes a part):
  inputs    text: numbered lines, then prose from /usr/share/doc
            source: this repository's sources, then /usr/include headers
            binary: ELF files from /usr/bin, each whole
  encoders  gzip -1/-6/-9, pigz -6, libdeflate-gzip -6/-12, zopfli,
            7z -tgzip -mx=9, Python's zlib (level 6, gzip wrapper)
  damages   none; a 512-byte sector zeroed at 10/30/70 % of the file
            (aligned to 512); bit 4 of the byte at 40 % flipped; a 4 KiB
            hole (4096 bytes removed, aligned to 4096, at 60 %); the first
            16 KiB cut; 100 bytes inserted at 50 %
"""

import concurrent.futures
import hashlib
import json
import os
import shlex
import shutil
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scoring  # noqa: E402

MB = 1_000_000
KIB = 1024
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
READER = os.path.join(REPO, "build", "mird-inspect")
FILL = 0x00  # what the salvage runs are asked to fill with (--fill)
TOOLS = ["gzip", "pigz", "zopfli", "libdeflate-gzip", "7z"]

# The goals, as the report states them.
GOAL_RIGHT = 0.99  # summed over text and source: exact and right
GOAL_CLEAN_CASES = 0.95  # share of cases with no wrong exact byte
GOAL_WRONG_MAX = 0.001  # wrong exact bytes, share of the original, any case
GOAL_SUSPECT_MAX = 64 * KIB  # suspect bytes per damage
GOAL_RESYNC_MAX = 64 * KIB * 8  # input bits from the damage's end to resync


# ---------------------------------------------------------------- inputs


def regular_files(top, accept):
    """Sorted regular files (no symlinks) under top that accept(path) takes."""
    found = []
    for root, dirs, files in os.walk(top):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not d.startswith("build"))
        for name in sorted(files):
            path = os.path.join(root, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            if accept(path):
                found.append(path)
    return sorted(found)


def read_file(path):
    """The file's bytes (decompressed when it ends in .gz), or b"" when it
    cannot be read."""
    try:
        with open(path, "rb") as f:
            data = f.read()
        if path.endswith(".gz"):
            data = zlib.decompress(data, 31)
        return data
    except (OSError, zlib.error):
        return b""


def fill_from(paths, size, out):
    for path in paths:
        if len(out) >= size:
            break
        out += read_file(path)
    return out


PHRASES = [b"the quick brown fox jumps over the lazy dog", b"salvage what the sector still holds",
           b"every byte at its offset or marked", b"a stale window copies old lines", b"checksum mismatch at end",
           b"lorem ipsum dolor sit amet", b"resynchronise at the next block"]


def make_text(size):
    """Numbered lines (half), then prose from /usr/share/doc."""
    out = bytearray()
    i = 0
    while len(out) < size // 2:
        out += b"%08d %s %d\n" % (i, PHRASES[i % len(PHRASES)], (i * 7919) % 100003)
        i += 1
    prose = regular_files("/usr/share/doc", lambda p: os.path.basename(p).startswith(("README", "changelog", "copyright", "NEWS")) or p.endswith(".txt"))
    fill_from(prose, size, out)
    return bytes(out[:size])


def make_source(size):
    """This repository's sources, then /usr/include headers."""
    suffixes = (".cpp", ".h", ".py", ".sh", ".txt", ".in", ".md", ".js", ".cmake")
    own = regular_files(REPO, lambda p: p.endswith(suffixes))
    out = fill_from(own, size, bytearray())
    fill_from(regular_files("/usr/include", lambda p: p.endswith((".h", ".hpp"))), size, out)
    return bytes(out[:size])


def is_elf(path):
    try:
        with open(path, "rb") as f:
            return f.read(4) == b"\x7fELF"
    except OSError:
        return False


def make_binary(size):
    """ELF files from /usr/bin, each whole."""
    return bytes(fill_from(regular_files("/usr/bin", is_elf), size, bytearray())[:size])


INPUTS = {"text": make_text, "source": make_source, "binary": make_binary}


# ---------------------------------------------------------------- encoders


def run_to(argv, out_path, stdin_path=None):
    with open(out_path, "wb") as out:
        stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
        try:
            subprocess.run(argv, stdin=stdin, stdout=out, stderr=subprocess.DEVNULL, check=True)
        finally:
            if stdin_path:
                stdin.close()


def python_zlib(src, dst):
    with open(src, "rb") as f:
        data = f.read()
    c = zlib.compressobj(6, zlib.DEFLATED, 31)  # wbits 31: zlib writes the gzip wrapper
    with open(dst, "wb") as f:
        f.write(c.compress(data) + c.flush())


def seven_zip(src, dst):
    # 7z names the member after the file; -so writes the archive to stdout.
    run_to(["7z", "a", "-tgzip", "-mx=9", "-so", "-an", "-si"], dst, src)


ENCODERS = {
    "gzip-1": lambda s, d: run_to(["gzip", "-1", "-n", "-c"], d, s),
    "gzip-6": lambda s, d: run_to(["gzip", "-6", "-n", "-c"], d, s),
    "gzip-9": lambda s, d: run_to(["gzip", "-9", "-n", "-c"], d, s),
    "pigz-6": lambda s, d: run_to(["pigz", "-6", "-n", "-p", "3", "-c"], d, s),
    "libdeflate-6": lambda s, d: run_to(["libdeflate-gzip", "-6", "-c", s], d),
    "libdeflate-12": lambda s, d: run_to(["libdeflate-gzip", "-12", "-c", s], d),
    "zopfli": lambda s, d: run_to(["zopfli", "-c", s], d),
    "7z-9": seven_zip,
    "python-zlib-6": python_zlib,
}


# ---------------------------------------------------------------- damages
# Each takes the gzip file's bytes and returns the damaged bytes and the
# bit just past the damage in the damaged file (None for no damage).


def sector(percent):
    def damage(data):
        at = len(data) * percent // 100 // 512 * 512
        out = bytearray(data)
        out[at : at + 512] = bytes(len(out[at : at + 512]))
        return bytes(out), (at + 512) * 8

    return damage


def flip(data):
    at = len(data) * 40 // 100
    out = bytearray(data)
    out[at] ^= 1 << 4
    return bytes(out), at * 8 + 5


def hole(data):
    at = len(data) * 60 // 100 // 4096 * 4096
    return data[:at] + data[at + 4096 :], at * 8


def head_cut(data):
    return data[16 * KIB :], 0


def insert(data):
    at = len(data) // 2
    extra = hashlib.shake_256(b"inserted").digest(100)
    return data[:at] + extra + data[at:], (at + 100) * 8


DAMAGES = {
    "none": lambda data: (data, None),
    "sector-10%": sector(10),
    "sector-30%": sector(30),
    "sector-70%": sector(70),
    "bit-flip": flip,
    "hole-4KiB": hole,
    "head-cut-16KiB": head_cut,
    "insert-100": insert,
}

SMALL = {"inputs": ["text"], "size": 1 * MB, "encoders": ["gzip-9", "libdeflate-12"],
         "damages": ["none", "sector-30%", "bit-flip", "hole-4KiB"]}


# ---------------------------------------------------------------- runs


def inspect_json(inspect, path):
    """mird-inspect --json records of path (the undamaged stream's facts)."""
    r = subprocess.run(inspect + ["--json", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    records = []
    for line in r.stdout.decode("utf-8", "replace").splitlines():
        try:
            records.append(json.loads(line))
        except ValueError:
            pass
    return records


def stream_facts(inspect, path):
    """The first stream's DEFLATE data offset and its blocks' sizes in bits."""
    offset = 0
    blocks = []
    for r in inspect_json(inspect, path):
        if r.get("kind") == "stream" and r.get("index") == 0:
            offset = r.get("offset", 0)
        elif r.get("kind") == "block" and r.get("stream") == 0:
            blocks.append(r.get("end_bit", 0) - r.get("bit", 0))
    return offset, blocks


def salvage(inspect, damaged, outdir, extra=()):
    """Runs the salvage program; returns (pieces of stream 0, DIR/0's bytes,
    the other records, exit status, stderr), or raises RuntimeError."""
    if os.path.exists(outdir):
        shutil.rmtree(outdir)
    os.makedirs(outdir)
    argv = inspect + ["--salvage", "-o", outdir, "--fill", str(FILL), "--json"] + list(extra) + [damaged]
    try:
        r = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    except subprocess.TimeoutExpired:
        raise RuntimeError("%s: timed out" % " ".join(argv))
    if r.returncode not in (0, 1):
        raise RuntimeError("%s: exit %d: %s" % (" ".join(argv), r.returncode, r.stderr.decode()[-500:]))
    pieces = []
    others = []
    for line in r.stdout.decode("utf-8", "replace").splitlines():
        try:
            rec = json.loads(line)
        except ValueError:
            continue
        if rec.get("kind") == "piece" and rec.get("stream") == 0:
            pieces.append(rec)
        else:
            others.append(rec)
    path = os.path.join(outdir, "0")
    if not os.path.exists(path):
        raise RuntimeError("%s: wrote no %s (exit %d)" % (" ".join(argv), path, r.returncode))
    with open(path, "rb") as f:
        output = f.read()
    return pieces, output, others, r.returncode, r.stderr.decode("utf-8", "replace")


def damage_frame(pieces, others, default_offset, damage_end_bit):
    """The damage's end in the frame of the pieces' bit fields. The map's
    bits count from the file's first bit; a map whose first piece starts at
    bit 0 of a file whose DEFLATE data starts later counts from the stream's
    first bit instead, and the damage's end is moved to match. Where the
    data starts: the salvage run's stream record, else where the undamaged
    file has it."""
    if damage_end_bit is None:
        return None
    offset = default_offset
    for r in others:
        if r.get("kind") == "stream" and r.get("index") == 0 and isinstance(r.get("offset"), int):
            offset = r["offset"]
    first = min(pieces, key=lambda p: p.get("out_offset", 0), default=None)
    if offset and first is not None and first.get("bit") == 0:
        return max(0, damage_end_bit - 8 * offset)
    return damage_end_bit


def run_case(job):
    """One case: damage, salvage, gzrecover, score. Returns its record."""
    name, original_path, stream_path, damage, scratch, inspect, reader, use_gzrecover, block_flag, keep = job
    with open(original_path, "rb") as f:
        original = f.read()
    with open(stream_path, "rb") as f:
        stream = f.read()
    damaged, end_bit = DAMAGES[damage](stream)
    case_dir = os.path.join(scratch, "cases", name.replace("/", "."))
    os.makedirs(case_dir, exist_ok=True)
    damaged_path = os.path.join(case_dir, "damaged.gz")
    with open(damaged_path, "wb") as f:
        f.write(damaged)
    offset, blocks = stream_facts(reader, stream_path)
    index = scoring.AnchorIndex(original)
    record = {"case": name, "input": name.split("/")[0], "encoder": name.split("/")[1], "damage": damage,
              "original": len(original), "compressed": len(stream), "blocks": len(blocks),
              "largest_block_bits": max(blocks) if blocks else 0, "errors": []}
    started = time.monotonic()
    try:
        pieces, output, others, status, _ = salvage(inspect, damaged_path, os.path.join(case_dir, "out"))
        record["seconds"] = round(time.monotonic() - started, 2)
        s = scoring.score_map(original, output, pieces, FILL, damage_frame(pieces, others, offset, end_bit), index)
        record["salvage"] = s.as_dict()
        record["salvage"]["status"] = status
        record["salvage"]["pieces"] = len(pieces)
        # A damaged file may be read as more streams than it had.
        record["salvage"]["streams"] = 1 + len({r.get("stream") for r in others if r.get("kind") == "piece"})
        if damage == "none" and output != original:
            s.faults.append("an undamaged stream salvaged to other bytes than its decode")
        # With the gzip header and trailer whole, ISIZE states the size.
        if damaged[:2] == b"\x1f\x8b" and len(output) != len(original):
            s.faults.append("the output has %d bytes, the gzip trailer states %d" % (len(output), len(original)))
        record["salvage"]["faults"] = list(s.faults)
    except RuntimeError as e:
        record["errors"].append(str(e))
    if block_flag:
        try:
            pieces, output, others, _, _ = salvage(inspect, damaged_path, os.path.join(case_dir, "blocks"),
                                                   block_flag)
            s = scoring.score_map(original, output, pieces, FILL, damage_frame(pieces, others, offset, end_bit), index)
            record["blocks_only"] = s.as_dict()
        except RuntimeError as e:
            record["errors"].append(str(e))
    if use_gzrecover:
        out_path = os.path.join(case_dir, "gzrecover.out")
        subprocess.run(["gzrecover", "-o", out_path, damaged_path], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        try:
            with open(out_path, "rb") as f:
                recovered = f.read()
        except OSError:
            recovered = b""
        s, aligned = scoring.score_claimed(original, recovered, index)
        record["gzrecover"] = s.as_dict()
        record["gzrecover"]["aligned_right"] = aligned
        record["gzrecover"]["size"] = len(recovered)
    if keep:
        shutil.rmtree(os.path.join(case_dir, "out"), ignore_errors=True)
        shutil.rmtree(os.path.join(case_dir, "blocks"), ignore_errors=True)
        record["damaged_file"] = damaged_path
    else:
        shutil.rmtree(case_dir, ignore_errors=True)
    return record


def block_only_flag(inspect):
    """The salvage program's way to resynchronise at block starts only, if
    its --help offers one: an option on a line that speaks of block starts."""
    r = subprocess.run(inspect + ["--help"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    lines = r.stdout.decode("utf-8", "replace").splitlines()
    for i, line in enumerate(lines):
        words = " ".join(lines[i : i + 3]).lower()
        if "block start" in words and "resync" in words:
            for token in line.split():
                if token.startswith("--") and token not in ("--salvage", "--json", "--fill"):
                    return [token.rstrip(",")]
    return []


# ---------------------------------------------------------------- report


def pct(part, whole):
    """part's share of whole in %, two decimals; never rounded to 0 or 100
    when it is not."""
    if not whole:
        return "-"
    if 0 < part < whole * 0.00005:
        return "<0.01"
    if whole * 0.99995 <= part < whole:
        return ">99.99"
    return "%.2f" % (100.0 * part / whole)


def goals(records):
    """[(goal, measured, met, cases that miss it)]."""
    damaged = [r for r in records if r["damage"] != "none" and "salvage" in r]
    whole = [r for r in records if r["damage"] == "none"]
    out = []
    ts = [r for r in damaged if r["input"] in ("text", "source")]
    right = sum(r["salvage"]["exact_right"] for r in ts)
    total = sum(r["original"] for r in ts)
    misses = [r["case"] for r in ts if r["salvage"]["exact_right"] < GOAL_RIGHT * r["original"]]
    out.append(("text and source: >= 99 % exact and right (listed: cases below 99 %)", pct(right, total) + " %",
                bool(total) and right >= GOAL_RIGHT * total, misses))
    clean = [r for r in damaged if r["salvage"]["exact_wrong"] == 0]
    out.append(("no wrong exact byte in >= 95 % of cases", "%d of %d" % (len(clean), len(damaged)),
                bool(damaged) and len(clean) >= GOAL_CLEAN_CASES * len(damaged),
                [r["case"] for r in damaged if r["salvage"]["exact_wrong"]]))
    worst = max((r["salvage"]["exact_wrong"] / r["original"] for r in damaged), default=0.0)
    misses = [r["case"] for r in damaged if r["salvage"]["exact_wrong"] >= GOAL_WRONG_MAX * r["original"]]
    out.append(("wrong exact bytes < 0.1 % in every case", "worst %.4f %%" % (100 * worst), not misses, misses))
    worst = max((r["salvage"]["suspect"] for r in damaged), default=0)
    misses = [r["case"] for r in damaged if r["salvage"]["suspect"] > GOAL_SUSPECT_MAX]
    out.append(("suspect <= 64 KiB per damage", "worst %d bytes" % worst, not misses, misses))
    exempt = set(huge_block_encoders(records))
    held = [r for r in damaged if r["encoder"] not in exempt]
    misses = [r["case"] for r in held if r["salvage"]["resync_bits"] is None
              or r["salvage"]["resync_bits"] > GOAL_RESYNC_MAX]
    known = [r["salvage"]["resync_bits"] for r in held if r["salvage"]["resync_bits"] is not None]
    out.append(("resync <= 64 KiB of input after the damage" + (" (not held: %s)" % ", ".join(sorted(exempt))
                                                                if exempt else ""),
                "worst %s bits" % (max(known) if known else "-"), not misses, misses))
    misses = [r["case"] for r in whole if "salvage" not in r or r["salvage"]["exact_right"] != r["original"]
              or r["salvage"]["faults"] or r["salvage"]["unknown"] or r["salvage"]["suspect"] or r["salvage"]["lost"]]
    out.append(("undamaged: the normal decode, all exact", "%d of %d" % (len(whole) - len(misses), len(whole)),
                not misses, misses))
    misses = [r["case"] for r in records if r["errors"] or r.get("salvage", {}).get("faults")]
    out.append(("output agrees with its map, no failed run", "%d of %d" % (len(records) - len(misses),
                                                                         len(records)), not misses, misses))
    return out


def huge_block_encoders(records):
    """Encoders that write one block for a whole input of the suite (the
    resync goal does not hold them: only the final block's end is left)."""
    return sorted({r["encoder"] for r in records if r["blocks"] <= 1})


def report(records, small):
    lines = ["# Salvage benchmark (%s suite)" % ("small" if small else "full"), ""]
    lines.append("Shares in %% of the original's bytes. resync: input bits from the damage's end to the first "
                 "exact piece after it. gzrecover: its whole output taken as claimed; @offset compares byte i "
                 "with the original's byte i, aligned counts bytes in monotone runs of >= %d bytes."
                 % scoring.MIN_RUN)
    lines.append("")
    has_blocks = any("blocks_only" in r for r in records)
    head = ["case", "exact right", "exact wrong", "unknown", "suspect", "lost", "resync bits"]
    if has_blocks:
        head += ["block-start only: right", "resync bits"]
    head += ["gzrecover @offset", "aligned", "gzrecover wrong"]
    lines.append("| " + " | ".join(head) + " |")
    lines.append("|" + "---|" * len(head))
    for r in records:
        n = r["original"]
        row = [r["case"]]
        s = r.get("salvage")
        if s:
            row += [pct(s[k], n) for k in ("exact_right", "exact_wrong", "unknown", "suspect", "lost")]
            row.append("-" if s["resync_bits"] is None else str(s["resync_bits"]))
        else:
            row += ["failed"] + [""] * 5
        if has_blocks:
            b = r.get("blocks_only")
            row += [pct(b["exact_right"], n), "-" if b["resync_bits"] is None else str(b["resync_bits"])] if b \
                else ["failed", ""]
        g = r.get("gzrecover")
        row += [pct(g["exact_right"], n), pct(g["aligned_right"], n), pct(g["exact_wrong"], n)] if g \
            else ["-", "-", "-"]
        lines.append("| " + " | ".join(row) + " |")
    lines += ["", "## Totals (damaged cases)", ""]
    lines.append("| group | cases | exact right | exact wrong | unknown | suspect | lost | gzrecover @offset | "
                 "aligned |" + (" block-start only |" if has_blocks else ""))
    lines.append("|---|---|---|---|---|---|---|---|---|" + ("---|" if has_blocks else ""))
    groups = [("all", lambda r: True), ("text + source", lambda r: r["input"] in ("text", "source"))]
    groups += [("input " + k, lambda r, k=k: r["input"] == k) for k in INPUTS]
    groups += [("encoder " + k, lambda r, k=k: r["encoder"] == k) for k in ENCODERS]
    groups += [("damage " + k, lambda r, k=k: r["damage"] == k) for k in DAMAGES if k != "none"]
    for label, test in groups:
        rs = [r for r in records if r["damage"] != "none" and test(r) and "salvage" in r]
        if not rs:
            continue
        n = sum(r["original"] for r in rs)
        row = [label, str(len(rs))]
        row += [pct(sum(r["salvage"][k] for r in rs), n) for k in ("exact_right", "exact_wrong", "unknown",
                                                                   "suspect", "lost")]
        gs = [r["gzrecover"] for r in rs if "gzrecover" in r]
        row += [pct(sum(g["exact_right"] for g in gs), n), pct(sum(g["aligned_right"] for g in gs), n)] if gs \
            else ["-", "-"]
        if has_blocks:
            row.append(pct(sum(r["blocks_only"]["exact_right"] for r in rs if "blocks_only" in r), n))
        lines.append("| " + " | ".join(row) + " |")
    lines += ["", "## Goals", "", "| goal | measured | met |", "|---|---|---|"]
    missed = []
    for goal, measured, met, misses in goals(records):
        lines.append("| %s | %s | %s |" % (goal, measured, "yes" if met else "**no**"))
        if misses:
            missed.append((goal, misses))
    for goal, misses in missed:
        lines += ["", "Cases that miss \"%s\":" % goal, ""]
        lines += ["- " + m for m in misses]
    errors = [(r["case"], e) for r in records for e in r["errors"]]
    faults = [(r["case"], f) for r in records for f in r.get("salvage", {}).get("faults", [])]
    if errors or faults:
        lines += ["", "## Failed runs and faults in the output", ""]
        lines += ["- %s: %s" % (c, e) for c, e in errors + faults]
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------- main


def usage_error(text):
    sys.stderr.write("salvage_bench.py: %s\n" % text)
    sys.exit(2)


def parse_args(argv):
    opts = {"scratch": os.path.join(REPO, "build-salvage-bench"), "inspect": [READER],
            "small": False, "size": 3 * MB, "jobs": 3, "only": None, "report": None, "json": None,
            "check": False, "gzrecover": True, "keep": False}
    i = 0
    while i < len(argv):
        a = argv[i]
        value = argv[i + 1] if i + 1 < len(argv) else None
        if a in ("-h", "--help"):
            sys.stdout.write(__doc__)
            sys.exit(0)
        elif a in ("--small", "--check", "--no-gzrecover", "--keep"):
            opts[a[2:].replace("no-", "")] = a != "--no-gzrecover"
            i += 1
            continue
        elif a in ("--scratch", "--inspect", "--size", "--jobs", "--only", "--report", "--json"):
            if value is None:
                usage_error("%s needs a value" % a)
            if a == "--inspect":
                opts["inspect"] = shlex.split(value)
            elif a == "--size":
                try:
                    opts["size"] = int(float(value) * MB)
                except ValueError:
                    usage_error("--size wants a number of MB, not %r" % value)
            elif a == "--jobs":
                if not value.isdigit() or int(value) < 1:
                    usage_error("--jobs wants a positive number, not %r" % value)
                opts["jobs"] = int(value)
            else:
                opts[a[2:]] = value
            i += 2
            continue
        else:
            usage_error("unknown argument %r (see --help)" % a)
    return opts


def main(argv):
    opts = parse_args(argv)
    tools = TOOLS + (["gzrecover"] if opts["gzrecover"] else [])
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        usage_error("missing %s: apt-get install gzip pigz zopfli libdeflate-tools p7zip-full gzrt"
                    % ", ".join(missing))
    if shutil.which(opts["inspect"][0]) is None and not os.access(opts["inspect"][0], os.X_OK):
        usage_error("no salvage program at %s (build it, or give --inspect)" % opts["inspect"][0])
    scratch = opts["scratch"]
    if opts["small"]:
        names, size, encoders, damages = SMALL["inputs"], SMALL["size"], SMALL["encoders"], SMALL["damages"]
    else:
        names, size, encoders, damages = list(INPUTS), opts["size"], list(ENCODERS), list(DAMAGES)
    for d in ("inputs", "streams", "cases"):
        os.makedirs(os.path.join(scratch, d), exist_ok=True)
    jobs = []
    build = []
    for name in names:
        src = os.path.join(scratch, "inputs", "%s-%d" % (name, size))
        if not os.path.exists(src):
            data = INPUTS[name](size)
            with open(src + ".tmp", "wb") as f:
                f.write(data)
            os.replace(src + ".tmp", src)
        for enc in encoders:
            dst = os.path.join(scratch, "streams", "%s-%d.%s.gz" % (name, size, enc))
            if not os.path.exists(dst):
                build.append((enc, src, dst))
            for dmg in damages:
                case = "%s/%s/%s" % (name, enc, dmg)
                if opts["only"] and opts["only"] not in case:
                    continue
                jobs.append((case, src, dst, dmg))
    with concurrent.futures.ThreadPoolExecutor(opts["jobs"]) as pool:
        def encode(item):
            enc, src, dst = item
            ENCODERS[enc](src, dst + ".tmp")
            os.replace(dst + ".tmp", dst)

        list(pool.map(encode, build))
    block_flag = block_only_flag(opts["inspect"])
    # The undamaged streams' facts (where the DEFLATE data starts, the
    # blocks) come from this repository's mird-inspect when it is built.
    reader = [READER] if os.access(READER, os.X_OK) else opts["inspect"]
    work = [(case, src, dst, dmg, scratch, opts["inspect"], reader, opts["gzrecover"], block_flag, opts["keep"])
            for case, src, dst, dmg in jobs]
    with concurrent.futures.ProcessPoolExecutor(opts["jobs"]) as pool:
        records = list(pool.map(run_case, work))
    text = report(records, opts["small"])
    sys.stdout.write(text)
    if opts["report"]:
        with open(opts["report"], "w") as f:
            f.write(text)
    if opts["json"]:
        with open(opts["json"], "w") as f:
            json.dump(records, f, indent=1)
    if any("salvage" not in r for r in records):
        return 2
    if opts["check"] and not all(met for _, _, met, _ in goals(records)):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
