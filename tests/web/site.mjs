// The served site and the browsers for the page's tests and the web benchmark: the site's
// server on 127.0.0.1 (stopped by its process id), and one of three browser engines, named by
// VELLORAN_BROWSER (chromium, the default; firefox; webkit). Every browser's pages offer the
// same subset of puppeteer's Page: goto, evaluate, waitForFunction, click, focus,
// keyboard.press/type/down/up, $eval, $$eval, setViewport, on('dialog') and on('pageerror'),
// close; and two of their own: uploadFile(selector, ...paths) and downloaded(name), the bytes
// of the file the page last downloaded under that name (null while there is none).
// Chromium and Firefox ESR run through puppeteer-core (Firefox over WebDriver BiDi); the
// WebKit engine through WebKitWebDriver and selenium-webdriver (webkit-page.mjs).
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { launchWebKit } from './webkit-page.mjs';

const require = createRequire(new URL('../../web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

export const Browsers = ['chromium', 'firefox', 'webkit'];
export const browserName = process.env.VELLORAN_BROWSER || 'chromium';
if (!Browsers.includes(browserName)) throw new Error(`VELLORAN_BROWSER: one of ${Browsers.join(', ')}`);

// What a browser cannot do, and why: a test that needs it is skipped with the reason.
const Missing = {
  chromium: {},
  firefox: {
    fileSystemAccess: 'Firefox has no File System Access (showOpenFilePicker): the page downloads',
    cdp: 'the Chrome DevTools Protocol is Chromium\'s',
  },
  webkit: {
    fileSystemAccess: 'WebKit has no File System Access (showOpenFilePicker): the page downloads',
    originPrivateFiles: 'this WebKitGTK build has no origin-private file system (navigator.storage)',
    cdp: 'the Chrome DevTools Protocol is Chromium\'s',
    beforeunload: 'WebDriver accepts a beforeunload prompt by itself and never reports it (the page\'s own answer is tested apart)',
    inputAroundTheEnd: 'WebKitWebDriver now and then loses the Ctrl+C that ends a run or the click on "Start again" after it (1 run in 3 here); Ctrl+C is tested in every browser by the editor\'s own tests',
  },
};

// false when the browser under test has the feature, else why not: a test's `skip` option.
export function unsupported(feature) {
  return Missing[browserName][feature] || false;
}

// VELLORAN_SITE_SERVER=python: Python's http.server instead of the project's, as any static
// host would serve a release's site.
export function startSite(folder) {
  const python = process.env.VELLORAN_SITE_SERVER === 'python';
  const server = python
    ? spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', folder, '0'],
      { stdio: ['ignore', 'pipe', 'ignore'] })
    : spawn(process.execPath,
      [fileURLToPath(new URL('../../web/serve.mjs', import.meta.url)), folder, '0'],
      { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.once('exit', (code) => reject(new Error(`the server ended with ${code}`)));
    createInterface({ input: server.stdout }).once('line', (line) => {
      // "Serving HTTP on 127.0.0.1 port N (http://127.0.0.1:N/) ..." from Python.
      const address = python ? line.match(/\((http:[^)]*)\)/)[1] : line;
      resolve({ address, stop: () => process.kill(server.pid) });
    });
  });
}

// The system's Chromium, headless, as puppeteer's own Browser (the benchmark and the
// accessibility test use what only Chromium has).
export function launchChromium(options = {}) {
  return puppeteer.launch({
    executablePath: process.env.VELLORAN_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu'],
    ...options,
  });
}

function launchFirefox(downloads) {
  return puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.VELLORAN_FIREFOX || '/usr/bin/firefox-esr',
    headless: true,
    extraPrefsFirefox: {
      'browser.download.dir': downloads,
      'browser.download.folderList': 2,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      'browser.download.start_downloads_in_tmp_dir': false,
    },
  });
}

// A finished download's bytes, or null: a browser writes a partial file under another name
// and renames it when done.
function finished(path) {
  return existsSync(path) ? readFileSync(path) : null;
}

// A puppeteer browser whose pages have uploadFile and downloaded.
async function puppeteerBrowser(name) {
  const downloads = mkdtempSync(join(tmpdir(), 'velloran-downloads-'));
  const browser = name === 'firefox' ? await launchFirefox(downloads) : await launchChromium();
  if (name === 'chromium') {
    const cdp = await browser.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  }
  return {
    name,
    async newPage() {
      const page = await browser.newPage();
      // 'Space' is a key name in Chromium's protocol but not in WebDriver BiDi's.
      for (const method of ['press', 'down', 'up']) {
        const send = page.keyboard[method].bind(page.keyboard);
        page.keyboard[method] = (name, options) => send(name === 'Space' ? ' ' : name, options);
      }
      page.uploadFile = async (selector, ...paths) => (await page.$(selector)).uploadFile(...paths);
      page.downloaded = async (file) => finished(join(downloads, file));
      return page;
    },
    async close() {
      await browser.close();
      rmSync(downloads, { recursive: true, force: true });
    },
  };
}

// The browser VELLORAN_BROWSER names, with newPage() and close().
export function launchBrowser(name = browserName) {
  return name === 'webkit' ? launchWebKit() : puppeteerBrowser(name);
}
