// The page in a real browser: headless Chromium opens each fixture through
// the file picker, and what the page shows (streams, sizes, results,
// blocks, failures) must be what `MIRD_WEB_INSPECT --json FILE` records
// for the same file. Then a match's source bytes are highlighted across a
// block boundary, a literal's bit offset is found, and a 10 MB stream is
// opened and timed (reported, not asserted).
//
// Environment (set by CTest): MIRD_WEB_SITE the built site folder,
// MIRD_WEB_INSPECT mird-inspect, MIRD_WEB_CHROMIUM the browser,
// MIRD_WEB_OUT where the screenshot goes, MIRD_WEB_SOURCE_DIR the project
// (whose README the screenshot shows), MIRD_WEB_SMALL_MODULE the folder of
// the module built with a memory of 64 MB; MIRD_WEB_SCREENSHOT, if set, a
// second place for the screenshot (web/screenshot.png, the README's).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFile, cp, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { deflateRawSync, gzipSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { serveFolder } from './static_server.mjs';
import { launchChromium } from './browser.mjs';
import { crc32, writeFixtures, writeLargeFixture } from './fixtures.mjs';
import { recordsOf } from './inspect_records.mjs';

const SITE = process.env.MIRD_WEB_SITE;
const INSPECT = process.env.MIRD_WEB_INSPECT;
const CHROMIUM = process.env.MIRD_WEB_CHROMIUM ?? '/usr/bin/chromium';
const OUT = process.env.MIRD_WEB_OUT ?? join(tmpdir(), 'mird-web-test-output');
const SMALL_MODULE = process.env.MIRD_WEB_SMALL_MODULE;
const WAIT = { timeout: 120_000 };

let folder;
let fixtures;
let server;
let chromium;
const pageErrors = [];

before(async () => {
  assert.ok(SITE, 'MIRD_WEB_SITE names the built site');
  assert.ok(INSPECT, 'MIRD_WEB_INSPECT names mird-inspect');
  folder = await mkdtemp(join(tmpdir(), 'mird-web-fixtures-'));
  fixtures = await writeFixtures(folder);
  server = await serveFolder(SITE);
  chromium = await launchChromium(CHROMIUM);
});

after(async () => {
  await chromium?.close();
  await server?.close();
  if (folder) {
    await rm(folder, { recursive: true, force: true });
  }
});

async function newPage(url = server.url) {
  const page = await chromium.browser.newPage();
  await page.setViewport({ width: 1400, height: 1000 });
  page.on('pageerror', (error) => pageErrors.push(error));
  await page.goto(url);
  return page;
}

// Every stream of the file decoded, the first shown.
async function openFile(page, path) {
  const input = await page.$('#file-input');
  await input.uploadFile(path);
  await page.waitForFunction(
    () => document.body.dataset.streamsDone === 'true' || document.body.dataset.state === 'error', WAIT);
}

async function showStream(page, index) {
  await page.click(`#streams tbody tr[data-index="${index}"]`);
  await page.waitForFunction(
    () => document.body.dataset.streamsDone === 'true' || document.body.dataset.state === 'error', WAIT);
}

const dataset = (page, selector) => page.$eval(selector, (element) => ({ ...element.dataset }));

async function blockShown(page, index) {
  await page.$eval('#goto-block', (input, i) => {
    input.value = String(i);
    input.dispatchEvent(new Event('change'));
  }, index);
  return dataset(page, '#block-detail');
}

const text = (value) => (value === null || value === undefined ? '' : String(value));

