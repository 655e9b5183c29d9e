// The page in headless Chromium: page load to ready, file to first screen, key to the
// program's output and to the terminal showing it (the navigation tour, key by key), and the
// sizes of what the page loads, raw and gzipped. Times are taken inside the page
// (performance.now), so the driver's own overhead is not in them.
//   node bench/web_page.mjs SITE SCRIPTED_SCREENS [RUNS]
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { launchBrowser, startSite } from '../tests/web/site.mjs';

const [site, screensTool, runsText] = process.argv.slice(2);
const runs = Number(runsText || 5);
const expected = JSON.parse(execFileSync(screensTool, { maxBuffer: 64 << 20 }).toString());
const Keys = {
  '\x1b[A': 'ArrowUp', '\x1b[B': 'ArrowDown', '\x1b[C': 'ArrowRight', '\x1b[D': 'ArrowLeft',
  '\x1b[5~': 'PageUp', '\x1b[6~': 'PageDown', '\x1b[H': 'Home', '\x1b[F': 'End',
};

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function figures(name, values) {
  const sorted = [...values].sort((a, b) => a - b);
  const p95 = sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))];
  console.log(`${name}: median ${median(values).toFixed(2)} ms, min ${sorted[0].toFixed(2)}, ` +
    `p95 ${p95.toFixed(2)}, max ${sorted[sorted.length - 1].toFixed(2)} (${values.length})`);
}

console.log('== sizes (raw, gzip -9)');
let program = 0;
for (const file of ['velloran.wasm', 'velloran.js', 'page.js', 'index.html', 'page.css', 'xterm.js', 'xterm.css']) {
  const bytes = readFileSync(join(site, file));
  const gz = gzipSync(bytes, { level: 9 }).length;
  if (file.startsWith('velloran.')) program += gz;
  console.log(`${file}: ${bytes.length} bytes, ${gz} gzipped`);
}
console.log(`velloran.wasm + velloran.js: ${program} bytes gzipped`);

const server = await startSite(site);
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  const loads = [];
  const firstScreens = [];
  for (let run = 0; run < runs; ++run) {
    await page.goto(server.address);
    loads.push(await page.evaluate(async () => {
      await window.velloran.ready();
      return performance.now();
    }));
    for (let open = 0; open < 4; ++open) {
      firstScreens.push(await page.evaluate(async (b) => {
        const bytes = Uint8Array.from(b);
        const start = performance.now();
        await window.velloran.open(bytes, 'DUNE2.EXE');
        return performance.now() - start;
      }, expected.game));
    }
    const tour = expected.tour.keys.filter((k) => Keys[k.terminal]);
    for (const key of tour) {
      await page.keyboard.press(Keys[key.terminal]);
      await page.waitForFunction((w) => {
        const c = window.velloran.cursor();
        return c.row === w.row && c.col === w.col;
      }, { polling: 'mutation' }, key.screen.cursor);
    }
  }
  const timing = await page.evaluate(() => window.velloran.timing());
  console.log('== times (headless Chromium, in the page)');
  figures('page load to ready (navigation start to the program compiled)', loads);
  figures('file to first screen (open to the first screen shown)', firstScreens);
  figures('key to the program\'s output (navigation tour, last run)', timing.output);
  figures('key to the terminal showing it (navigation tour, last run)', timing.shown);
} finally {
  await browser.close();
  server.stop();
}
