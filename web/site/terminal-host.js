// The terminal (xterm.js) and the editor's runs in it: the host object each run gets, the
// keys typed, clicks turned into the keys that do the same, and the terminal's size fitted to
// the page. The program sees only keys and the page's bytes.

import { Rows, instance } from './program.js';
import { $ } from './ui.js';

const SigInt = 2;

export const term = new Terminal({ cols: 80, rows: Rows, scrollback: 0, fontSize: 16,
  fontFamily: 'DejaVu Sans Mono, Consolas, monospace', allowProposedApi: false });
term.open($('terminal'));
// Tab moves between the page's controls and the terminal; the editor needs no Tab key.
term.attachCustomKeyEventHandler((e) => e.key !== 'Tab');
// The wheel scrolls the page; it never reaches the editor as keys.
term.attachCustomWheelEventHandler(() => false);

let run = null;  // the editor run going on, or the last one
// Milliseconds from a key to the program's output for it, and to the terminal showing it.
export const timing = { output: [], shown: [] };
const record = (list, ms) => { if (list.length < 10000) list.push(ms); };

// What the page does for a run: its saves, its messages and its end.
let events = { save: async () => 0, say() {}, ended() {} };
export function setRunEvents(e) { events = e; }

export const currentRun = () => run;
export const running = () => Boolean(run && run.exitCode === null && !run.dropped);

function editorHost(r, bytes, values) {
  return {
    rows: Rows,
    file: bytes,
    // Every save goes through the page, which orders it with its other changes.
    writesBack: true,
    endCode: 0,
    values,
    redraw: false,
    takeInput(dest) {
      const n = Math.min(dest.length, r.input.length);
      dest.set(r.input.subarray(0, n));
      r.input = r.input.slice(n);
      return n;
    },
    // Resolves when keys, a redraw (or, with endOnly, only an end event) have come, or the
    // time is up.
    waitInput(timeoutMs, endOnly) {
      if (r.dropped) return new Promise(() => {});
      const ready = () => r.host.endCode !== 0 || (!endOnly && (r.input.length > 0 || r.host.redraw));
      if (ready()) return Promise.resolve();
      if (!endOnly) r.waiting();
      return new Promise((resolve) => {
        let timer = null;
        const wake = () => { if (ready()) { clearTimeout(timer); r.wake = null; resolve(); } };
        r.wake = wake;
        if (timeoutMs >= 0) timer = setTimeout(() => { r.wake = null; resolve(); }, timeoutMs);
      });
    },
    output(data) {
      if (r !== run) return;
      if (r.keyTime === null) {
        term.write(data);
        return;
      }
      const key = r.keyTime;
      r.keyTime = null;
      record(timing.output, performance.now() - key);
      term.write(data, () => record(timing.shown, performance.now() - key));
    },
    say(text) {
      events.say(text);
      if (r === run) term.write(text.replace(/\n/g, '\r\n'));
    },
    writeOutput() {},
    async writeFile(position, data) {
      if (r.dropped) return new Promise(() => {});
      return events.save(position, data);
    },
    source: () => null,
    ended(code) { r.finish(code); },
  };
}

function addInput(r, bytes) {
  const joined = new Uint8Array(r.input.length + bytes.length);
  joined.set(r.input);
  joined.set(bytes, r.input.length);
  r.input = joined;
  if (r.wake) r.wake();
}

// Keys as the terminal sends them, in UTF-8. Ctrl+C is the end event, as the interrupt key
// is on a terminal, and drops the keys not yet read.
term.onData((data) => {
  const r = run;
  if (!r || r.exitCode !== null) return;
  r.keyTime = performance.now();
  if (data.includes('\x03')) {
    r.input = new Uint8Array(0);
    r.host.endCode = SigInt;
    if (r.wake) r.wake();
  } else {
    addInput(r, new TextEncoder().encode(data));
  }
});

function newRun(bytes, values) {
  const r = { input: new Uint8Array(0), exitCode: null, wake: null, keyTime: null, dropped: false };
  r.firstScreen = new Promise((resolve) => {
    // The first wait for a key, once the terminal has shown everything written before it.
    r.waiting = () => { r.waiting = () => {}; term.write('', resolve); };
    r.ended = new Promise((done) => {
      r.finish = (code) => {
        r.exitCode = code;
        r.waiting = () => {};
        term.write('', () => { resolve(); done(code); });
        if (r === run) {
          $('terminal-box').classList.add('ended');
          events.ended(r);
        }
      };
    });
  });
  r.host = editorHost(r, bytes, values);
  return r;
}

// Drops the run going on: it gets no more keys, shows nothing more and stays where it waits.
export function dropRun() {
  if (run) run.dropped = true;
}

// Starts an editor run on the bytes; resolves when its first screen is shown.
export async function startRun(name, bytes, values) {
  const r = newRun(bytes, values);
  dropRun();
  run = r;
  term.reset();
  $('terminal-box').classList.remove('ended');
  // Keys typed from now on are the run's, even before its first screen shows.
  term.focus();
  const module = await instance(r.host);
  r.module = module;
  module.callMain([name, 'edit', values ? 'values' : 'names']);
  await r.firstScreen;
  term.focus();
}

