// The overview strip: the stream's blocks side by side, each as wide as the
// bytes it decoded to and coloured by its bits per byte (header included).
// Blocks narrower than a pixel share it, the pixel coloured by their bits
// over their bytes. The pass over the blocks that finds each pixel's colour
// and the boundaries runs once per stream and width (show, resize), and
// paints them into a canvas of its own; a draw (every scroll frame of the
// data view, every selection) copies that canvas and adds the marks, so it
// costs neither the blocks nor a fill per column.
// Below the strip: the part the data view shows. A failed stream ends in a
// red mark.
import { cssColour } from './thermal.js';

const STRIP = 40; // height of the blocks, CSS pixels
const VIEW_MARK = 6;

export class Overview {
  // onPick(out) when the strip is clicked at decoded byte `out`.
  constructor(canvas, onPick) {
    this.canvas = canvas;
    this.stream = null;
    this.selected = -1;
    this.view = null;
    this.strip = null; // the stream's columns at one width: see layout()
    this.paints = 0;   // times the strip was painted, for the tests
    canvas.addEventListener('click', (event) => {
      if (!this.stream || this.stream.produced === 0) {
        return;
      }
      const box = canvas.getBoundingClientRect();
      const fraction = (event.clientX - box.left) / box.width;
      onPick(Math.min(Math.floor(fraction * this.stream.produced), this.stream.produced - 1));
    });
    new ResizeObserver(() => this.stream && this.draw()).observe(canvas);
  }

  show(stream) {
    this.stream = stream;
    this.selected = -1;
    this.view = null;
    this.strip = null;
    this.draw();
  }

  // Selecting the block already selected, or showing the same bytes again
  // (clicking a byte re-renders the data view, then selects its block),
  // draws nothing.
  select(block) {
    if (block === this.selected) {
      return;
    }
    this.selected = block;
    this.draw();
  }

  // The decoded bytes [from, to) the data view shows.
  showView(from, to) {
    if (this.view && this.view[0] === from && this.view[1] === to) {
      return;
    }
    this.view = [from, to];
    this.draw();
  }

  // The strip at `width` pixels: each column's colour (null where no byte
  // falls) and the x of each block boundary drawn, from one pass over the
  // blocks; kept until the stream or the width changes.
  layout(width) {
    if (this.strip && this.strip.width === width) {
      return this.strip;
    }
    const s = this.stream;
    const { bits, bytes } = this.columns(width);
    const colours = new Array(width);
    for (let x = 0; x < width; ++x) {
      colours[x] = bytes[x] > 0 ? cssColour(bits[x] / bytes[x]) : null;
    }
    // Block boundaries, where blocks are wide enough to tell apart.
    const scale = width / s.produced;
    const boundaries = [];
    for (let i = 1; i < s.blockCount; ++i) {
      const x = s.blockField(i, 'out') * scale;
      const previous = s.blockField(i - 1, 'out') * scale;
      if (x - previous >= 4) {
        boundaries.push(Math.round(x));
      }
    }
    this.strip = { width, colours, boundaries };
    return this.strip;
  }

  // Bits and bytes of every pixel column of the strip.
  columns(width) {
    const s = this.stream;
    const bits = new Float64Array(width);
    const bytes = new Float64Array(width);
    const scale = width / s.produced;
    for (let i = 0; i < s.blockCount; ++i) {
      const out = s.blockField(i, 'out');
      const n = s.blockField(i, 'out_bytes');
      if (n === 0) {
        continue;
      }
      const blockBits = s.blockField(i, 'end_bit') - s.blockField(i, 'bit');
      const x0 = out * scale;
      const x1 = (out + n) * scale;
      for (let x = Math.floor(x0); x < Math.min(Math.ceil(x1), width); ++x) {
        const share = (Math.min(x + 1, x1) - Math.max(x, x0)) / (x1 - x0);
        bits[x] += blockBits * share;
        bytes[x] += n * share;
      }
    }
    return { bits, bytes };
  }

  // The strip's colours and boundaries painted once per layout into a
  // canvas of their own, which every draw copies: a scroll frame costs one
  // copy and the marks, not a fill per column.
  paintStrip(width, ratio) {
    const { colours, boundaries } = this.layout(width);
    if (this.strip.painted?.ratio === ratio) {
      return this.strip.painted.canvas;
    }
    const canvas = document.createElement('canvas');
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(STRIP * ratio);
    const g = canvas.getContext('2d');
    g.scale(ratio, ratio);
    g.fillStyle = '#eef0f4';
    g.fillRect(0, 0, width, STRIP);
    for (let x = 0; x < width; ++x) {
      if (colours[x] !== null) {
        g.fillStyle = colours[x];
        g.fillRect(x, 0, 1, STRIP);
      }
    }
    g.fillStyle = 'rgba(255,255,255,0.85)';
    for (const x of boundaries) {
      g.fillRect(x, 0, 1, STRIP);
    }
    this.strip.painted = { ratio, canvas };
    this.paints += 1;
    this.canvas.dataset.stripPaints = this.paints;
    return canvas;
  }

  // The strip's colours are drawn anew (after the colour scale changed).
  recolour() {
    this.strip = null;
    if (this.stream) {
      this.draw();
    }
  }

  draw() {
    const s = this.stream;
    const ratio = window.devicePixelRatio || 1;
    const cssWidth = this.canvas.clientWidth || 800;
    const cssHeight = STRIP + VIEW_MARK + 8;
    // Setting a canvas's size clears it and costs a new backing store:
    // only when the size changes.
    const pixelWidth = Math.round(cssWidth * ratio);
    const pixelHeight = Math.round(cssHeight * ratio);
    if (this.canvas.width !== pixelWidth || this.canvas.height !== pixelHeight) {
      this.canvas.width = pixelWidth;
      this.canvas.height = pixelHeight;
      this.canvas.style.height = `${cssHeight}px`;
    }
    const g = this.canvas.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.clearRect(0, 0, cssWidth, cssHeight);
    if (s.produced === 0) {
      g.fillStyle = '#eef0f4';
      g.fillRect(0, 0, cssWidth, STRIP);
      g.fillStyle = '#687185';
      g.font = '13px system-ui, sans-serif';
      g.fillText('no byte was decoded', 8, STRIP / 2 + 4);
      this.drawFailure(g, cssWidth);
      return;
    }
    const width = Math.max(1, Math.floor(cssWidth));
    g.drawImage(this.paintStrip(width, ratio), 0, 0, width, STRIP);
    const scale = width / s.produced;
    if (this.selected >= 0) {
      // Black inside white: one of the two shows on every colour.
      const x0 = s.blockField(this.selected, 'out') * scale;
      const x1 = x0 + s.blockField(this.selected, 'out_bytes') * scale;
      const w = Math.max(x1 - x0 - 2, 2);
      g.lineWidth = 4;
      g.strokeStyle = '#fff';
      g.strokeRect(x0 + 2, 2, Math.max(w - 2, 1), STRIP - 4);
      g.lineWidth = 2;
      g.strokeStyle = '#000';
      g.strokeRect(x0 + 1, 1, w, STRIP - 2);
    }
    if (this.view) {
      const [from, to] = this.view;
      g.fillStyle = '#2456c7';
      g.fillRect(from * scale, STRIP + 3, Math.max((to - from) * scale, 3), VIEW_MARK);
    }
    this.drawFailure(g, width);
  }

  drawFailure(g, width) {
    if (!this.stream.failure) {
      return;
    }
    g.fillStyle = '#b3261e';
    g.fillRect(width - 4, 0, 4, STRIP);
  }
}
