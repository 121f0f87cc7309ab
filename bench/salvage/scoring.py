"""Scores a salvaged stream against the original bytes it came from.

Two kinds of output are scored. A salvage map (mird-inspect --salvage
--json) says for every piece of the output whether its bytes are claimed
(`exact`) or not (`unknown`, `suspect`, `lost`); claimed bytes count as right
only when they equal the original's at their offset. Output with no map
(gzrecover) is taken as claimed whole.

Offsets: a map whose lost spans all have a length places every byte at its
original offset, so a claimed byte is compared with the original's byte at
the same offset. After a lost span of unknown length (`"bytes": null`) the
offsets no longer say where bytes belong; from there on a claimed piece is
matched by monotone alignment (see aligned_right). Only python3's standard
library is used.
"""

import bisect

# Runs shorter than this are not counted by monotone alignment: a short run
# can match by chance, and text is full of short repeats.
MIN_RUN = 64
# The original is indexed by the ANCHOR bytes at every ANCHOR-th offset, so
# any matching run of at least 2 * ANCHOR - 1 bytes holds an anchor.
ANCHOR = 32
assert 2 * ANCHOR - 1 <= MIN_RUN

STATUSES = ("exact", "unknown", "suspect", "lost")


def equal_count(a, b):
    """How many offsets i < min(len(a), len(b)) have a[i] == b[i]."""
    n = min(len(a), len(b))
    if n == 0:
        return 0
    # One XOR of two big integers: its zero bytes are the equal offsets
    # (to_bytes writes the leading zeros too), at C speed for any input.
    x = int.from_bytes(a[:n], "little") ^ int.from_bytes(b[:n], "little")
    return x.to_bytes(n, "little").count(0)


def common_prefix(a, ai, b, bi):
    """Length of the longest run a[ai:] and b[bi:] share from their start."""
    limit = min(len(a) - ai, len(b) - bi)
    if limit <= 0:
        return 0
    a = memoryview(a)
    b = memoryview(b)
    # Doubling steps then a binary search: a long run costs a few big
    # comparisons instead of one per byte.
    step = 64
    done = 0
    while done < limit:
        size = min(step, limit - done)
        if a[ai + done : ai + done + size] != b[bi + done : bi + done + size]:
            # The first lo bytes of this step are equal, the first hi not.
            lo, hi = 0, size
            while hi - lo > 1:
                mid = (lo + hi) // 2
                if a[ai + done : ai + done + mid] == b[bi + done : bi + done + mid]:
                    lo = mid
                else:
                    hi = mid
            return done + lo
        done += size
        step *= 2
    return limit


class AnchorIndex:
    """The original's ANCHOR-byte slices at every ANCHOR-th offset, each
    mapped to the sorted offsets where it occurs."""

    def __init__(self, original):
        self.original = original
        self.offsets = {}
        for p in range(0, len(original) - ANCHOR + 1, ANCHOR):
            self.offsets.setdefault(bytes(original[p : p + ANCHOR]), []).append(p)


def aligned_right(output, index, floor=0):
    """Bytes of output matched by monotone alignment with the original.

    Scanning output from its start, a run is a stretch of at least MIN_RUN
    bytes equal to a stretch of the original that starts at or after the
    end (in the original) of the run before it. Bytes in runs count as right.
    Runs must move forward through the original, so a copy of earlier text
    (what a decoder with a stale window writes) is not counted, however
    plausible it looks.

    Returns (right, floor): the bytes matched, and the original offset after
    the last run (where the next piece's alignment may start).
    """
    original = index.original
    out = memoryview(output)
    right = 0
    i = 0
    done = 0  # output before this offset is matched or given up
    while i + ANCHOR <= len(out):
        offsets = index.offsets.get(bytes(out[i : i + ANCHOR]))
        if offsets:
            k = bisect.bisect_left(offsets, floor)
            best = None
            # A repeated anchor has many candidates; the first few that lie
            # ahead are enough to find the run that continues the text.
            for q in offsets[k : k + 8]:
                back = 0
                while i - back > done and q - back > floor and out[i - back - 1] == original[q - back - 1]:
                    back += 1
                forward = common_prefix(out, i, original, q)
                if best is None or back + forward > best[0] + best[1]:
                    best = (back, forward, q)
            if best is not None and best[0] + best[1] >= MIN_RUN:
                back, forward, q = best
                right += back + forward
                floor = q + forward
                i += forward
                done = i
                continue
        i += 1
    return right, floor


class Score:
    """One scored output, in bytes of the original.

    Fields:
      original      size of the original
      exact_right   claimed bytes equal to the original's at their place
      exact_wrong   claimed bytes that are not (past the original's end too)
      unknown, suspect, lost
                    bytes in pieces of that status; lost also counts the
                    original's bytes that no piece accounts for
      resync_bits   input bits from the damage's end to the bit of the first
                    claimed piece after it, None when there is none (or no map)
      aligned       False when a lost span of unknown length made monotone
                    alignment necessary
      faults        what the output or its map got wrong, as sentences
    Invariant: exact_right + exact_wrong + unknown + suspect == output size
    for a map that covers its output.
    """

    def __init__(self, original):
        self.original = original
        self.exact_right = 0
        self.exact_wrong = 0
        self.unknown = 0
        self.suspect = 0
        self.lost = 0
        self.resync_bits = None
        self.aligned = True
        self.faults = []

    def share(self, field):
        value = getattr(self, field)
        return value / self.original if self.original else 0.0

    def as_dict(self):
        return {
            "original": self.original,
            "exact_right": self.exact_right,
            "exact_wrong": self.exact_wrong,
            "unknown": self.unknown,
            "suspect": self.suspect,
            "lost": self.lost,
            "resync_bits": self.resync_bits,
            "aligned": self.aligned,
            "faults": list(self.faults),
        }


