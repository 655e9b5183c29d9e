// The page as a modder's workbench: the table view, the Changes panel and reverts, mods as
// files and links, the check on open, nothing lost without a word, write-backs that never
// carry stale bytes, and what the page says. Values are compared with the native program's.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { bytesOf, ctx, expected, freshPage, game, makePrivateFile, nativeRows, nativeRun, newPage,
  openGame, saveFirstOption, typeKeys, unsupported, useBrowser, waitForScreen } from './page-support.mjs';

useBrowser();

const rows = nativeRows();
const rowOf = (unit, option) => rows.find((r) => r.section_name === unit && r.option_name === option);
const tankCost = rowOf('Tank', 'Cost');
const modCsv = (entries) => `section,option,value\n${entries.map((e) => e.join(',')).join('\n')}\n`;
const apply = (page, text, name = 'mod.csv') => page.evaluate(async (t, n) => {
  const r = await window.velloran.apply(new TextEncoder().encode(t), n);
  return { code: r.code, messages: r.messages, output: new TextDecoder().decode(r.output) };
}, text, name);
const changes = (page) => page.evaluate(() => window.velloran.changes());
const cell = (r) => `td[data-record="${r.section}"][data-option="${r.option}"]`;
const firstBlock = (page) => page.$eval('#messages', (m) => m.firstElementChild.textContent);
// Opens the game where the page asks a question on the way (a mod waiting to be applied),
// which is answered outside the evaluation; resolves once the mod is applied.
async function openGameAsked(page) {
  await page.evaluate((b) => { window.velloran.open(Uint8Array.from(b), 'DUNE2.EXE'); }, Array.from(game));
  await page.waitForFunction(() => window.velloran.state() === 'running' && window.velloran.unsaved() > 0);
}

describe('the table view', () => {
  test('names each cell, takes a value within its range and writes the native --set bytes', async () => {
    const page = await freshPage();
    await openGame(page);
    await page.evaluate(() => window.velloran.settled());
    assert.equal(await page.$eval(cell(tankCost), (e) => e.getAttribute('aria-label')), `Tank, Cost, ${tankCost.value}`);
    assert.deepEqual(await page.$$eval('#table th[scope="col"]', (h) => h.length), 48);
    assert.deepEqual(await page.$$eval('#table th[scope="row"]', (h) => h.length), 27);
    await page.focus(cell(tankCost));
    // Out of its range: the cell stays in its edit and says so; Esc cancels.
    await page.keyboard.press('Enter');
    await page.keyboard.type('99999999');
    await page.keyboard.press('Enter');
    assert.equal(await page.$eval(`${cell(tankCost)} input`, (e) => e.getAttribute('aria-invalid')), 'true');
    assert.match(await page.$eval(`${cell(tankCost)} .range`, (e) => e.textContent), /^-?\d+ to \d+/);
    await page.keyboard.press('Escape');
    assert.equal(await page.$eval(cell(tankCost), (e) => e.textContent), String(tankCost.value));
    await page.keyboard.press('Enter');
    await page.keyboard.type('800');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.velloran.unsaved() === 1);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.option), String(tankCost.option), 'the table keeps the keys');
    assert.deepEqual(await bytesOf(page), nativeRun(['--set', 'Tank', 'Cost', '800', 'DUNE2.EXE']).file);
    assert.deepEqual(await changes(page), [{ record: { index: tankCost.section, name: 'Tank' },
      option: { index: tankCost.option, name: 'Cost' }, old: tankCost.value, value: 800 }]);
    await page.waitForFunction((s) => document.querySelector(s).classList.contains('changed'), {}, cell(tankCost));
    assert.match(await page.$eval(cell(tankCost), (e) => e.getAttribute('aria-label')), new RegExp(`^Tank, Cost, 800, changed from ${tankCost.value}$`));
    assert.match(await firstBlock(page), /Table edit: DUNE2\.EXE.*Tank, Cost: \d+ -> 800\n?1 value changed/s);
    // The arrow keys move in the grid.
    await page.focus(cell(tankCost));
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowDown');
    const at = () => page.evaluate(() => [document.activeElement.dataset.record, document.activeElement.dataset.option].map(Number));
    assert.deepEqual(await at(), [tankCost.section + 1, tankCost.option + 1]);
    // PgDn and PgUp move ten units in the same option, stopping at the last and the first.
    const moves = [['PageDown', Math.min(26, tankCost.section + 11)], ['PageDown', Math.min(26, tankCost.section + 21)],
      ['PageDown', 26], ['PageUp', 16], ['PageUp', 6], ['PageUp', 0]];
    for (const [key, record] of moves) {
      await page.keyboard.press(key);
      assert.deepEqual(await at(), [record, tankCost.option + 1], key);
    }
    // Ctrl+End and Ctrl+Home go to the last and the first cell of the grid.
    for (const [key, place] of [['End', [26, 46]], ['Home', [0, 0]]]) {
      await page.keyboard.down('Control');
      await page.keyboard.press(key);
      await page.keyboard.up('Control');
      assert.deepEqual(await at(), place, `Ctrl+${key}`);
    }
  });

  test('the accessibility tree names a value cell by its unit, option and value', { skip: unsupported('cdp') }, async () => {
    const page = await freshPage();
    await openGame(page);
    await page.evaluate(() => window.velloran.settled());
    const cdp = await page.createCDPSession();
    const { nodes } = await cdp.send('Accessibility.getFullAXTree');
    const named = (n) => n.name && n.name.value === `Tank, Cost, ${tankCost.value}`;
    assert.deepEqual(nodes.filter(named).map((n) => n.role.value), ['cell']);
    assert.ok(nodes.some((n) => n.role.value === 'columnheader' && n.name.value === 'Cost'));
    assert.ok(nodes.some((n) => n.role.value === 'rowheader' && n.name.value === 'Tank'));
  });
});

