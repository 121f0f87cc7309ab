// The page: opens a file, has a worker decode the stream asked for, and
// hands what comes back to the views. The body's data-state tells where it
// is: idle, decoding, shape (blocks shown, bytes to come), ready, error;
// data-overview-ms how long it took from choosing the file to drawing the
// overview, data-bytes-ms to drawing the decoded bytes; data-progress-messages
// how many progress messages the decode of the stream shown sent.
// Everything is reachable by Tab: the file input, the streams (arrow keys
// and Enter), the overview (arrows pick a block, Enter shows its bytes),
// the bytes and the block table (arrows move the selection).
import { watchForFiles } from './loader.js';
import { decodeFile } from './decode_client.js';
import { Stream } from './stream_model.js';
import { installCostClasses, drawLegend, fitRange, useFixedRange } from './thermal.js';
import { StreamTable } from './streams.js';
import { showFailure } from './failure.js';
import { Overview } from './overview.js';
import { showBlock } from './block_detail.js';
import { DecodedView } from './data_view.js';
import { showHistograms } from './histograms.js';
import { BlockTable } from './block_table.js';
import { bitsPerByte, byteSize, count } from './format.js';

const $ = (id) => document.getElementById(id);

const page = {
  name: '',
  file: null,      // the file's bytes, kept to decode another of its streams
  streams: [],
  stream: null,    // the Stream shown
  cancel: null,    // stops the decode under way
  started: 0,      // performance.now() when the file was chosen
  note: '',        // mird-inspect's note on a failed raw reading, or ''
  layout: null,    // the module's mw_layout
  progressMessages: 0,
  rowsSoFar: new Float64Array(0), // the block rows of the progress messages
};

function setState(state, status) {
  document.body.dataset.state = state;
  if (status !== undefined) {
    $('status').textContent = status;
  }
}

// The input of a go-to box as a whole number: decimal, or hex after 0x;
// null when it is not one.
function wholeNumber(text) {
  if (/^0x[0-9a-f]+$/i.test(text)) {
    return parseInt(text, 16);
  }
  return /^[0-9]+$/.test(text) ? Number(text) : null;
}

// Says in `note` what is wrong with the go-to box `input`, or clears it.
function inputNote(input, note, words) {
  note.textContent = words;
  if (words) {
    input.setAttribute('aria-invalid', 'true');
  } else {
    input.removeAttribute('aria-invalid');
  }
}

function panels(hidden) {
  for (const id of ['overview-panel', 'data-panel', 'block-panel', 'histograms-panel', 'table-panel']) {
    $(id).hidden = hidden;
  }
}

const overview = new Overview($('overview'), (out) => {
  if (page.stream?.detail) {
    view.scrollToByte(out);
  }
  selectBlock(page.stream.blockAtOut(out));
});

const view = new DecodedView({
  scroller: $('data-scroller'), spacer: $('data-spacer'), rows: $('data-rows'),
  selection: $('selection'), range: $('data-range'),
}, {
  onSelect: (origin) => selectBlock(origin.block, false),
  onView: (from, to) => overview.showView(from, to),
});

// Selects block `index` and shows its first bytes.
function openBlock(index) {
  selectBlock(index);
  if (page.stream?.detail && page.stream.blockField(index, 'out_bytes') > 0) {
    view.scrollToByte(page.stream.blockField(index, 'out'));
  }
}

const table = new BlockTable(
  { scroller: $('block-scroller'), spacer: $('block-spacer'), rows: $('block-rows') },
  openBlock, (index) => selectBlock(index));

const streamTable = new StreamTable({
  table: $('streams'), problems: $('problems'), filter: $('stream-filter'), shown: $('stream-shown'),
  count: $('stream-count'), details: $('stream-details'),
}, (i) => openStream(i));

// The colour scale: the stream's own range of bits per byte (its blocks'
// lowest and highest), unless the fixed one is asked for.
function applyScale() {
  const s = page.stream;
  if ($('fixed-scale').checked || !s || s.blockCount === 0) {
    useFixedRange();
  } else {
    let low = Infinity;
    let high = -Infinity;
    for (let i = 0; i < s.blockCount; ++i) {
      const bytes = s.blockField(i, 'out_bytes');
      if (bytes > 0) {
        const bits = (s.blockField(i, 'end_bit') - s.blockField(i, 'bit')) / bytes;
        low = Math.min(low, bits);
        high = Math.max(high, bits);
      }
    }
    if (low === Infinity) {
      useFixedRange();
    } else {
      fitRange(low, high);
    }
  }
  installCostClasses();
  drawLegend($('legend'));
}

function selectBlock(index, inTable = true) {
  const s = page.stream;
  if (!s || index < 0 || index >= s.blockCount) {
    return;
  }
  overview.select(index);
  showBlock($('block-detail'), $('block-title'), s, index);
  if (inTable) {
    table.select(index);
  } else {
    table.selected = index;
    table.render();
  }
}