// The page's stream, block and failure views against the records.
async function expectPageShows(page, expected, label) {
  assert.notEqual(await page.$eval('body', (b) => b.dataset.state), 'error', label);
  const rows = () => page.$$eval('#streams tbody tr', (trs) => trs.map((tr) => ({ ...tr.dataset })));
  assert.equal((await rows()).length, expected.length, `${label}: streams`);
  let shown = Number((await rows()).find((row) => row.decodable === 'true')?.index ?? -1);
  for (let i = 0; i < expected.length; ++i) {
    const { record, blocks, error } = expected[i];
    const where = `${label}, stream ${i}`;
    const row = (await rows())[i];
    assert.deepEqual(
      [row.container, row.name, row.offset, row.inBytes, row.result, row.check, row.decodable],
      [record.container, record.name, record.offset, record.in_bytes, record.result, record.check,
        record.decodable].map(text), `${where}: stream row`);
    if (!record.decodable) {
      assert.equal(Number(row.outBytes), 0, `${where}: not decoded`);
      continue;
    }
    if (i !== shown) {
      await showStream(page, i);
      shown = i;
    }
    const summary = await dataset(page, '#summary');
    assert.equal(Number(summary.blocks), blocks.length, `${where}: blocks`);
    assert.equal(summary.shownBytes, row.outBytes, `${where}: bytes shown`);

    // The first, second, middle and last blocks.
    const sample = new Set([0, 1, blocks.length >> 1, blocks.length - 1].filter((b) => b >= 0 && b < blocks.length));
    let last = null;
    for (const b of [...sample].sort((x, y) => x - y)) {
      const got = await blockShown(page, b);
      const r = blocks[b];
      const at = `${where}, block ${b}`;
      assert.deepEqual(
        [got.index, got.bit, got.type, got.final, got.headerBits, got.out, got.ended],
        [r.index, r.bit, r.type, r.final, r.header_bits, r.out, r.ended].map(text), at);
      if (r.ended) {
        assert.deepEqual([got.endBit, got.outBytes, got.literals, got.matches],
          [r.end_bit, r.out_bytes, r.literals, r.matches].map(text), at);
      }
      if (r.type === 'dynamic') {
        assert.deepEqual([got.hlit, got.hdist, got.hclen], [r.hlit, r.hdist, r.hclen].map(text), at);
        // The counts the fields stand for: HLIT + 257, HDIST + 1, HCLEN + 4.
        const shown = await page.$eval('#block-detail', (detail) => detail.textContent);
        for (const words of [`${r.hlit}: ${r.hlit + 257} literal/length codes`,
          `${r.hdist}: ${r.hdist + 1} distance codes`, `${r.hclen}: ${r.hclen + 4} code-length codes`,
          'code-length code (symbols 0-18)', 'literal/length code (0-285; 256 ends the block)',
          'distance code (0-29)']) {
          assert.ok(shown.includes(words), `${at}: "${words}"`);
        }
      }
      if (r.type === 'fixed') {
        // The fixed code's lengths counted per length (1 to 15): symbols
        // 0-143 and 280-285 of 8 bits, 144-255 of 9, 256-279 of 7, and 30
        // distance codes of 5 bits.
        const perLength = (name, counts) => [name, ...Array.from({ length: 15 }, (_, i) => text(counts[i + 1]))];
        const table = await page.$$eval('#block-detail table.lengths tbody tr',
          (trs) => trs.map((tr) => [...tr.children].map((cell) => cell.textContent)));
        assert.deepEqual(table, [perLength('literal/length code', { 7: 24, 8: 150, 9: 112 }),
          perLength('distance code', { 5: 30 })], at);
      }
      if (r.type === 'stored') {
        assert.equal(got.len, text(r.len), at);
      }
      last = got;
    }

    // The table of every block has a row for the last one (go to block
    // scrolls it into view), and the histogram counts every match.
    if (blocks.length > 0) {
      const lastRow = await page.$eval(`#block-rows [data-index="${blocks.length - 1}"]`,
        (row) => [...row.children].map((cell) => cell.textContent.replace(/\u202f/g, '')));
      const r = blocks[blocks.length - 1];
      assert.deepEqual(lastRow.slice(0, 3), [r.index, r.bit, r.type].map(text), `${where}: table row`);
    }
    if (blocks.every((b) => b.ended)) {
      const matches = blocks.reduce((sum, b) => sum + b.matches, 0);
      assert.equal(await page.$eval('#length-caption', (c) => c.dataset.matches), String(matches),
        `${where}: matches in the histogram`);
    }

    // Bytes out as mird-inspect counts them, for a stream whose input ran
    // out too: what it produced before the cut.
    assert.equal(row.outBytes, text(record.out_bytes), `${where}: bytes out`);

    const failure = await page.$eval('#failure-panel', (panel) => ({
      hidden: panel.hidden, ...panel.dataset, text: panel.querySelector('.failure-text')?.textContent,
    }));
    if (error) {
      assert.deepEqual([failure.hidden, failure.code, failure.bit, failure.block, failure.text],
        [false, String(error.code), String(error.bit), String(error.block), error.text], `${where}: failure`);
      const bitText = await page.$eval('#failure-panel .failure-bit', (dd) => dd.textContent.replace(/\u202f/g, ''));
      // The last bit read, bit - 1, in the byte the record names.
      const last = error.bit > 0 ? error.bit - 1 : 0;
      assert.equal(error.byte, Math.floor(last / 8), `${where}: record's byte`);
      assert.equal(bitText, `${error.bit}: the bits read when the fault was found, the last of them in byte ${error.byte}, bit ${last % 8}`,
        `${where}: ${bitText}`);
    } else {
      assert.equal(failure.hidden, true, `${where}: no failure`);
    }
  }
}

