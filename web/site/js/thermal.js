// The thermal scale that colours bytes and blocks by bits per decoded byte,
// from cold (a long match) to hot (a rare literal or a short, far match),
// and its legend. The scale runs over a range of bits per byte: the fixed
// one, 0 to 16 and over, or a stream's own (fitRange), so that blocks of
// 1.2 and 2.6 bits per byte do not share one colour.
import { COST_UNITS_PER_BIT } from './stream_model.js';

export const MAX_BITS = 16;

// The range the scale spans now: [low, high] bits per byte.
const range = { low: 0, high: MAX_BITS };

// The scale over the fixed range.
export function useFixedRange() {
  range.low = 0;
  range.high = MAX_BITS;
}

// The scale over [low, high] bits per byte, widened to half a bit at least
// (a stream of one kind of block still shows its bytes apart).
export function fitRange(low, high) {
  const middle = (low + high) / 2;
  const half = Math.max((high - low) / 2, 0.25);
  range.low = Math.max(0, middle - half);
  range.high = Math.min(MAX_BITS, Math.max(middle + half, range.low + 0.5));
}

export function scaleRange() {
  return { ...range };
}

// Stops of the scale: bits per byte, colour.
const stops = [
  [0, [48, 18, 59]],
  [1, [65, 69, 171]],
  [2, [70, 117, 237]],
  [3, [57, 162, 252]],
  [4, [27, 207, 212]],
  [5, [36, 236, 166]],
  [6, [97, 252, 108]],
  [7, [164, 252, 59]],
  [8, [209, 232, 52]],
  [9, [243, 198, 58]],
  [10, [254, 155, 45]],
  [12, [243, 99, 21]],
  [14, [216, 55, 6]],
  [16, [165, 19, 1]],
];

// [r, g, b] for `bits` per byte on the scale's range.
export function rgb(bits) {
  const t = (bits - range.low) / (range.high - range.low);
  return fixedRgb(t * MAX_BITS);
}

// [r, g, b] for `bits` on the fixed range, whatever the scale's: for code
// lengths, which are bits of their own.
function fixedRgb(bits) {
  const b = Math.min(Math.max(bits, 0), MAX_BITS);
  for (let i = 1; i < stops.length; ++i) {
    const [b1, c1] = stops[i];
    if (b <= b1) {
      const [b0, c0] = stops[i - 1];
      const t = (b - b0) / (b1 - b0);
      return c0.map((v, k) => Math.round(v + (c1[k] - v) * t));
    }
  }
  return stops[stops.length - 1][1];
}

export function cssColour(bits) {
  const [r, g, b] = rgb(bits);
  return `rgb(${r},${g},${b})`;
}

export function fixedCssColour(bits) {
  const [r, g, b] = fixedRgb(bits);
  return `rgb(${r},${g},${b})`;
}

// WCAG's relative luminance of [r, g, b].
function luminance(colour) {
  const [r, g, b] = colour.map((v) => {
    const s = v / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

// Black or white text, whichever stands out more: at least 4.58:1 on any
// colour.
function textColour(colour) {
  const l = luminance(colour);
  return (l + 0.05) / 0.05 >= 1.05 / (l + 0.05) ? '#000' : '#fff';
}

// One CSS class per cost value (0 to 255 sixteenths of a bit): .c0 to
// .c255, so that a byte's span carries its colour as a class name.
// Called again when the range changes.
let costStyle = null;
export function installCostClasses() {
  const rules = [];
  for (let units = 0; units < 256; ++units) {
    const colour = rgb(units / COST_UNITS_PER_BIT);
    rules.push(`.c${units}{background:rgb(${colour.join(',')});color:${textColour(colour)}}`);
  }
  if (!costStyle) {
    costStyle = document.createElement('style');
    document.head.append(costStyle);
  }
  costStyle.textContent = rules.join('\n');
}

// Draws the legend into `canvas`: the scale with about eight ticks, at
// steps of a whole, half, fifth or tenth of a bit; its label names the range.
export function drawLegend(canvas) {
  const ratio = window.devicePixelRatio || 1;
  const width = canvas.clientWidth || 400;
  const height = 30;
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  const g = canvas.getContext('2d');
  g.scale(ratio, ratio);
  const barHeight = 14;
  const { low, high } = range;
  for (let x = 0; x < width; ++x) {
    g.fillStyle = cssColour(low + (x / (width - 1)) * (high - low));
    g.fillRect(x, 0, 1, barHeight);
  }
  g.fillStyle = '#687185';
  g.font = '11px system-ui, sans-serif';
  g.textBaseline = 'top';
  // Labels at least 36 px apart, so that they never run together.
  const most = Math.max(2, Math.floor(width / 36));
  const step = [0.1, 0.2, 0.5, 1, 2, 4, 8].find((s) => (high - low) / s <= most) ?? 8;
  const digits = step < 1 ? 1 : 0;
  for (let bits = Math.ceil(low / step - 1e-9) * step; bits <= high + 1e-9; bits += step) {
    const x = ((bits - low) / (high - low)) * (width - 1);
    g.fillRect(Math.round(x), barHeight, 1, 4);
    const label = bits >= MAX_BITS - 1e-9 ? `${MAX_BITS}+` : bits.toFixed(digits);
    const w = g.measureText(label).width;
    g.fillText(label, Math.min(Math.max(x - w / 2, 0), width - w), barHeight + 5);
  }
  canvas.setAttribute('aria-label',
    `Colour scale from ${low.toFixed(2)} to ${high.toFixed(2)} bits per decoded byte, cold to hot`);
  Object.assign(canvas.dataset, { low: low.toFixed(2), high: high.toFixed(2) });
}
