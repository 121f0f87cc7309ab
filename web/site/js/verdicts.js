// A stream's wrapper and verdicts in the words of mird-inspect's text
// report, from its stream record (streams/records.h): "zlib stream
// (default, window 32768)", "CRC-32 mismatch: the wrapper says 1c291ca3,
// the data gives 0d4a1185", "size 1234 ok (modulo 2^32)", "unchecked".
// Checksums in hex of 8 digits, sizes in decimal, as there.

const hex8 = (v) => v.toString(16).padStart(8, '0');

// "gzip member \"a.txt\"", "zip entry \"x\" (stored)", "PNG image data (17
// IDAT chunks)", "raw DEFLATE"; `levelNames` the zlib FLEVEL names by value.
export function containerWords(s, levelNames = []) {
  switch (s.container) {
  case 'gzip':
    return s.name === null ? 'gzip member' : `gzip member "${s.name}"`;
  case 'zlib': {
    let words = `zlib stream (${levelNames[s.level] ?? 'unknown'}, window ${s.window})`;
    if (s.fdict) {
      words += `, preset dictionary ${hex8(s.dictid)}`;
    }
    return words;
  }
  case 'zip': {
    let words = `zip entry "${s.name ?? ''}"`;
    if (s.method !== 8) {
      words += ` (${s.method_name})`;
    }
    if (s.encrypted) {
      words += ' (encrypted)';
    }
    return words;
  }
  case 'png':
    return `PNG image data (${s.idat_chunks} IDAT chunk${s.idat_chunks === 1 ? '' : 's'})`;
  default:
    return 'raw DEFLATE';
  }
}

function valueWords(status, expected, actual, show) {
  if (status === 'ok') {
    return `${show(actual)} ok`;
  }
  if (status === 'mismatch') {
    return `mismatch: the wrapper says ${show(expected)}, the data gives ${show(actual)}`;
  }
  return 'unchecked';
}

// The checksum's verdict: "1c291ca3 ok", "mismatch: ...", "unchecked".
export function checkWords(s) {
  return valueWords(s.checksum_status, s.checksum_expected, s.checksum_actual, hex8);
}

// The size's verdict, with "(modulo 2^32)" where the wrapper keeps only
// the size's low 32 bits and the stream is larger.
export function sizeWords(s) {
  const words = valueWords(s.size_status, s.size_expected, s.size_actual, String);
  return s.size_modulo !== undefined ? `${words} (modulo 2^32)` : words;
}
