// The page in use, in headless Chromium: opened and driven by the keyboard
// alone; laid out at 400 px with nothing sideways and no boxes on top of
// one another; the numbers behind every verdict as mird-inspect gives them
// (its --json values, its text's words); a failed stream opened where it
// stopped; the go-to boxes' notes; the colour scale fitted to the stream
// and outlines that show on every colour; progress messages while a 10 MB
// file decodes, and the frame times scrolling its bytes (printed, not
// asserted); an accessibility check with axe-core; the screenshots.
//
// Environment as for page.test.mjs; MIRD_WEB_SHOTS, if set, a folder the
// screenshots are copied to (docs/, the README's).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFile, mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { gzipSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { serveFolder } from './static_server.mjs';
import { launchChromium } from './browser.mjs';
import { writeFixtures, writeLargeFixture, wordText, zipArchive } from './fixtures.mjs';
import { recordsOf, textOf } from './inspect_records.mjs';

const SITE = process.env.MIRD_WEB_SITE;
const CHROMIUM = process.env.MIRD_WEB_CHROMIUM ?? '/usr/bin/chromium';
const OUT = process.env.MIRD_WEB_OUT ?? join(tmpdir(), 'mird-web-test-output');
const WAIT = { timeout: 120_000 };

let folder;
let fixtures;
let server;
let chromium;
const pageErrors = [];
const requests = [];

before(async () => {
  folder = await mkdtemp(join(tmpdir(), 'mird-web-use-'));
  fixtures = Object.fromEntries((await writeFixtures(folder)).map((f) => [f.name, f.path]));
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

async function newPage(width = 1400, height = 1000) {
  const page = await chromium.browser.newPage();
  await page.setViewport({ width, height });
  page.on('pageerror', (error) => pageErrors.push(error));
  page.on('request', (request) => requests.push(request.url()));
  await page.goto(server.url);
  return page;
}

const settled = (page) => page.waitForFunction(
  () => document.body.dataset.streamsDone === 'true' || document.body.dataset.state === 'error', WAIT);

async function openFile(page, path) {
  await (await page.$('#file-input')).uploadFile(path);
  await settled(page);
}

const dataset = (page, selector) => page.$eval(selector, (element) => ({ ...element.dataset }));
const textIn = (page, selector) => page.$eval(selector, (e) => e.textContent.replace(/\u202f/g, '').trim());
const focused = (page) => page.evaluate(() => {
  const e = document.activeElement;
  return e.id || e.closest('[id]')?.id || e.tagName;
});

// Presses Tab until an element `selector` picks has the focus.
async function tabTo(page, selector) {
  for (let i = 0; i < 40; ++i) {
    await page.keyboard.press('Tab');
    if (await page.evaluate((want) => document.activeElement.matches(want), selector)) {
      return;
    }
  }
  assert.fail(`Tab never reached ${selector}`);
}

test('keyboard only: open a file, then the streams, overview, bytes and blocks', async () => {
  const page = await newPage();
  // The first Tab reaches the file input, and Space opens the picker.
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), 'file-input');
  const outline = await page.$eval('.open-button', (label) => getComputedStyle(label).outlineStyle);
  assert.notEqual(outline, 'none', 'the focus shows');
  // The picker is caught once puppeteer has asked to, which may be after
  // the key: then the key again.
  let chooser = null;
  for (let attempt = 0; attempt < 3 && !chooser; ++attempt) {
    const waiting = page.waitForFileChooser({ timeout: 5_000 });
    await new Promise((resolve) => setTimeout(resolve, 200));
    await page.keyboard.press('Space');
    chooser = await waiting.catch(() => null);
  }
  assert.ok(chooser, 'Space on the file input opens the picker');
  await chooser.accept([fixtures['text.gz']]);
  await settled(page);
  assert.equal((await dataset(page, '#streams tbody tr.selected')).index, '0');

  // The streams: the shown row is the one in the tab order; down and Enter
  // open the next.
  await tabTo(page, '#streams tbody tr');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.index), '0');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.index), '1');
  await page.keyboard.press('Enter');
  await settled(page);
  assert.equal((await dataset(page, '#streams tbody tr.selected')).index, '1');

  // The overview: right moves to block 1, Enter shows its first byte.
  await tabTo(page, '#overview');
  await page.keyboard.press('ArrowRight');
  const block = await dataset(page, '#block-detail');
  assert.equal(block.index, '1');
  await page.keyboard.press('Enter');
  assert.ok(Number((await dataset(page, '#data-rows')).from) <= Number(block.out));

  // The bytes: right selects the first byte on screen, then the next.
  await tabTo(page, '#data-scroller');
  await page.keyboard.press('ArrowRight');
  const first = Number((await dataset(page, '#selection')).out);
  await page.keyboard.press('ArrowRight');
  const next = await dataset(page, '#selection');
  assert.ok(Number(next.out) > first || (next.kind === 'match' && Number(next.out) <= first + 1),
            `from ${first} to ${next.out}`);
  await page.keyboard.press('Home');
  assert.equal((await dataset(page, '#selection')).out, '0');

  // The blocks: down moves the selection.
  await tabTo(page, '#block-scroller');
  const before = Number((await dataset(page, '#block-detail')).index);
  await page.keyboard.press('ArrowDown');
  assert.equal(Number((await dataset(page, '#block-detail')).index), before + 1);
  assert.equal(await page.$eval('#block-rows .selected', (r) => r.dataset.index), String(before + 1));
  // Enter shows the block's first byte at the top third of the bytes.
  await page.keyboard.press('End');
  const lastBlock = await dataset(page, '#block-detail');
  await page.keyboard.press('Enter');
  const shown = await dataset(page, '#data-rows');
  assert.ok(Number(shown.from) <= Number(lastBlock.out) && Number(lastBlock.out) < Number(shown.to),
            `block ${lastBlock.index} at byte ${lastBlock.out}, bytes ${shown.from}-${shown.to} shown`);
  // A row a stream: none wraps.
  const heights = await page.$$eval('#streams tbody tr', (trs) => trs.map((tr) => tr.getBoundingClientRect().height));
  assert.ok(heights.every((h) => h < 30), `row heights ${heights}`);
  await page.close();
});

