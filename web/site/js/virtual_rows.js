// The windowing behind the page's long scrolling views (the block table and
// the decoded bytes): rows of one height, of which only those on screen
// exist. The scroller holds an empty spacer as tall as all the rows, scaled
// down past what a browser lays out, and the element of the rows drawn,
// moved to where they show; every scroll and resize draws them again, at
// most once a frame.

const MAX_SPACER_PX = 4_000_000; // browsers stop laying out somewhere past 16 million pixels

export class VirtualRows {
  // elements: scroller, spacer, rows; rowPx: a row's height; render(): draws
  // the rows in view, called on scrolls and resizes once there are rows.
  constructor({ scroller, spacer, rows }, rowPx, render) {
    Object.assign(this, { scroller, spacer, rows, rowPx });
    this.count = -1; // rows in all, -1 until setCount
    this.frame = 0;
    this.render = render;
    scroller.addEventListener('scroll', () => this.schedule());
    new ResizeObserver(() => this.count >= 0 && this.schedule()).observe(scroller);
  }

  // There are `count` rows: the spacer stands for them.
  setCount(count) {
    this.count = count;
    this.spacer.style.height = `${Math.min(count * this.rowPx, MAX_SPACER_PX)}px`;
  }

  // Whether the spacer stands for the rows at their height, or scaled.
  exact() {
    return this.count * this.rowPx <= MAX_SPACER_PX;
  }

  visibleRows() {
    return Math.ceil(this.scroller.clientHeight / this.rowPx) + 1;
  }

  // The rows a scaled spacer can bring to the top.
  lastTopRow() {
    return Math.max(0, this.count - this.visibleRows() + 1);
  }

  // The row at the top of the view.
  firstRow() {
    if (this.exact()) {
      return Math.floor(this.scroller.scrollTop / this.rowPx);
    }
    const range = this.scroller.scrollHeight - this.scroller.clientHeight;
    return Math.round((this.scroller.scrollTop / Math.max(range, 1)) * this.lastTopRow());
  }

  // The rows to draw: [first, last).
  shown() {
    const first = this.firstRow();
    return { first, last: Math.min(first + this.visibleRows(), this.count) };
  }

  // Scrolls so that `row` is at the top (as near as a scaled spacer goes).
  scrollToRow(row) {
    if (this.exact()) {
      this.scroller.scrollTop = row * this.rowPx;
    } else {
      const range = this.scroller.scrollHeight - this.scroller.clientHeight;
      this.scroller.scrollTop = (Math.min(row, this.lastTopRow()) / Math.max(this.lastTopRow(), 1)) * range;
    }
  }

  // Puts the rows element, whose first row is `first`, where it shows.
  place(first) {
    this.rows.style.top = `${this.exact() ? first * this.rowPx : this.scroller.scrollTop}px`;
  }

  schedule() {
    if (!this.frame) {
      this.frame = requestAnimationFrame(() => {
        this.frame = 0;
        this.render();
      });
    }
  }
}
