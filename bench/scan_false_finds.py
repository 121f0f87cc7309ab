#!/usr/bin/env python3
# The corpora of scan_false_finds.sh and the counting of what the scan finds
# in them. Subcommands:
#   random OUT MIB            MIB MiB of seeded pseudo-random bytes
#   mixed OUT LIST            a tar of random, text and binary files with
#                             planted gzip, zlib, zip and PNG members (PNGs
#                             of 1 to 17 IDAT chunks); LIST gets one line per
#                             planted stream: offset, kind
#   count JSON...             finds in mird-inspect --scan --json output:
#                             bytes, finds, verified, unverified
#   recall LIST JSON          planted streams found at their offsets by the
#                             scan, and the other finds
#   binwalk LIST OUT          planted streams binwalk reported at their offsets
#   pack PACK IDX_V JSON      every object of a packfile (`git verify-pack -v`
#                             output in IDX_V) found as a zlib stream at its
#                             data's offset
#   entropy                   the least entropy of the first 256 bytes of
#                             raw streams of 128 bytes or more that zlib
#                             makes of documentation and libraries (scan.cpp)
import gzip
import io
import json
import os
import random
import struct
import sys
import tarfile
import zipfile
import zlib


def write_random(out, mib):
    rng = random.Random(20261219)
    with open(out, "wb") as f:
        for _ in range(mib):
            f.write(rng.randbytes(1 << 20))


