// The page around the editor: the controls, the open-time check, the Changes panel, the
// table view, the status and the messages. The editor runs in the terminal (terminal-host.js)
// on the page's bytes (game-file.js); the table library's work is in mods.js.

import { TooLarge, file, limits, openInAnotherTab, readFile, serial, writeBack } from './game-file.js';
import { applyMod, changes, exportTable, changedRows, looksLikeMod, modLink, modRows, modText, linkedMod,
  onTableChange, refresh, revertRows, setValue, settled, startTable, table, unsaved } from './mods.js';
import { compile, facts, plainWords, startTableWorker, text } from './program.js';
import { buildTable, onCommit, updateTable } from './table-view.js';
import { dropRun, fitTerminal, running, setRunEvents, showValues, startRun, term } from './terminal-host.js';
import { $, setStatus, setTitle, showBlock, visible } from './ui.js';
import { installAutomation } from './automation.js';

let state = 'loading';
let waiting = null;     // a file that failed the check, until the user decides
let pendingMod = null;  // a mod (from a link, or chosen without a game file) to apply once one is open
let lastEnd = '';       // how the last run ended
let saveProblem = '';   // why the editor's last save failed, until the run says its error

const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;
const canWriteBack = typeof window.showOpenFilePicker === 'function';

function setState(s) {
  state = s;
  document.body.dataset.state = s;
  $('again').hidden = s !== 'ended';
  $('warning').hidden = s !== 'warning';
  for (const id of ['download', 'export-csv', 'export-json', 'apply-input', 'mod-csv', 'mod-json', 'mod-link'])
    $(id).disabled = !file.bytes || s === 'loading' || s === 'warning';
}

function statusNow() {
  if (state === 'loading') return 'The program is loading; the buttons work once it is ready.';
  if (state === 'warning') return `${waiting.name} waits: it does not look like the game file.`;
  if (!file.bytes) return 'Drop the game file on this page, or open it with the buttons above.';
  const n = unsaved();
  const total = changedRows(file.original, file.bytes).length;
  let now;
  if (file.handle) {
    now = n > 0 ? `${file.name}: ${plural(n, 'value', 'values')} changed in the page only; download to keep ${n === 1 ? 'it' : 'them'}.`
      : total > 0 ? `${file.name}: ${plural(total, 'value', 'values')} changed, written to ${file.name}.`
        : `${file.name}: each accepted value is written to ${file.name}.`;
  } else {
    now = n > 0 ? `${file.name}: ${plural(n, 'value', 'values')} changed in the page; download to keep ${n === 1 ? 'it' : 'them'}.`
      : total > 0 ? `${file.name}: every change is downloaded.`
        : `${file.name} is a copy: changes stay in this page until you download the file or the mod.`;
  }
  if (file.elsewhere) now = `${file.name} is open in another tab, which writes into it. ${now}`;
  if (file.diskChanged) now = `${file.name} was changed on disk behind the page: nothing was written into it. ${now}`;
  return state === 'ended' ? `The editor ${lastEnd}. ${now} Start again, or open a file.` : now;
}

function showChanges() {
  const list = $('changes');
  const all = changes();
  list.replaceChildren(...all.map((c, i) => {
    const li = document.createElement('li');
    const words = document.createElement('span');
    const withText = (v, t) => (t !== null && t !== undefined ? `${v} (${t})` : String(v));
    words.textContent = `${c.record.name}, ${c.option.name}: ${withText(c.old, c.oldText)} → ${withText(c.value, c.text)}`;
    const revert = document.createElement('button');
    revert.type = 'button';
    revert.textContent = 'Revert';
    revert.setAttribute('aria-label', `Revert ${c.record.name}, ${c.option.name}`);
    revert.addEventListener('click', () => control(() => revertChange(i)));
    li.append(words, ' ', revert);
    return li;
  }));
  $('changes-empty').hidden = all.length > 0;
  $('changes-empty').textContent = file.bytes ? `No value of ${file.name} is changed.` : 'No file is open.';
  $('revert-all').disabled = all.length === 0;
}

