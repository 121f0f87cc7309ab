// The decoded bytes as hex (16 a row, with their characters) or as text
// (64 a row), fewer a row where the view is too narrow for those, each byte
// on the colour of its cost in bits. Only the rows on screen exist
// (virtual_rows.js), so a stream of many megabytes scrolls as one of a
// few. The arrow keys move the selected byte, Enter goes to a match's
// source.
//
// Selecting a byte shows the literal, stored byte or match it came from; a
// match's bytes and the bytes it copied (its source, in whatever block they
// are) are outlined, with links that scroll to either.
import { bitOffset, byteValue, count, escapeHtml } from './format.js';
import { VirtualRows } from './virtual_rows.js';

const ROW_PX = 18;
// Bytes a row, widest first, and the width of a row of n in characters:
// the offset (9 and some padding), then 2.6 a byte and the characters, or
// one a byte.
const PER_ROW = { hex: [16, 8, 4], text: [64, 32, 16] };
const ROW_CH = { hex: (n) => 11 + 3.6 * n, text: (n) => 10 + n };
const HEX = Array.from({ length: 256 }, (_, v) => v.toString(16).padStart(2, '0'));

// How a byte shows as a character: printable ASCII as itself (escaped for
// HTML), line feed and tab as arrows, anything else as a dot.
const CHAR = Array.from({ length: 256 }, (_, v) => {
  if (v === 0x0a) {
    return '↵';
  }
  if (v === 0x09) {
    return '→';
  }
  return v >= 0x20 && v < 0x7f ? escapeHtml(String.fromCharCode(v)) : '·';
});

export class DecodedView {
  // elements: scroller, spacer, rows, selection, range; onSelect(origin) on
  // a new selection; onView(from, to) when the bytes on screen change.
  constructor(elements, { onSelect, onView }) {
    Object.assign(this, elements);
    this.onSelect = onSelect;
    this.onView = onView;
    this.stream = null;
    this.mode = 'hex';
    this.columns = 16;    // bytes a row, as the mode and the width allow
    this.charPx = 0;      // a monospace character's width, once measured
    this.selected = null; // [from, to) of the selection
    this.source = null;   // [from, to) of the selected match's source
    this.view = new VirtualRows(elements, ROW_PX, () => this.render());
    this.rows.addEventListener('click', (event) => {
      const at = event.target.dataset?.o;
      if (at !== undefined) {
        this.select(Number(at));
      }
    });
    this.scroller.addEventListener('keydown', (event) => this.key(event));
    this.selection.addEventListener('click', (event) => {
      const to = event.target.dataset?.scrollTo;
      if (to !== undefined) {
        event.preventDefault();
        this.scrollToByte(Number(to));
      }
    });
  }

  show(stream) {
    this.stream = stream;
    this.renderedKey = null;
    this.selected = null;
    this.source = null;
    this.cursor = 0;
    this.selection.innerHTML = stream.produced > 0
      ? 'Select a byte to see the literal or match it came from.'
      : 'No byte was decoded.';
    this.selection.className = 'selection muted';
    this.columns = this.fittingColumns();
    this.layout();
    this.scroller.scrollTop = 0;
    this.render();
  }

  setMode(mode) {
    const top = this.view.firstRow() * this.perRow();
    this.mode = mode;
    this.columns = this.fittingColumns();
    this.layout();
    this.scrollToByte(top, false);
    this.render();
  }

  perRow() {
    return this.columns;
  }

  // The most bytes a row that fit the scroller's width.
  fittingColumns() {
    if (!this.charPx) {
      const probe = document.createElement('span');
      probe.textContent = '0'.repeat(100);
      probe.style.visibility = 'hidden';
      this.rows.append(probe);
      this.charPx = probe.getBoundingClientRect().width / 100;
      probe.remove();
    }
    const width = this.scroller.clientWidth;
    const choices = PER_ROW[this.mode];
    if (!this.charPx || !width) {
      return choices[0];
    }
    return choices.find((n) => ROW_CH[this.mode](n) * this.charPx <= width) ?? choices[choices.length - 1];
  }

