// The failure of a malformed stream: which block, at which bit (and byte
// and bit within it), the result code and its words, and how much was
// decoded before it, which the other views show. A stream that decodes to
// more bytes, or has more blocks, than the page holds says how much of it is
// shown (data-limit "bytes" or "blocks"). A file that detection read as raw
// DEFLATE and that decodes to nothing (an empty file, noise) leads with
// mird-inspect's note on it, as one sentence.
import { BLOCK_TYPES } from './stream_model.js';
import { bitOffset, byteSize, count, escapeHtml, lastBitRead } from './format.js';

// The note as a sentence for the page: its first letter capital, without
// the advice on mird-inspect's options, ending in a full stop.
function sentence(note) {
  const words = note.split('; --')[0];
  return `${words[0].toUpperCase()}${words.slice(1)}.`;
}

// Shows `stream`'s failure in `panel`, or hides the panel if it decoded;
// `note` is the walk's note on a raw reading ("" for none).
export function showFailure(panel, stream, note = '') {
  const f = stream.failure;
  panel.hidden = !f && !stream.tooLarge && !stream.tooManyBlocks;
  panel.dataset.limit = '';
  if (panel.hidden) {
    panel.innerHTML = '';
    return;
  }
  if (!f) {
    panel.dataset.code = '';
    if (stream.tooLarge) {
      panel.dataset.limit = 'bytes';
      panel.innerHTML = `<h2>Too large to show whole</h2>
        <p>The stream decodes to ${byteSize(stream.record.out_bytes)}, more than the
        ${byteSize(stream.capacity)} this page holds; the views show its blocks up to there, the
        first ${byteSize(stream.produced)}.</p>`;
    } else {
      panel.dataset.limit = 'blocks';
      panel.innerHTML = `<h2>Too many blocks to show whole</h2>
        <p>The stream has more than ${count(stream.maxBlocks)} blocks, more than this page
        holds; the views show the first ${count(stream.maxBlocks)}, which decode to
        ${byteSize(stream.produced)} of its ${byteSize(stream.record.out_bytes)}.</p>`;
    }
    return;
  }
  Object.assign(panel.dataset, { code: f.code, bit: f.bit, block: f.block, fileOffset: f.file_offset });
  const type = f.block_type >= 0 ? BLOCK_TYPES[f.block_type] : 'header cut short';
  const reported = f.block < stream.blockCount;
  let match = '';
  if (stream.failedMatch) {
    const m = stream.failedMatch;
    match = `<dt>failing match</dt><dd>length ${m.length}, distance ${count(m.distance)} at output
      byte ${count(m.out)}, reaching ${count(m.distance - m.out)} bytes before the first;
      its length code starts at bit ${bitOffset(m.bit)}</dd>`;
  }
  const lead = note ? `<p class="failure-sentence">${escapeHtml(sentence(note))}</p>` : '';
  const fileByte = stream.failure.file_offset;
  panel.innerHTML = `<h2>Decoding failed</h2>${lead}
    <dl>
      <dt>code</dt><dd class="failure-code">${f.code}: <span class="failure-text">${escapeHtml(f.text)}</span></dd>
      <dt>block</dt><dd class="failure-block">${count(f.block)} (${type}${reported ? '' : ', header not read in full'}), starting at bit ${bitOffset(f.block_bit)}</dd>
      <dt>bit</dt><dd class="failure-bit">${count(f.bit)}: the bits read when the fault was found, the last of them in ${lastBitRead(f.bit, f.byte)}</dd>
      <dt>file byte</dt><dd class="failure-file-byte">${count(fileByte)}: where the last bit read is in the file</dd>
      ${match}
      <dt>decoded before it</dt><dd>${byteSize(stream.produced)}, in ${count(stream.blockCount)} block${stream.blockCount === 1 ? '' : 's'}: shown below</dd>
    </dl>
    ${stream.produced > 0 ? '<button type="button" class="to-failure">show where decoding stopped</button>' : ''}`;
}
