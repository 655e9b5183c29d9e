// Mods and changes: the values as opened and as they are now, the list of every value changed
// since the file was opened (newest first), the apply of a mod all or nothing, reverts, the
// mod of the changes as a download and as a link.

import { changedRanges, file, serial, writeBack } from './game-file.js';
import { dumpRows, plainWords, runTable, text } from './program.js';

const encode = (s) => new TextEncoder().encode(s);

// The dump of the bytes as opened, as rows and as CSV (what the mod of the changes is
// measured against), and the latest dump of the bytes now.
export const table = { base: null, baseCsv: null, current: null, types: {} };

const order = new Map();  // row index -> when its value last changed
let clock = 0;
let seen = null;          // the bytes as of the last look, to tell what an action changed

const width = (row) => row.bytes.split(' ').length;

function differs(row, a, b) {
  for (let i = row.offset; i < row.offset + width(row); ++i) if (a[i] !== b[i]) return true;
  return false;
}

// The indexes of the rows whose bytes differ between two versions of the file.
export function changedRows(a, b) {
  if (!table.base || !a || !b) return [];
  return table.base.filter((row) => differs(row, a, b)).map((row) => table.base.indexOf(row));
}

// Reads the file as opened; table.ready resolves once it is read.
export function startTable(bytes, types) {
  table.types = types;
  table.base = null;
  table.current = null;
  order.clear();
  seen = bytes.slice();
  table.baseCsv = null;
  const ready = dumpRows(bytes).then((rows) => {
    if (table.ready !== ready) return;  // another file came meanwhile
    table.base = rows;
    table.current = rows;
  }, () => {});  // without the table's rows the page lists no change; the editor works on
  table.ready = ready;
  return ready;
}

// Every value changed since the file was opened, newest first.
export function changes() {
  if (!table.base || !file.bytes) return [];
  return changedRows(file.original, file.bytes)
    .sort((a, b) => (order.get(b) || 0) - (order.get(a) || 0))
    .map((i) => {
      const was = table.base[i];
      const now = table.current[i];
      return {
        record: { index: was.section, name: was.section_name },
        option: { index: was.option, name: was.option_name },
        old: was.value, value: now.value,
        oldText: was.text, text: now.text,
      };
    });
}

// The number of changes not yet downloaded or written back.
export function unsaved() {
  return changedRows(file.saved, file.bytes).length;
}

let listeners = [];
export function onTableChange(listener) { listeners.push(listener); }

// Reads the values now, once more for every change that comes while it reads.
let reading = null;
let readAgain = false;
export function refresh() {
  if (reading) {
    readAgain = true;
    return reading;
  }
  reading = (async () => {
    await table.ready;
    try {
      do {
        readAgain = false;
        const bytes = file.bytes.slice();
        const rows = await dumpRows(bytes);
        if (file.bytes.length !== bytes.length) return;  // another file came meanwhile
        for (const i of changedRows(seen, bytes)) order.set(i, ++clock);
        seen = bytes;
        table.current = rows;
      } while (readAgain);
    } finally {
      reading = null;
    }
    for (const listener of listeners) listener();
  })();
  return reading;
}
// Resolves once the table is drawn and the values now are read.
export const settled = async () => {
  await table.ready;
  await new Promise((resolve) => setTimeout(resolve, 0));
  await (reading || Promise.resolve());
};

// A mod's name is only a name: "-" is a file called "-", and no path leaves the page.
export function sourceName(name) {
  const plain = String(name || 'mod').replace(/[\\/]/g, '_');
  return plain === '-' ? './-' : plain;
}

// A mod file applied as the command line applies it: every row checked before anything is
// written. The result goes into the bytes and through the handle in one commit; a failed
// check or write-back changes nothing. Resolves to the run's result and the values changed.
export function applyMod(modBytes, modName) {
  return serial(async () => {
    await table.ready;
    const name = sourceName(modName);
    const after = file.bytes.slice();
    const args = ['apply', name, ...(file.forced ? ['force'] : [])];
    const result = await runTable(file.name, args, after, { [name]: new Uint8Array(modBytes) });
    let ranges = result.code === 0 ? changedRanges(file.bytes, after) : [];
    if (ranges.length > 0 && file.handle) {
      const problem = {};
      const error = await writeBack(ranges, problem);
      if (error !== 0) {
        result.code = 1;
        result.messages += `velloran: ${problem.text}\nvelloran: nothing written into ${file.name}\n`;
        result.changedOnDisk = Boolean(problem.changedOnDisk);
        ranges = [];
      }
    }
    for (const [position, data] of ranges) {
      file.bytes.set(data, position);
      if (file.handle) file.saved.set(data, position);
    }
    const counted = /(\d+) values? changed\n?$/.exec(text(result.output));
    result.changed = ranges.length > 0 && counted ? Number(counted[1]) : 0;
    if (ranges.length > 0) await refresh();
    return result;
  });
}