export function update() {
  setStatus(statusNow());
  setTitle(file.bytes ? file.name : '', file.bytes ? unsaved() : 0);
  showChanges();
  if (!file.bytes) $('table').replaceChildren();
  if (!file.bytes || !table.current) return;
  const was = new Map(changedRows(file.original, file.bytes).map((i) => [i, table.base[i]]));
  updateTable(table.current, was);
}
onTableChange(update);

// One action of the page on the file, told in one block.
async function act(title, action) {
  const result = await action();
  showBlock(`${title}: ${file.name}`, plainWords(result.messages + text(result.output)), result.changed);
  update();
  if (result.changedOnDisk) changedOnDisk();
  return result;
}

function revertChange(i) {
  const c = changes()[i];
  if (!c) return null;
  return act(`Revert ${c.record.name}, ${c.option.name}`, () => revertRows([c]));
}

function revertAll() {
  const all = changes();
  if (all.length === 0) return null;
  return act('Revert all', () => revertRows(all));
}

function applyNamed(bytes, given) {
  const name = visible(given);
  return act(`Apply ${name}`, () => applyMod(bytes, name));
}

function changedOnDisk() {
  file.diskChanged = true;
  $('changed-on-disk').hidden = false;
  update();
}

// Asks before what would drop changes not yet kept outside the page.
function askBeforeLoss(what) {
  const n = file.bytes ? unsaved() : 0;
  if (n === 0) return true;
  return window.confirm(`${what}? ${plural(n, 'change', 'changes')} to ${file.name} ${n === 1 ? 'is' : 'are'} not downloaded or written back and would be lost.`);
}

// The editor's saves wait for the page's other changes and go out like them.
setRunEvents({
  save: (position, data) => serial(async () => {
    await table.ready;
    if (file.handle) {
      const problem = {};
      const error = await writeBack([[position, data]], problem);
      if (error !== 0) {
        // Told with the run-time error that follows, in one block.
        saveProblem = problem.text;
        if (problem.changedOnDisk) changedOnDisk();
        return error;
      }
      file.saved.set(data, position);
    }
    const before = file.bytes.slice();
    file.bytes.set(data, position);
    const changed = changedRows(before, file.bytes);
    const was = table.current;
    refresh().then(() => {
      const lines = changed.map((i) => `${was[i].section_name}, ${was[i].option_name}: ${was[i].value} -> ${table.current[i].value}`);
      showBlock(`The editor's save: ${file.name}`, lines.join('\n'), changed.length);
    });
    return 0;
  }),
  say(message) {
    showBlock(`The editor: ${file.name}`, saveProblem ? `${saveProblem}\n${message}` : message, 0);
    saveProblem = '';
  },
  ended(r) {
    const code = r.exitCode;
    if (!lastEnd) lastEnd = code === 130 ? 'was interrupted (Ctrl+C)' : code === 0 ? 'has ended' : `ended with status ${code}`;
    setState('ended');
    update();
  },
});

async function startEditor() {
  lastEnd = '';
  setState('running');
  update();
  await startRun(file.name, file.bytes, $('values').checked);
}

function forget() {
  dropRun();
  term.reset();
  $('changed-on-disk').hidden = true;
  file.bytes = null;
  file.handle = null;
  waiting = null;
}

// Opens bytes that passed the check (or that the user opens anyway) into the editor.
async function openChecked(bytes, name, handle, checked, force) {
  forget();
  file.name = name || 'DUNE2.EXE';
  file.bytes = new Uint8Array(bytes);
  file.original = file.bytes.slice();
  file.saved = file.bytes.slice();
  file.disk = handle ? file.bytes.slice() : null;
  file.handle = handle || null;
  file.forced = Boolean(force);
  file.diskChanged = false;
  file.elsewhere = false;
  // The editor starts while the table is read (a save waits for that); the table is drawn
  // once the editor's first screen shows.
  const opened = file.bytes;
  const read = startTable(file.bytes, checked.types);
  const shown = startEditor();
  Promise.all([read, shown]).then(() => {
    if (file.bytes !== opened) return;
    buildTable(table.base, checked.types);
    update();
  });
  await shown;
  fitTerminal();
  if (pendingMod) await offerPending();
}