  // Keys in the view: arrows move the selected byte (a row up or down),
  // Page Up and Down a screen, Home and End to the first and last byte,
  // Enter to the selected match's source.
  key(event) {
    const s = this.stream;
    if (!s?.detail || s.produced === 0) {
      return;
    }
    const perRow = this.perRow();
    const page = perRow * Math.max(this.view.visibleRows() - 2, 1);
    const at = this.selected ? this.cursor : this.view.firstRow() * perRow;
    const steps = {
      ArrowLeft: -1, ArrowRight: 1, ArrowUp: -perRow, ArrowDown: perRow, PageUp: -page, PageDown: page,
    };
    let to;
    if (event.key in steps) {
      to = this.selected ? at + steps[event.key] : at;
    } else if (event.key === 'Home') {
      to = 0;
    } else if (event.key === 'End') {
      to = s.produced - 1;
    } else if (event.key === 'Enter' && this.source) {
      event.preventDefault();
      this.scrollToByte(this.source[0]);
      return;
    } else {
      return;
    }
    event.preventDefault();
    to = Math.min(Math.max(to, 0), s.produced - 1);
    const { first, last } = this.view.shown();
    const row = Math.floor(to / perRow);
    if (row < first || row >= last - 1) {
      this.view.scrollToRow(Math.max(0, row < first ? row : row - this.view.visibleRows() + 3));
    }
    this.select(to);
  }

  rowCount() {
    return Math.ceil(this.stream.produced / this.perRow());
  }

  layout() {
    this.view.setCount(this.rowCount());
  }

  // Scrolls so that byte `out` is in view: on the top row, or a third of
  // the way down when `gap` asks for rows above it.
  scrollToByte(out, gap = true) {
    const above = gap ? Math.floor(this.view.visibleRows() / 3) : 0;
    this.view.scrollToRow(Math.max(0, Math.floor(out / this.perRow()) - above));
    this.render();
  }

  // The class names of byte `o`: its cost, and whether it is selected or
  // a source byte.
  classOf(o) {
    let name = `c${this.stream.cost[o]}`;
    if (this.selected && o >= this.selected[0] && o < this.selected[1]) {
      name += ' sel';
    }
    if (this.source && o >= this.source[0] && o < this.source[1]) {
      name += ' src';
    }
    return name;
  }

  render() {
    const s = this.stream;
    if (!s) {
      return;
    }
    // A new width may hold more or fewer bytes a row: the byte at the top
    // stays there.
    const fitting = this.fittingColumns();
    if (fitting !== this.columns) {
      const top = this.view.firstRow() * this.columns;
      this.columns = fitting;
      this.layout();
      this.view.scrollToRow(Math.floor(top / fitting));
    }
    const perRow = this.perRow();
    const { first, last } = this.view.shown();
    // Rows still on screen with the same selection are kept; a scroll
    // builds only the rows it brings in.
    const key = `${this.stream.index}|${this.mode}|${perRow}|${this.selected}|${this.source}|${s.produced}`;
    const kids = this.rows.children;
    if (key === this.renderedKey) {
      while (kids.length > 0 && Number(kids[0].dataset.row) < first) {
        kids[0].remove();
      }
      while (kids.length > 0 && Number(kids[kids.length - 1].dataset.row) >= last) {
        kids[kids.length - 1].remove();
      }
    }
    if (key !== this.renderedKey || kids.length === 0) {
      this.rows.innerHTML = this.rowsHtml(first, last);
    } else {
      const kept = Number(kids[0].dataset.row);
      const keptEnd = Number(kids[kids.length - 1].dataset.row) + 1;
      if (first < kept) {
        this.rows.insertAdjacentHTML('afterbegin', this.rowsHtml(first, kept));
      }
      if (keptEnd < last) {
        this.rows.insertAdjacentHTML('beforeend', this.rowsHtml(keptEnd, last));
      }
    }
    this.renderedKey = key;
    this.view.place(first);
    const shownFrom = first * perRow;
    const shownTo = Math.min(last * perRow, s.produced);
    this.range.textContent = s.produced > 0
      ? `bytes ${count(shownFrom)}–${count(Math.max(shownTo - 1, 0))} of ${count(s.produced)}`
      : '';
    Object.assign(this.rows.dataset, { from: shownFrom, to: shownTo, perRow });
    this.onView(shownFrom, shownTo);
  }