// A mod of the given rows set to the given values.
function modOf(entries) {
  return encode(`section,option,value\n${entries.map((e) => `${e.section},${e.option},${e.value}`).join('\n')}\n`);
}

// Puts the values of the changes back as they were opened: one commit for them all.
export function revertRows(list) {
  const mod = modOf(list.map((c) => ({ section: c.record.index, option: c.option.index, value: c.old })));
  return applyMod(mod, 'revert');
}

export function setValue(section, option, value) {
  return applyMod(modOf([{ section, option, value }]), 'table');
}

// The dump of the bytes now, as the command line's dump writes it.
export function exportTable(format) {
  return runTable(file.name, ['dump', format], file.bytes.slice());
}

// The mod of the changes: only the rows that differ from the file as opened.
export async function modText(format) {
  if (!table.baseCsv) table.baseCsv = (await runTable(file.name, ['dump', 'csv'], file.original.slice())).output;
  const result = await runTable(file.name, ['dump', format, 'changed-from', 'opened.csv'],
    file.bytes.slice(), { 'opened.csv': table.baseCsv });
  if (result.code !== 0) throw new Error(plainWords(result.messages));
  return result.output;
}

// Links: the mod compressed into the address's fragment, which no server ever sees.
const LinkKey = '#mod=';
const LinkLimit = 256 << 10;  // characters of a link's mod, compressed
const ModLimit = 4 << 20;     // bytes of a link's mod, as read back

async function streamBytes(stream, limit) {
  const reader = stream.getReader();
  const parts = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > limit) {
      reader.cancel();
      throw new RangeError('the mod in the link is too large');
    }
    parts.push(value);
  }
  const out = new Uint8Array(size);
  let at = 0;
  for (const p of parts) { out.set(p, at); at += p.length; }
  return out;
}

function base64url(bytes) {
  let s = '';
  for (const b of bytes) s += String.fromCharCode(b);
  return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64url(s) {
  const plain = atob(s.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(plain, (c) => c.charCodeAt(0));
}

export async function modLink() {
  const mod = await modText('csv');
  const packed = await streamBytes(new Blob([mod]).stream().pipeThrough(new CompressionStream('deflate-raw')), ModLimit);
  return `${location.origin}${location.pathname}${LinkKey}${base64url(packed)}`;
}

// The mod in the address's fragment, or null when there is none.
export async function linkedMod(hash) {
  if (!hash.startsWith(LinkKey)) return null;
  const packed = hash.slice(LinkKey.length);
  if (packed.length > LinkLimit) throw new RangeError('the mod in the link is too large');
  const bytes = fromBase64url(packed);
  return streamBytes(new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')), ModLimit);
}

// The rows of a mod as the page shows them before it is applied: unit, option and value of
// each, from its CSV header's columns (or its JSON objects).
export function modRows(bytes) {
  const source = text(bytes);
  try {
    if (/^\s*[[{]/.test(source)) {
      const rows = JSON.parse(source);
      return (Array.isArray(rows) ? rows : [rows]).map((r) => [r.section_name ?? r.section, r.option_name ?? r.option, r.value]);
    }
  } catch { return []; }
  const lines = source.split(/\r?\n/).filter((l) => l !== '').map(csvFields);
  const [header, ...rows] = lines;
  if (!header) return [];
  const at = (names) => names.map((n) => header.indexOf(n)).find((i) => i >= 0);
  const unit = at(['section_name', 'section']);
  const option = at(['option_name', 'option']);
  const value = at(['value']);
  return rows.map((r) => [r[unit], r[option], r[value]]);
}

function csvFields(line) {
  const fields = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < line.length; ++i) {
    const c = line[i];
    if (quoted) {
      if (c === '"' && line[i + 1] === '"') { field += '"'; ++i; } else if (c === '"') quoted = false; else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') { fields.push(field); field = ''; } else field += c;
  }
  fields.push(field);
  return fields;
}

// Whether a chosen or dropped file is a mod (a dump, CSV or JSON) rather than a game file.
export function looksLikeMod(bytes, name) {
  const head = bytes.subarray(0, 4096);
  if (head.includes(0) || (head[0] === 0x4d && head[1] === 0x5a)) return false;
  if (/\.(csv|json)$/i.test(name)) return true;
  const start = text(head).trimStart();
  return start.startsWith('section') || start.startsWith('[') || start.startsWith('{');
}
