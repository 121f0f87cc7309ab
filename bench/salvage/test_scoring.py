"""The salvage benchmark's scoring, on hand-made originals, outputs and maps.

Run: /usr/bin/python3 -m unittest -v test_scoring (from bench/salvage), or
through ctest (salvage_bench_scoring).
"""

import hashlib
import unittest

import scoring

FILL = 0x3F  # "?", the fill byte the hand-made outputs use


def noise(size, seed=b"salvage"):
    """size bytes of SHAKE-256 output: no run of 16 bytes repeats in them."""
    return hashlib.shake_256(seed).digest(size)


def naive_equal(a, b):
    return sum(1 for x, y in zip(a, b) if x == y)


def piece(offset, size, status, bit=0):
    return {"kind": "piece", "stream": 0, "out_offset": offset, "bytes": size, "status": status, "bit": bit}


ORIGINAL = noise(20000)


def corrupt(data, offsets):
    """data with the byte at each offset changed."""
    out = bytearray(data)
    for o in offsets:
        out[o] ^= 0x55
    return bytes(out)


class EqualCountTest(unittest.TestCase):
    def test_against_the_naive_count(self):
        cases = [
            # (name, a, b)
            ("equal", ORIGINAL, ORIGINAL),
            ("one byte differs", ORIGINAL, corrupt(ORIGINAL, [12345])),
            ("scattered", ORIGINAL, corrupt(ORIGINAL, range(0, 20000, 97))),
            ("all different", ORIGINAL, noise(20000, b"other")),
            ("shorter second", ORIGINAL, ORIGINAL[:777]),
            ("empty", b"", ORIGINAL),
        ]
        for name, a, b in cases:
            with self.subTest(name):
                self.assertEqual(scoring.equal_count(a, b), naive_equal(a, b))

    def test_common_prefix(self):
        cases = [
            # (name, a, ai, b, bi, expected)
            ("whole", ORIGINAL, 0, ORIGINAL, 0, 20000),
            ("differs at 5000", ORIGINAL, 0, corrupt(ORIGINAL, [5000]), 0, 5000),
            ("differs at once", ORIGINAL, 0, corrupt(ORIGINAL, [0]), 0, 0),
            ("shifted copy", ORIGINAL[100:3100], 0, ORIGINAL, 100, 3000),
            ("past the end", ORIGINAL, 20000, ORIGINAL, 0, 0),
            ("differs at 64", ORIGINAL, 0, corrupt(ORIGINAL, [64]), 0, 64),
        ]
        for name, a, ai, b, bi, expected in cases:
            with self.subTest(name):
                self.assertEqual(scoring.common_prefix(a, ai, b, bi), expected)


def interleaved(start, end, exact=5, unknown=20, at=0, bit=0):
    """Output and pieces for ORIGINAL[start:end] written as exact runs of
    `exact` bytes between unknown runs of `unknown` fill bytes, from output
    offset at: what a decode after a resync writes while its window holds
    history it never saw."""
    out = bytearray()
    pieces = []
    o = start
    while o < end:
        n = min(exact, end - o)
        pieces.append(piece(at + len(out), n, "exact", bit))
        out += ORIGINAL[o : o + n]
        o += n
        n = min(unknown, end - o)
        if n:
            pieces.append(piece(at + len(out), n, "unknown", bit))
            out += bytes([FILL]) * n
            o += n
    return bytes(out), pieces


def unsized(at):
    return {**piece(at, None, "lost"), "bytes": None}


FRAG_OUT, FRAG_PIECES = interleaved(3000, 5000)
TAIL_OUT, TAIL_PIECES = interleaved(3000, 20000)


