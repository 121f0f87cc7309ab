// The Web Worker that runs mird (compiled to WebAssembly, mird_web.js) on
// one file, so that the page never waits on a decode. For the stream asked
// for it posts, in this order:
//
//   {type: 'streams', streams}       the streams the file holds
//   {type: 'shape', stream, ...}     the chosen stream's blocks and failure
//   {type: 'detail', stream, ...}    its decoded bytes, costs and matches
//   {type: 'record', stream, ...}    the record of every other stream
//   {type: 'done'}
//
// or {type: 'error', message} if anything throws. Every column is copied
// out of the module's memory into an array of its own and transferred, not
// copied again; the page ends the worker when it is done, which frees the
// module's memory.
import createMirdModule from './mird_web.js';

let modulePromise = null;

// The JSON text a module function answered with.
function answer(module, textPointer) {
  return JSON.parse(module.UTF8ToString(textPointer));
}

const arrayTypes = { u8: Uint8Array, u16: Uint16Array, u32: Uint32Array, f64: Float64Array };

// A copy of a column the module left in its memory.
function take(module, column) {
  const Type = arrayTypes[column.type];
  return new Type(module.HEAPU8.buffer, column.at, column.length).slice();
}

function analyse(module, file, wanted) {
  const at = module._mw_file_buffer(file.byteLength);
  module.HEAPU8.set(new Uint8Array(file), at);
  const { streams } = answer(module, module._mw_open());
  self.postMessage({ type: 'streams', streams });
  if (streams.length === 0) {
    return;
  }
  const chosen = Math.min(Math.max(wanted, 0), streams.length - 1);

  const shape = answer(module, module._mw_measure(chosen));
  const blocks = take(module, shape.blocks);
  const codeLengths = take(module, shape.code_lengths);
  self.postMessage({
    type: 'shape', stream: chosen, record: shape.record, error: shape.error,
    failure: shape.failure, failedMatch: shape.failed_match, tooLarge: shape.too_large,
    capacity: shape.capacity, blockFields: shape.block_fields, blocks, codeLengths,
  }, [blocks.buffer, codeLengths.buffer]);

  const detail = answer(module, module._mw_detail());
  const columns = {
    bytes: take(module, detail.bytes),
    cost: take(module, detail.cost),
    matchOut: take(module, detail.match_out),
    matchBit: take(module, detail.match_bit),
    matchLength: take(module, detail.match_length),
    matchDistance: take(module, detail.match_distance),
    matchSizes: take(module, detail.match_sizes),
  };
  self.postMessage({
    type: 'detail', stream: chosen, ...columns,
    lengthCounts: detail.length_counts, distanceCounts: detail.distance_counts,
  }, Object.values(columns).map((column) => column.buffer));

  for (let i = 0; i < streams.length; ++i) {
    if (i !== chosen) {
      const other = answer(module, module._mw_measure(i));
      self.postMessage({ type: 'record', stream: i, record: other.record, error: other.error });
    }
  }
}

self.onmessage = async (event) => {
  try {
    modulePromise ??= createMirdModule();
    const module = await modulePromise;
    analyse(module, event.data.file, event.data.stream);
    self.postMessage({ type: 'done' });
  } catch (error) {
    self.postMessage({ type: 'error', message: String(error?.message ?? error) });
  }
};
