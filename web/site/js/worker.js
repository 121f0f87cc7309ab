// The Web Worker that runs mird (compiled to WebAssembly, mird_web.js) on
// one file, so that the page never waits on a decode. It walks the file as
// mird-inspect does and analyses the stream asked for, then posts:
//
//   {type: 'layout', layout}               the module's mw_layout, first
//   {type: 'progress', done, total, blocks}
//       posted by the module as it reads a long stream: bytes of its input
//       read of all, and the rows of the blocks ended since the last (as
//       the shape's, in layout.block_fields)
//   {type: 'streams', container, walkResult, streams, problems, chosen, note,
//    levelNames}
//       every stream's record and the wrapper's problems (streams/records.h),
//       mird-inspect's note on a failed raw reading ("" for none), the
//       names of zlib's FLEVEL values;
//       chosen is the stream analysed, or null when none could be; the
//       walk's result is 'no_memory' when the module ran out of memory
//       (then the streams are those found before, and none is analysed)
//   {type: 'shape', stream, record, ...}   its blocks and failure, and the
//                                          format's layout (mw_layout)
//   {type: 'detail', stream, ...}          its decoded bytes, costs, matches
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

// `wanted`: the index of the stream to analyse, or -1 for the first that
// can be decoded.
function analyse(module, file, wanted) {
  // The module's memory and its file size are 32-bit: a larger file would
  // wrap to a small buffer.
  if (file.byteLength > 0xFFFFFFFF) {
    throw new Error('out of memory: the file does not fit in the decoder\'s memory');
  }
  const at = module._mw_file_buffer(file.byteLength);
  if (at === 0 && file.byteLength > 0) {
    throw new Error('out of memory: the file does not fit in the decoder\'s memory');
  }
  module.HEAPU8.set(new Uint8Array(file), at);
  const layout = answer(module, module._mw_layout());
  if (layout === null) {
    throw new Error('out of memory: the decoder has no memory left to describe the format');
  }
  self.postMessage({ type: 'layout', layout });
  const walk = answer(module, module._mw_walk(wanted));
  self.postMessage({
    type: 'streams', container: walk.container, walkResult: walk.walk_result,
    streams: walk.streams, problems: walk.problems, chosen: walk.chosen, note: walk.note,
    levelNames: layout.zlib_levels,
  });
  if (walk.chosen === null) {
    return;
  }
  const { shape, detail } = walk;
  const blocks = take(module, shape.blocks);
  const codeLengths = take(module, shape.code_lengths);
  self.postMessage({
    type: 'shape', stream: walk.chosen, record: walk.streams[walk.chosen],
    produced: shape.produced, failure: shape.failure, failedMatch: shape.failed_match, tooLarge: shape.too_large,
    capacity: shape.capacity, tooManyBlocks: shape.too_many_blocks, maxBlocks: shape.max_blocks,
    blockFields: shape.block_fields, blocks, codeLengths, layout,
  }, [blocks.buffer, codeLengths.buffer]);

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
    type: 'detail', stream: walk.chosen, ...columns,
    lengthCounts: detail.length_counts, distanceCounts: detail.distance_counts,
  }, Object.values(columns).map((column) => column.buffer));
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