function showSummary(s) {
  let bits = 0;
  if (s.blockCount > 0) {
    bits = s.blockField(s.blockCount - 1, 'end_bit') - s.blockField(0, 'bit');
  }
  const summary = $('summary');
  Object.assign(summary.dataset, {
    blocks: s.blockCount, outBytes: s.record.out_bytes, shownBytes: s.produced, inBytes: s.record.in_bytes,
  });
  const blocks = `${count(s.blockCount)} block${s.blockCount === 1 ? '' : 's'}`;
  if (s.tooLarge) {
    summary.textContent = `${blocks} in the first ${byteSize(s.produced)} of ${byteSize(s.record.out_bytes)}`;
  } else if (s.tooManyBlocks) {
    summary.textContent = `the first ${blocks}, ${byteSize(s.produced)} of ${byteSize(s.record.out_bytes)}`;
  } else {
    summary.textContent = `${blocks}, ${byteSize(s.record.in_bytes)} → ${byteSize(s.produced)}, ` +
      `${bitsPerByte(bits, s.produced)} bits per byte`;
  }
}

const handlers = {
  layout(message) {
    page.layout = message.layout;
  },
  progress(message) {
    page.progressMessages += 1;
    showBlocksSoFar(message.blocks);
    document.body.dataset.progressMessages = page.progressMessages;
    Object.assign(document.body.dataset, { progressDone: message.done, progressTotal: message.total });
    const percent = message.total > 0 ? Math.floor((100 * message.done) / message.total) : 100;
    setState('decoding', `${page.name}: decoding… ${byteSize(message.done)} of ${byteSize(message.total)} ` +
      `read (${percent}%)`);
  },
  streams(message) {
    page.streams = message.streams;
    page.note = message.note ?? '';
    $('streams-panel').hidden = false;
    $('container-name').textContent = message.container;
    streamTable.show(message);
    if (message.walkResult === 'no_memory') {
      const found = message.streams.length;
      setState('error', `${page.name}: out of memory: this browser could not hold the file's analysis` +
        (found > 0 ? ` (the ${count(found)} stream${found === 1 ? '' : 's'} found before are listed)` : ''));
    } else if (message.chosen === null) {
      setState('ready', `${page.name}: no stream in this ${message.container} file can be decoded`);
    }
  },
  shape(message) {
    const s = new Stream(message);
    page.stream = s;
    // A file that decodes to nothing, with a note on it, is that sentence
    // and its failure: no empty panels.
    const nothing = s.produced === 0 && page.note !== '';
    showFailure($('failure-panel'), s, s.produced === 0 ? page.note : '');
    applyScale();
    panels(nothing);
    $('data-panel').hidden = true;
    $('histograms-panel').hidden = true;
    showSummary(s);
    overview.show(s);
    table.show(s);
    selectBlock(s.failure && s.failure.block < s.blockCount ? s.failure.block : 0);
    if (s.blockCount === 0) {
      showBlock($('block-detail'), $('block-title'), s, -1);
    }
    if (nothing) {
      $('overview-panel').hidden = true;
      $('table-panel').hidden = true;
      $('block-panel').hidden = true;
    }
    setState('shape', `${page.name}: stream ${s.index}, ${count(s.blockCount)} blocks; decoding the bytes…`);
    requestAnimationFrame(() => {
      document.body.dataset.overviewMs = (performance.now() - page.started).toFixed(0);
    });
  },
  detail(message) {
    const s = page.stream;
    s.attachDetail(message);
    const nothing = s.produced === 0 && page.note !== '';
    $('data-panel').hidden = nothing;
    $('histograms-panel').hidden = nothing;
    view.show(s);
    // A failed stream opens where decoding stopped: its last bytes, the
    // last of them selected, in the failing block.
    if (s.failure && s.produced > 0) {
      showWhereItStopped();
    }
    showHistograms({
      lengths: $('length-histogram'), distances: $('distance-histogram'),
      lengthCaption: $('length-caption'), distanceCaption: $('distance-caption'),
    }, s);
    let outcome = 'decoded';
    if (s.failure) {
      outcome = `failed: ${s.failure.text}`;
    } else if (s.tooLarge) {
      outcome = 'too large to show whole';
    } else if (s.tooManyBlocks) {
      outcome = `has more than ${count(s.maxBlocks)} blocks: the first are shown`;
    }
    setState('ready', `${page.name}: stream ${s.index} ${outcome}`);
    requestAnimationFrame(() => {
      document.body.dataset.bytesMs = (performance.now() - page.started).toFixed(0);
    });
  },
  done() {
    page.cancel = null;
    document.body.dataset.streamsDone = 'true';
  },
  error(message) {
    page.cancel = null;
    setState('error', `${page.name}: ${message}`);
  },
};

function showWhereItStopped() {
  const s = page.stream;
  view.scrollToByte(s.produced - 1);
  view.select(s.produced - 1);
  selectBlock(s.failure.block < s.blockCount ? s.failure.block : s.blockCount - 1);
}

