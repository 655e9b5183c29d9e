// The page in a browser (VELLORAN_BROWSER, headless Chromium by default): the editor's screens and bytes against the native program's
// scripted runs, write-back through a file handle, the run's ends, and export and apply
// against the native command line. Run by script/test-web (node --test).
//   VELLORAN_SITE: the built site (build/web/site)
//   VELLORAN_NATIVE: a native build with the program and the scripted screens (build/release)
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { browserName, startSite, launchBrowser, unsupported } from './site.mjs';
import { expected, game, waitForScreen as waitForScreenOf } from './page-support.mjs';

const native = resolve(process.env.VELLORAN_NATIVE || 'build/release');

// What a key session's terminal bytes are on a keyboard.
const Keys = {
  '\x1b[A': 'ArrowUp', '\x1b[B': 'ArrowDown', '\x1b[C': 'ArrowRight', '\x1b[D': 'ArrowLeft',
  '\x1b[5~': 'PageUp', '\x1b[6~': 'PageDown', '\x1b[H': 'Home', '\x1b[F': 'End',
  '\r': 'Enter', '\x7f': 'Backspace', '\x1b': 'Escape',
};

let site;
let browser;
let page;
let pageErrors;

before(async () => {
  site = await startSite(process.env.VELLORAN_SITE || 'build/web/site');
  browser = await launchBrowser();
});
after(async () => {
  if (browser) await browser.close();
  if (site) site.stop();
});

async function freshPage() {
  if (page) await page.close();
  page = await browser.newPage();
  pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  await page.goto(site.address);
  // The controls work once the program is loaded.
  await page.waitForFunction(() => window.velloran !== undefined && window.velloran.state() !== 'loading');
  // The native runs compared with have the names column: so has a file opened with a control.
  await page.$eval('#values', (e) => { e.checked = false; });
}
afterEach(() => assert.deepEqual(pageErrors, [], 'no uncaught error reaches the page'));

async function open(bytes, options = {}) {
  await page.evaluate(async (b, o) => {
    const handle = o.handle ? await window.testHandle(o.handle) : undefined;
    await window.velloran.open(Uint8Array.from(b), 'DUNE2.EXE', { values: o.values, handle });
  }, Array.from(bytes), options);
}

async function press(terminal) {
  const key = Keys[terminal];
  if (key) await page.keyboard.press(key);
  else await page.keyboard.type(terminal);
}

// Waits until the page shows the screen; fails with the differences after 10 s.
const waitForScreen = (want, what) => waitForScreenOf(page, want, what);

async function bytesNow() {
  return Uint8Array.from(await page.evaluate(() => Array.from(window.velloran.bytes())));
}

