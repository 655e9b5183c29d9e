// The page in headless Chromium: page load to ready, on the local link and on a slow one
// (1.6 Mbit/s, 150 ms latency, Chromium's network emulation), the bytes a first and a second
// visit transfer, file to first screen, key to the program's output and to the terminal
// showing it (the navigation tour, key by key), and the sizes of what the page loads, raw and
// compressed as served. Times are taken inside the page (performance.now), so the driver's own
// overhead is not in them.
//   node bench/web_page.mjs SITE SCRIPTED_SCREENS [RUNS]
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { launchChromium, startSite } from '../tests/web/site.mjs';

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

console.log('== sizes (raw, gzip -9, and the .gz and .br the site serves)');
let program = 0;
const served = (path) => (existsSync(path) ? readFileSync(path).length : '-');
for (const file of readdirSync(site).filter((f) => /\.(wasm|js|html|css)$/.test(f)).sort()) {
  const path = join(site, file);
  const bytes = readFileSync(path);
  const gz = gzipSync(bytes, { level: 9 }).length;
  if (file.startsWith('velloran.')) program += gz;
  console.log(`${file}: ${bytes.length} bytes, ${gz} gzipped; served ${served(`${path}.gz`)} .gz, ${served(`${path}.br`)} .br`);
}
console.log(`velloran.wasm + velloran.js: ${program} bytes gzipped`);

// Page load to ready on the slow link with an empty cache (a first visit), then again with
// the cache of that visit (a second one), each with the bytes it transferred (headers and
// bodies as they came over the link) and the encodings the server chose.
async function slowVisits(browser, address, count) {
  const page = await browser.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions',
    { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 1.6e6 / 8 });
  let bytes = 0;
  const encodings = new Set();
  cdp.on('Network.loadingFinished', (e) => { bytes += e.encodedDataLength; });
  cdp.on('Network.responseReceived', (e) => {
    const encoding = Object.entries(e.response.headers).find(([k]) => k.toLowerCase() === 'content-encoding');
    encodings.add(encoding ? encoding[1] : 'identity');
  });
  const result = { first: [], second: [], firstBytes: [], secondBytes: [], encodings };
  for (let run = 0; run < count; ++run) {
    await cdp.send('Network.clearBrowserCache');
    for (const visit of ['first', 'second']) {
      await page.goto('about:blank');
      bytes = 0;
      await page.goto(address);
      result[visit].push(await page.evaluate(async () => {
        await window.velloran.ready();
        return performance.now();
      }));
      result[`${visit}Bytes`].push(bytes);
    }
  }
  await page.close();
  return result;
}

const server = await startSite(site);
const browser = await launchChromium();
try {
  const slow = await slowVisits(browser, server.address, runs);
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
  figures('page load to ready at 1.6 Mbit/s and 150 ms, first visit (empty cache)', slow.first);
  figures('page load to ready at 1.6 Mbit/s and 150 ms, second visit', slow.second);
  console.log(`bytes transferred, first visit: median ${median(slow.firstBytes)}; second visit: ` +
    `median ${median(slow.secondBytes)} (encodings served: ${[...slow.encodings].join(', ')})`);
  figures('file to first screen (open to the first screen shown)', firstScreens);
  figures('key to the program\'s output (navigation tour, last run)', timing.output);
  figures('key to the terminal showing it (navigation tour, last run)', timing.shown);
} finally {
  await browser.close();
  server.stop();
}