// Switches the values column of the run going on, where it stands.
export function showValues(values) {
  if (!running()) return;
  run.host.values = values;
  run.host.redraw = true;
  if (run.wake) run.wake();
}

// The screen as the terminal shows it: the top 25 rows of 80 characters.
export function screen() {
  const buffer = term.buffer.active;
  const rows = [];
  for (let i = 0; i < 25; ++i) {
    const line = buffer.getLine(buffer.viewportY + i);
    rows.push(line ? line.translateToString(false, 0, 80) : ' '.repeat(80));
  }
  return rows;
}

export function cursor() {
  return { row: term.buffer.active.cursorY + 1, col: term.buffer.active.cursorX + 1 };
}

// The list panes on the screen: the first and last column and row of their entries, and
// the column of the frame's top left corner, whose double line marks the active pane.
const Panes = [
  { x1: 3, y1: 4, x2: 25, y2: 5, frame: [1, 3] },     // tables
  { x1: 3, y1: 9, x2: 25, y2: 23, frame: [1, 8] },    // records
  { x1: 32, y1: 4, x2: 79, y2: 23, frame: [30, 3] },  // options
];
const Key = { up: '\x1b[A', down: '\x1b[B', right: '\x1b[C', enter: '\r' };

function paneAt(col, row) {
  return Panes.findIndex((p) => col >= p.x1 - 1 && col <= p.x2 && row >= p.y1 && row <= p.y2);
}

function activePane(rows) {
  return Panes.findIndex((p) => '╔╒╓'.includes(rows[p.frame[1] - 1][p.frame[0] - 1]));
}

// The row of the highlight in a pane: where its opening bracket is.
function highlightRow(rows, p) {
  const pane = Panes[p];
  for (let y = pane.y1; y <= pane.y2; ++y) if (rows[y - 1][pane.x1 - 1] === '[') return y;
  return -1;
}

async function typeAndWait(keys, changed) {
  if (!running()) return false;
  const before = screen().join('\n');
  addInput(run, new TextEncoder().encode(keys));
  for (let i = 0; i < 100 && running(); ++i) {
    await new Promise((resolve) => setTimeout(resolve, 10));
    if (changed(screen()) || screen().join('\n') !== before) return true;
  }
  return false;
}

// A click on an entry of a list pane moves the highlight there, with the keys that do it: to
// the pane with Right, then up or down to the entry. With open, Enter opens the option.
export async function clickAt(col, row, open) {
  if (!running()) return;
  const target = paneAt(col, row);
  if (target < 0) return;
  let rows = screen();
  if (rows[row - 1].slice(Panes[target].x1, Panes[target].x2 - 1).trim() === '') return;
  const active = activePane(rows);
  if (active < 0) return;  // a dialog is open
  for (let n = (target - active + 3) % 3; n > 0; --n) {
    await typeAndWait(Key.right, (s) => activePane(s) !== activePane(rows));
    rows = screen();
  }
  const at = highlightRow(rows, target);
  if (at < 0) return;
  const step = row > at ? Key.down : Key.up;
  if (row !== at) await typeAndWait(step.repeat(Math.abs(row - at)), (s) => highlightRow(s, target) === row);
  if (open && target === 2) addInput(run, new TextEncoder().encode(Key.enter));
}

function cellOf(event) {
  const screenEl = $('terminal').querySelector('.xterm-screen');
  if (!screenEl) return null;
  const box = screenEl.getBoundingClientRect();
  const col = Math.floor(((event.clientX - box.left) / box.width) * 80) + 1;
  const row = Math.floor(((event.clientY - box.top) / box.height) * Rows) + 1;
  return col >= 1 && col <= 80 && row >= 1 && row <= 25 ? { col, row } : null;
}

let clicks = Promise.resolve();
$('terminal').addEventListener('click', (e) => {
  const cell = cellOf(e);
  if (cell && e.detail === 1) clicks = clicks.then(() => clickAt(cell.col, cell.row, false));
});
$('terminal').addEventListener('dblclick', (e) => {
  const cell = cellOf(e);
  if (cell) clicks = clicks.then(() => clickAt(cell.col, cell.row, true));
});

// The font size that lets the 80 columns fill the width given to the terminal and, where the
// window is wide enough for both, its rows fit the window's height below the page's top.
export function fitTerminal() {
  const box = $('terminal-box');
  const screenEl = $('terminal').querySelector('.xterm-screen');
  if (!screenEl || box.offsetParent === null) return;
  const size = term.options.fontSize;
  const width = screenEl.getBoundingClientRect().width;
  const height = screenEl.getBoundingClientRect().height;
  const room = box.parentElement.clientWidth - 16;
  const below = window.innerHeight - $('terminal').getBoundingClientRect().top - 48 + window.scrollY;
  let next = size * Math.min(room / width, Math.max(below, 200) / height);
  next = Math.max(5, Math.min(20, Math.floor(next * 4) / 4));
  if (Math.abs(next - size) >= 0.25) term.options.fontSize = next;
}
// Fitted at the next frame, outside the observer's own round, since the fit resizes the page.
let fitQueued = false;
new ResizeObserver(() => {
  if (fitQueued) return;
  fitQueued = true;
  requestAnimationFrame(() => {
    fitQueued = false;
    fitTerminal();
  });
}).observe(document.body);