// Waits until the condition holds outside the page, checking every 20 ms; fails after 10 s.
async function waitFor(condition, what) {
  const deadline = Date.now() + 10000;
  while (!(await condition())) {
    assert.ok(Date.now() < deadline, `${what}: not there after 10 s`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// Plays a session key by key, each screen waited for; returns after the last.
async function play(session, upTo = session.keys.length) {
  await waitForScreen(session.start, 'the first screen');
  for (const [k, key] of session.keys.slice(0, upTo).entries()) {
    await press(key.terminal);
    await waitForScreen(key.screen, `after key ${k + 1} (${key.name})`);
  }
}

// Whether the key's screen shows "Saved.".
function saved(key) {
  return Boolean(key.screen) && key.screen.rows.some((cells) => cells.join('').includes('Saved.'));
}

// The number of keys of the edit session up to and with the first that saves.
function keysToFirstSave() {
  const index = expected.edit.keys.findIndex(saved);
  assert.ok(index >= 0);
  return index + 1;
}

describe('the editor in the page', () => {
  for (const name of ['tour', 'edit']) {
    test(`the ${name} session shows the native screens after every key and ends with its bytes`, async () => {
      await freshPage();
      await open(game);
      assert.match(await page.$eval('#status', (e) => e.textContent), /changes stay in this page until you download/);
      await play(expected[name]);
      assert.deepEqual(await bytesNow(), Uint8Array.from(expected[name].file));
      assert.equal(await page.evaluate(() => window.velloran.exitCode()), null);
      await page.keyboard.press('Escape');
      assert.equal(await page.evaluate(() => window.velloran.ended()), 0);
    });
  }

  test('each save reaches the file through its handle before "Saved." shows', { skip: unsupported('originPrivateFiles') }, async () => {
    await freshPage();
    await page.evaluate(async (b) => {
      const root = await navigator.storage.getDirectory();
      const handle = await root.getFileHandle('write-back.exe', { create: true });
      const w = await handle.createWritable();
      await w.write(Uint8Array.from(b));
      await w.close();
      // The handle records what the screen showed when each write-back was committed.
      window.commits = [];
      window.testHandle = async () => ({
        name: handle.name,
        getFile: () => handle.getFile(),
        async createWritable(options) {
          const writable = await handle.createWritable(options);
          return {
            write: (chunk) => writable.write(chunk),
            abort: () => writable.abort(),
            async close() {
              await writable.close();
              window.commits.push(window.velloran.screen().join('\n'));
            },
          };
        },
      });
      window.fileNow = async () => Array.from(new Uint8Array(await (await handle.getFile()).arrayBuffer()));
    }, Array.from(game));
    await open(game, { handle: true });
    assert.match(await page.$eval('#status', (e) => e.textContent), /written to DUNE2\.EXE/);
    await play(expected.edit);
    const [commits, file] = await page.evaluate(async () => [window.commits, await window.fileNow()]);
    const saves = expected.edit.keys.filter((k, i) => saved(k) && !saved(expected.edit.keys[i - 1] || {}));
    assert.ok(commits.length >= 1 && commits.length <= saves.length, `${commits.length} write-backs`);
    for (const screen of commits) assert.ok(!screen.includes('Saved.'), 'committed before "Saved." showed');
    assert.deepEqual(Uint8Array.from(file), Uint8Array.from(expected.edit.file));
    assert.notDeepEqual(Uint8Array.from(file), game);
  });

  test('a refused write-back is the run-time error and leaves the bytes unchanged', async () => {
    await freshPage();
    // The handle takes a save of the value the file holds and refuses the first that changes
    // it.
    await page.evaluate(() => {
      window.testHandle = async () => ({
        name: 'DUNE2.EXE',
        getFile: async () => new File([window.velloran.bytes()], 'DUNE2.EXE'),
        async createWritable() {
          return {
            async write({ position, data }) {
              const now = window.velloran.bytes().subarray(position, position + data.length);
              if (now.some((b, i) => b !== data[i])) throw new DOMException('refused by the test', 'NotAllowedError');
            },
            abort: async () => {},
            close: async () => {},
          };
        },
      });
    });
    await open(game, { handle: true });
    const saves = keysToFirstSave();
    await play(expected.edit, saves);
    let ended = false;
    for (const key of expected.edit.keys.slice(saves)) {
      await press(key.terminal);
      ended = await page.waitForFunction((w) => {
        if (window.velloran.exitCode() !== null) return 'ended';
        const s = window.velloran.screen();
        const c = window.velloran.cursor();
        return c.row === w.cursor.row && c.col === w.cursor.col &&
          w.rows.every((cells, r) => cells.every((x, i) => x === null || s[r][i] === x)) && 'shown';
      }, { timeout: 10000, polling: 'mutation' }, key.screen).then((h) => h.jsonValue()) === 'ended';
      if (ended) break;
    }
    assert.ok(ended, 'a save that changes the file was refused');
    assert.equal(await page.evaluate(() => window.velloran.ended()), 2);
    const [messages, screen] = await page.evaluate(() => [window.velloran.messages(), window.velloran.screen()]);
    assert.match(messages, /Runtime error 2: Permission denied\n/);
    assert.equal(screen[0], expected.edit.start.rows[0].map((c, i) => c ?? screen[0][i]).join(''),
      'the title row is still in view');
    assert.deepEqual(await bytesNow(), game);
  });

  test('Ctrl+C ends the run as an interrupt, with nothing written', async () => {
    await freshPage();
    await open(game);
    await play(expected.edit, 3);
    await page.keyboard.down('Control');
    await page.keyboard.press('c');
    await page.keyboard.up('Control');
    assert.equal(await page.evaluate(() => window.velloran.ended()), 130);
    assert.deepEqual(await bytesNow(), game);
  });

  test('a second file is a fresh run', async () => {
    await freshPage();
    await open(game);
    await play(expected.tour, 4);
    await open(game, { values: false });
    await waitForScreen(expected.tour.start, 'the first screen of the second run');
    assert.equal(await page.evaluate(() => window.velloran.exitCode()), null);
  });
});

describe('the page around the editor', () => {
  test('"show values" starts the run with the values column', async () => {
    await freshPage();
    await open(game, { values: true });
    await waitForScreen(expected.valuesStart, 'the first screen with values');
  });

  test('every control is reachable with Tab, and the terminal has the keys after a button', async () => {
    await freshPage();
    await open(game);
    const visited = await page.evaluate(() => document.activeElement.closest('#terminal') !== null);
    assert.ok(visited, 'the terminal has the focus after opening');
    const controls = [];
    for (let i = 0; i < 40; ++i) {
      await page.keyboard.press('Tab');
      const id = await page.evaluate(() => (document.activeElement.closest('#terminal') ? 'terminal' : document.activeElement.id));
      if (id === 'terminal') break;
      controls.push(id);
    }
    for (const id of ['demo', 'open-input', 'download', 'values', 'export-csv', 'export-json', 'apply-input', 'reader'])
      assert.ok(controls.includes(id), `${id} is reachable with Tab (${controls})`);
    await page.focus('#reader');
    // Firefox driven over WebDriver BiDi does not toggle a checkbox with Space once Tab has
    // left the terminal (without that Tab it does); there the switch is clicked.
    if (browserName === 'firefox') await page.click('#reader');
    else await page.keyboard.press('Space');
    // A browser may toggle the switch after the key's event has returned.
    const switched = () => document.getElementById('reader').checked &&
      document.activeElement.closest('#terminal') !== null;
    await page.waitForFunction(switched, { timeout: 10000 }).catch(() => {});
    assert.ok(await page.evaluate(switched), 'the switch is on and the terminal has the keys again');
    await page.keyboard.press('ArrowRight');
    await waitForScreen(expected.tour.keys.find((k) => k.terminal === '\x1b[C').screen, 'a key after the switch');
  });
});

describe('a copy opened with the file input', () => {
  test('is edited in the page and downloaded with the edited bytes, the file left as it was', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'velloran-web-download-'));
    try {
      const picked = join(folder, 'DUNE2.EXE');
      writeFileSync(picked, game);
      await freshPage();
      const offered = await page.$eval('#pick', (e) => !e.hidden);
      assert.equal(offered, !unsupported('fileSystemAccess'), '"Open and write back" only where the browser can');
      await page.uploadFile('#open-input', picked);
      await play(expected.edit);
      await page.click('#download');
      const want = Buffer.from(expected.edit.file);
      let saved = null;
      await waitFor(async () => (saved = await page.downloaded('DUNE2.EXE')) !== null && saved.equals(want),
        'the downloaded file');
      assert.deepEqual(readFileSync(picked), Buffer.from(game));
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });
});

describe('apply through a file handle', () => {
  // The mod's new bytes go through the handle in one commit, or, when it is refused, nowhere.
  for (const refused of [false, true]) {
    test(refused ? 'a refused write-back changes nothing' : 'the applied bytes reach the file in one commit',
      { skip: unsupported('originPrivateFiles') }, async () => {
      await freshPage();
      const mod = modCsv(nativeDump(game), 3);
      const result = await page.evaluate(async (b, m, refuse) => {
        const root = await navigator.storage.getDirectory();
        const handle = await root.getFileHandle('apply.exe', { create: true });
        const w = await handle.createWritable();
        await w.write(Uint8Array.from(b));
        await w.close();
        let commits = 0;
        const wrapped = {
          name: handle.name,
          getFile: () => handle.getFile(),
          async createWritable(options) {
            if (refuse) throw new DOMException('refused by the test', 'NotAllowedError');
            const writable = await handle.createWritable(options);
            return { write: (c) => writable.write(c), abort: () => writable.abort(),
              close: async () => { await writable.close(); commits += 1; } };
          },
        };
        await window.velloran.open(Uint8Array.from(b), 'apply.exe', { handle: wrapped });
        const r = await window.velloran.apply(new TextEncoder().encode(m), 'mod.csv');
        const file = new Uint8Array(await (await handle.getFile()).arrayBuffer());
        return { code: r.code, messages: r.messages, commits, file: Array.from(file), bytes: Array.from(window.velloran.bytes()) };
      }, Array.from(game), mod, refused);
      assert.deepEqual(result.file, result.bytes);
      if (refused) {
        assert.equal(result.code, 1);
        assert.match(result.messages, /nothing written/);
        assert.deepEqual(Uint8Array.from(result.bytes), game);
      } else {
        assert.equal(result.code, 0);
        assert.equal(result.commits, 1);
        assert.notDeepEqual(Uint8Array.from(result.bytes), game);
      }
    });
  }
});

describe('export and apply against the native command line', () => {
  let folder;
  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'velloran-web-'));
    await freshPage();
    await open(game);
  });
  after(() => rmSync(folder, { recursive: true, force: true }));

  function nativeRun(args, file) {
    const run = spawnSync(join(native, 'velloran'), [...args, file], { cwd: folder });
    return { code: run.status, output: run.stdout, messages: run.stderr.toString() };
  }

  for (const format of ['csv', 'json']) {
    test(`export as ${format} is the native dump, byte for byte`, async () => {
      const file = join(folder, `dump-${format}.exe`);
      writeFileSync(file, game);
      const want = nativeRun(['--dump', `--format=${format}`], file);
      const got = await page.evaluate(async (f) => {
        const r = await window.velloran.export(f);
        return { code: r.code, output: Array.from(r.output), messages: r.messages };
      }, format);
      assert.equal(got.code, want.code);
      assert.deepEqual(Buffer.from(got.output), want.output);
      assert.equal(got.messages, want.messages);
    });
  }

  const dump = nativeDump(game);
  const mods = [
    // what, file name, text, whether it changes the file
    ['a CSV mod', 'mod.csv', modCsv(dump, 2), true],
    ['a JSON mod', 'mod.json', modJson(), true],
    ['a good row and a value out of range', 'bad.csv', modCsv(dump, 2, ['7', '70000']), false],
    ['malformed JSON', 'bad.json', '[{"section": 0,', false],
    ['an unknown option', 'unknown.csv', 'section,option,value\n0,no such option,1\n', false],
  ];
  for (const [what, name, text, changes] of mods) {
    test(`apply of ${what} is the native --apply's, all or nothing`, async () => {
      const file = join(folder, 'apply.exe');
      writeFileSync(file, game);
      writeFileSync(join(folder, name), text);
      const want = nativeRun([`--apply=${name}`], file);
      await page.evaluate((b) => window.velloran.open(Uint8Array.from(b), 'apply.exe'), Array.from(game));
      const got = await page.evaluate(async (t, n) => {
        const r = await window.velloran.apply(new TextEncoder().encode(t), n);
        return { code: r.code, output: new TextDecoder().decode(r.output), messages: r.messages };
      }, text, name);
      assert.equal(got.code, want.code);
      assert.equal(got.output, want.output.toString());
      assert.equal(got.messages, want.messages);
      const now = await bytesNow();
      assert.deepEqual(now, Uint8Array.from(readFileSync(file)));
      assert.equal(Buffer.compare(now, game) !== 0, changes);
    });
  }
});

// The native dump of the bytes, as CSV.
function nativeDump(bytes) {
  const scratch = mkdtempSync(join(tmpdir(), 'velloran-web-dump-'));
  writeFileSync(join(scratch, 'DUNE2.EXE'), bytes);
  const text = execFileSync(join(native, 'velloran'), ['--dump', 'DUNE2.EXE'], { cwd: scratch }).toString();
  rmSync(scratch, { recursive: true, force: true });
  return text;
}

// A CSV mod from the dump: the header and `count` one-byte rows with a new value (one more,
// or the given ones).
function modCsv(dump, count, values) {
  const [header, ...rows] = dump.trim().split('\n');
  const columns = header.split(',');
  const type = columns.indexOf('type');
  const at = columns.indexOf('value');
  const picked = rows.filter((r) => /unsigned byte/.test(r.split(',')[type] || '')).slice(0, count);
  return [header, ...picked.map((r, i) => {
    const fields = r.split(',');
    fields[at] = values ? values[i] : String((Number(fields[at]) + 1) % 256);
    return fields.join(',');
  })].join('\n') + '\n';
}

// A JSON mod of one reference option.
function modJson() {
  return JSON.stringify([{ section: 0, option: 1, value: '00000000' }]);
}
