// Every block in a table: index, bit offset, type, final, header bits,
// body bits, literals, matches, bytes out and bits per byte. Only the rows
// on screen are drawn, so a stream of a million blocks scrolls as one of
// ten (virtual_rows.js). Clicking a row selects its block.
import { bitsPerByte, count } from './format.js';
import { VirtualRows } from './virtual_rows.js';

const ROW_PX = 20;

export class BlockTable {
  constructor({ scroller, spacer, rows }, onSelect) {
    this.rows = rows;
    this.view = new VirtualRows({ scroller, spacer, rows }, ROW_PX, () => this.render());
    this.stream = null;
    this.selected = -1;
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
    this.view.setCount(stream.blockCount);
    this.view.scroller.scrollTop = 0;
    this.render();
  }

  // Selects block `index` and scrolls it into view if it is not.
  select(index) {
    this.selected = index;
    const first = this.view.firstRow();
    if (index < first || index >= first + this.view.visibleRows() - 1) {
      this.view.scrollToRow(Math.max(0, index - 2));
    }
    this.render();
  }

  render() {
    const s = this.stream;
    const { first, last } = this.view.shown();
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
    this.view.place(first);
  }
}
