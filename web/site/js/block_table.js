// Every block in a table: index, bit offset, type, final, header bits,
// body bits, literals, matches, bytes out and bits per byte. Only the rows
// on screen are drawn, so a stream of a million blocks scrolls as one of
// ten (virtual_rows.js). Clicking a row selects its block and shows its
// bytes; in the focused table the arrow keys (Page Up and Down, Home, End)
// move the selection, and Enter shows the selected block's bytes.
import { bitsPerByte, count } from './format.js';
import { VirtualRows } from './virtual_rows.js';

const ROW_PX = 20;

export class BlockTable {
  // onSelect(index) for a block clicked or Enter; onMove(index) for one
  // the keys moved to.
  constructor({ scroller, spacer, rows }, onSelect, onMove) {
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
    scroller.addEventListener('keydown', (event) => {
      const s = this.stream;
      if (!s || s.blockCount === 0) {
        return;
      }
      const page = Math.max(this.view.visibleRows() - 2, 1);
      const at = Math.max(this.selected, 0);
      const to = {
        ArrowDown: at + 1, ArrowUp: at - 1, PageDown: at + page, PageUp: at - page, Home: 0, End: s.blockCount - 1,
      }[event.key];
      if (to !== undefined) {
        event.preventDefault();
        onMove(Math.min(Math.max(to, 0), s.blockCount - 1));
      } else if (event.key === 'Enter' && this.selected >= 0) {
        event.preventDefault();
        onSelect(this.selected);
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
