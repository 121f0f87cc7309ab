// The table of the streams a file holds, as mird-inspect's records give
// them: container, name, where its DEFLATE data starts, what it used and
// decoded to, its result and its checksum's verdict; below it, what is
// wrong with (or worth knowing about) the wrapper, and the numbers behind
// the shown stream's verdicts. The table scrolls inside its panel, can be
// filtered by name and sorted by any column; one row at a time is in the
// tab order, the arrow keys move between rows and Enter (or a click) shows
// the stream of a decodable row.
import { count, escapeHtml } from './format.js';
import { containerWords, checkWords, sizeWords } from './verdicts.js';

function resultText(record) {
  if (record.result === null) {
    return 'not DEFLATE: not decoded';
  }
  return record.result === 0 ? 'decoded' : `${record.result}: ${record.text}`;
}

// The check column: the checksum's status ("unchecked" when the stream
// failed before it could be), as mird-inspect words it.
function checkCell(s) {
  if (s.checksum === 'none') {
    return 'none';
  }
  return `${escapeHtml(s.checksum)} ${s.checksum_status === 'absent' ? 'absent' : s.checksum_status}`;
}

// What each column sorts by.
const SORT_KEYS = {
  index: (s) => s.index,
  container: (s) => s.container,
  name: (s) => s.name ?? '',
  offset: (s) => s.offset,
  in_bytes: (s) => s.in_bytes,
  out_bytes: (s) => s.out_bytes,
  result: (s) => (s.result === null ? Infinity : s.result),
  check: (s) => s.checksum_status ?? '',
};

export class StreamTable {
  // elements: table, problems, filter, shown (the count of rows shown),
  // count (the count of streams), details; onOpen(index) for a decodable
  // row chosen.
  constructor(elements, onOpen) {
    Object.assign(this, elements);
    this.onOpen = onOpen;
    this.message = null;
    this.chosen = -1;
    this.sort = { key: 'index', ascending: true };
    const tbody = this.table.tBodies[0];
    tbody.addEventListener('click', (event) => {
      const row = event.target.closest('tr');
      if (row) {
        this.open(row);
      }
    });
    tbody.addEventListener('keydown', (event) => this.key(event));
    for (const th of this.table.tHead.rows[0].cells) {
      th.querySelector('button').addEventListener('click', () => {
        const key = th.dataset.sort;
        this.sort = { key, ascending: this.sort.key === key ? !this.sort.ascending : true };
        this.render();
      });
    }
    this.filter.addEventListener('input', () => this.render());
  }

  // A decodable row's stream is opened; another's numbers are shown.
  open(row) {
    if (row.dataset.decodable === 'true') {
      this.onOpen(Number(row.dataset.index));
    } else {
      this.showDetails(Number(row.dataset.index));
    }
  }