class ScoreMapTest(unittest.TestCase):
    def test_cases(self):
        n = len(ORIGINAL)
        fill = bytes([FILL])
        cases = [
            # (name, output, pieces, damage_end_bit, expected fields)
            ("whole and right", ORIGINAL, [piece(0, n, "exact")], None,
             {"exact_right": n, "exact_wrong": 0, "faults": 0}),
            ("three wrong bytes claimed", corrupt(ORIGINAL, [10, 500, 19999]), [piece(0, n, "exact")], None,
             {"exact_right": n - 3, "exact_wrong": 3, "faults": 0}),
            ("each status", ORIGINAL[:5000] + fill * 3000 + fill * 1000 + fill * 1000 + ORIGINAL[10000:],
             [piece(0, 5000, "exact"), piece(5000, 3000, "suspect", 400), piece(8000, 1000, "lost"),
              piece(9000, 1000, "unknown", 900), piece(10000, 10000, "exact", 900)], 800,
             {"exact_right": 15000, "suspect": 3000, "lost": 1000, "unknown": 1000, "resync_bits": 100,
              "faults": 0}),
            ("unknown holding data", ORIGINAL, [piece(0, 1000, "exact"), piece(1000, 1000, "unknown"),
                                                piece(2000, n - 2000, "exact")], None,
             {"exact_right": n - 1000, "unknown": 1000, "faults": 1}),
            # A lost span of unknown length takes no room: what follows is
            # found in the original by alignment.
            ("unsized lost, then the right bytes", ORIGINAL[:4000] + ORIGINAL[6000:],
             [piece(0, 4000, "exact"), {**piece(4000, None, "lost"), "bytes": None},
              piece(4000, n - 6000, "exact", 5000)], 4000,
             {"exact_right": n - 2000, "exact_wrong": 0, "lost": 2000, "aligned": False, "resync_bits": 1000,
              "faults": 0}),
            # After it, a copy of earlier bytes is not right anywhere ahead.
            ("unsized lost, then a stale copy", ORIGINAL[:4000] + ORIGINAL[1000:3000],
             [piece(0, 4000, "exact"), {**piece(4000, None, "lost"), "bytes": None},
              piece(4000, 2000, "exact", 5000)], None,
             {"exact_right": 4000, "exact_wrong": 2000, "lost": n - 6000, "aligned": False, "faults": 0}),
            # Short exact pieces between unknown ones, then a long one that
            # places the whole run.
            ("unsized lost, then interleaved pieces", FRAG_OUT + ORIGINAL[5000:],
             [unsized(0)] + FRAG_PIECES + [piece(len(FRAG_OUT), n - 5000, "exact")], 0,
             {"exact_right": 400 + n - 5000, "unknown": 1600, "lost": 3000, "exact_wrong": 0, "aligned": False,
              "faults": 0}),
            # Only short exact pieces: the run ends where the original does.
            ("unsized lost, then short pieces to the end", TAIL_OUT, [unsized(0)] + TAIL_PIECES, None,
             {"exact_right": 3400, "unknown": 13600, "lost": 3000, "exact_wrong": 0, "faults": 0}),
            ("two unsized lost spans", ORIGINAL[:2000] + ORIGINAL[5000:8000] + ORIGINAL[12000:],
             [piece(0, 2000, "exact"), unsized(2000), piece(2000, 3000, "exact"), unsized(5000),
              piece(5000, n - 12000, "exact")], None,
             {"exact_right": 13000, "exact_wrong": 0, "lost": 7000, "faults": 0}),
            # Placed after the run before it, or nowhere.
            ("a run placed before the one before it", ORIGINAL[8000:10000] + ORIGINAL[2000:4000],
             [unsized(0), piece(0, 2000, "exact"), unsized(2000), piece(2000, 2000, "exact")], None,
             {"exact_right": 2000, "exact_wrong": 2000, "lost": n - 4000, "faults": 0}),
            ("a gap between pieces", ORIGINAL, [piece(0, 1000, "exact"), piece(2000, n - 2000, "exact")], None,
             {"exact_right": n - 1000, "lost": 1000, "faults": 1}),
            ("short output, no lost piece", ORIGINAL[:15000], [piece(0, 15000, "exact")], None,
             {"exact_right": 15000, "lost": 5000, "faults": 1}),
            ("longer than the original", ORIGINAL + b"xyz", [piece(0, n + 3, "exact")], None,
             {"exact_right": n, "exact_wrong": 3, "faults": 0}),
            ("no claimed piece after the damage", ORIGINAL[:100] + fill * (n - 100),
             [piece(0, 100, "exact"), piece(100, n - 100, "lost")], 800,
             {"exact_right": 100, "lost": n - 100, "resync_bits": None, "faults": 0}),
            ("a piece past the output", ORIGINAL[:100], [piece(0, 200, "exact")], None,
             {"exact_right": 100, "exact_wrong": 100, "faults": 3}),
            ("unheard-of status", ORIGINAL, [piece(0, n, "maybe")], None, {"exact_right": 0, "faults": 3}),
        ]
        for name, output, pieces, damage_end, expected in cases:
            with self.subTest(name):
                s = scoring.score_map(ORIGINAL, output, pieces, FILL, damage_end)
                got = s.as_dict()
                got["faults"] = len(s.faults)
                for field, value in expected.items():
                    self.assertEqual(got[field], value, "%s: %s" % (field, s.faults))


class ScoreClaimedTest(unittest.TestCase):
    def test_cases(self):
        n = len(ORIGINAL)
        # As a decoder with a stale window writes: earlier bytes again.
        stale = ORIGINAL[:8000] + ORIGINAL[2000:7000]
        skipped = ORIGINAL[:8000] + ORIGINAL[9000:]
        cases = [
            # (name, output, at-offset right, aligned right, wrong, lost)
            ("whole", ORIGINAL, n, n, 0, 0),
            ("stale copy after the damage", stale, naive_equal(stale, ORIGINAL), 8000,
             len(stale) - naive_equal(stale, ORIGINAL), n - len(stale)),
            ("a span skipped", skipped, naive_equal(skipped, ORIGINAL), n - 1000,
             len(skipped) - naive_equal(skipped, ORIGINAL), 1000),
            ("garbage", noise(5000, b"garbage"), naive_equal(noise(5000, b"garbage"), ORIGINAL), 0,
             5000 - naive_equal(noise(5000, b"garbage"), ORIGINAL), n - 5000),
        ]
        for name, output, right, aligned, wrong, lost in cases:
            with self.subTest(name):
                s, aligned_bytes = scoring.score_claimed(ORIGINAL, output)
                self.assertEqual(s.exact_right, right)
                self.assertEqual(aligned_bytes, aligned)
                self.assertEqual(s.exact_wrong, wrong)
                self.assertEqual(s.lost, lost)

    def test_alignment_runs_must_be_long(self):
        # 40 right bytes between garbage: shorter than a run, not counted.
        output = noise(1000, b"a") + ORIGINAL[5000:5040] + noise(1000, b"b")
        self.assertEqual(scoring.score_claimed(ORIGINAL, output)[1], 0)
        output = noise(1000, b"a") + ORIGINAL[5000:5000 + scoring.MIN_RUN] + noise(1000, b"b")
        self.assertEqual(scoring.score_claimed(ORIGINAL, output)[1], scoring.MIN_RUN)


if __name__ == "__main__":
    unittest.main()