// Boxes that overlap by more than a pixel each way, among the visible
// children of each of `parents`.
function overlapsIn(parents) {
  const found = [];
  for (const parent of document.querySelectorAll(parents)) {
    const boxes = [...parent.children]
      .filter((e) => e.offsetParent !== null && getComputedStyle(e).position !== 'absolute')
      .map((e) => [e, e.getBoundingClientRect()]).filter(([, r]) => r.width > 0 && r.height > 0);
    for (let i = 0; i < boxes.length; ++i) {
      for (let j = i + 1; j < boxes.length; ++j) {
        const [a, ra] = boxes[i];
        const [b, rb] = boxes[j];
        const x = Math.min(ra.right, rb.right) - Math.max(ra.left, rb.left);
        const y = Math.min(ra.bottom, rb.bottom) - Math.max(ra.top, rb.top);
        if (x > 1 && y > 1) {
          found.push(`${a.tagName}#${a.id}.${a.className} / ${b.tagName}#${b.id}.${b.className}`);
        }
      }
    }
  }
  return found;
}

test('400 px: nothing sideways, no boxes on one another, every heading whole', async () => {
  const page = await newPage(400, 900);
  await openFile(page, fixtures['text.gz']);
  const layout = await page.evaluate((overlaps) => {
    // eslint-disable-next-line no-new-func
    const find = new Function(`return (${overlaps})`)();
    const width = document.documentElement.clientWidth;
    // Everything visible ends inside the window, but what scrolls inside
    // a box of its own.
    const inScroller = (e) => {
      for (let p = e.parentElement; p && p !== document.body; p = p.parentElement) {
        if (/(auto|scroll)/.test(getComputedStyle(p).overflowX)) {
          return true;
        }
      }
      return false;
    };
    const outside = [...document.querySelectorAll('main *, header *')]
      .filter((e) => e.offsetParent !== null && !inScroller(e))
      .filter((e) => e.getBoundingClientRect().right > width + 0.5)
      .map((e) => `${e.tagName}#${e.id}.${e.className}`);
    const cut = [...document.querySelectorAll('.block-head span, #streams th')]
      .filter((e) => e.scrollWidth > e.clientWidth + 1).map((e) => e.textContent);
    const rows = document.getElementById('data-rows');
    return {
      scrollWidth: document.documentElement.scrollWidth, width, outside, cut,
      overlaps: find('main, .top, .panel, .toolbar, .legend-row, .histograms, h2, .columns, .failure dl'),
      bytesFit: rows.scrollWidth <= document.getElementById('data-scroller').clientWidth,
      perRow: rows.dataset.perRow,
    };
  }, overlapsIn.toString());
  assert.ok(layout.scrollWidth <= layout.width, `page ${layout.scrollWidth} px wide in ${layout.width}`);
  assert.deepEqual(layout.outside, []);
  assert.deepEqual(layout.overlaps, []);
  assert.deepEqual(layout.cut, [], 'headings cut short');
  assert.ok(layout.bytesFit, `the byte rows (${layout.perRow} a row) fit their view`);
  assert.ok(Number(layout.perRow) < 16);
  // A line a stream, the table scrolling sideways in its box.
  const heights = await page.$$eval('#streams tbody tr', (trs) => trs.map((tr) => tr.getBoundingClientRect().height));
  assert.ok(heights.every((h) => h < 30), `row heights ${heights}`);
  await mkdir(OUT, { recursive: true });
  await page.screenshot({ path: join(OUT, 'page-400.png'), fullPage: true });
  await page.close();
});

