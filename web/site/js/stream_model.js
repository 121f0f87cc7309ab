// One stream as the page holds it: the worker's columns (typed arrays, no
// object per byte or per token) and the look-ups the views make on them.
//
// What the page holds, per decoded byte: the byte and its cost (2 bytes);
// per match: output offset (4), bit offset (8), length, distance and the
// four sizes (2 each): 18 bytes; per literal nothing more than its byte's
// cost; per block one row of 17 doubles and, for a dynamic block, its code
// lengths (335, layout below).

// Sixteenths of a bit: the unit of `cost` (page_analysis.h).
export const COST_UNITS_PER_BIT = 16;

export const BLOCK_TYPES = ['stored', 'fixed', 'dynamic', 'reserved'];

// The last index i in [0, count) with key(i) <= value, or -1; key must not
// decrease with i.
function lastAtMost(count, key, value) {
  let low = 0;
  let high = count;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (key(middle) <= value) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low - 1;
}

export class Stream {
  // `shape` is the worker's shape message.
  constructor(shape) {
    this.index = shape.stream;
    this.record = shape.record;
    this.failure = shape.failure;
    this.failedMatch = shape.failedMatch;
    this.tooLarge = shape.tooLarge;           // it decodes to more than `capacity` bytes
    this.capacity = shape.capacity;
    this.tooManyBlocks = shape.tooManyBlocks; // it has more than `maxBlocks` blocks
    this.maxBlocks = shape.maxBlocks;
    this.table = shape.blocks;
    this.codeLengths = shape.codeLengths;
    // The module's mw_layout: the code counts, the fixed code, the distance
    // codes' bases.
    this.layout = shape.layout;
    this.width = shape.blockFields.length;
    this.field = Object.fromEntries(shape.blockFields.map((name, i) => [name, i]));
    this.blockCount = this.table.length / this.width;
    // The bytes shown: all the stream decoded to, unless it went past a
    // limit.
    this.produced = shape.produced;
    this.detail = null;
  }

  // `detail` is the worker's detail message.
  attachDetail(detail) {
    this.detail = detail;
    this.bytes = detail.bytes;
    this.cost = detail.cost;
    this.matchOut = detail.matchOut;
    this.matchBit = detail.matchBit;
    this.matchLength = detail.matchLength;
    this.matchDistance = detail.matchDistance;
    this.matchSizes = detail.matchSizes;
    this.matchCount = detail.matchOut.length;
  }

  // One field of block i's row.
  blockField(i, name) {
    return this.table[i * this.width + this.field[name]];
  }

  // Block i as a small object, for the views that show one block.
  block(i) {
    const row = {};
    for (const [name, at] of Object.entries(this.field)) {
      row[name] = this.table[i * this.width + at];
    }
    row.index = i;
    row.typeName = BLOCK_TYPES[row.type];
    row.ended = row.ended === 1;
    row.final = row.final === 1;
    // Body bits: from the end of the header to the end of the block (its
    // end-of-block code included), or to where decoding stopped.
    row.bodyBits = row.end_bit - row.bit - row.header_bits;
    row.totalBits = row.end_bit - row.bit;
    return row;
  }

  // The code lengths block i sent, as three arrays, or null. The analysis
  // keeps each part at its full size, in this order.
  blockCodeLengths(i) {
    const at = this.blockField(i, 'lengths_at');
    if (at < 0) {
      return null;
    }
    const litlenAt = at + this.layout.codelen_codes;
    const distanceAt = litlenAt + this.layout.litlen_codes;
    return {
      codelen: this.codeLengths.subarray(at, litlenAt),
      litlen: this.codeLengths.subarray(litlenAt, distanceAt),
      distance: this.codeLengths.subarray(distanceAt, distanceAt + this.layout.distance_codes),
    };
  }

  // The block that produced output byte `out` (the last one starting at or
  // before it: blocks that produced nothing share their successor's start).
  blockAtOut(out) {
    return lastAtMost(this.blockCount, (i) => this.blockField(i, 'out'), out);
  }

  // Match i with its four sizes unpacked.
  match(i) {
    const sizes = this.matchSizes[i];
    const m = {
      index: i,
      out: this.matchOut[i],
      bit: this.matchBit[i],
      length: this.matchLength[i],
      distance: this.matchDistance[i],
      lengthCodeBits: sizes & 0xF,
      lengthExtraBits: (sizes >> 4) & 0xF,
      distanceCodeBits: (sizes >> 8) & 0xF,
      distanceExtraBits: (sizes >> 12) & 0xF,
    };
    m.bits = m.lengthCodeBits + m.lengthExtraBits + m.distanceCodeBits + m.distanceExtraBits;
    return m;
  }

  // The match that produced byte `out`, as an index, or -1.
  matchAtOut(out) {
    const i = lastAtMost(this.matchCount, (k) => this.matchOut[k], out);
    if (i >= 0 && out < this.matchOut[i] + this.matchLength[i]) {
      return i;
    }
    return -1;
  }

  // Where byte `out` came from:
  //   {kind: 'match', block, match}
  //   {kind: 'literal', block, bit, bits, value}
  //   {kind: 'stored', block, value, streamByte}  (its offset in the stream)
  // A literal's bit offset is found from the last match or block start
  // before it in its block, adding the exact costs of the literals between.
  origin(out) {
    const block = this.blockAtOut(out);
    const row = this.block(block);
    if (row.type === 0) {
      return { kind: 'stored', block, value: this.bytes[out], streamByte: row.data_byte + out - row.out };
    }
    const m = this.matchAtOut(out);
    if (m >= 0) {
      return { kind: 'match', block, match: this.match(m) };
    }
    let anchorOut = row.out;
    let anchorBit = row.bit + row.header_bits;
    const before = lastAtMost(this.matchCount, (k) => this.matchOut[k], out);
    if (before >= 0 && this.matchOut[before] >= row.out) {
      const previous = this.match(before);
      anchorOut = previous.out + previous.length;
      anchorBit = previous.bit + previous.bits;
    }
    let bit = anchorBit;
    for (let k = anchorOut; k < out; ++k) {
      bit += this.cost[k] / COST_UNITS_PER_BIT;
    }
    return { kind: 'literal', block, bit, bits: this.cost[out] / COST_UNITS_PER_BIT, value: this.bytes[out] };
  }
}
