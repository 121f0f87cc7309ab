// The thermal scale that colours bytes and blocks by bits per decoded byte,
// from 0 (cold: a long match) to 16 and over (hot: a rare literal or a
// short, far match), and its legend.
import { COST_UNITS_PER_BIT } from './stream_model.js';

export const MAX_BITS = 16;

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

// [r, g, b] for `bits` per byte.
export function rgb(bits) {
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

// Dark text on light colours, light text on dark ones.
function textColour([r, g, b]) {
  return 0.299 * r + 0.587 * g + 0.114 * b > 140 ? '#111' : '#fff';
}

// One CSS class per cost value (0 to 255 sixteenths of a bit): .c0 to
// .c255, so that a byte's span carries its colour as a class name.
export function installCostClasses() {
  const rules = [];
  for (let units = 0; units < 256; ++units) {
    const colour = rgb(units / COST_UNITS_PER_BIT);
    rules.push(`.c${units}{background:rgb(${colour.join(',')});color:${textColour(colour)}}`);
  }
  const style = document.createElement('style');
  style.textContent = rules.join('\n');
  document.head.append(style);
}

// Draws the legend into `canvas`: the scale with a tick every 2 bits.
export function drawLegend(canvas) {
  const ratio = window.devicePixelRatio || 1;
  const width = canvas.clientWidth || 400;
  const height = 30;
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  const g = canvas.getContext('2d');
  g.scale(ratio, ratio);
  const barHeight = 14;
  for (let x = 0; x < width; ++x) {
    g.fillStyle = cssColour((x / (width - 1)) * MAX_BITS);
    g.fillRect(x, 0, 1, barHeight);
  }
  g.fillStyle = '#687185';
  g.font = '11px system-ui, sans-serif';
  g.textBaseline = 'top';
  for (let bits = 0; bits <= MAX_BITS; bits += 2) {
    const x = (bits / MAX_BITS) * (width - 1);
    g.fillRect(Math.round(x), barHeight, 1, 4);
    const label = bits === MAX_BITS ? `${bits}+` : String(bits);
    const w = g.measureText(label).width;
    g.fillText(label, Math.min(Math.max(x - w / 2, 0), width - w), barHeight + 5);
  }
}