  key(event) {
    const row = event.target.closest('tr');
    if (!row) {
      return;
    }
    const rows = [...this.table.tBodies[0].rows];
    const at = rows.indexOf(row);
    const to = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: rows.length - 1 }[event.key];
    if (to !== undefined) {
      event.preventDefault();
      this.focusRow(rows[Math.min(Math.max(to, 0), rows.length - 1)]);
    } else if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      this.open(row);
    }
  }

  // Makes `row` the one in the tab order, and focuses it.
  focusRow(row, focus = true) {
    for (const r of this.table.tBodies[0].rows) {
      r.tabIndex = r === row ? 0 : -1;
    }
    if (focus) {
      row?.focus();
    }
  }

  // Shows the walk's streams message: every stream, `chosen` marked.
  show(message) {
    this.message = message;
    this.chosen = message.chosen ?? -1;
    this.filter.value = '';
    this.sort = { key: 'index', ascending: true };
    const n = message.streams.length;
    this.count.textContent = `${count(n)} stream${n === 1 ? '' : 's'}`;
    this.count.dataset.count = n;
    const { problems } = message;
    this.problems.hidden = problems.length === 0;
    this.problems.dataset.count = problems.length;
    this.problems.innerHTML = problems.map((p) => `
      <li class="${p.severity}">${p.severity}${p.stream === null ? '' : `, stream ${p.stream}`},
        file byte ${count(p.offset)}: ${escapeHtml(p.text)}</li>`).join('');
    this.render();
    this.showDetails(this.chosen);
  }

  // Stream `index` is the one shown.
  choose(index) {
    this.chosen = index;
    for (const row of this.table.tBodies[0].rows) {
      row.classList.toggle('selected', Number(row.dataset.index) === index);
      row.setAttribute('aria-selected', String(Number(row.dataset.index) === index));
    }
    this.showDetails(index);
  }

  render() {
    const { streams } = this.message;
    const words = this.filter.value.trim().toLowerCase();
    const shown = streams.filter((s) => !words || (s.name ?? '').toLowerCase().includes(words));
    const key = SORT_KEYS[this.sort.key];
    const sign = this.sort.ascending ? 1 : -1;
    shown.sort((a, b) => {
      const x = key(a);
      const y = key(b);
      // Equal keys keep the file's order either way.
      return x < y ? -sign : x > y ? sign : a.index - b.index;
    });
    for (const th of this.table.tHead.rows[0].cells) {
      if (th.dataset.sort === this.sort.key) {
        th.setAttribute('aria-sort', this.sort.ascending ? 'ascending' : 'descending');
      } else {
        th.removeAttribute('aria-sort');
      }
    }
    this.shown.textContent = shown.length === streams.length ? ''
      : `${count(shown.length)} of ${count(streams.length)} shown`;
    const tbody = this.table.tBodies[0];
    tbody.innerHTML = shown.map((s) => `
      <tr data-index="${s.index}" class="${s.index === this.chosen ? 'selected' : ''}${s.decodable ? '' : ' inert'}"
          aria-selected="${s.index === this.chosen}" tabindex="-1">
        <td>${s.index}</td><td>${escapeHtml(s.container)}</td>
        <td>${s.name === null ? '–' : escapeHtml(s.name)}</td>
        <td>${count(s.offset)}</td><td>${count(s.in_bytes)}</td><td>${count(s.out_bytes)}</td>
        <td class="${s.result ? 'bad' : ''}">${escapeHtml(resultText(s))}</td>
        <td class="${s.check === 'mismatch' ? 'bad' : ''}">${checkCell(s)}</td>
      </tr>`).join('');
    const byIndex = new Map(shown.map((s) => [s.index, s]));
    for (const row of tbody.rows) {
      const s = byIndex.get(Number(row.dataset.index));
      Object.assign(row.dataset, {
        container: s.container, name: s.name ?? '', offset: s.offset, inBytes: s.in_bytes,
        outBytes: s.out_bytes, result: s.result ?? '', check: s.check, decodable: s.decodable,
      });
    }
    const chosenRow = tbody.querySelector('tr.selected') ?? tbody.rows[0];
    this.focusRow(chosenRow, false);
  }

  // The numbers behind stream `index`'s verdicts, in mird-inspect's words.
  showDetails(index) {
    const s = this.message.streams[index];
    if (!s) {
      this.details.innerHTML = '';
      return;
    }
    const rows = [['stream', `${s.index}: ${escapeHtml(containerWords(s, this.message.levelNames))}`]];
    if (s.container === 'gzip') {
      rows.push(['gzip header', `MTIME ${s.mtime}, OS ${s.os} (${escapeHtml(s.os_name)})`]);
    }
    if (s.checksum !== 'none') {
      rows.push([s.checksum, checkWords(s), s.checksum_status === 'mismatch', 'checksum']);
    }
    if (s.size_status && s.size_status !== 'absent') {
      rows.push(['size', sizeWords(s), s.size_status === 'mismatch', 'size']);
    }
    this.details.innerHTML = `<dl>${rows.map(([k, v, bad, name]) =>
      `<dt>${k}</dt><dd${name ? ` data-check="${name}"` : ''}${bad ? ' class="bad"' : ''}>${v}</dd>`).join('')}</dl>`;
  }
}