// The overview of the blocks decoded so far, from the progress messages'
// rows, until the stream's shape comes.
function showBlocksSoFar(rows) {
  if (!rows?.length || !page.layout || page.stream) {
    return;
  }
  const joined = new Float64Array(page.rowsSoFar.length + rows.length);
  joined.set(page.rowsSoFar);
  joined.set(rows, page.rowsSoFar.length);
  page.rowsSoFar = joined;
  const fields = page.layout.block_fields;
  const blocks = joined.length / fields.length;
  const last = (blocks - 1) * fields.length;
  const produced = joined[last + fields.indexOf('out')] + joined[last + fields.indexOf('out_bytes')];
  const soFar = new Stream({
    stream: -1, record: {}, failure: null, blocks: joined, codeLengths: new Uint8Array(0),
    blockFields: fields, produced, layout: page.layout,
  });
  $('overview-panel').hidden = false;
  $('summary').textContent = `${count(blocks)} blocks so far, ${byteSize(produced)}`;
  document.body.dataset.blocksSoFar = blocks;
  overview.show(soFar);
}

function resetProgress() {
  page.progressMessages = 0;
  page.rowsSoFar = new Float64Array(0);
  for (const key of ['progressMessages', 'progressDone', 'progressTotal', 'blocksSoFar']) {
    delete document.body.dataset[key];
  }
}

// Decodes stream `index` of the open file.
function openStream(index) {
  page.cancel?.();
  page.started = performance.now();
  delete document.body.dataset.streamsDone;
  page.stream = null;
  resetProgress();
  streamTable.choose(index);
  setState('decoding', `${page.name}: decoding stream ${index}…`);
  page.cancel = decodeFile(page.file, index, handlers);
}

installCostClasses();
drawLegend($('legend'));
$('fixed-scale').addEventListener('change', () => {
  applyScale();
  overview.recolour();
});
new ResizeObserver(() => drawLegend($('legend'))).observe($('legend'));
$('failure-panel').addEventListener('click', (event) => {
  if (event.target.closest('.to-failure') && page.stream?.detail) {
    showWhereItStopped();
  }
});
$('overview').addEventListener('keydown', (event) => {
  const s = page.stream;
  if (!s || s.blockCount === 0) {
    return;
  }
  const at = Math.max(overview.selected, 0);
  const to = { ArrowLeft: at - 1, ArrowRight: at + 1, Home: 0, End: s.blockCount - 1 }[event.key];
  if (to !== undefined) {
    event.preventDefault();
    selectBlock(Math.min(Math.max(to, 0), s.blockCount - 1));
  } else if (event.key === 'Enter') {
    event.preventDefault();
    openBlock(at);
  }
});
for (const input of document.querySelectorAll('input[name="data-mode"]')) {
  input.addEventListener('change', () => page.stream?.detail && view.setMode(input.value));
}
$('goto-byte').addEventListener('change', (event) => {
  const text = event.target.value.trim();
  const out = wholeNumber(text);
  const s = page.stream;
  let words = '';
  if (text === '' || !s?.detail) {
    words = '';
  } else if (out === null) {
    words = `"${text}" is not a byte offset: write it in decimal, or in hex after 0x`;
  } else if (out >= s.produced) {
    words = s.produced === 0 ? 'no byte was decoded'
      : `byte ${count(out)} is past the last, ${count(s.produced - 1)}`;
  } else {
    view.scrollToByte(out);
    view.select(out);
  }
  inputNote(event.target, $('goto-byte-note'), words);
});
$('goto-block').addEventListener('change', (event) => {
  const text = event.target.value.trim();
  const index = /^[0-9]+$/.test(text) ? Number(text) : null;
  const s = page.stream;
  let words = '';
  if (text === '' || !s) {
    words = '';
  } else if (index === null) {
    words = `"${text}" is not a block number`;
  } else if (index >= s.blockCount) {
    words = s.blockCount === 0 ? 'no block was read'
      : `block ${count(index)} is past the last, ${count(s.blockCount - 1)}`;
  } else {
    selectBlock(index);
  }
  inputNote(event.target, $('goto-block-note'), words);
});

watchForFiles($('file-input'), {
  onStart(name) {
    page.cancel?.();
    page.started = performance.now();
    page.name = name;
    page.stream = null;
    delete document.body.dataset.overviewMs;
    delete document.body.dataset.bytesMs;
    resetProgress();
    $('streams-panel').hidden = true;
    $('failure-panel').hidden = true;
    panels(true);
    setState('decoding', `${name}: reading…`);
  },
  onFile(name, buffer) {
    page.file = buffer;
    setState('decoding', `${name}: decoding…`);
    delete document.body.dataset.streamsDone;
    page.cancel = decodeFile(buffer, -1, handlers);
  },
  onError(message) {
    setState('error', message);
  },
});
