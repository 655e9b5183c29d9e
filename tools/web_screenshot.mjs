// The screenshot of the page for the README: the built site in headless Chromium, the demo
// file opened with the page's own button, the option pane of the second unit.
//   node tools/web_screenshot.mjs SITE OUTPUT.png
import { launchBrowser, startSite } from '../tests/web/site.mjs';

const [site, output] = process.argv.slice(2);
const server = await startSite(site);
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 900 });
  await page.goto(server.address);
  // The buttons work once the program is loaded.
  await page.waitForFunction(() => window.velloran !== undefined && window.velloran.state() === 'idle');
  await page.click('#demo');
  await page.waitForFunction(() => window.velloran.screen()[0].trim() !== '');
  for (const key of ['ArrowRight', 'ArrowDown', 'ArrowRight', 'ArrowDown', 'ArrowDown']) {
    const before = await page.evaluate(() => window.velloran.screen().join('\n') + JSON.stringify(window.velloran.cursor()));
    await page.keyboard.press(key);
    await page.waitForFunction((b) => window.velloran.screen().join('\n') + JSON.stringify(window.velloran.cursor()) !== b,
      { polling: 'mutation' }, before);
  }
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await page.screenshot({ path: output, fullPage: true });
} finally {
  await browser.close();
  server.stop();
}