// A gzip member with both trailer fields spoilt, and one cut short.
function spoiltGzip(data) {
  const member = Buffer.from(gzipSync(data, { level: 6 }));
  member[member.length - 8] ^= 0x5a; // CRC-32's low byte
  member[member.length - 4] ^= 0x01; // ISIZE's low byte
  return member;
}

test('the numbers behind every verdict, as mird-inspect gives them', async () => {
  const text = wordText(50_000, 3);
  const bad = join(folder, 'bad.gz');
  await writeFile(bad, Buffer.concat([spoiltGzip(text),
    gzipSync(text).subarray(0, 3000)]));
  const files = [bad, fixtures['text.zz'], fixtures['image.png'], fixtures['three.zip'], fixtures['text.gz']];
  const page = await newPage();
  let seen = 0;
  for (const path of files) {
    const expected = await recordsOf(path);
    const report = await textOf(path);
    await openFile(page, path);
    for (const { record, error } of expected) {
      // A row not decoded shows its numbers too.
      await page.click(`#streams tbody tr[data-index="${record.index}"]`);
      await settled(page);
      const where = `${path}, stream ${record.index}`;
      // mird-inspect's summary line of this stream.
      const line = report.split('\n').find((l) => l.includes(`: stream ${record.index}: `));
      const container = (await textIn(page, '#stream-details dd')).replace(/^\d+: /, '');
      assert.ok(line.includes(`: ${container}, `), `${where}: "${container}" in "${line}"`);
      const hex = (v) => v.toString(16).padStart(8, '0');
      const words = (status, e, a, show) => {
        if (status === 'ok') {
          return `${show(a)} ok`;
        }
        return status === 'mismatch' ? `mismatch: the wrapper says ${show(e)}, the data gives ${show(a)}` : 'unchecked';
      };
      if (record.checksum !== 'none') {
        const shown = await textIn(page, '#stream-details dd[data-check="checksum"]');
        assert.equal(shown, words(record.checksum_status, record.checksum_expected, record.checksum_actual, hex), where);
        assert.ok(line.includes(`; ${record.checksum} ${shown}`), `${where}: "${shown}" in "${line}"`);
        seen += 1;
      }
      if (record.size_status !== 'absent') {
        const shown = await textIn(page, '#stream-details dd[data-check="size"]');
        assert.equal(shown.replace(' (modulo 2^32)', ''),
          words(record.size_status, record.size_expected, record.size_actual, String), where);
        assert.ok(line.includes(`; size ${shown}`), `${where}: "${shown}" in "${line}"`);
      }
      const row = await page.$eval(`#streams tbody tr[data-index="${record.index}"]`,
        (tr) => tr.cells[7].textContent);
      assert.equal(row, record.checksum === 'none' ? 'none' : `${record.checksum} ${record.checksum_status}`, where);
      if (error) {
        assert.equal((await dataset(page, '#failure-panel')).fileOffset, String(error.file_offset), where);
        assert.match(await textIn(page, '#failure-panel .failure-file-byte'), new RegExp(`^${error.file_offset}:`));
        assert.ok(line.includes('unchecked') || record.checksum === 'none', `${where}: unchecked`);
      }
    }
  }
  assert.ok(seen >= 6, `${seen} checksums compared`);
  // The spoilt member's numbers are both mismatches, the cut one unchecked.
  await openFile(page, bad);
  assert.match(await textIn(page, '#stream-details dd[data-check="checksum"]'), /^mismatch: /);
  assert.match(await textIn(page, '#stream-details dd[data-check="size"]'), /^mismatch: /);
  await page.click('#streams tbody tr[data-index="1"]');
  await settled(page);
  assert.equal(await textIn(page, '#stream-details dd[data-check="checksum"]'), 'unchecked');
  await page.close();
});

