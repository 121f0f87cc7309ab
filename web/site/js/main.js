// The page: opens a file, has a worker decode the stream asked for, and
// hands what comes back to the views. The body's data-state tells where it
// is: idle, decoding, shape (blocks shown, bytes to come), ready, error;
// data-overview-ms how long it took from choosing the file to drawing the
// overview, data-bytes-ms to drawing the decoded bytes.
import { watchForFiles } from './loader.js';
import { decodeFile } from './decode_client.js';
import { Stream } from './stream_model.js';
import { installCostClasses, drawLegend } from './thermal.js';
import { showStreams } from './streams.js';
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
};

function setState(state, status) {
  document.body.dataset.state = state;
  if (status !== undefined) {
    $('status').textContent = status;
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

const table = new BlockTable(
  { scroller: $('block-scroller'), spacer: $('block-spacer'), rows: $('block-rows') },
  (index) => {
    selectBlock(index);
    if (page.stream?.detail && page.stream.blockField(index, 'out_bytes') > 0) {
      view.scrollToByte(page.stream.blockField(index, 'out'));
    }
  });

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
  streams(message) {
    page.streams = message.streams;
    $('streams-panel').hidden = false;
    $('container-name').textContent = message.container;
    showStreams($('streams'), $('problems'), message, (i) => openStream(i));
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
    showFailure($('failure-panel'), s);
    panels(false);
    $('data-panel').hidden = true;
    $('histograms-panel').hidden = true;
    showSummary(s);
    overview.show(s);
    table.show(s);
    selectBlock(s.failure && s.failure.block < s.blockCount ? s.failure.block : 0);
    if (s.blockCount === 0) {
      showBlock($('block-detail'), $('block-title'), s, -1);
    }
    setState('shape', `${page.name}: stream ${s.index}, ${count(s.blockCount)} blocks; decoding the bytes…`);
    requestAnimationFrame(() => {
      document.body.dataset.overviewMs = (performance.now() - page.started).toFixed(0);
    });
  },
  detail(message) {
    const s = page.stream;
    s.attachDetail(message);
    $('data-panel').hidden = false;
    $('histograms-panel').hidden = false;
    view.show(s);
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

// Decodes stream `index` of the open file.
function openStream(index) {
  page.cancel?.();
  page.started = performance.now();
  delete document.body.dataset.streamsDone;
  for (const row of $('streams').tBodies[0].rows) {
    row.classList.toggle('selected', Number(row.dataset.index) === index);
  }
  setState('decoding', `${page.name}: decoding stream ${index}…`);
  page.cancel = decodeFile(page.file, index, handlers);
}

installCostClasses();
drawLegend($('legend'));
for (const input of document.querySelectorAll('input[name="data-mode"]')) {
  input.addEventListener('change', () => page.stream?.detail && view.setMode(input.value));
}
$('goto-byte').addEventListener('change', (event) => {
  const text = event.target.value.trim();
  const out = /^0x[0-9a-f]+$/i.test(text) ? parseInt(text, 16) : Number(text);
  if (page.stream?.detail && Number.isInteger(out) && out >= 0 && out < page.stream.produced) {
    view.scrollToByte(out);
    view.select(out);
  }
});
$('goto-block').addEventListener('change', (event) => {
  const index = Number(event.target.value);
  if (Number.isInteger(index)) {
    selectBlock(index);
  }
});

watchForFiles($('file-input'), {
  onStart(name) {
    page.cancel?.();
    page.started = performance.now();
    page.name = name;
    page.stream = null;
    delete document.body.dataset.overviewMs;
    delete document.body.dataset.bytesMs;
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
