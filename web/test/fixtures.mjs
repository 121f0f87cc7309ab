// The files the browser tests open, made at the start of the run: streams
// from Node's zlib in every container (raw, gzip, zlib, zip, PNG, the
// containers written field by field from RFC 1952, RFC 1950, the zip
// APPNOTE and the PNG format, ISO/IEC 15948), and small raw streams built bit by
// bit, with a comment per field, for exact positions and failures.
import { deflateRawSync, deflateSync, gzipSync } from 'node:zlib';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';

// Packs values as DEFLATE does (RFC 1951 §3.1.1): fields from their least
// significant bit, Huffman codes from their most significant bit.
export class BitWriter {
  constructor() {
    this.bytes = [];
    this.used = 8; // bits used in the last byte
  }

  put(bit) {
    if (this.used === 8) {
      this.bytes.push(0);
      this.used = 0;
    }
    this.bytes[this.bytes.length - 1] |= bit << this.used;
    this.used += 1;
  }

  bits(value, count) {
    for (let i = 0; i < count; ++i) {
      this.put((value >> i) & 1);
    }
    return this;
  }

  code(value, length) {
    for (let i = length - 1; i >= 0; --i) {
      this.put((value >> i) & 1);
    }
    return this;
  }

  // A fixed-code symbol (RFC 1951 §3.2.6).
  fixed(symbol) {
    if (symbol < 144) {
      return this.code(0x30 + symbol, 8);
    }
    if (symbol < 256) {
      return this.code(0x190 + symbol - 144, 9);
    }
    if (symbol < 280) {
      return this.code(symbol - 256, 7);
    }
    return this.code(0xc0 + symbol - 280, 8);
  }

  buffer() {
    return Buffer.from(this.bytes);
  }
}

// Two fixed-code blocks; the second starts with a match whose source lies
// wholly in the first (the same stream as web/tests/web_fixtures.h):
//
//   bits  0-2    block 0: BFINAL 0, BTYPE 01
//   bits  3-66   literals "abcdefgh", 8 bits each
//   bits 67-73   end of block
//   bits 74-76   block 1: BFINAL 1, BTYPE 01
//   bits 77-83   length symbol 259: length 5
//   bits 84-89   distance code 5 + 1 extra bit = 1: distance 8
//   bits 90-97   literal "z"
//   bits 98-104  end of block
export function twoFixedBlocks() {
  const w = new BitWriter();
  w.bits(0, 1).bits(1, 2);
  for (const c of 'abcdefgh') {
    w.fixed(c.charCodeAt(0));
  }
  w.fixed(256);
  w.bits(1, 1).bits(1, 2);
  w.fixed(259).code(5, 5).bits(1, 1);
  w.fixed('z'.charCodeAt(0));
  w.fixed(256);
  return w.buffer();
}

// After the literal "a", a match of distance 2: one byte further back
// than the output reaches (MIRD_DISTANCE_TOO_FAR, -10).
//
//   bits  0-2   BFINAL 1, BTYPE 01
//   bits  3-10  literal "a"
//   bits 11-17  length symbol 257: length 3
//   bits 18-22  distance code 1: distance 2
export function matchTooFar() {
  const w = new BitWriter();
  w.bits(1, 1).bits(1, 2);
  w.fixed(0x61);
  w.fixed(257).code(1, 5);
  return w.buffer();
}

// A dynamic header whose code-length code is over-subscribed: HCLEN sends
// four lengths (for symbols 16, 17, 18 and 0), all 1 bit: four codes of
// one bit (MIRD_BAD_CODELEN_CODE, -4), after a fixed block "ok".
//
//   bits  0-2    block 0: BFINAL 0, BTYPE 01
//   bits  3-18   literals "ok"
//   bits 19-25   end of block
//   bits 26-28   block 1: BFINAL 1, BTYPE 10 (dynamic)
//   bits 29-33   HLIT 0, 34-38 HDIST 0, 39-42 HCLEN 0 (4 lengths)
//   bits 43-54   the four lengths, 3 bits each: 1, 1, 1, 1
export function badCodeLengthCode() {
  const w = new BitWriter();
  w.bits(0, 1).bits(1, 2);
  w.fixed(0x6f).fixed(0x6b).fixed(256);
  w.bits(1, 1).bits(2, 2);
  w.bits(0, 5).bits(0, 5).bits(0, 4);
  for (let i = 0; i < 4; ++i) {
    w.bits(1, 3);
  }
  return w.buffer();
}

// Text-like bytes: words in a fixed pseudo-random order, so that streams
// have matches of many lengths and distances and several blocks.
export function wordText(size, seed = 1) {
  const words = ['stream ', 'block ', 'bit ', 'match ', 'length ', 'the ', 'of ', 'a ',
    'code\n', 'distance ', 'Huffman ', 'literal ', 'tree ', 'window ', 'inflate ', 'header '];
  const out = Buffer.alloc(size);
  let state = seed >>> 0;
  let at = 0;
  while (at < size) {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    const word = words[(state >>> 16) % words.length];
    at += out.write(word, at, 'latin1');
    if ((state & 0xff) === 7 && at < size) {
      out[at++] = (state >>> 8) & 0xff; // now and then a rare byte
    }
  }
  return out;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) {
    c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return c >>> 0;
});

// CRC-32 as gzip, zip and PNG use it.
export function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) {
    c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  }
  return (c ^ 0xffffffff) >>> 0;
}

