// The failure of a malformed stream: which block, at which bit (and byte
// and bit within it), the result code and its words, and how much was
// decoded before it, which the other views show. A stream that decodes to
// more bytes, or has more blocks, than the page holds says how much of it is
// shown (data-limit "bytes" or "blocks").
import { BLOCK_TYPES } from './stream_model.js';
import { bitOffset, byteSize, count, escapeHtml, lastBitRead } from './format.js';

// Shows `stream`'s failure in `panel`, or hides the panel if it decoded.
export function showFailure(panel, stream) {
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
  Object.assign(panel.dataset, { code: f.code, bit: f.bit, block: f.block });
  const type = f.block_type >= 0 ? BLOCK_TYPES[f.block_type] : 'header cut short';
  const reported = f.block < stream.blockCount;
  let match = '';
  if (stream.failedMatch) {
    const m = stream.failedMatch;
    match = `<dt>failing match</dt><dd>length ${m.length}, distance ${count(m.distance)} at output
      byte ${count(m.out)}, reaching ${count(m.distance - m.out)} bytes before the first;
      its length code starts at bit ${bitOffset(m.bit)}</dd>`;
  }
  panel.innerHTML = `<h2>Decoding failed</h2>
    <dl>
      <dt>code</dt><dd class="failure-code">${f.code}: <span class="failure-text">${escapeHtml(f.text)}</span></dd>
      <dt>block</dt><dd class="failure-block">${count(f.block)} (${type}${reported ? '' : ', header not read in full'}), starting at bit ${bitOffset(f.block_bit)}</dd>
      <dt>bit</dt><dd class="failure-bit">${count(f.bit)}: the bits read when the fault was found, the last of them in ${lastBitRead(f.bit, f.byte)}</dd>
      ${match}
      <dt>decoded before it</dt><dd>${byteSize(stream.produced)}, in ${count(stream.blockCount)} block${stream.blockCount === 1 ? '' : 's'}: shown below</dd>
    </dl>`;
}
