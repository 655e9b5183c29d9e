// The page in headless Chromium against axe-core's checks of WCAG 2.1 A and AA and its best
// practices, in each state of the page there is; and the page under the server's own
// Content-Security-Policy, which it must not break.
//   VELLORAN_SITE: the built site (build/web/site)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { launchChromium, startSite } from './site.mjs';

const require = createRequire(new URL('../../web/package.json', import.meta.url));
const axe = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const Tags = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'];

let site;
let browser;
before(async () => {
  site = await startSite(process.env.VELLORAN_SITE || 'build/web/site');
  browser = await launchChromium();
});
after(async () => {
  if (browser) await browser.close();
  if (site) site.stop();
});

// The rules the page breaks, each with the elements that break it.
async function violations(page) {
  const found = await page.evaluate(async (tags) => {
    const result = await window.axe.run(document, { runOnly: { type: 'tag', values: tags } });
    return result.violations.map((v) => `${v.id} (${v.impact}): ${v.help}\n  ` +
      v.nodes.map((n) => n.target.join(' ')).join('\n  '));
  }, Tags);
  return found.join('\n');
}

async function openDemo(page) {
  await page.evaluate(async () => {
    const bytes = new Uint8Array(await (await fetch('demo/DUNE2.EXE')).arrayBuffer());
    await window.velloran.open(bytes, 'DUNE2.EXE', { force: true });
  });
  await page.waitForFunction(() => window.velloran.screen()[0].trim() !== '');
}

describe('accessibility', () => {
  // Each state of the page: how to get there from the one before.
  const states = [
    ['the landing page', async () => {}],
    // A page that checks a file when it is opened holds one that fails in its warning.
    ['the warning on a file that is not the game\'s', async (page) => {
      if (!(await page.evaluate(() => typeof window.velloran.state === 'function'))) return;
      await page.evaluate(() => { window.velloran.open(new Uint8Array(4096).fill(7), 'noise.bin'); });
      await page.waitForFunction(() => window.velloran.state() === 'warning');
    }],
    ['the editor open, with the table view where the page has one', openDemo],
    ['the run ended', async (page) => {
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => window.velloran.exitCode() !== null);
    }],
  ];
  test('axe finds no violation of WCAG 2.1 AA or its best practices in any state of the page', async () => {
    const page = await browser.newPage();
    // axe is a script of the test's own, which the page's policy would refuse.
    await page.setBypassCSP(true);
    await page.goto(site.address);
    await page.waitForFunction(() => window.velloran !== undefined);
    await page.evaluate(axe);
    for (const [state, reach] of states) {
      await reach(page);
      assert.equal(await violations(page), '', state);
    }
    await page.close();
  });
});

describe('the page under its Content-Security-Policy', () => {
  test('opens the demo and runs the editor with no violation of the policy', async () => {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => {
      window.violations = [];
      document.addEventListener('securitypolicyviolation',
        (e) => window.violations.push(`${e.violatedDirective}: ${e.blockedURI}`));
    });
    await page.goto(site.address);
    await page.waitForFunction(() => window.velloran !== undefined);
    await openDemo(page);
    await page.keyboard.press('ArrowDown');
    assert.deepEqual(await page.evaluate(() => window.violations), []);
    await page.close();
  });
});