function le16(n) {
  const b = Buffer.alloc(2);
  b.writeUInt16LE(n);
  return b;
}
function le32(n) {
  const b = Buffer.alloc(4);
  b.writeUInt32LE(n >>> 0);
  return b;
}
function be32(n) {
  const b = Buffer.alloc(4);
  b.writeUInt32BE(n >>> 0);
  return b;
}

// A gzip member (RFC 1952) with FNAME set.
function gzipMember(name, data) {
  return Buffer.concat([
    Buffer.from([0x1f, 0x8b, 8, 0x08]), // ID1, ID2, CM deflate, FLG FNAME
    le32(0), Buffer.from([0, 3]),        // MTIME, XFL, OS Unix
    Buffer.from(`${name}\0`, 'latin1'),  // FNAME
    deflateRawSync(data, { level: 6 }),
    le32(crc32(data)), le32(data.length), // CRC32, ISIZE
  ]);
}

// A zip archive (APPNOTE 4.3) of deflated and stored entries.
export function zipArchive(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const { name, data, stored } of entries) {
    const packed = stored ? data : deflateRawSync(data, { level: 9 });
    const nameBytes = Buffer.from(name, 'latin1');
    const common = Buffer.concat([
      le16(20), le16(0), le16(stored ? 0 : 8), // version needed, flags, method
      le16(0), le16(0x21),                 // time, date (1980-01-01)
      le32(crc32(data)), le32(packed.length), le32(data.length),
      le16(nameBytes.length), le16(0),     // name length, extra length
    ]);
    const local = Buffer.concat([le32(0x04034b50), common, nameBytes, packed]);
    centrals.push(Buffer.concat([
      le32(0x02014b50), le16(20), common,
      le16(0), le16(0), le16(0), le32(0),  // comment length, disk, internal, external
      le32(offset), nameBytes,
    ]));
    locals.push(local);
    offset += local.length;
  }
  const central = Buffer.concat(centrals);
  const end = Buffer.concat([
    le32(0x06054b50), le16(0), le16(0), le16(entries.length), le16(entries.length),
    le32(central.length), le32(offset), le16(0),
  ]);
  return Buffer.concat([...locals, central, end]);
}

function pngChunk(type, data) {
  const typeAndData = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  return Buffer.concat([be32(data.length), typeAndData, be32(crc32(typeAndData))]);
}

// A 96 x 64 RGB gradient, its zlib stream split over IDAT chunks of 1000
// bytes.
function pngImage() {
  const width = 96;
  const height = 64;
  const rows = [];
  for (let y = 0; y < height; ++y) {
    const row = Buffer.alloc(1 + width * 3); // filter type 0, then RGB
    for (let x = 0; x < width; ++x) {
      row[1 + x * 3] = x * 2;
      row[2 + x * 3] = y * 4;
      row[3 + x * 3] = (x * y) & 0xff;
    }
    rows.push(row);
  }
  const idat = deflateSync(Buffer.concat(rows), { level: 9 });
  const chunks = [];
  for (let at = 0; at < idat.length; at += 1000) {
    chunks.push(pngChunk('IDAT', idat.subarray(at, at + 1000)));
  }
  const header = Buffer.concat([be32(width), be32(height), Buffer.from([8, 2, 0, 0, 0])]);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', header), ...chunks, pngChunk('IEND', Buffer.alloc(0)),
  ]);
}

// Writes every fixture into `folder`; returns [{name, path, what}].
export async function writeFixtures(folder) {
  const text = wordText(300_000);
  const cut = deflateRawSync(wordText(100_000, 5), { level: 6 });
  const files = {
    // A small memory level makes zlib end a block every 2048 symbols.
    'text.raw': ['raw DEFLATE, many dynamic blocks', deflateRawSync(text, { level: 6, memLevel: 5 })],
    'text.gz': ['gzip, two members', Buffer.concat([gzipMember('first.txt', text.subarray(0, 150_000)),
      gzipSync(text.subarray(150_000), { level: 1 })])],
    'text.zz': ['zlib', deflateSync(text, { level: 9 })],
    'three.zip': ['zip: a stored entry and two deflated ones', zipArchive([
      { name: 'stored.txt', data: text.subarray(0, 2_000), stored: true },
      { name: 'a.txt', data: text.subarray(0, 80_000) },
      { name: 'dir/b.txt', data: wordText(40_000, 9) }])],
    'image.png': ['PNG, IDAT over several chunks', pngImage()],
    'stored.raw': ['raw DEFLATE, stored blocks', deflateRawSync(text.subarray(0, 140_000), { level: 0 })],
    'two-blocks.raw': ['two fixed blocks, a match across them', twoFixedBlocks()],
    'too-far.raw': ['a match reaching back too far', matchTooFar()],
    'bad-codelen.raw': ['an over-subscribed code-length code', badCodeLengthCode()],
    'cut.raw': ['a stream cut short', cut.subarray(0, Math.floor(cut.length * 0.6))],
  };
  const written = [];
  for (const [name, [what, bytes]] of Object.entries(files)) {
    const path = join(folder, name);
    await writeFile(path, bytes);
    written.push({ name, path, what });
  }
  return written;
}

// A 10 MB text stream for the timing, written to `folder`.
export async function writeLargeFixture(folder, size = 10 * 1024 * 1024) {
  const path = join(folder, 'large.raw');
  await writeFile(path, deflateRawSync(wordText(size, 77), { level: 6 }));
  return { name: 'large.raw', path, what: `${size} bytes of text, raw DEFLATE` };
}