describe('changes and reverts', () => {
  test('an editor save is listed as a change and a revert gives the original bytes back', async () => {
    const page = await freshPage();
    await openGame(page);
    await waitForScreen(page, expected.tour.start);
    await typeKeys(page, saveFirstOption(5));
    await page.waitForFunction(() => window.velloran.unsaved() === 1);
    const first = rows[0];
    assert.deepEqual(await bytesOf(page), nativeRun(['--set', '0', '0', '5', 'DUNE2.EXE']).file);
    assert.deepEqual(await changes(page), [{ record: { index: 0, name: first.section_name },
      option: { index: 0, name: first.option_name }, old: first.value, value: 5 }]);
    assert.match(await page.$eval('#changes', (e) => e.textContent), new RegExp(`${first.section_name}, ${first.option_name}: ${first.value} → 5`));
    // The table shows the editor's change at once.
    assert.deepEqual(await page.$eval(cell(first), (e) => [e.textContent, e.classList.contains('changed')]), ['5', true]);
    assert.match(await page.$eval('#status', (e) => e.textContent), /1 value changed in the page; download to keep it/);
    assert.match(await page.evaluate(() => document.title), /^\(1 unsaved\) DUNE2\.EXE/);
    await page.evaluate(() => window.velloran.revert(0));
    assert.deepEqual(await bytesOf(page), game);
    assert.deepEqual(await changes(page), []);
    assert.equal(await page.evaluate(() => window.velloran.unsaved()), 0);
  });

  test('the newest change comes first, and "Revert all" puts every value back in one commit', async () => {
    const page = await freshPage();
    await openGame(page);
    const a = rowOf('Trike', 'Cost');
    const b = rowOf('Tank', 'Hit points');
    const result = await apply(page, modCsv([[a.section, a.option, 77], [b.section, b.option, 300]]), 'two.csv');
    assert.equal(result.code, 0);
    assert.match(await firstBlock(page), /Apply two\.csv: DUNE2\.EXE.*2 values changed$/s);
    await apply(page, modCsv([[tankCost.section, tankCost.option, 600]]), 'one.csv');
    const listed = await changes(page);
    assert.deepEqual(listed.map((c) => [c.record.name, c.option.name, c.value]).slice(0, 1), [['Tank', 'Cost', 600]]);
    assert.equal(listed.length, 3);
    const bad = await apply(page, 'section,option,value\n0,0,999999\n', 'bad.csv');
    assert.notEqual(bad.code, 0);
    assert.match(await firstBlock(page), /Apply bad\.csv: DUNE2\.EXE.*nothing was changed$/s);
    await page.evaluate(() => window.velloran.revertAll());
    assert.deepEqual(await bytesOf(page), game);
    assert.match(await firstBlock(page), /Revert all: DUNE2\.EXE.*3 values changed$/s);
  });

  test('the mod to download is the native --changed-from, and its link applies in a fresh page', async () => {
    const page = await freshPage();
    await openGame(page);
    const mod = modCsv([[tankCost.section, tankCost.option, 640]]);
    await apply(page, mod);
    const native = nativeRun(['--set', 'Tank', 'Cost', '640', 'DUNE2.EXE']).file;
    const folder = mkdtempSync(join(tmpdir(), 'velloran-web-mod-'));
    try {
      writeFileSync(join(folder, 'original.exe'), game);
      for (const format of ['csv', 'json']) {
        const want = nativeRun(['--dump', `--format=${format}`, `--changed-from=${join(folder, 'original.exe')}`, 'DUNE2.EXE'], native).output;
        const got = await page.evaluate((f) => window.velloran.mod(f), format);
        assert.equal(got, want, format);
      }
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
    const link = await page.evaluate(() => window.velloran.modLink());
    assert.match(link, /#mod=[A-Za-z0-9_-]+$/);
    const other = await newPage(link);
    try {
      assert.match(await other.$eval('#pending', (e) => e.textContent), /Tank, Cost: 640/);
      assert.equal(await other.$eval('#pending', (e) => e.hidden), false);
      const asked = ctx.dialogs.length;
      await openGameAsked(other);
      assert.equal(ctx.dialogs.length, asked + 1, 'one confirmation');
      assert.deepEqual(await bytesOf(other), native);
    } finally {
      await other.close();
    }
  });
});

describe('nothing lost without a word', () => {
  test('leaving the page asks with unsaved changes and not without', { skip: unsupported('beforeunload') }, async () => {
    for (const [changed, asks] of [[false, false], [true, true]]) {
      const page = await freshPage();
      await openGame(page);
      if (changed) await apply(page, modCsv([[tankCost.section, tankCost.option, 601]]));
      await page.click('h1');  // the page has had a user's gesture, which the question needs
      await page.goto(ctx.site.address);
      assert.equal(ctx.dialogs.some((d) => d.type === 'beforeunload'), asks, changed ? 'with a change' : 'without');
    }
  });

  // Where the browser's driver answers the question itself, the page's own answer to a leave
  // is read instead: the event cancelled with changes, left alone without.
  test('the page holds back a leave with unsaved changes and not without, in every browser', async () => {
    for (const changed of [false, true]) {
      const page = await freshPage();
      await openGame(page);
      if (changed) await apply(page, modCsv([[tankCost.section, tankCost.option, 603]]));
      const held = await page.evaluate(() => {
        const leave = new Event('beforeunload', { cancelable: true });
        window.dispatchEvent(leave);
        return leave.defaultPrevented;
      });
      assert.equal(held, changed, changed ? 'with a change' : 'without');
    }
  });

  test('opening another file with unsaved changes asks first, and nothing opens when refused', async () => {
    const page = await freshPage(false);
    await openGame(page);
    await apply(page, modCsv([[tankCost.section, tankCost.option, 602]]));
    const before = await bytesOf(page);
    await page.click('#demo');
    await page.waitForFunction(() => document.activeElement !== null);
    assert.equal(ctx.dialogs.length, 1);
    assert.match(ctx.dialogs[0].message, /not downloaded or written back and would be lost/);
    assert.deepEqual(await bytesOf(page), before);
  });

  test('a dropped CSV is offered as a mod, never opened as the game file', async () => {
    const page = await freshPage();
    const mod = modCsv([[tankCost.section, tankCost.option, 603]]);
    const drop = (text) => page.evaluate((t) => {
      const data = new DataTransfer();
      data.items.add(new File([t], 'dropped.csv', { type: 'text/csv' }));
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, text);
    // Without a game file it waits for one.
    await drop(mod);
    await page.waitForFunction(() => !document.getElementById('pending').hidden);
    assert.equal(await page.evaluate(() => window.velloran.state()), 'idle');
    await openGameAsked(page);
    assert.deepEqual(await bytesOf(page), nativeRun(['--set', 'Tank', 'Cost', '603', 'DUNE2.EXE']).file);
    // With one it is applied to it once confirmed.
    await drop(modCsv([[tankCost.section, tankCost.option, 604]]));
    await page.waitForFunction(() => Array.from(document.querySelectorAll('#messages h3'))
      .filter((h) => h.textContent.startsWith('Apply dropped.csv')).length === 2);
    assert.deepEqual(await bytesOf(page), nativeRun(['--set', 'Tank', 'Cost', '604', 'DUNE2.EXE']).file);
    assert.equal(await page.evaluate(() => window.velloran.state()), 'running');
  });

  test('the table library works off the page\'s thread: the page answers while a mod is read', async () => {
    const page = await freshPage();
    await openGame(page);
    const big = modCsv(Array.from({ length: 12000 }, (_, i) => [i % 27, 9, 500 + (i % 27)]));
    const seen = await page.evaluate(async (t) => {
      let here = 0;
      const create = window.createVelloran;
      window.createVelloran = (...a) => { here += 1; return create(...a); };
      let done = false;
      const applied = window.velloran.apply(new TextEncoder().encode(t), 'big.csv').then((r) => { done = true; return r; });
      const answeredBefore = await new Promise((resolve) => setTimeout(() => resolve(!done), 0));
      const r = await applied;
      window.createVelloran = create;
      return { here, answeredBefore, code: r.code };
    }, big);
    assert.deepEqual(seen, { here: 0, answeredBefore: true, code: 0 });
  });

  test('a mod named "-" is a file called "-"', async () => {
    const page = await freshPage();
    await openGame(page);
    const result = await apply(page, modCsv([[tankCost.section, tankCost.option, 605]]), '-');
    assert.equal(result.code, 0, result.messages);
    assert.deepEqual(await bytesOf(page), nativeRun(['--set', 'Tank', 'Cost', '605', 'DUNE2.EXE']).file);
  });
});

describe('the check on open', () => {
  // Deterministic noise: a linear congruential generator.
  const noise = (n) => { let x = 12345; return Uint8Array.from({ length: n }, () => (x = (x * 1103515245 + 12345) >>> 0) >>> 24); };
  const png = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, ...new Array(300).fill(7)]);
  for (const [what, bytes] of [['10 bytes', game.slice(0, 10)], ['a PNG', png], ['1 MiB of noise', noise(1 << 20)]]) {
    test(`${what} waits in the warning state with nothing written, until "Open anyway"`, async () => {
      const page = await freshPage();
      await openGame(page);
      await apply(page, modCsv([[tankCost.section, tankCost.option, 611]]));
      await openGame(page, bytes, { name: 'picked.bin' });
      // Nothing of the file before stays in view.
      assert.deepEqual(await page.evaluate(() => [document.querySelectorAll('#changes li').length,
        document.querySelectorAll('#table td').length, window.velloran.screen()[0].trim()]), [0, 0, '']);
      assert.equal(await page.evaluate(() => window.velloran.state()), 'warning');
      assert.equal(await page.evaluate(() => window.velloran.bytes()), null);
      assert.match(await page.$eval('#warning-text', (e) => e.textContent), /\d+ of 27 name references resolve: this does not look like DUNE2\.EXE/);
      await page.click('#open-anyway');
      await page.waitForFunction(() => window.velloran.state() === 'running');
      // A file shorter than the table takes no value past its end: it is never grown.
      const result = await apply(page, 'section,option,value\n0,0,5\n');
      assert.equal(result.code, bytes.length > 300000 ? 0 : 2, result.messages);
      assert.equal((await bytesOf(page)).length, bytes.length);
      const text = await page.evaluate(() => document.body.innerText);
      assert.doesNotMatch(text, /--[a-z]/, 'no command-line option on the page');
    });
  }

  test('a change that would leave no unit table is refused in plain words', async () => {
    const page = await freshPage();
    await openGame(page);
    const names = rows.filter((r) => r.option_name === 'Name code ref.').map((r) => [r.section, r.option, '00000000']);
    const result = await apply(page, modCsv(names), 'names.csv');
    assert.equal(result.code, 2);
    assert.match(result.messages, /--force/, 'the command line names its option');
    const block = await firstBlock(page);
    assert.match(block, /would not look like the unit table.*nothing written.*nothing was changed$/s);
    assert.doesNotMatch(block, /--[a-z]/);
    assert.deepEqual(await bytesOf(page), game);
  });

  test('a file too large says so in words', async () => {
    const page = await freshPage();
    await page.evaluate(() => {
      const megabyte = new Uint8Array(1 << 20);
      const data = new DataTransfer();
      data.items.add(new File(Array.from({ length: 70 }, () => megabyte), 'large.exe'));
      const input = document.getElementById('open-input');
      input.files = data.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await page.waitForFunction(() => document.getElementById('messages').textContent.includes('MiB'));
    assert.match(await firstBlock(page), /large\.exe is 70\.0 MiB, far larger than any game file or mod.*nothing was opened/);
    assert.doesNotMatch(await firstBlock(page), /RangeError/);
    assert.equal(await page.evaluate(() => window.velloran.state()), 'idle');
  });
});

describe('write-back', { skip: unsupported('originPrivateFiles') }, () => {
  test('an apply started during an editor save keeps both changes, in the page and on disk', async () => {
    const page = await freshPage();
    await makePrivateFile(page, 'both.exe', game);
    // The first commit waits until the test lets it go.
    await page.evaluate(async (b) => {
      const handle = await window.opfs('both.exe');
      let held = true;
      window.release = null;
      window.heldHandle = {
        name: handle.name,
        getFile: () => handle.getFile(),
        async createWritable(options) {
          const writable = await handle.createWritable(options);
          return { write: (c) => writable.write(c), abort: () => writable.abort(),
            close: async () => {
              if (held) { held = false; await new Promise((resolve) => { window.release = resolve; }); }
              await writable.close();
            } };
        },
      };
      await window.velloran.open(Uint8Array.from(b), 'DUNE2.EXE', { handle: window.heldHandle });
    }, Array.from(game));
    await waitForScreen(page, expected.tour.start);
    await typeKeys(page, saveFirstOption(5));
    await page.waitForFunction(() => window.release !== null);
    await page.evaluate((t) => { window.applied = window.velloran.apply(new TextEncoder().encode(t), 'during.csv'); },
      modCsv([[tankCost.section, tankCost.option, 606]]));
    await page.evaluate(() => window.release());
    assert.equal(await page.evaluate(async () => (await window.applied).code), 0);
    const want = nativeRun(['--set', '0', '0', '5', '--set', 'Tank', 'Cost', '606', 'DUNE2.EXE']).file;
    assert.deepEqual(await bytesOf(page), want);
    assert.deepEqual(Uint8Array.from(await page.evaluate(() => window.onDisk('both.exe'))), want);
  });

  test('a second tab of one file says so and keeps its changes in the page', async () => {
    const one = await freshPage();
    await makePrivateFile(one, 'tabs.exe', game);
    const two = await newPage();
    try {
      const openShared = (p) => p.evaluate(async (b) => {
        await window.velloran.open(Uint8Array.from(b), 'tabs.exe', { handle: await window.opfs('tabs.exe') });
      }, Array.from(game));
      await makePrivateFile(two, 'tabs.exe', game);
      await openShared(one);
      await openShared(two);
      assert.match(await two.$eval('#status', (e) => e.textContent), /tabs\.exe is open in another tab/);
      assert.equal((await apply(two, modCsv([[tankCost.section, tankCost.option, 609]]))).code, 0);
      assert.equal(await two.evaluate(() => window.velloran.unsaved()), 1);
      assert.deepEqual(Uint8Array.from(await one.evaluate(() => window.onDisk('tabs.exe'))), game);
      assert.equal((await apply(one, modCsv([[tankCost.section, tankCost.option, 610]]))).code, 0);
      assert.deepEqual(Uint8Array.from(await one.evaluate(() => window.onDisk('tabs.exe'))),
        nativeRun(['--set', 'Tank', 'Cost', '610', 'DUNE2.EXE']).file);
    } finally {
      await two.close();
    }
  });

  test('two tabs writing one file at once never lose a change', async () => {
    const one = await freshPage();
    await makePrivateFile(one, 'shared.exe', game);
    const two = await newPage();
    try {
      // Handles of the page's own making, which the other tab cannot recognise: only the
      // write-back's lock and its check of the file stand between the two.
      const openShared = (p) => p.evaluate(async (b) => {
        const real = await (await navigator.storage.getDirectory()).getFileHandle('shared.exe');
        const handle = { name: real.name, getFile: () => real.getFile(), createWritable: (o) => real.createWritable(o) };
        await window.velloran.open(Uint8Array.from(b), 'shared.exe', { handle });
      }, Array.from(game));
      await openShared(one);
      await openShared(two);
      const a = rowOf('Trike', 'Cost');
      const results = await Promise.all([apply(one, modCsv([[a.section, a.option, 78]])),
        apply(two, modCsv([[tankCost.section, tankCost.option, 607]]))]);
      assert.deepEqual(results.map((r) => r.code), [0, 0], results.map((r) => r.messages).join());
      const want = nativeRun(['--set', 'Trike', 'Cost', '78', '--set', 'Tank', 'Cost', '607', 'DUNE2.EXE']).file;
      assert.deepEqual(Uint8Array.from(await one.evaluate(() => window.onDisk('shared.exe'))), want);
      // The same value changed in both: the later one finds the file changed and writes nothing.
      const again = await apply(two, modCsv([[a.section, a.option, 79]]));
      assert.notEqual(again.code, 0);
      assert.match(again.messages, /changed on disk/);
      assert.deepEqual(Uint8Array.from(await one.evaluate(() => window.onDisk('shared.exe'))), want);
    } finally {
      await two.close();
    }
  });

  test('a file shortened behind the page is never written, nor grown', async () => {
    const page = await freshPage();
    await makePrivateFile(page, 'short.exe', game);
    await page.evaluate(async (b) => {
      const handle = await window.opfs('short.exe');
      await window.velloran.open(Uint8Array.from(b), 'short.exe', { handle });
      const w = await handle.createWritable({ keepExistingData: true });
      await w.truncate(1000);
      await w.close();
    }, Array.from(game));
    const result = await apply(page, modCsv([[tankCost.section, tankCost.option, 608]]));
    assert.notEqual(result.code, 0);
    assert.match(result.messages, /1000 bytes now/);
    assert.equal((await page.evaluate(() => window.onDisk('short.exe'))).length, 1000);
    assert.deepEqual(await bytesOf(page), game);
    assert.equal(await page.$eval('#changed-on-disk', (e) => e.hidden), false);
    // Opened again, the shortened file is what the page checks: no unit table there now.
    await page.click('#reopen');
    await page.waitForFunction(() => window.velloran.state() === 'warning');
    assert.match(await page.$eval('#warning-text', (e) => e.textContent), /short\.exe \(1000 bytes\)/);
  });

  // A handle that fails as the case says, at the first write-back.
  const failures = [
    ['throws null', 'createWritable', 'null'],
    ['throws a string', 'close', 'string'],
    ['never settles', 'createWritable', 'never'],
  ];
  for (const [what, where, how] of failures) {
    test(`a write-back that ${what} ends the editor's run with the bytes unchanged`, async () => {
      const page = await freshPage();
      await makePrivateFile(page, 'fails.exe', game);
      await page.evaluate(async (b, w, h) => {
        const real = await window.opfs('fails.exe');
        const fail = () => {
          if (h === 'null') throw null;  // eslint-disable-line no-throw-literal
          if (h === 'string') throw 'refused';  // eslint-disable-line no-throw-literal
          return new Promise(() => {});
        };
        const handle = {
          name: real.name,
          getFile: () => real.getFile(),
          async createWritable(options) {
            if (w === 'createWritable') return fail();
            const writable = await real.createWritable(options);
            return { write: (c) => writable.write(c), abort: () => writable.abort(), close: async () => fail() };
          },
        };
        window.velloran.writeLimit(300);
        await window.velloran.open(Uint8Array.from(b), 'DUNE2.EXE', { handle });
      }, Array.from(game), where, how);
      await waitForScreen(page, expected.tour.start);
      await typeKeys(page, saveFirstOption(5));
      assert.notEqual(await page.evaluate(() => window.velloran.ended()), 0);
      assert.equal(await page.evaluate(() => window.velloran.state()), 'ended');
      assert.match(await firstBlock(page), /Writing back into DUNE2\.EXE failed: .*\nRuntime error \d+.*nothing was changed$/s);
      assert.deepEqual(await bytesOf(page), game);
      assert.deepEqual(Uint8Array.from(await page.evaluate(() => window.onDisk('fails.exe'))), game);
      assert.equal(await page.$eval('#again', (e) => e.hidden), false);
    });
  }
});

describe('what the page says and shows', () => {
  test('"Show values" switches the column where the editor stands, without a restart', async () => {
    const page = await freshPage();
    await openGame(page, game, { values: false });
    await waitForScreen(page, expected.tour.start);
    await typeKeys(page, ['\x1b[C', '\x1b[B', '\x1b[B']);
    await page.waitForFunction(() => window.velloran.screen()[10].startsWith('║ ['));
    const before = await page.evaluate(() => window.velloran.screen());
    await page.click('#values');
    const record = rows.filter((r) => r.section === 2);
    const shortName = String(record[0].value);
    await page.waitForFunction((v) => window.velloran.screen()[3].slice(57, 78).trim() === v, {}, shortName);
    const after = await page.evaluate(() => window.velloran.screen());
    assert.equal(after[10].slice(0, 27), before[10].slice(0, 27), 'the highlight stays on the record');
    assert.equal(await page.evaluate(() => window.velloran.exitCode()), null);
    // The choice is remembered: off now, and so in the next page.
    await page.click('#values');
    const next = await newPage();
    try {
      assert.equal(await next.$eval('#values', (e) => e.checked), false);
    } finally {
      await next.evaluate(() => localStorage.removeItem('velloran.values'));
      await next.close();
    }
  });

  test('a click moves the highlight and a double click opens the option, with keys', async () => {
    const page = await freshPage();
    await openGame(page, game, { values: false });
    await waitForScreen(page, expected.tour.start);
    const at = (col, row, type) => page.evaluate((c, r, t) => {
      const box = document.querySelector('#terminal .xterm-screen').getBoundingClientRect();
      const x = box.left + ((c - 0.5) / 80) * box.width;
      const y = box.top + ((r - 0.5) / 27) * box.height;
      const target = document.elementFromPoint(x, y);
      for (const name of t === 'dblclick' ? ['click', 'dblclick'] : ['click']) {
        target.dispatchEvent(new MouseEvent(name, { clientX: x, clientY: y, bubbles: true, detail: name === 'dblclick' ? 2 : 1 }));
      }
    }, col, row, type);
    await at(10, 12, 'click');  // the fourth record
    await page.waitForFunction(() => window.velloran.screen()[11].startsWith('║ ['));
    await at(40, 6, 'dblclick');  // the third option, opened
    await page.waitForFunction(() => window.velloran.screen()[4][14] === '╔');
    const dialog = (await page.evaluate(() => window.velloran.screen())).join('\n');
    assert.match(dialog, new RegExp(`Section +: ${rows[3 * 47].section_name}`));
    assert.match(dialog, new RegExp(`Option +: ${rows[2].option_name}`));
  });

  // The program held back on its way (Chromium's request interception): until it has come,
  // the page says so and its buttons take no click; once it has, they work.
  test('while the program loads, the buttons are disabled and say so', { skip: unsupported('cdp') }, async () => {
    const page = await ctx.browser.newPage();
    try {
      page.on('pageerror', (e) => ctx.errors.push(String(e)));
      let held = null;
      let arrived = () => {};
      const asked = new Promise((resolve) => { arrived = resolve; });
      await page.setRequestInterception(true);
      page.on('request', (request) => {
        if (request.url().endsWith('.wasm')) { held = request; arrived(); } else request.continue();
      });
      await page.goto(ctx.site.address, { waitUntil: 'domcontentloaded' });
      await asked;
      const now = () => page.evaluate(() => ({
        state: window.velloran.state(),
        disabled: [...document.querySelectorAll('[data-needs-program]')].map((e) => e.disabled),
        loading: !document.getElementById('loading').hidden,
      }));
      const loading = await now();
      assert.equal(loading.state, 'loading');
      assert.ok(loading.disabled.length >= 3 && loading.disabled.every((d) => d), 'every button waits');
      assert.equal(loading.loading, true);
      await page.click('#demo');  // a click on a disabled button does nothing
      assert.equal(await page.evaluate(() => window.velloran.state()), 'loading');
      held.continue();
      await page.waitForFunction(() => window.velloran.state() === 'idle');
      const ready = await now();
      assert.ok(ready.disabled.every((d) => !d), 'every button works');
      assert.equal(ready.loading, false);
    } finally {
      await page.close();
    }
  });

  test('the wheel over the terminal scrolls the page, never the highlight', async () => {
    const page = await freshPage();
    await openGame(page, game, { values: false });
    await waitForScreen(page, expected.tour.start);
    await page.evaluate(() => {
      const el = document.querySelector('#terminal .xterm-screen');
      for (let i = 0; i < 3; ++i) el.dispatchEvent(new WheelEvent('wheel', { deltaY: 120, bubbles: true, cancelable: true }));
    });
    await page.keyboard.press('ArrowRight');
    await waitForScreen(page, expected.tour.keys.find((k) => k.terminal === '\x1b[C').screen);
  });

  test('a run ended shows as ended, and "Start again" starts it with a current status',
    { skip: unsupported('inputAroundTheEnd') }, async () => {
    const page = await freshPage();
    await openGame(page, game, { values: false });
    await waitForScreen(page, expected.tour.start);
    // What this test is about is the end of a run, not where the keys go after opening (a
    // test of its own): the keys go to the terminal whatever has the focus. A key comes
    // before the Ctrl+C, as a user's would.
    await page.focus('.xterm-helper-textarea');
    await page.keyboard.press('ArrowRight');
    await waitForScreen(page, expected.tour.keys.find((k) => k.terminal === '\x1b[C').screen);
    await page.keyboard.down('Control');
    await page.keyboard.press('c');
    await page.keyboard.up('Control');
    await page.waitForFunction(() => window.velloran.state() === 'ended');
    assert.equal(await page.$eval('#terminal-box', (e) => e.classList.contains('ended')), true);
    assert.match(await page.$eval('#status', (e) => e.textContent), /interrupted \(Ctrl\+C\).*Start again/);
    await page.click('#again');
    await page.waitForFunction(() => window.velloran.state() === 'running');
    await waitForScreen(page, expected.tour.start);
    assert.doesNotMatch(await page.$eval('#status', (e) => e.textContent), /interrupted/);
    assert.equal(await page.$eval('#terminal-box', (e) => e.classList.contains('ended')), false);
  });

  test('at 800x600 the terminal fits without scrolling; at phone width the table comes first', async () => {
    const page = await freshPage();
    await page.setViewport({ width: 800, height: 600 });
    await openGame(page);
    await page.waitForFunction(() => {
      const box = document.getElementById('terminal-box').getBoundingClientRect();
      return box.bottom <= window.innerHeight && box.right <= window.innerWidth;
    });
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
    // Where the browser cannot write into a file, the page says that changes are downloaded.
    const writes = !unsupported('fileSystemAccess');
    assert.deepEqual(await page.evaluate(() => [document.getElementById('pick').hidden, document.getElementById('no-write-back').hidden]),
      [!writes, writes]);
    // The table is drawn just after the first screen; the narrow layout is read once it is.
    await page.evaluate(() => window.velloran.settled());
    await page.setViewport({ width: 375, height: 667 });
    const [table, editor, shown] = await page.evaluate(() => [document.getElementById('table-panel').getBoundingClientRect().top,
      document.getElementById('editor-panel').getBoundingClientRect().top, document.getElementById('terminal-box').offsetParent !== null]);
    assert.ok(table < editor, 'the table before the editor');
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), 'nothing wider than the window');
    assert.equal(shown, false);
    // The button shows once the narrow layout has been applied; wait for its box, not a time.
    await page.waitForFunction(() => document.getElementById('show-editor').getBoundingClientRect().height > 0);
    await page.click('#show-editor');
    assert.equal(await page.$eval('#terminal-box', (e) => e.offsetParent !== null), true);
  });
});