  // The HTML of rows [first, last).
  rowsHtml(first, last) {
    const s = this.stream;
    const perRow = this.perRow();
    const html = [];
    for (let row = first; row < last; ++row) {
      const from = row * perRow;
      const to = Math.min(from + perRow, s.produced);
      let hex = '';
      let chars = '';
      for (let o = from; o < to; ++o) {
        const cls = this.classOf(o);
        if (this.mode === 'hex') {
          hex += `<span class="${cls}" data-o="${o}">${HEX[s.bytes[o]]}</span>`;
        }
        chars += `<span class="${cls}" data-o="${o}">${CHAR[s.bytes[o]]}</span>`;
      }
      const offset = `<span class="off">${String(from).padStart(9, ' ')}</span>`;
      html.push(this.mode === 'hex'
        ? `<div class="row" data-row="${row}">${offset}<span class="hex">${hex}</span><span class="asc">${chars}</span></div>`
        : `<div class="row" data-row="${row}">${offset}<span class="txt">${chars}</span></div>`);
    }
    return html.join('');
  }

  // Selects decoded byte `out`, showing where it came from.
  select(out) {
    const s = this.stream;
    if (!s || out < 0 || out >= s.produced) {
      return;
    }
    const origin = s.origin(out);
    this.cursor = out;
    const panel = this.selection;
    panel.className = 'selection';
    for (const key of Object.keys(panel.dataset)) {
      delete panel.dataset[key];
    }
    if (origin.kind === 'match') {
      const m = origin.match;
      const sourceFrom = m.out - m.distance;
      this.selected = [m.out, m.out + m.length];
      this.source = [sourceFrom, sourceFrom + m.length];
      const sourceBlock = s.blockAtOut(sourceFrom);
      Object.assign(panel.dataset, {
        kind: 'match', out: m.out, length: m.length, distance: m.distance, bit: m.bit,
        bits: m.bits, block: origin.block, sourceStart: sourceFrom,
        sourceEnd: sourceFrom + m.length, sourceBlock,
      });
      const where = sourceBlock === origin.block ? 'this block' : `block ${count(sourceBlock)}`;
      panel.innerHTML = `<b>Match</b> in block ${count(origin.block)}: bytes
        ${count(m.out)}–${count(m.out + m.length - 1)} (length ${m.length}), copied from
        ${count(m.distance)} back: bytes ${count(sourceFrom)}–${count(sourceFrom + m.length - 1)}
        in ${where}
        <a href="#" data-scroll-to="${sourceFrom}" class="to-source">show source</a>
        <a href="#" data-scroll-to="${m.out}" class="to-match">show match</a><br>
        <span class="sizes">at bit ${bitOffset(m.bit)}: length code ${m.lengthCodeBits} +
        ${m.lengthExtraBits} extra, distance code ${m.distanceCodeBits} +
        ${m.distanceExtraBits} extra = ${m.bits} bits, ${(m.bits / m.length).toFixed(2)} bits per byte</span>`;
    } else if (origin.kind === 'literal') {
      this.selected = [out, out + 1];
      this.source = null;
      Object.assign(panel.dataset, { kind: 'literal', out, bit: origin.bit, bits: origin.bits, block: origin.block });
      panel.innerHTML = `<b>Literal</b> ${escapeHtml(byteValue(origin.value))} in block
        ${count(origin.block)}: byte ${count(out)}, a ${origin.bits}-bit code at bit ${bitOffset(origin.bit)}`;
    } else {
      this.selected = [out, out + 1];
      this.source = null;
      Object.assign(panel.dataset, { kind: 'stored', out, block: origin.block, streamByte: origin.streamByte });
      panel.innerHTML = `<b>Stored byte</b> ${escapeHtml(byteValue(origin.value))} in block
        ${count(origin.block)}: byte ${count(out)}, sent as it is at stream byte
        ${count(origin.streamByte)} (bit ${count(origin.streamByte * 8)})`;
    }
    this.render();
    this.onSelect(origin);
  }
}