test('a failed stream opens where it stopped; empty and noise get a sentence', async () => {
  const [{ error, record }] = await recordsOf(fixtures['cut.raw']);
  const page = await newPage();
  await openFile(page, fixtures['cut.raw']);
  await page.waitForFunction(() => document.body.dataset.bytesMs !== undefined, WAIT);
  const rows = await dataset(page, '#data-rows');
  const last = record.out_bytes - 1;
  assert.ok(Number(rows.from) <= last && last < Number(rows.to), `byte ${last} in ${rows.from}-${rows.to}`);
  const holds = (sel) => Number(sel.out) <= last && last < Number(sel.out) + Number(sel.length ?? 1);
  assert.ok(holds(await dataset(page, '#selection')), 'the last byte selected');
  const block = await dataset(page, '#block-detail');
  assert.deepEqual([block.index, block.ended], [String(error.block), 'false']);
  assert.match(await textIn(page, '#block-detail'), /ended\s*no: decoding stopped in it/);
  assert.doesNotMatch(await textIn(page, '#block-detail'), /end-of-block code included/);
  // Away and back by the button.
  await page.$eval('#goto-byte', (el) => {
    el.value = '0';
    el.dispatchEvent(new Event('change'));
  });
  assert.equal((await dataset(page, '#selection')).out, '0');
  await page.click('#failure-panel .to-failure');
  assert.ok(holds(await dataset(page, '#selection')), 'the last byte selected again');
  await page.close();

  const empty = join(folder, 'empty');
  const noise = join(folder, 'noise');
  await writeFile(empty, Buffer.alloc(0));
  await writeFile(noise, Buffer.from(Array.from({ length: 4096 }, (_, i) => (i * 2654435761) >>> 24)));
  for (const [path, words] of [[empty, /^No gzip, zlib, zip or PNG signature was found, and the file does not decode as raw DEFLATE; it is empty\.$/],
                               [noise, /^No gzip, zlib, zip or PNG signature was found, and the file does not decode as raw DEFLATE\.$/]]) {
    const p = await newPage();
    await openFile(p, path);
    assert.match(await textIn(p, '#failure-panel .failure-sentence'), words, path);
    const shown = await p.$$eval('main > section, .columns > section', (s) => s.filter((e) => !e.hidden).map((e) => e.id));
    assert.deepEqual(shown, ['streams-panel', 'failure-panel'], path);
    await p.close();
  }
});

test('a long streams list stays in its box, counted, filtered and sorted', async () => {
  // 120 entries: names e000.txt to e119.txt, sizes growing with the index
  // but for every tenth, which is the largest.
  const entries = Array.from({ length: 120 }, (_, i) => ({
    name: `e${String(i).padStart(3, '0')}.txt`, data: wordText(i % 10 === 0 ? 9_000 : 200 + i * 10, i + 1),
  }));
  const path = join(folder, 'many.zip');
  await writeFile(path, zipArchive(entries));
  const page = await newPage(1400, 900);
  await openFile(page, path);
  assert.equal(await textIn(page, '#stream-count'), '120 streams');
  const box = await page.$eval('#streams-scroller', (e) => e.getBoundingClientRect().height);
  assert.ok(box <= 300, `the list is ${box} px tall`);
  const next = await page.$eval('#overview-panel', (e) => e.getBoundingClientRect().top);
  assert.ok(next < 900, `the blocks start at ${next} px`);
  const names = () => page.$$eval('#streams tbody tr', (trs) => trs.map((tr) => tr.dataset.name));

  await page.type('#stream-filter', 'e11');
  assert.deepEqual(await names(), ['e110.txt', 'e111.txt', 'e112.txt', 'e113.txt', 'e114.txt', 'e115.txt',
    'e116.txt', 'e117.txt', 'e118.txt', 'e119.txt']);
  assert.equal(await textIn(page, '#stream-shown'), '10 of 120 shown');
  await page.$eval('#stream-filter', (e) => {
    e.value = '';
    e.dispatchEvent(new Event('input'));
  });
  // By bytes out, largest first: the tenths, in order of their index.
  await page.click('#streams th[data-sort="out_bytes"] button');
  await page.click('#streams th[data-sort="out_bytes"] button');
  assert.equal(await page.$eval('#streams th[data-sort="out_bytes"]', (th) => th.getAttribute('aria-sort')), 'descending');
  assert.deepEqual((await names()).slice(0, 3), ['e000.txt', 'e010.txt', 'e020.txt']);
  assert.equal((await names()).at(-1), 'e001.txt');
  await page.close();
});

