// The table of the streams a file holds: where each starts, what it
// decoded to and whether its checksum held. A row is filled in once its
// stream has been measured; clicking one shows that stream.
import { count, escapeHtml } from './format.js';

// Fills `tbody` with one row per stream found (the worker's streams
// message), `selected` marked; onSelect(index) when a row is clicked.
export function showStreams(tbody, streams, selected, onSelect) {
  tbody.innerHTML = streams.map((s, i) => `
    <tr data-index="${i}" class="${i === selected ? 'selected' : ''}">
      <td>${i}</td><td>${escapeHtml(s.container)}</td><td>${escapeHtml(s.name || '–')}</td>
      <td>${count(s.offset)}</td><td class="in">…</td><td class="out">…</td>
      <td class="result">…</td><td class="check">…</td>
    </tr>`).join('');
  tbody.onclick = (event) => {
    const row = event.target.closest('tr');
    if (row) {
      onSelect(Number(row.dataset.index));
    }
  };
}

// Fills in stream `record.index` from its record (stream_records.h), and
// the error record if it failed.
export function showStreamRecord(tbody, record, error) {
  const row = tbody.querySelector(`tr[data-index="${record.index}"]`);
  if (!row) {
    return;
  }
  Object.assign(row.dataset, {
    container: record.container, offset: record.offset, inBytes: record.in_bytes,
    outBytes: record.out_bytes, result: record.result, check: record.check,
  });
  row.querySelector('.in').textContent = count(record.in_bytes);
  row.querySelector('.out').textContent = count(record.out_bytes);
  const result = row.querySelector('.result');
  result.textContent = record.result === 0 ? 'decoded' : `${record.result}: ${error?.text ?? ''}`;
  result.classList.toggle('bad', record.result !== 0);
  const check = row.querySelector('.check');
  check.textContent = record.check;
  check.classList.toggle('bad', record.check === 'bad');
}
