// Histograms of the stream's matches: by length (3 to 258, one bar each)
// and by distance code (0 to 29, each covering a range of distances that
// doubles every two codes, RFC 1951 §3.2.5).
import { count } from './format.js';

// The distances of distance code `code`, from the first distance of each
// code (1, 2, 3, 4, 5, 7, 9, 13, ... 24577) in the module's layout.
function distanceRange(layout, code) {
  const bases = layout.distance_bases;
  const first = bases[code];
  const last = code + 1 < bases.length ? bases[code + 1] - 1 : layout.max_distance;
  return first === last ? `${first}` : `${first}-${last}`;
}

// Bars for `counts[from .. counts.length)` into `canvas`, labelled below
// by `label(i)` every `labelEvery` bars; hovering names the bar.
function drawHistogram(canvas, counts, from, label, labelEvery, name) {
  const ratio = window.devicePixelRatio || 1;
  const width = canvas.clientWidth || 400;
  const height = 150;
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  const g = canvas.getContext('2d');
  g.scale(ratio, ratio);
  const bars = counts.length - from;
  const top = 14;
  const bottom = height - 18;
  const step = width / bars;
  let max = 0;
  for (let i = from; i < counts.length; ++i) {
    max = Math.max(max, counts[i]);
  }
  g.fillStyle = '#687185';
  g.font = '11px system-ui, sans-serif';
  g.textBaseline = 'top';
  g.fillText(max > 0 ? `most: ${count(max)}` : 'no matches', 2, 0);
  g.fillStyle = '#2456c7';
  for (let i = from; i < counts.length; ++i) {
    if (counts[i] > 0) {
      const h = Math.max((counts[i] / max) * (bottom - top), 1);
      g.fillRect((i - from) * step, bottom - h, Math.max(step - (step > 3 ? 1 : 0), 1), h);
    }
  }
  // Every labelEvery-th bar, or fewer where the labels would run together.
  g.fillStyle = '#687185';
  let widest = 0;
  for (let i = from; i < counts.length; ++i) {
    widest = Math.max(widest, g.measureText(label(i)).width);
  }
  let every = labelEvery;
  while (every * step < widest + 6 && every < bars) {
    every += labelEvery;
  }
  for (let i = from; i < counts.length; i += every) {
    const w = g.measureText(label(i)).width;
    g.fillText(label(i), Math.min((i - from) * step, width - w), bottom + 4);
  }
  canvas.setAttribute('aria-label', `${canvas.getAttribute('aria-label').split(':')[0]}: ` +
    (max > 0 ? `the most in one bar ${count(max)}` : 'no matches'));
  canvas.onmousemove = (event) => {
    const box = canvas.getBoundingClientRect();
    const i = from + Math.min(Math.floor(((event.clientX - box.left) / box.width) * bars), bars - 1);
    canvas.title = `${name(i)}: ${count(counts[i])} matches`;
  };
}

// Draws both histograms of `stream` (with its detail) and their captions.
export function showHistograms(elements, stream) {
  const lengths = stream.detail.lengthCounts;
  const distances = stream.detail.distanceCounts;
  drawHistogram(elements.lengths, lengths, 3, (i) => String(i), 32, (i) => `length ${i}`);
  const { layout } = stream;
  drawHistogram(elements.distances, distances, 0, (i) => String(layout.distance_bases[i]), 4,
                (i) => `distance code ${i} (${distanceRange(layout, i)})`);
  const total = lengths.reduce((a, b) => a + b, 0);
  elements.lengthCaption.textContent = `match lengths: ${count(total)} matches`;
  elements.lengthCaption.dataset.matches = total;
  elements.distanceCaption.textContent = 'match distances, by distance code (first distance below)';
}
