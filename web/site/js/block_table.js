// Every block in a table: index, bit offset, type, final, header bits,
// body bits, literals, matches, bytes out and bits per byte. Only the rows
// on screen are drawn, so a stream of a million blocks scrolls as one of
// ten. Clicking a row selects its block.
import { bitsPerByte, count } from './format.js';

const ROW_PX = 20;

export class BlockTable {
  constructor({ scroller, spacer, rows }, onSelect) {
    Object.assign(this, { scroller, spacer, rows });
    this.stream = null;
    this.selected = -1;
    this.frame = 0;
    scroller.addEventListener('scroll', () => this.schedule());
    new ResizeObserver(() => this.stream && this.schedule()).observe(scroller);
    rows.addEventListener('click', (event) => {
      const row = event.target.closest('[data-index]');
      if (row) {
        onSelect(Number(row.dataset.index));
      }
    });
  }

  show(stream) {
    this.stream = stream;
    this.selected = -1;
    // Past a few hundred thousand rows the spacer's height is scaled, as
    // in the data view.
    this.spacer.style.height = `${Math.min(stream.blockCount * ROW_PX, 4_000_000)}px`;
    this.scroller.scrollTop = 0;
    this.render();
  }

  exact() {
    return this.stream.blockCount * ROW_PX <= 4_000_000;
  }

  visibleRows() {
    return Math.ceil(this.scroller.clientHeight / ROW_PX) + 1;
  }

  lastTopRow() {
    return Math.max(0, this.stream.blockCount - this.visibleRows() + 1);
  }

  firstRow() {
    if (this.exact()) {
      return Math.floor(this.scroller.scrollTop / ROW_PX);
    }
    const range = this.scroller.scrollHeight - this.scroller.clientHeight;
    return Math.round((this.scroller.scrollTop / Math.max(range, 1)) * this.lastTopRow());
  }

  // Selects block `index` and scrolls it into view if it is not.
  select(index) {
    this.selected = index;
    const first = this.firstRow();
    if (index < first || index >= first + this.visibleRows() - 1) {
      const row = Math.max(0, index - 2);
      if (this.exact()) {
        this.scroller.scrollTop = row * ROW_PX;
      } else {
        const range = this.scroller.scrollHeight - this.scroller.clientHeight;
        this.scroller.scrollTop = (Math.min(row, this.lastTopRow()) / Math.max(this.lastTopRow(), 1)) * range;
      }
    }
    this.render();
  }

  schedule() {
    if (!this.frame) {
      this.frame = requestAnimationFrame(() => {
        this.frame = 0;
        this.render();
      });
    }
  }

  render() {
    const s = this.stream;
    const first = this.firstRow();
    const last = Math.min(first + this.visibleRows(), s.blockCount);
    const html = [];
    for (let i = first; i < last; ++i) {
      const b = s.block(i);
      const classes = ['block-row'];
      if (i === this.selected) {
        classes.push('selected');
      }
      if (!b.ended) {
        classes.push('failed');
      }
      html.push(`<div class="${classes.join(' ')}" data-index="${i}">
        <span>${count(i)}</span><span>${count(b.bit)}</span><span>${b.typeName}</span>
        <span>${b.final ? 'yes' : ''}</span><span>${count(b.header_bits)}</span>
        <span>${count(b.bodyBits)}${b.ended ? '' : ' ✕'}</span><span>${count(b.literals)}</span>
        <span>${count(b.matches)}</span><span>${count(b.out_bytes)}</span>
        <span>${bitsPerByte(b.totalBits, b.out_bytes)}</span></div>`);
    }
    this.rows.innerHTML = html.join('');
    this.rows.style.top = `${this.exact() ? first * ROW_PX : this.scroller.scrollTop}px`;
  }
}
