// What mird-inspect (MIRD_WEB_INSPECT) says of a file, for the browser
// tests to compare the page with: its JSON records and its text report.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

// mird-inspect's records of every stream in the file at `path`, grouped by
// stream: [{record, blocks: [...], error}].
export async function recordsOf(path) {
  let stdout;
  try {
    ({ stdout } = await promisify(execFile)(process.env.MIRD_WEB_INSPECT, ['--json', path], { maxBuffer: 1 << 28 }));
  } catch (failure) {
    // Status 1: the file is not clean; its records are still written.
    assert.equal(failure.code, 1, `mird-inspect --json ${path}: ${failure.stderr}`);
    stdout = failure.stdout;
  }
  const streams = [];
  const of = (i) => (streams[i] ??= { record: null, blocks: [], error: null });
  for (const line of stdout.split('\n').filter(Boolean)) {
    const r = JSON.parse(line);
    if (r.kind === 'stream') {
      of(r.index).record = r;
    } else if (r.kind === 'block') {
      of(r.stream).blocks[r.index] = r;
    } else if (r.kind === 'error') {
      of(r.stream).error = r;
    }
  }
  return streams;
}

// mird-inspect's text report of the file at `path` (status 0 or 1).
export async function textOf(path) {
  try {
    return (await promisify(execFile)(process.env.MIRD_WEB_INSPECT, [path], { maxBuffer: 1 << 28 })).stdout;
  } catch (failure) {
    assert.equal(failure.code, 1, `mird-inspect ${path}: ${failure.stderr}`);
    return failure.stdout;
  }
}
