// Numbers as the page writes them: counts with thin spaces between groups
// of three digits, bit offsets with their byte and bit, sizes in bytes.

const group = new Intl.NumberFormat('en-US', { useGrouping: true });

// 1234567 -> "1 234 567" (narrow no-break spaces).
export function count(n) {
  return group.format(n).replaceAll(',', '\u202f');
}

// A bit offset, and where it falls: 12345 -> "12 345 (byte 1 543, bit 1)".
export function bitOffset(bit) {
  return `${count(bit)} (byte ${count(Math.floor(bit / 8))}, bit ${bit % 8})`;
}

// Where a failure stopped, after `bits` bits read: the byte (as its record
// gives it) and bit within it of the last bit read, none read naming bit 0.
export function lastBitRead(bits, byte) {
  return `byte ${count(byte)}, bit ${bits > 0 ? (bits - 1) % 8 : 0}`;
}

// 10485760 -> "10 485 760 bytes (10.0 MiB)".
export function byteSize(n) {
  const units = ['KiB', 'MiB', 'GiB'];
  let scaled = n;
  let unit = '';
  for (const u of units) {
    if (scaled < 1024) {
      break;
    }
    scaled /= 1024;
    unit = u;
  }
  const noun = n === 1 ? 'byte' : 'bytes';
  return unit ? `${count(n)} ${noun} (${scaled.toFixed(1)} ${unit})` : `${count(n)} ${noun}`;
}

// Bits per byte to two decimals, or a dash when no byte was produced.
export function bitsPerByte(bits, bytes) {
  return bytes > 0 ? (bits / bytes).toFixed(2) : '–';
}

// 0x41 -> "0x41 'A'"; bytes that do not print show as their value alone.
export function byteValue(value) {
  const hex = `0x${value.toString(16).padStart(2, '0')}`;
  return value >= 0x20 && value < 0x7f ? `${hex} '${String.fromCharCode(value)}'` : hex;
}

// Text for HTML, with the five characters that matter escaped.
export function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}