def segment_shift(segment, output, index, floor, last, original_size):
    """Where a segment of claimed pieces that follows a lost span of unknown
    length belongs in the original: the shift d (original offset minus
    output offset) under which most of its exact bytes are right, among the
    shifts that put the segment at or after floor. Candidates: the shifts at
    which its longest exact pieces' slices occur in the original, and, for
    the last segment, the one that ends it where the original ends (a stream
    that decodes to its end). None when no candidate fits, or when the best
    leaves most of the longest exact pieces wrong."""
    exact = sorted((p for p in segment if p[2] == "exact"), key=lambda p: -p[1])[:64]
    if not segment:
        return None
    start = segment[0][0]
    end = segment[-1][0] + segment[-1][1]
    candidates = set()
    if last:
        candidates.add(original_size - end)
    original = index.original
    for offset, size, _ in exact[:16]:
        for k in range(0, min(ANCHOR, size - ANCHOR + 1)):
            for q in index.offsets.get(bytes(output[offset + k : offset + k + ANCHOR]), [])[:8]:
                candidates.add(q - (offset + k))
    best = None
    for d in sorted(candidates):
        if start + d < floor:
            continue
        right = sum(equal_count(output[o : o + n], original[o + d : o + d + n]) for o, n, _ in exact if o + d >= 0)
        if best is None or right > best[0]:
            best = (right, d)
    # A shift under which most of the longest pieces are wrong is no
    # placement but chance (bytes agree 1 time in 256 anywhere).
    if best is None or 2 * best[0] < sum(n for _, n, _ in exact):
        return None
    return best[1]


def score_map(original, output, pieces, fill, damage_end_bit=None, index=None):
    """Scores output written with the salvage map pieces (records of one
    stream, as dicts with out_offset, bytes, status, bit).

    Claimed bytes are compared with the original at their offset. After a
    lost span of unknown length the offsets are the output's only, so each
    run of pieces between such spans is placed in the original where most
    of its exact bytes are right (segment_shift), in order: a later run is
    never placed before an earlier one, so a copy of earlier bytes is not
    found right.

    damage_end_bit: the input bit just past the damage, in the frame of the
    pieces' bit fields; None for no damage (no resync to measure).
    index: an AnchorIndex of original, built on demand when needed.
    """
    s = Score(len(original))
    pieces = sorted(pieces, key=lambda p: (p["out_offset"], p["bytes"] is not None))
    at = 0  # where the next piece must start in output
    accounted = 0  # original bytes that pieces with a length account for
    segments = [[]]  # (offset, size, status), split at unsized lost spans
    for p in pieces:
        status = p.get("status")
        offset = p.get("out_offset")
        size = p.get("bytes")
        if status not in STATUSES:
            s.faults.append("piece at %s has status %r" % (offset, status))
            continue
        if offset != at:
            s.faults.append("piece at %d: the map's pieces end at %d before it" % (offset, at))
            # Bytes no piece covers count as lost, so that the shares still
            # add up to the whole.
            if offset > at:
                s.lost += offset - at
                accounted += offset - at
            at = offset
        if size is None:
            if status != "lost":
                s.faults.append("%s piece at %d has no length" % (status, offset))
            s.aligned = False
            segments.append([])
            continue
        if len(output[offset : offset + size]) != size:
            s.faults.append("piece at %d of %d bytes: the output ends at %d" % (offset, size, len(output)))
        at = offset + size
        accounted += size
        segments[-1].append((offset, size, status))
    if not s.aligned and index is None:
        index = AnchorIndex(original)
    floor = 0  # where the next segment may start in the original
    for i, segment in enumerate(segments):
        shift = 0 if i == 0 else segment_shift(segment, output, index, floor, i == len(segments) - 1,
                                               len(original))
        for offset, size, status in segment:
            chunk = output[offset : offset + size]
            if status == "exact":
                right = 0
                if shift is not None and offset + shift >= 0:
                    right = equal_count(chunk, original[offset + shift : offset + shift + size])
                s.exact_right += right
                s.exact_wrong += size - right
            else:
                if chunk.count(fill) != len(chunk):
                    s.faults.append("%s piece at %d holds bytes other than the fill byte" % (status, offset))
                setattr(s, status, getattr(s, status) + size)
        if segment and shift is not None:
            floor = segment[-1][0] + segment[-1][1] + shift
    if at != len(output):
        s.faults.append("the map covers %d bytes of an output of %d" % (at, len(output)))
    if not s.aligned:
        s.lost += max(0, len(original) - accounted)
    elif at < len(original):
        # The map is short of the original with no lost piece saying so.
        s.faults.append("the map accounts for %d bytes of an original of %d" % (at, len(original)))
        s.lost += len(original) - at
    if damage_end_bit is not None:
        after = [p["bit"] for p in pieces if p.get("status") == "exact" and p.get("bytes")
                 and isinstance(p.get("bit"), int) and p["bit"] >= damage_end_bit]
        if after:
            s.resync_bits = min(after) - damage_end_bit
    return s


def score_claimed(original, output, index=None):
    """Scores output with no map, every byte claimed: right at its offset,
    and right by monotone alignment (returned second, in bytes)."""
    s = Score(len(original))
    s.exact_right = equal_count(output, original)
    s.exact_wrong = len(output) - s.exact_right
    s.lost = max(0, len(original) - len(output))
    if index is None:
        index = AnchorIndex(original)
    right, _ = aligned_right(output, index)
    return s, right