describe('the page shows what the records say', () => {
  const names = ['text.raw', 'text.gz', 'text.zz', 'three.zip', 'image.png', 'stored.raw',
    'two-blocks.raw', 'too-far.raw', 'bad-codelen.raw', 'cut.raw'];
  for (const name of names) {
    test(name, async () => {
      const fixture = fixtures.find((f) => f.name === name);
      const expected = await recordsOf(fixture.path);
      const page = await newPage();
      await openFile(page, fixture.path);
      await expectPageShows(page, expected, `${name} (${fixture.what})`);
      await page.close();
    });
  }

  test('every failure code of the fixtures was seen', async () => {
    // The malformed fixtures reach three different codes, so the failure
    // view was checked on more than one kind of fault.
    const codes = new Set();
    for (const name of ['too-far.raw', 'bad-codelen.raw', 'cut.raw']) {
      for (const s of await recordsOf(fixtures.find((f) => f.name === name).path)) {
        codes.add(s.error?.code);
      }
    }
    assert.deepEqual([...codes].sort(), [-10, -4, 2].sort());
  });
});

// A gzip trailer: CRC-32 and ISIZE of `data`.
function crc32Trailer(data) {
  const trailer = Buffer.alloc(8);
  trailer.writeUInt32LE(crc32(data), 0);
  trailer.writeUInt32LE(data.length >>> 0, 4);
  return trailer;
}

// The bytes a selector picks in the data view, by output offset.
const offsetsOf = (page, selector) => page.$$eval(selector,
  (spans) => [...new Set(spans.map((s) => Number(s.dataset.o)))].sort((a, b) => a - b));

const range = (from, to) => Array.from({ length: to - from }, (_, i) => from + i);

// Clicks decoded byte `out` in the hex column: found and clicked in one
// step, since the rows are drawn anew on every scroll and resize and a
// span found a moment before may be gone (a pointer click would also
// scroll first).
const clickByte = (page, out) => page.evaluate((o) => {
  document.querySelector(`#data-rows .hex span[data-o="${o}"]`).click();
}, out);

test('a match shows its source across a block boundary, a literal its bit', async () => {
  const page = await newPage();
  await openFile(page, fixtures.find((f) => f.name === 'two-blocks.raw').path);
  await clickByte(page, 10);
  const match = await dataset(page, '#selection');
  assert.deepEqual(
    [match.kind, match.out, match.length, match.distance, match.bit, match.bits, match.block,
      match.sourceStart, match.sourceEnd, match.sourceBlock],
    ['match', '8', '5', '8', '77', '13', '1', '0', '5', '0']);
  assert.deepEqual(await offsetsOf(page, '#data-rows span.src'), range(0, 5));
  assert.deepEqual(await offsetsOf(page, '#data-rows span.sel'), range(8, 13));
  const text = (selector) => page.$$eval(selector, (spans) => spans.map((s) => s.textContent).join(''));
  assert.equal(await text('#data-rows .asc span.src'), 'abcde');
  assert.equal(await text('#data-rows .asc span.sel'), 'abcde');

  // As text, the same bytes and the same selection.
  await page.click('input[name="data-mode"][value="text"]');
  assert.equal(await text('#data-rows .txt span'), 'abcdefghabcdez');
  assert.deepEqual(await offsetsOf(page, '#data-rows .txt span.src'), range(0, 5));
  await page.click('input[name="data-mode"][value="hex"]');

  // Literals: "d" after three 8-bit literals of block 0; "z" after the
  // match in block 1.
  for (const [out, bit] of [[3, 27], [13, 90]]) {
    await clickByte(page, out);
    const literal = await dataset(page, '#selection');
    assert.deepEqual([literal.kind, literal.bit, literal.bits], ['literal', String(bit), '8'], `byte ${out}`);
    assert.deepEqual(await offsetsOf(page, '#data-rows span.src'), []);
  }
  await page.close();
});

