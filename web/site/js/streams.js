// The table of the streams a file holds, as mird-inspect's records give
// them: container, name, where its DEFLATE data starts, what it used and
// decoded to, its result and whether its checksum held; below it, what is
// wrong with (or worth knowing about) the wrapper. Clicking a row shows
// that stream.
import { count, escapeHtml } from './format.js';

function resultText(record) {
  if (record.result === null) {
    return 'not DEFLATE: not decoded';
  }
  return record.result === 0 ? 'decoded' : `${record.result}: ${record.text}`;
}

// Fills `table` with one row per stream record, `chosen` marked, and
// `problems` (problem records) below; onSelect(index) when a decodable
// row is clicked.
export function showStreams(table, problemList, message, onSelect) {
  const { streams, problems, chosen } = message;
  const tbody = table.tBodies[0];
  tbody.innerHTML = streams.map((s) => `
    <tr data-index="${s.index}" class="${s.index === chosen ? 'selected' : ''}${s.decodable ? '' : ' inert'}">
      <td>${s.index}</td><td>${escapeHtml(s.container)}</td>
      <td>${s.name === null ? '–' : escapeHtml(s.name)}</td>
      <td>${count(s.offset)}</td><td>${count(s.in_bytes)}</td><td>${count(s.out_bytes)}</td>
      <td class="${s.result ? 'bad' : ''}">${escapeHtml(resultText(s))}</td>
      <td class="${s.check === 'mismatch' ? 'bad' : ''}">${s.check}${s.checksum !== 'none' ? ` (${escapeHtml(s.checksum)})` : ''}</td>
    </tr>`).join('');
  for (const row of tbody.rows) {
    const s = streams[Number(row.dataset.index)];
    Object.assign(row.dataset, {
      container: s.container, name: s.name ?? '', offset: s.offset, inBytes: s.in_bytes,
      outBytes: s.out_bytes, result: s.result ?? '', check: s.check, decodable: s.decodable,
    });
  }
  tbody.onclick = (event) => {
    const row = event.target.closest('tr');
    if (row && row.dataset.decodable === 'true') {
      onSelect(Number(row.dataset.index));
    }
  };
  problemList.hidden = problems.length === 0;
  problemList.dataset.count = problems.length;
  problemList.innerHTML = problems.map((p) => `
    <li class="${p.severity}">${p.severity}${p.stream === null ? '' : `, stream ${p.stream}`},
      file byte ${count(p.offset)}: ${escapeHtml(p.text)}</li>`).join('');
}