test('the go-to boxes say when a value is out of range or not a number', async () => {
  const page = await newPage();
  await openFile(page, fixtures['text.raw']);
  const blocks = (await recordsOf(fixtures['text.raw']))[0].blocks.length;
  const put = async (id, value) => {
    await page.$eval(`#${id}`, (el, v) => {
      el.value = v;
      el.dispatchEvent(new Event('change'));
    }, value);
    return [await textIn(page, `#${id}-note`), await page.$eval(`#${id}`, (el) => el.getAttribute('aria-invalid'))];
  };
  assert.deepEqual(await put('goto-byte', '1e3'),
    ['"1e3" is not a byte offset: write it in decimal, or in hex after 0x', 'true']);
  assert.match((await put('goto-byte', '99999999'))[0], /^byte 99999999 is past the last, \d+$/);
  assert.deepEqual(await put('goto-byte', '0x10'), ['', null]);
  assert.equal((await dataset(page, '#selection')).out, '16');
  assert.deepEqual(await put('goto-block', '5000'), [`block 5000 is past the last, ${blocks - 1}`, 'true']);
  assert.deepEqual(await put('goto-block', 'two'), ['"two" is not a block number', 'true']);
  assert.deepEqual(await put('goto-block', '2'), ['', null]);
  assert.equal((await dataset(page, '#block-detail')).index, '2');
  await page.close();
});

