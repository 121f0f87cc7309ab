// One block in full: its type and header fields (HLIT, HDIST, HCLEN, the
// header's size; LEN and NLEN of a stored block), its counts, and the code
// lengths its header sent: the code-length code, the literal/length code
// and the distance code, each as bars (one per symbol, as tall as its code
// is long and coloured by those bits) and as a count of codes per length.
import { bitOffset, bitsPerByte, count } from './format.js';
import { fixedCssColour } from './thermal.js';

// The fixed codes of RFC 1951 §3.2.6, as the module's layout gives them.
function fixedLengths(layout) {
  return {
    codelen: null,
    litlen: Uint8Array.from(layout.fixed_litlen_lengths),
    distance: new Uint8Array(layout.distance_codes).fill(layout.fixed_distance_length),
  };
}

// Draws one bar per symbol into `canvas`; symbols in `marks` get a tick
// below (256, the end of block, in the literal/length code).
function drawBars(canvas, lengths, marks = []) {
  const ratio = window.devicePixelRatio || 1;
  const width = canvas.clientWidth || 300;
  const height = 48;
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  canvas.style.height = `${height}px`;
  const g = canvas.getContext('2d');
  g.scale(ratio, ratio);
  const step = width / lengths.length;
  const barTop = 4;
  const barSpace = height - barTop - 6;
  g.fillStyle = '#f3f5f9';
  g.fillRect(0, barTop, width, barSpace);
  for (let s = 0; s < lengths.length; ++s) {
    const length = lengths[s];
    if (length === 0) {
      continue;
    }
    const h = (length / 15) * barSpace;
    g.fillStyle = fixedCssColour(length);
    g.fillRect(s * step, barTop + barSpace - h, Math.max(step - (step > 3 ? 1 : 0), 1), h);
  }
  g.fillStyle = '#1d2330';
  for (const s of marks) {
    g.fillRect(s * step, height - 5, Math.max(step, 1), 4);
  }
  canvas.onmousemove = (event) => {
    const box = canvas.getBoundingClientRect();
    const s = Math.min(Math.floor(((event.clientX - box.left) / box.width) * lengths.length),
                       lengths.length - 1);
    canvas.title = `symbol ${s}: ${lengths[s] ? `${lengths[s]}-bit code` : 'no code'}`;
  };
}

// Codes per length, 1 to `maxBits`.
function perLength(lengths, maxBits) {
  const counts = new Array(maxBits + 1).fill(0);
  for (const length of lengths) {
    counts[length] += 1;
  }
  return counts.slice(1);
}

function lengthTable(codes, maxBits) {
  const head = Array.from({ length: maxBits }, (_, i) => `<th>${i + 1}</th>`).join('');
  const rows = codes.map(([name, lengths]) => `<tr><td>${name}</td>${
    perLength(lengths, maxBits).map((n) => `<td>${n || ''}</td>`).join('')}</tr>`).join('');
  return `<table class="grid lengths"><thead><tr><th>codes of length</th>${head}</tr></thead>
    <tbody>${rows}</tbody></table>`;
}

// Shows block `index` of `stream` in `container` (and its number in
// `title`).
export function showBlock(container, title, stream, index) {
  if (index < 0 || index >= stream.blockCount) {
    title.textContent = '';
    container.innerHTML = '<p class="muted">No block was read in full.</p>';
    delete container.dataset.index;
    return;
  }
  const b = stream.block(index);
  const { layout } = stream;
  title.textContent = `${count(index)} of ${count(stream.blockCount)}`;
  for (const key of Object.keys(container.dataset)) {
    delete container.dataset[key];
  }
  Object.assign(container.dataset, {
    index, bit: b.bit, ended: b.ended, endBit: b.ended ? b.end_bit : '', type: b.typeName,
    final: b.final, headerBits: b.header_bits, out: b.out, outBytes: b.out_bytes,
    literals: b.literals, matches: b.matches,
  });
  const rows = [
    ['type', `${b.typeName}${b.final ? ', final' : ''}`],
    ['starts at bit', bitOffset(b.bit)],
    [b.ended ? 'ends at bit' : 'stopped at bit', `${bitOffset(b.end_bit)}${b.ended ? '' : ' (did not end)'}`],
    ['header', `${count(b.header_bits)} bits`],
    ['ended', b.ended ? 'yes' : 'no: decoding stopped in it'],
    ['body', `${count(b.bodyBits)} bits${b.ended ? (b.type === 0 ? '' : ', end-of-block code included')
      : ', up to where decoding stopped'}`],
    ['bytes out', `${count(b.out_bytes)} (from output byte ${count(b.out)})`],
    ['literals, matches', `${count(b.literals)}, ${count(b.matches)}`],
    ['bits per byte', bitsPerByte(b.totalBits, b.out_bytes)],
  ];
  if (b.type === 2) {
    Object.assign(container.dataset, { hlit: b.hlit, hdist: b.hdist, hclen: b.hclen });
    rows.splice(1, 0,
      ['HLIT', `${b.hlit}: ${b.hlit + layout.hlit_base} literal/length codes`],
      ['HDIST', `${b.hdist}: ${b.hdist + layout.hdist_base} distance codes`],
      ['HCLEN', `${b.hclen}: ${b.hclen + layout.hclen_base} code-length codes`]);
  }
  if (b.type === 0) {
    container.dataset.len = b.len;
    rows.splice(1, 0,
      ['LEN, NLEN', `${count(b.len)}, 0x${b.nlen.toString(16).padStart(4, '0')}`],
      ['data', `from stream byte ${count(b.data_byte)}`]);
  }
  let codes = '';
  if (b.type === 1 || b.type === 2) {
    const lengths = b.type === 2 ? stream.blockCodeLengths(index) : fixedLengths(layout);
    const fixed = b.type === 1 ? ', fixed' : '';
    const parts = [];
    if (lengths.codelen) {
      parts.push([`code-length code (symbols 0-${layout.codelen_codes - 1})`, lengths.codelen, []]);
    }
    parts.push([`literal/length code (0-${layout.litlen_codes - 1}; ${layout.end_of_block} ends the block)${fixed}`,
                lengths.litlen, [layout.end_of_block]]);
    parts.push([`distance code (0-${layout.distance_codes - 1})${fixed}`, lengths.distance, []]);
    codes = parts.map(([name], i) => `<div class="bars-title" id="bars-title-${i}">${name}</div>
      <canvas data-bars="${i}" role="img" aria-labelledby="bars-title-${i}"></canvas>`).join('') +
      lengthTable(parts.map(([name, l]) => [name.split(' (')[0], l]), layout.max_code_bits);
    container.innerHTML = dl(rows) + codes;
    parts.forEach(([, l, marks], i) => drawBars(container.querySelector(`canvas[data-bars="${i}"]`), l, marks));
    return;
  }
  container.innerHTML = dl(rows);
}

function dl(rows) {
  return `<dl>${rows.map(([k, v]) => `<dt>${k}</dt><dd>${v}</dd>`).join('')}</dl>`;
}
