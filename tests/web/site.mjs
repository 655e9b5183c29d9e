// The served site and the browser for the page's tests and the web benchmark: the site's
// server on 127.0.0.1 (stopped by its process id) and the system's Chromium, headless.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../../web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

export function startSite(folder) {
  const server = spawn(process.execPath,
    [fileURLToPath(new URL('../../web/serve.mjs', import.meta.url)), folder, '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.once('exit', (code) => reject(new Error(`the server ended with ${code}`)));
    createInterface({ input: server.stdout }).once('line', (address) => {
      resolve({ address, stop: () => process.kill(server.pid) });
    });
  });
}

export function launchBrowser() {
  return puppeteer.launch({
    executablePath: process.env.VELLORAN_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu'],
  });
}