// WCAG's contrast ratio of two [r, g, b].
function contrast(a, b) {
  const lum = (c) => {
    const [r, g, bl] = c.map((v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

test('the colour scale fits the stream; outlines show on every colour', async () => {
  const [{ blocks }] = await recordsOf(fixtures['text.raw']);
  const perByte = blocks.filter((b) => b.out_bytes > 0).map((b) => (b.end_bit - b.bit) / b.out_bytes);
  const page = await newPage();
  await openFile(page, fixtures['text.raw']);
  const legend = await dataset(page, '#legend');
  const low = Math.min(...perByte);
  const high = Math.max(...perByte);
  // The range holds every block's, and is not much wider (half a bit at least).
  assert.ok(Number(legend.low) <= low + 0.005 && Number(legend.high) >= high - 0.005, `${legend.low}-${legend.high}`);
  assert.ok(Number(legend.high) - Number(legend.low) <= Math.max(high - low, 0.5) + 0.02);
  await page.click('#fixed-scale');
  assert.deepEqual([(await dataset(page, '#legend')).low, (await dataset(page, '#legend')).high], ['0.00', '16.00']);

  // The selection's and the source's rings against each of the 256 cost
  // colours: one of their colours stands out (3:1) on every one.
  const weakest = await page.evaluate(() => {
    const rows = document.getElementById('data-rows');
    const parse = (text) => [...text.matchAll(/rgba?\((\d+), (\d+), (\d+)/g)].map((m) => m.slice(1, 4).map(Number));
    const found = [];
    for (const kind of ['sel', 'src']) {
      for (let c = 0; c < 256; ++c) {
        const span = document.createElement('span');
        span.className = `c${c} ${kind}`;
        rows.append(span);
        const style = getComputedStyle(span);
        found.push({ kind, c, ground: parse(style.backgroundColor)[0], rings: parse(style.boxShadow) });
        span.remove();
      }
    }
    return found;
  });
  let worst = Infinity;
  for (const { kind, c, ground, rings } of weakest) {
    assert.ok(rings.length > 0, `${kind} c${c} has rings`);
    const best = Math.max(...rings.map((ring) => contrast(ring, ground)));
    assert.ok(best >= 3, `${kind} on c${c}: ${best.toFixed(2)}`);
    worst = Math.min(worst, best);
  }
  await page.close();
});

test('10 MB: progress while it decodes; frame times scrolling its bytes', async (t) => {
  const large = await writeLargeFixture(folder);
  const [{ record }] = await recordsOf(large.path);
  const page = await newPage();
  await openFile(page, large.path);
  const body = await dataset(page, 'body');
  const messages = Number(body.progressMessages);
  assert.ok(messages >= Math.floor(record.in_bytes / (1 << 20)) - 1 && messages > 0, `${messages} messages`);
  assert.ok(Number(body.progressDone) <= Number(body.progressTotal));
  assert.equal(Number(body.progressTotal), record.in_bytes);
  // The overview was drawn from the blocks of the progress messages: the
  // first of the stream's.
  const soFar = Number(body.blocksSoFar);
  assert.ok(soFar > 0 && soFar <= record.blocks, `${soFar} of ${record.blocks} blocks drawn while decoding`);
  await page.waitForFunction(() => document.body.dataset.bytesMs !== undefined, WAIT);

  // 240 frames of scrolling by four rows a frame, timed by the frames'
  // own timestamps; the strip is not painted again meanwhile.
  const paints = (await dataset(page, '#overview')).stripPaints;
  const frames = await page.evaluate(() => new Promise((resolve) => {
    const scroller = document.getElementById('data-scroller');
    const times = [];
    const step = (now) => {
      times.push(now);
      scroller.scrollTop += 72;
      if (times.length < 241) {
        requestAnimationFrame(step);
      } else {
        resolve(times.slice(1).map((t, i) => t - times[i]));
      }
    };
    requestAnimationFrame(step);
  }));
  const sorted = [...frames].sort((a, b) => a - b);
  const median = sorted[sorted.length >> 1];
  t.diagnostic(`scrolling 10 MB's bytes: median frame ${median.toFixed(1)} ms, 90th percentile ` +
    `${sorted[Math.floor(sorted.length * 0.9)].toFixed(1)} ms over ${frames.length} frames; ` +
    `${messages} progress messages for ${record.in_bytes} bytes`);
  assert.equal((await dataset(page, '#overview')).stripPaints, paints, 'the strip is not painted while scrolling');
  assert.ok(Number((await dataset(page, '#data-rows')).from) > 0, 'the bytes scrolled');
  await page.close();
});

test('axe-core finds nothing serious or critical, at 1400 and 400 px', async () => {
  const axe = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
  for (const width of [1400, 400]) {
    const page = await newPage(width, 900);
    await openFile(page, fixtures['three.zip']);
    await page.waitForFunction(() => document.body.dataset.bytesMs !== undefined, WAIT);
    await page.addScriptTag({ path: axe });
    const found = await page.evaluate(async () => {
      const result = await window.axe.run(document);
      return result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
        .map((v) => `${v.impact} ${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
    });
    assert.deepEqual(found, [], `${width} px`);
    await page.close();
  }
});

test('screenshots at 400 and 1400 px', async () => {
  await mkdir(OUT, { recursive: true });
  for (const [width, height] of [[400, 1400], [1400, 1000]]) {
    const page = await newPage(width, height);
    await openFile(page, fixtures['cut.raw']);
    await page.waitForFunction(() => document.body.dataset.bytesMs !== undefined, WAIT);
    const shot = join(OUT, `page-${width}.png`);
    await page.screenshot({ path: shot });
    if (process.env.MIRD_WEB_SHOTS) {
      await copyFile(shot, join(process.env.MIRD_WEB_SHOTS, `page-${width}.png`));
    }
    await page.close();
  }
});

test('no script error, and nothing fetched but the page\'s own files', () => {
  assert.deepEqual(pageErrors.map(String), []);
  assert.deepEqual(requests.filter((url) => !url.startsWith(server.url)), []);
});