// The overview's pass over the blocks (each pixel's colour, the
// boundaries) runs when a stream is shown and when the strip's width
// changes; the draws of every scroll frame and selection read no block.
test('the overview passes over the blocks once per stream and width', async () => {
  const page = await newPage();
  const reads = await page.evaluate(async () => {
    const { Overview } = await import('./js/overview.js');
    const { Stream } = await import('./js/stream_model.js');
    const blocks = 20_000;
    const fields = ['bit', 'end_bit', 'out', 'out_bytes'];
    const table = new Float64Array(blocks * fields.length);
    for (let i = 0; i < blocks; ++i) {
      // 7 bytes each, in 8 to 71 bits: a strip of many colours.
      table.set([i * 80, i * 80 + 8 + (i % 64), i * 7, 7], i * fields.length);
    }
    const stream = new Stream({ stream: 0, record: {}, failure: null, blocks: table,
                                codeLengths: new Uint8Array(0), blockFields: fields, produced: blocks * 7 });
    let count = 0;
    const blockField = stream.blockField.bind(stream);
    stream.blockField = (i, name) => (++count, blockField(i, name));
    const canvas = document.createElement('canvas');
    canvas.style.width = '600px';
    document.body.prepend(canvas);
    const overview = new Overview(canvas, () => {});
    const readsOf = (step) => {
      count = 0;
      step();
      return count;
    };
    const lastColumnPainted = () => {
      const ratio = window.devicePixelRatio || 1;
      const [r, g, b] = canvas.getContext('2d').getImageData(
        Math.floor((canvas.clientWidth - 1) * ratio), Math.floor(20 * ratio), 1, 1).data;
      return `rgb(${r},${g},${b})` !== 'rgb(238,240,244)';
    };
    const shown = readsOf(() => overview.show(stream));
    const drawn = readsOf(() => {
      for (let k = 0; k < 50; ++k) {
        overview.showView(k * 100, k * 100 + 4000);
        overview.select(k);
      }
    });
    canvas.style.width = '300px';
    const resized = readsOf(() => overview.draw());
    const painted = lastColumnPainted();
    canvas.remove();
    return { blocks, shown, drawn, resized, painted };
  });
  assert.ok(reads.shown >= reads.blocks, `show read ${reads.shown} block fields`);
  // The selected block's start and size, at each of the 100 draws.
  assert.ok(reads.drawn <= 2 * 100, `100 draws read ${reads.drawn} block fields`);
  assert.ok(reads.resized >= reads.blocks, `a draw at a new width read ${reads.resized} block fields`);
  assert.ok(reads.painted, 'the strip reaches the new width');
  await page.close();
});