// Opens the bytes as the game file once they pass the unit table's check; a file that fails
// waits for "Open anyway". A mod is offered as a mod instead.
async function openBytes(bytes, given, handle, options = {}) {
  const name = visible(given || 'DUNE2.EXE');
  if (looksLikeMod(bytes, name)) return offerMod(bytes, name);
  if (!options.asked && !askBeforeLoss(`Open ${name}`)) return false;
  const checked = await facts(bytes);
  if (checked.resolved < checked.needed && !options.force) {
    forget();
    waiting = { bytes, name, handle, checked };
    $('warning-text').textContent = `${name} (${plural(bytes.length, 'byte', 'bytes')}): ${checked.resolved} of ${checked.records} name references resolve: this does not look like DUNE2.EXE. Nothing was opened or written. Open it anyway only if you are sure it is the game's file.`;
    setState('warning');
    update();
    $('open-anyway').focus();
    return false;
  }
  if (handle && await openInAnotherTab(handle)) {
    showBlock(name, `${name} is open in another tab of this page, which writes into it. This tab keeps its changes in the page: download the file or the mod to keep them.`, null);
    await openChecked(bytes, name, null, checked, options.force);
    file.elsewhere = true;
    update();
    return true;
  }
  await openChecked(bytes, name, handle, checked, options.force);
  return true;
}

async function offerPending() {
  const mod = pendingMod;
  const rows = modRows(mod.bytes);
  if (!window.confirm(`Apply ${mod.name} to ${file.name}? It sets ${plural(rows.length, 'value', 'values')}.`)) return;
  pendingMod = null;
  $('pending').hidden = true;
  await applyNamed(mod.bytes, mod.name);
}

function showPending() {
  const rows = modRows(pendingMod.bytes);
  $('pending-title').textContent = `${pendingMod.name}: ${plural(rows.length, 'value', 'values')} to set`;
  $('pending-rows').replaceChildren(...rows.slice(0, 200).map(([unit, option, value]) => {
    const li = document.createElement('li');
    li.textContent = visible(`${unit}, ${option}: ${value}`);
    return li;
  }));
  $('pending').hidden = false;
}

// A mod chosen or dropped where a game file could be: applied to the open file once the user
// agrees, or kept until a file is opened.
async function offerMod(bytes, name) {
  if (file.bytes && state !== 'warning') {
    if (window.confirm(`${name} is a mod, not the game file. Apply it to ${file.name}?`)) await applyNamed(bytes, name);
    return false;
  }
  pendingMod = { bytes, name: visible(name) };
  showPending();
  showBlock(`${name}`, `${name} is a mod, not the game file: open the game file and the page offers to apply it.`, null);
  return false;
}