def png_bytes(rng, width, height, idat_count):
    rows = []
    for y in range(height):
        row = bytes((x * 7 + y * 3 + (rng.randrange(256) if rng.random() < 0.3 else 0)) & 255
                    for x in range(width * 3))
        rows.append(b"\0" + row)
    z = zlib.compress(b"".join(rows), rng.choice([1, 6, 9]))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    step = -(-len(z) // idat_count)
    idats = b"".join(chunk(b"IDAT", z[i:i + step]) for i in range(0, len(z), step))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + idats + chunk(b"IEND", b"")


def text_sample(rng, size, texts):
    src = rng.choice(texts)
    start = rng.randrange(max(1, len(src) - size))
    return src[start:start + size]


def write_mixed(out, listing):
    rng = random.Random(23)
    texts = []
    for root in ("/usr/share/common-licenses", "/usr/include/c++"):
        for dirpath, _, names in os.walk(root):
            for n in sorted(names)[:40]:
                p = os.path.join(dirpath, n)
                if os.path.isfile(p) and not os.path.islink(p) and os.path.getsize(p) > 20000:
                    texts.append(open(p, "rb").read())
            if len(texts) > 200:
                break
    libs = []
    for n in sorted(os.listdir("/usr/lib/x86_64-linux-gnu"))[:400]:
        p = os.path.join("/usr/lib/x86_64-linux-gnu", n)
        if n.endswith(".so") or ".so." in n:
            if os.path.isfile(p) and not os.path.islink(p) and 200000 < os.path.getsize(p) < 4000000:
                libs.append(p)
    members = []  # (name, bytes, planted kinds: list of (offset within member, kind))
    for i in range(800):
        pick = i % 8
        if pick == 0:
            data = rng.randbytes(rng.randrange(1000, 400000))
            members.append((f"random-{i}.bin", data, []))
        elif pick == 1:
            members.append((f"text-{i}.txt", text_sample(rng, rng.randrange(2000, 200000), texts), []))
        elif pick == 2:
            members.append((f"lib-{i}.so", open(rng.choice(libs), "rb").read(), []))
        elif pick == 3:
            data = text_sample(rng, rng.randrange(200, 300000), texts)
            members.append((f"doc-{i}.gz", gzip.compress(data, rng.choice([1, 6, 9]), mtime=0),
                            [(0, "gzip")]))
        elif pick == 4:
            data = text_sample(rng, rng.randrange(200, 300000), texts)
            members.append((f"obj-{i}.z", zlib.compress(data, rng.choice([1, 6, 9])), [(0, "zlib")]))
        elif pick == 5:
            buf = io.BytesIO()
            with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
                for k in range(rng.randrange(1, 6)):
                    z.writestr(f"dir/entry-{k}.txt", text_sample(rng, rng.randrange(300, 50000), texts))
            data = buf.getvalue()
            with zipfile.ZipFile(io.BytesIO(data)) as z:
                planted = [(info.header_offset, "zip") for info in z.infolist()]
            members.append((f"archive-{i}.zip", data, planted))
        else:
            idat = rng.choice([1, 2, 5, 17])
            members.append((f"image-{i}.png",
                            png_bytes(rng, rng.randrange(16, 200), rng.randrange(16, 200), idat),
                            [(0, "png")]))
    with tarfile.open(out, "w", format=tarfile.GNU_FORMAT) as tar:
        for name, data, _ in members:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mtime = 0
            tar.addfile(info, io.BytesIO(data))
    with tarfile.open(out) as tar, open(listing, "w") as f:
        by_name = {name: planted for name, _, planted in members}
        for info in tar.getmembers():
            for offset, kind in by_name[info.name]:
                f.write(f"{info.offset_data + offset} {kind}\n")


def finds(path):
    for line in open(path):
        record = json.loads(line)
        if record["kind"] == "found":
            yield record
        elif record["kind"] == "scan":
            yield record


def count(paths):
    size = found = verified = 0
    for path in paths:
        for r in finds(path):
            if r["kind"] == "scan":
                size += r["size"]
            else:
                found += 1
                verified += 1 if r.get("verified", r["check"] == "ok") else 0
    mib = size / (1 << 20)
    print(f"{mib:.1f} MiB, {found} finds, {verified} verified, {found - verified} unverified: "
          f"{(found - verified) / mib:.3f} unverified finds per MiB")


def planted(listing):
    return [(int(o), k) for o, k in (line.split() for line in open(listing))]


def recall(listing, path):
    wanted = planted(listing)
    got = {}
    for r in finds(path):
        if r["kind"] == "found":
            got[r["offset"]] = r
    found = [(o, k) for o, k in wanted if o in got and got[o]["container"] == k]
    missed = [(o, k) for o, k in wanted if (o, k) not in found]
    others = [r for o, r in got.items() if (o, r["container"]) not in set(wanted)]
    per_kind = {}
    for o, k in wanted:
        per_kind.setdefault(k, [0, 0])[1] += 1
    for o, k in found:
        per_kind[k][0] += 1
    print("mird-inspect: " + ", ".join(f"{k} {a}/{b}" for k, (a, b) in sorted(per_kind.items()))
          + f"; all {len(found)}/{len(wanted)}; other finds {len(others)} "
          f"({sum(1 for r in others if not r.get('verified', r['check'] == 'ok'))} unverified)")
    for o, k in missed[:10]:
        print(f"  missed {k} at {o}")


def binwalk(listing, out):
    words = {"gzip": "gzip compressed", "zlib": "zlib compressed", "zip": "zip archive",
             "png": "png image"}
    seen = {}
    for line in open(out, errors="replace"):
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[0].isdigit():
            seen.setdefault(int(parts[0]), []).append(parts[2].lower())
    per_kind = {}
    total = 0
    for o, k in planted(listing):
        per_kind.setdefault(k, [0, 0])[1] += 1
        if any(words[k] in d for d in seen.get(o, [])):
            per_kind[k][0] += 1
            total += 1
    print("  " + ", ".join(f"{k} {a}/{b}" for k, (a, b) in sorted(per_kind.items()))
          + f"; all {total}/{len(planted(listing))}")


def pack(pack_path, verify_out, path):
    data = open(pack_path, "rb").read()
    got = {r["offset"]: r for r in finds(path) if r["kind"] == "found"}
    objects = lost = 0
    for line in open(verify_out):
        parts = line.split()
        if len(parts) < 5 or parts[1] not in ("commit", "tree", "blob", "tag"):
            continue
        objects += 1
        at = int(parts[4])
        kind = data[at] >> 4 & 7
        while data[at] & 0x80:  # the type and size's continuation bytes
            at += 1
        at += 1
        if kind == 6:  # OFS_DELTA: the base's distance back, big-endian base 128
            while data[at] & 0x80:
                at += 1
            at += 1
        elif kind == 7:  # REF_DELTA: the base's name
            at += 20
        r = got.get(at)
        if r is None or r["container"] != "zlib" or r["check"] != "ok":
            lost += 1
            if lost <= 5:
                print(f"  object at {parts[4]} (zlib at {at}) not found as a verified zlib stream")
    print(f"packfile: {objects - lost} of {objects} objects found as verified zlib streams, {lost} lost")


def plain_entropy(data):
    import math
    from collections import Counter
    data = data[:256]
    return -sum(c / len(data) * math.log2(c / len(data)) for c in Counter(data).values())


def entropy():
    import glob
    files = [p for p in sorted(glob.glob("/usr/share/doc/**/*", recursive=True))
             if os.path.isfile(p)][:3000]
    files += sorted(glob.glob("/usr/lib/x86_64-linux-gnu/*.so*"))[:50]
    least = {0: (9.0, None), zlib.Z_FIXED: (9.0, None)}
    streams = 0
    for path in files:
        try:
            data = open(path, "rb").read()
            if path.endswith(".gz"):
                data = zlib.decompress(data, 47)
        except (OSError, zlib.error):
            continue
        for size in (200, 1000, 5000, len(data)):
            part = data[:size]
            for level in (1, 6, 9):
                for strategy in least:
                    c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
                    z = c.compress(part) + c.flush()
                    if len(z) < 128 or z[0] >> 1 & 3 == 0 or len(part) >= 16 * len(z):
                        continue
                    streams += 1
                    least[strategy] = min(least[strategy], (plain_entropy(z), path))
    print(f"{streams} coded raw streams of 128 bytes or more, under 16 times their size decoded")
    print(f"least entropy, default strategy: {least[0][0]:.2f} bits per byte ({least[0][1]})")
    print(f"least entropy, fixed codes: {least[zlib.Z_FIXED][0]:.2f} bits per byte "
          f"({least[zlib.Z_FIXED][1]})")


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "random":
        write_random(sys.argv[2], int(sys.argv[3]))
    elif command == "mixed":
        write_mixed(sys.argv[2], sys.argv[3])
    elif command == "count":
        count(sys.argv[2:])
    elif command == "recall":
        recall(sys.argv[2], sys.argv[3])
    elif command == "binwalk":
        binwalk(sys.argv[2], sys.argv[3])
    elif command == "pack":
        pack(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "entropy":
        entropy()
    else:
        sys.exit(f"scan_false_finds.py: unknown command {command}")