test('an empty file and a file of noise fail with a message', async () => {
  const empty = join(folder, 'empty');
  const noise = join(folder, 'noise');
  await writeFile(empty, Buffer.alloc(0));
  await writeFile(noise, Buffer.from(Array.from({ length: 4096 }, (_, i) => (i * 2654435761) >>> 24)));
  // The noise fails somewhere, with some code: an integer, not 0. Each
  // file on a page of its own, so that nothing is left from the one before.
  for (const [path, code, status] of [[empty, '2', /^empty: stream 0 failed: the input ran out$/],
                                      [noise, null, /^noise: stream 0 failed: \S.*$/]]) {
    const page = await newPage();
    await openFile(page, path);
    const failure = await dataset(page, '#failure-panel');
    assert.equal(await page.$eval('#failure-panel', (p) => p.hidden), false, path);
    if (code) {
      assert.equal(failure.code, code, path);
    } else {
      assert.match(failure.code ?? '', /^-?[1-9][0-9]*$/, path);
    }
    const shown = await page.$eval('#status', (e) => e.textContent);
    assert.match(shown, status, path);
    assert.doesNotMatch(shown, /unknown result code/, path);
    await page.close();
  }
});

test('10 MB: the overview within moments, and a match source off screen', async (t) => {
  const large = await writeLargeFixture(folder);
  const expected = await recordsOf(large.path);
  const page = await newPage();
  const input = await page.$('#file-input');
  const started = Date.now();
  await input.uploadFile(large.path);
  // While the worker decodes, the page answers: the longest wait for it.
  let longestWait = 0;
  while (await page.$eval('body', (b) => b.dataset.state === 'decoding' || b.dataset.state === 'idle')) {
    const asked = Date.now();
    await page.evaluate(() => 0);
    longestWait = Math.max(longestWait, Date.now() - asked);
  }
  await page.waitForFunction(() => document.body.dataset.overviewMs !== undefined, WAIT);
  const overviewWall = Date.now() - started;
  await page.waitForFunction(() => document.body.dataset.streamsDone === 'true', WAIT);
  const readyWall = Date.now() - started;
  await page.waitForFunction(() => document.body.dataset.bytesMs !== undefined, WAIT);
  const [overviewMs, bytesMs] = await page.$eval('body', (b) => [Number(b.dataset.overviewMs),
                                                                  Number(b.dataset.bytesMs)]);
  t.diagnostic(`10 MB (${expected[0].record.in_bytes} bytes compressed, ${expected[0].blocks.length} blocks): ` +
    `overview drawn ${overviewMs} ms and bytes ${bytesMs} ms after the file was chosen (page's clock); ` +
    `seen by the test (which polls) ${overviewWall} and ${readyWall} ms from the upload call; ` +
    `longest wait for the page while decoding ${longestWait} ms`);
  await expectPageShows(page, expected, large.name);

  // Half way through, the match with the farthest source among the bytes
  // on screen; its source is shown by the link.
  await page.$eval('#goto-byte', (el) => {
    el.value = '5000000';
    el.dispatchEvent(new Event('change'));
  });
  const onScreen = await offsetsOf(page, '#data-rows .hex span');
  let farthest = null;
  for (const out of onScreen.slice(0, 120)) {
    await clickByte(page, out);
    const s = await dataset(page, '#selection');
    if (s.kind === 'match' && (!farthest || Number(s.distance) > Number(farthest.distance))) {
      farthest = s;
    }
  }
  assert.ok(farthest, 'a match among the bytes on screen');
  await clickByte(page, farthest.out);
  await page.click('#selection a.to-source');
  const from = Number(farthest.sourceStart);
  const to = Number(farthest.sourceEnd);
  const shown = await offsetsOf(page, '#data-rows span.src');
  assert.ok(shown.length > 0 && shown[0] === from, `source ${from}-${to} on screen after the link`);
  assert.deepEqual(shown, range(from, Math.min(to, from + shown.length)));
  const bytes = (cls) => page.$$eval(`#data-rows .asc span.${cls}`, (spans) => spans.map((s) => s.textContent).join(''));
  if (Number(farthest.distance) >= Number(farthest.length)) {
    // The source and the match are both on screen when they are close.
    const sel = await bytes('sel');
    if (sel.length === Number(farthest.length)) {
      assert.equal(await bytes('src'), sel);
    }
  }
  t.diagnostic(`match at byte ${farthest.out}: length ${farthest.length}, distance ${farthest.distance}`);

  await mkdir(OUT, { recursive: true });
  await page.close();
});

