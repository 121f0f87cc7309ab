// Starting a decode: one Web Worker (worker.js) per file and stream asked
// for, ended as soon as it is done or the page asks for something else, so
// that the module's memory goes with it.

// Walks `file` (an ArrayBuffer, copied to the worker) and decodes its
// stream `stream` (-1: the first that can be), calling handlers.streams,
// .shape and .detail with each message as worker.js describes them, then
// .done; or .error(message). Returns a function that cancels the decode.
export function decodeFile(file, stream, handlers) {
  const worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
  let finished = false;
  const finish = () => {
    finished = true;
    worker.terminate();
  };
  worker.onmessage = (event) => {
    if (finished) {
      return;
    }
    const message = event.data;
    if (message.type === 'done') {
      finish();
      handlers.done?.();
    } else if (message.type === 'error') {
      finish();
      handlers.error(message.message);
    } else {
      handlers[message.type]?.(message);
    }
  };
  // A worker that cannot start, or runs out of memory, says so here.
  worker.onerror = (event) => {
    event.preventDefault();
    if (!finished) {
      finish();
      handlers.error(event.message || 'the decoder stopped unexpectedly');
    }
  };
  worker.postMessage({ file, stream });
  return finish;
}
