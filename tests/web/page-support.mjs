// What the page's workbench tests share: the site and a browser, a fresh page with its
// uncaught errors and dialogs recorded, the native program on a scratch copy of a file.
import { after, afterEach, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import * as site from './site.mjs';

const { startSite, launchBrowser } = site;
// Why the browser under test cannot run a test (its `skip` option), where the harness says.
export const unsupported = site.unsupported || (() => false);

const native = resolve(process.env.VELLORAN_NATIVE || 'build/release');
export const expected = JSON.parse(execFileSync(join(native, 'tests/web/velloran-web-scripted-screens'),
  { maxBuffer: 64 << 20 }).toString());
export const game = Uint8Array.from(expected.game);

export const ctx = { site: null, browser: null, page: null, errors: [], dialogs: [] };

export function useBrowser() {
  before(async () => {
    ctx.site = await startSite(process.env.VELLORAN_SITE || 'build/web/site');
    ctx.browser = await launchBrowser();
  });
  after(async () => {
    if (ctx.browser) await ctx.browser.close();
    if (ctx.site) ctx.site.stop();
  });
  afterEach(() => assert.deepEqual(ctx.errors, [], 'no uncaught error reaches the page'));
}

// A new page at the address (the site's own by default), ready once the program is;
// every dialog is recorded and answered with accept (true) or dismiss.
export async function newPage(address = ctx.site.address, accept = true) {
  const page = await ctx.browser.newPage();
  page.on('pageerror', (e) => ctx.errors.push(String(e)));
  page.on('dialog', (d) => {
    ctx.dialogs.push({ type: typeof d.type === 'function' ? d.type() : '', message: d.message() });
    (typeof accept === 'function' ? accept(d) : accept) ? d.accept() : d.dismiss();
  });
  await page.goto(address);
  await page.waitForFunction(() => window.velloran !== undefined && window.velloran.state() !== 'loading');
  return page;
}

export async function freshPage(accept = true) {
  if (ctx.page) await ctx.page.close();
  ctx.errors = [];
  ctx.dialogs = [];
  ctx.page = await newPage(ctx.site.address, accept);
  return ctx.page;
}

export async function openGame(page, bytes = game, options = {}) {
  return page.evaluate((b, o) => window.velloran.open(Uint8Array.from(b), o.name || 'DUNE2.EXE', o),
    Array.from(bytes), options);
}

export async function bytesOf(page) {
  return Uint8Array.from(await page.evaluate(() => Array.from(window.velloran.bytes())));
}

// The native program's run in a scratch folder on a copy of the bytes; the file after it.
export function nativeRun(args, bytes = game) {
  const folder = mkdtempSync(join(tmpdir(), 'velloran-web-native-'));
  try {
    writeFileSync(join(folder, 'DUNE2.EXE'), bytes);
    const run = spawnSync(join(native, 'velloran'), args, { cwd: folder });
    return { code: run.status, output: run.stdout.toString(), file: Uint8Array.from(readFileSync(join(folder, 'DUNE2.EXE'))) };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// The native dump's rows as JSON.
export function nativeRows(bytes = game) {
  return JSON.parse(nativeRun(['--dump', '--format=json', 'DUNE2.EXE'], bytes).output);
}

// Whether a screen and cursor are a scripted key's: every cell the program drew, and the cursor.
function shows(screen, cursor, want) {
  if (cursor.row !== want.cursor.row || cursor.col !== want.cursor.col) return false;
  return want.rows.every((cells, r) => cells.every((c, i) => c === null || screen[r][i] === c));
}

function differences(screen, cursor, want) {
  const lines = [`cursor ${cursor.row},${cursor.col}, expected ${want.cursor.row},${want.cursor.col}`];
  want.rows.forEach((cells, r) => {
    const line = cells.map((c, i) => c ?? screen[r][i]).join('');
    if (line !== screen[r]) lines.push(`row ${r + 1}: ${JSON.stringify(screen[r])}\n expected ${JSON.stringify(line)}`);
  });
  return lines.join('\n');
}

// Waits until the page shows the screen of a scripted key; fails after 10 s with what
// differs, named by what.
export async function waitForScreen(page, want, what = 'the screen') {
  try {
    await page.waitForFunction((w) => {
      const s = window.velloran.screen();
      const c = window.velloran.cursor();
      if (c.row !== w.cursor.row || c.col !== w.cursor.col) return false;
      return w.rows.every((cells, r) => cells.every((x, i) => x === null || s[r][i] === x));
    }, { timeout: 10000, polling: 'mutation' }, want);
  } catch {
    const [screen, cursor] = await page.evaluate(() => [window.velloran.screen(), window.velloran.cursor()]);
    assert.ok(shows(screen, cursor, want), `${what}:\n${differences(screen, cursor, want)}`);
  }
}

// Types the editor's keys through the keyboard.
const Keys = { '\x1b[A': 'ArrowUp', '\x1b[B': 'ArrowDown', '\x1b[C': 'ArrowRight', '\x1b[D': 'ArrowLeft', '\r': 'Enter' };
export async function typeKeys(page, keys) {
  for (const key of keys) {
    if (Keys[key]) await page.keyboard.press(Keys[key]);
    else await page.keyboard.type(key);
  }
}

// The keys of a save in the editor: to the option pane, the first option's dialog, a value.
export const saveFirstOption = (value) => ['\x1b[C', '\x1b[C', '\r', ...String(value), '\r'];

// Makes an origin-private file with the bytes; window.opfs(name) gives its handle.
export async function makePrivateFile(page, name, bytes) {
  await page.evaluate(async (n, b) => {
    const root = await navigator.storage.getDirectory();
    const handle = await root.getFileHandle(n, { create: true });
    const w = await handle.createWritable();
    await w.write(Uint8Array.from(b));
    await w.close();
    window.opfs = async (x) => (await navigator.storage.getDirectory()).getFileHandle(x);
    window.onDisk = async (x) => Array.from(new Uint8Array(await (await (await window.opfs(x)).getFile()).arrayBuffer()));
  }, name, Array.from(bytes));
}