// 20 million empty fixed blocks, 10 bits each: BFINAL, BTYPE 01, and the
// 7-bit end-of-block code 0000000; the last one final. Four blocks fill
// five bytes, whose set bits are each block's BTYPE low bit (bits 1, 11,
// 21 and 31) and, in the last five, the last block's BFINAL (bit 30):
//
//   02 08 20 80 00   ...   02 08 20 C0 00
function emptyBlocks(count) {
  const data = Buffer.alloc(count / 4 * 5);
  for (let at = 0; at < data.length; at += 5) {
    data.set([0x02, 0x08, 0x20, 0x80], at);
  }
  data[data.length - 2] = 0xc0;
  return data;
}

test('a stream of 20 million blocks shows its first million, with no script error', async () => {
  const count = 20_000_000;
  const path = join(folder, 'empty-blocks.raw');
  await writeFile(path, emptyBlocks(count));
  const errors = pageErrors.length;
  const page = await newPage();
  await openFile(page, path);
  assert.deepEqual(pageErrors.slice(errors).map(String), []);
  assert.equal(await page.$eval('body', (b) => b.dataset.state), 'ready');
  // The record is the whole stream's.
  const row = await dataset(page, '#streams tbody tr');
  assert.deepEqual([row.result, row.inBytes, row.outBytes], ['0', String(count / 4 * 5), '0']);
  // The views hold the first million blocks, and say so.
  const summary = await dataset(page, '#summary');
  assert.equal(summary.blocks, '1000000');
  const panel = await page.$eval('#failure-panel', (p) => ({ hidden: p.hidden, ...p.dataset, text: p.textContent }));
  assert.equal(panel.hidden, false);
  assert.equal(panel.limit, 'blocks');
  assert.match(panel.text.replace(/\u202f/g, ''), /more than 1000000 blocks/);
  const last = await blockShown(page, 999_999);
  assert.deepEqual([last.index, last.bit, last.ended, last.final], ['999999', '9999990', 'true', 'false']);
  await page.close();
});

test('out of memory, the page says so, with no script error', async () => {
  // The site with the module whose memory stops at 64 MB: the 25 MB file
  // fits, the records of a million blocks do not.
  assert.ok(SMALL_MODULE, 'MIRD_WEB_SMALL_MODULE names the small module');
  const site = join(folder, 'small-memory-site');
  await cp(SITE, site, { recursive: true });
  for (const file of ['mird_web.js', 'mird_web.wasm']) {
    await copyFile(join(SMALL_MODULE, file), join(site, 'js', file));
  }
  const path = join(folder, 'empty-blocks.raw');
  await writeFile(path, emptyBlocks(20_000_000));
  const small = await serveFolder(site);
  try {
    const errors = pageErrors.length;
    const page = await newPage(small.url);
    await openFile(page, path);
    assert.deepEqual(pageErrors.slice(errors).map(String), []);
    assert.equal(await page.$eval('body', (b) => b.dataset.state), 'error');
    assert.match(await page.$eval('#status', (e) => e.textContent), /^empty-blocks\.raw: out of memory/);
    await page.close();
  } finally {
    await small.close();
  }
});

