// The table view: every unit's every option as an HTML table of the values now, with header
// cells for screen readers, each value cell editable within its type's storage range, the
// cells changed since the file was opened marked, and the arrow keys moving in the grid.

import { $ } from './ui.js';

const Options = 47;
const PageRows = 10;  // the units PgUp and PgDn move by
let cells = [];       // the value cells, record-major
let focusAt = 0;      // the cell that Tab reaches (a roving tabindex)
let commit = async () => false;
let editing = null;   // { cell, input, index }
let rowsNow = [];
let typesNow = {};

export function onCommit(action) { commit = action; }

const shown = (row) => (row.text !== null && row.text !== undefined ? `${row.value} ${row.text}` : String(row.value));

function rangeOf(row) {
  const type = typesNow[row.type];
  if (!type || type.reference) return { text: 'eight hex digits', check: (v) => /^[0-9a-fA-F]{8}$/.test(v) };
  return {
    text: `${type.min} to ${type.max}`,
    check: (v) => /^-?\d+$/.test(v) && Number(v) >= type.min && Number(v) <= type.max,
  };
}

function label(row) {
  return `${row.section_name}, ${row.option_name}, ${shown(row)}`;
}

// Builds the table for a file's rows (record-major, as the dump has them).
export function buildTable(rows, types) {
  typesNow = types;
  rowsNow = rows;
  const table = $('table');
  table.replaceChildren();
  const caption = document.createElement('caption');
  caption.textContent = 'Every unit and option. Enter edits a value, Esc cancels; a changed value is marked.';
  const head = document.createElement('thead');
  const headRow = document.createElement('tr');
  const corner = document.createElement('th');
  corner.scope = 'col';
  corner.textContent = 'Unit';
  headRow.append(corner);
  for (let o = 0; o < Options; ++o) {
    const th = document.createElement('th');
    th.scope = 'col';
    th.textContent = rows[o].option_name;
    headRow.append(th);
  }
  head.append(headRow);
  const body = document.createElement('tbody');
  cells = [];
  for (let r = 0; r * Options < rows.length; ++r) {
    const tr = document.createElement('tr');
    const th = document.createElement('th');
    th.scope = 'row';
    th.textContent = rows[r * Options].section_name;
    tr.append(th);
    for (let o = 0; o < Options; ++o) {
      const td = document.createElement('td');
      td.dataset.record = String(r);
      td.dataset.option = String(o);
      td.tabIndex = -1;
      tr.append(td);
      cells.push(td);
    }
    body.append(tr);
  }
  table.append(caption, head, body);
  focusAt = 0;
  cells[0].tabIndex = 0;
  updateTable(rows, new Map());
}

// Shows the values now; changed maps a cell's index to its value as opened.
export function updateTable(rows, changed) {
  rowsNow = rows;
  rows.forEach((row, i) => {
    const td = cells[i];
    if (!td || (editing && editing.index === i)) return;
    const was = changed.get(i);
    td.textContent = shown(row);
    td.classList.toggle('changed', was !== undefined);
    td.setAttribute('aria-label', was !== undefined ? `${label(row)}, changed from ${shown(was)}` : label(row));
  });
}

function moveTo(i) {
  if (i < 0 || i >= cells.length) return;
  cells[focusAt].tabIndex = -1;
  focusAt = i;
  cells[i].tabIndex = 0;
  cells[i].focus();
}

function startEdit(i, typed) {
  const row = rowsNow[i];
  const td = cells[i];
  const range = rangeOf(row);
  const input = document.createElement('input');
  input.type = 'text';
  input.value = typed ?? String(row.value);
  input.setAttribute('aria-label', `${row.section_name}, ${row.option_name}: ${range.text}`);
  input.size = 10;
  const hint = document.createElement('span');
  hint.className = 'range';
  hint.textContent = range.text;
  td.replaceChildren(input, hint);
  editing = { cell: td, input, index: i, range };
  input.focus();
  if (typed === undefined) input.select();
}

function endEdit(focus = true) {
  const at = editing.index;
  editing = null;
  const td = cells[at];
  td.replaceChildren();
  td.textContent = shown(rowsNow[at]);
  if (focus) moveTo(at);
}

async function finishEdit() {
  const { input, index, range } = editing;
  const value = input.value.trim();
  if (!range.check(value)) {
    input.setAttribute('aria-invalid', 'true');
    editing.cell.querySelector('.range').textContent = `${range.text}: ${value === '' ? 'nothing' : value} does not fit`;
    return;
  }
  const row = rowsNow[index];
  input.disabled = true;
  endEdit();
  if (value !== String(row.value)) await commit(row.section, row.option, value);
}

function indexOf(el) {
  return cells.indexOf(el.closest('td'));
}

$('table').addEventListener('keydown', (e) => {
  if (editing) {
    if (e.key === 'Enter') { e.preventDefault(); finishEdit(); }
    if (e.key === 'Escape') { e.preventDefault(); endEdit(); }
    return;
  }
  const i = indexOf(e.target);
  if (i < 0) return;
  const moves = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -Options, ArrowDown: Options };
  if (e.key in moves) {
    const to = i + moves[e.key];
    const sameRow = Math.floor(to / Options) === Math.floor(i / Options);
    if (Math.abs(moves[e.key]) === Options || sameRow) moveTo(to);
    e.preventDefault();
  } else if ((e.key === 'Home' || e.key === 'End') && e.ctrlKey) {
    moveTo(e.key === 'Home' ? 0 : cells.length - 1);  // the first or the last cell of the grid
    e.preventDefault();
  } else if (e.key === 'Home' || e.key === 'End') {
    moveTo(Math.floor(i / Options) * Options + (e.key === 'Home' ? 0 : Options - 1));
    e.preventDefault();
  } else if (e.key === 'PageUp' || e.key === 'PageDown') {
    // A page of units up or down in the same option, stopping at the first or the last unit.
    const last = cells.length / Options - 1;
    const row = Math.floor(i / Options) + (e.key === 'PageUp' ? -PageRows : PageRows);
    moveTo(Math.min(last, Math.max(0, row)) * Options + (i % Options));
    e.preventDefault();
  } else if (e.key === 'Enter' || e.key === 'F2') {
    startEdit(i);
    e.preventDefault();
  } else if (/^[0-9a-fA-F-]$/.test(e.key) && !e.ctrlKey && !e.altKey && !e.metaKey) {
    startEdit(i, e.key);
    e.preventDefault();
  }
});
$('table').addEventListener('dblclick', (e) => {
  const i = indexOf(e.target);
  if (i >= 0 && !editing) { moveTo(i); startEdit(i); }
});
$('table').addEventListener('click', (e) => {
  const i = indexOf(e.target);
  if (i >= 0 && !editing) moveTo(i);
});
$('table').addEventListener('focusout', (e) => {
  if (editing && e.target === editing.input && !editing.input.disabled) setTimeout(() => { if (editing && document.activeElement !== editing.input) endEdit(false); }, 0);
});