function download(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

const baseName = () => file.name.replace(/\.[^.]*$/, '') || 'table';
const mediaType = (format) => (format === 'csv' ? 'text/csv' : 'application/json');

// Every control gives the keys back to the terminal when it is done (the table keeps them
// for its own edits); a failure is a message.
async function control(action, refocus = true) {
  try {
    await action();
  } catch (error) {
    const words = error instanceof TooLarge ? error.message : `${error && error.name ? `${error.name}: ` : ''}${error && error.message ? error.message : String(error)}`;
    showBlock('The page', words, null);
  } finally {
    if (refocus && running()) term.focus();
  }
}
function on(id, event, action) {
  $(id).addEventListener(event, (e) => control(() => action(e)));
}

async function pickedFile(input) {
  const f = input.files[0];
  input.value = '';
  return f ? { bytes: await readFile(f), name: f.name } : null;
}

if (canWriteBack) {
  $('pick').hidden = false;
  on('pick', 'click', async () => {
    let handles;
    try { handles = await window.showOpenFilePicker({ multiple: false }); } catch { return; }
    const handle = handles[0];
    const permission = await handle.requestPermission({ mode: 'readwrite' });
    const f = await handle.getFile();
    await openBytes(await readFile(f), f.name, permission === 'granted' ? handle : null);
  });
} else {
  $('no-write-back').hidden = false;
}
on('open-input', 'change', async (e) => {
  const f = await pickedFile(e.target);
  if (f) await openBytes(f.bytes, f.name, null);
});
on('demo', 'click', async () => {
  if (!askBeforeLoss('Open the demo file')) return;
  const response = await fetch('demo/DUNE2.EXE');
  if (response.ok) await openBytes(new Uint8Array(await response.arrayBuffer()), 'DUNE2.EXE', null, { asked: true });
});
on('open-anyway', 'click', async () => {
  const w = waiting;
  if (w) await openChecked(w.bytes, w.name, w.handle, w.checked, true);
});
on('reopen', 'click', async () => {
  const handle = file.handle;
  if (!handle || !askBeforeLoss(`Open ${file.name} again`)) return;
  const f = await handle.getFile();
  await openBytes(await readFile(f), f.name, handle, { asked: true });
});
on('warning-cancel', 'click', () => { forget(); setState('idle'); update(); });
on('download', 'click', () => {
  download(file.bytes, file.name, 'application/octet-stream');
  file.saved = file.bytes.slice();
  update();
});
for (const format of ['csv', 'json']) {
  on(`export-${format}`, 'click', async () => {
    const result = await exportTable(format);
    if (result.code !== 0) throw new Error(plainWords(result.messages));
    download(result.output, `${baseName()}.${format}`, mediaType(format));
  });
  on(`mod-${format}`, 'click', async () => {
    download(await modText(format), `${baseName()}-mod.${format}`, mediaType(format));
    file.saved = file.bytes.slice();
    update();
  });
}
on('mod-link', 'click', async () => {
  const link = await modLink();
  let copied = false;
  try { await navigator.clipboard.writeText(link); copied = true; } catch { /* shown below */ }
  showBlock(`The link to this mod: ${file.name}`, `${copied ? 'Copied: ' : ''}${link}`, null);
});
on('apply-input', 'change', async (e) => {
  const f = await pickedFile(e.target);
  if (f) await applyNamed(f.bytes, f.name);
});
on('values', 'change', (e) => {
  try { localStorage.setItem('velloran.values', e.target.checked ? 'on' : 'off'); } catch { /* not kept */ }
  showValues(e.target.checked);
});
on('reader', 'change', (e) => { term.options.screenReaderMode = e.target.checked; });
on('again', 'click', async () => { if (file.bytes) await startEditor(); });
on('revert-all', 'click', () => revertAll());
on('show-editor', 'click', () => {
  const shown = document.body.classList.toggle('editor-shown');
  $('show-editor').setAttribute('aria-expanded', String(shown));
  fitTerminal();
});

// A file dropped anywhere on the page is opened as a copy, or offered as a mod.
document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dragging'); });
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (e) => {
  e.preventDefault();
  document.body.classList.remove('dragging');
  const f = e.dataTransfer.files[0];
  if (f) control(async () => openBytes(await readFile(f), f.name, null));
});

window.addEventListener('beforeunload', (e) => {
  if (file.bytes && unsaved() > 0) {
    e.preventDefault();
    e.returnValue = '';
  }
});

onCommit((section, option, value) => control(() => act('Table edit', () => setValue(section, option, value)), false));

try { $('values').checked = localStorage.getItem('velloran.values') !== 'off'; } catch { $('values').checked = true; }

installAutomation({
  open: (bytes, name, options) => openBytes(bytes, name, options.handle, { asked: true, force: options.force }),
  state: () => state,
  apply: applyNamed,
  revert: revertChange,
  revertAll,
  settled,
  setValuesSwitch: (values) => { $('values').checked = values; },
  writeLimit: (ms) => { limits.writeMs = ms; },
});

setState('loading');
update();
compile().then(() => {
  startTableWorker();
  for (const el of document.querySelectorAll('[data-needs-program]')) el.disabled = false;
  $('loading').hidden = true;
  setState('idle');
  update();
}, (error) => {
  $('loading').textContent = `The program could not be loaded: ${error.message}. Reload the page to try again.`;
});
linkedMod(location.hash).then((bytes) => {
  if (!bytes) return;
  pendingMod = { bytes, name: 'the mod in the link' };
  showPending();
}, (error) => showBlock('The mod in the link', `${error.message}: nothing was applied.`, null));