test('a stream too large to hold shows its first 256 MiB', async () => {
  // 300 MiB of one byte, a different one every 4096: matches of 258 bytes,
  // 1.4 MB compressed.
  const data = Buffer.alloc(300 * 1024 * 1024, 0x61);
  for (let i = 0; i < data.length; i += 4096) {
    data[i] = i & 0xff;
  }
  const path = join(folder, 'huge.raw');
  await writeFile(path, deflateRawSync(data, { level: 1 }));
  const [expected] = await recordsOf(path);
  const page = await newPage();
  await openFile(page, path);
  const row = await dataset(page, '#streams tbody tr');
  assert.deepEqual([row.result, row.outBytes], ['0', String(data.length)]);
  assert.equal(row.outBytes, String(expected.record.out_bytes));
  const summary = await dataset(page, '#summary');
  const capacity = 256 * 1024 * 1024;
  const shown = Number(summary.shownBytes);
  assert.ok(shown <= capacity && shown > capacity - 65536, `shown ${shown}`);
  assert.equal(await page.$eval('#failure-panel', (p) => p.hidden), false);
  // The last byte shown is there to select, and is what was compressed.
  await page.$eval('#goto-byte', (el, at) => {
    el.value = String(at);
    el.dispatchEvent(new Event('change'));
  }, shown - 1);
  const last = await page.$eval(`#data-rows .hex span[data-o="${shown - 1}"]`, (s) => s.textContent);
  assert.equal(last, data[shown - 1].toString(16).padStart(2, '0'));
  assert.equal(await page.$$eval(`#data-rows span[data-o="${shown}"]`, (s) => s.length), 0);
  await page.close();

  // In a gzip member, its CRC-32 is checked over every byte, those shown
  // and those beyond, as mird-inspect checks it: right, then spoilt.
  const gzip = gzipSync(data, { level: 1 });
  for (const [name, spoil, check] of [['huge.gz', 0, 'ok'], ['huge-bad-crc.gz', 1, 'mismatch']]) {
    const member = Buffer.from(gzip);
    member[member.length - 8] ^= spoil; // the CRC-32's low byte
    const gzipPath = join(folder, name);
    await writeFile(gzipPath, member);
    const [inspected] = await recordsOf(gzipPath);
    assert.equal(inspected.record.check, check, name);
    const gzipPage = await newPage();
    await openFile(gzipPage, gzipPath);
    const gzipRow = await dataset(gzipPage, '#streams tbody tr');
    assert.deepEqual([gzipRow.container, gzipRow.check, gzipRow.outBytes], ['gzip', check, String(data.length)], name);
    assert.equal((await dataset(gzipPage, '#failure-panel')).limit, 'bytes', name);
    await gzipPage.close();
  }
});

test('screenshot', async () => {
  // A real file: the project's README and manual page in one gzip file of
  // two named members, deflated with small blocks so that the strip shows
  // them.
  const source = process.env.MIRD_WEB_SOURCE_DIR;
  const member = (name, data) => {
    const packed = deflateRawSync(data, { level: 9, memLevel: 3 });
    return Buffer.concat([Buffer.from([0x1f, 0x8b, 8, 0x08, 0, 0, 0, 0, 2, 3]),
      Buffer.from(`${name}\0`, 'latin1'), packed, crc32Trailer(data)]);
  };
  const readme = await readFile(join(source, 'README.md'));
  const manual = await readFile(join(source, 'mird.1.in'));
  const path = join(folder, 'mird-docs.gz');
  await writeFile(path, Buffer.concat([member('README.md', readme), member('mird.1.in', manual)]));
  const page = await newPage();
  await page.setViewport({ width: 1200, height: 900 });
  await openFile(page, path);
  await blockShown(page, 3);
  const first = Number((await dataset(page, '#block-detail')).out);
  await page.$eval('#goto-byte', (el, at) => {
    el.value = String(at);
    el.dispatchEvent(new Event('change'));
  }, first + 200);
  // The first match on screen from there with its source in view too.
  for (const out of await offsetsOf(page, '#data-rows .hex span')) {
    if (out < first + 200) {
      continue;
    }
    await clickByte(page, out);
    const s = await dataset(page, '#selection');
    if (s.kind === 'match' && Number(s.distance) < 150 && Number(s.length) >= 6) {
      break;
    }
  }
  await blockShown(page, 3);
  assert.equal(await page.$eval('body', (b) => b.dataset.state), 'ready');
  assert.equal((await dataset(page, '#selection')).kind, 'match');
  await mkdir(OUT, { recursive: true });
  const shot = join(OUT, 'screenshot.png');
  await rm(shot, { force: true }); // so that a run's own shot is what is checked
  await page.screenshot({ path: shot });
  // A PNG (signature, then IHDR first) of the viewport's size.
  const png = await readFile(shot);
  assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  assert.equal(png.toString('latin1', 12, 16), 'IHDR');
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1200, 900]);
  if (process.env.MIRD_WEB_SCREENSHOT) {
    await copyFile(shot, process.env.MIRD_WEB_SCREENSHOT);
  }
  await page.close();
});

test('no script error on the page', () => {
  assert.deepEqual(pageErrors.map(String), []);
});
