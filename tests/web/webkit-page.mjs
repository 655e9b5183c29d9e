// The WebKit engine for the page's tests: Debian's WebKitWebDriver driving its MiniBrowser
// (on the X display, Xvfb under script/test-web), through selenium-webdriver, behind the
// subset of puppeteer's Page that tests/web/site.mjs describes.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../../web/package.json', import.meta.url));
const { Builder, By, Key, error: WebDriverErrors } = require('selenium-webdriver');

const Driver = process.env.VELLORAN_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
const MiniBrowser = process.env.VELLORAN_WEBKIT_BROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

// puppeteer's key names in WebDriver's key codes; any other name is its own character.
const Keys = {
  ArrowUp: Key.ARROW_UP, ArrowDown: Key.ARROW_DOWN, ArrowLeft: Key.ARROW_LEFT,
  ArrowRight: Key.ARROW_RIGHT, PageUp: Key.PAGE_UP, PageDown: Key.PAGE_DOWN, Home: Key.HOME,
  End: Key.END, Enter: Key.ENTER, Backspace: Key.BACK_SPACE, Delete: Key.DELETE,
  Escape: Key.ESCAPE, Tab: Key.TAB, Space: ' ', Control: Key.CONTROL, Shift: Key.SHIFT,
  Alt: Key.ALT, Meta: Key.META, Insert: Key.INSERT,
  ...Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`F${i + 1}`, Key[`F${i + 1}`]])),
};
const key = (name) => Keys[name] ?? name;

// Records the page's uncaught errors, and keeps what it offers as a download (a blob given to
// a link's click) instead of saving it, since WebDriver has no way to read a saved file back.
const Instrument = `
  if (!window.__velloranTest) {
    const test = window.__velloranTest = { errors: [], downloads: {}, blobs: new Map() };
    addEventListener('error', (e) => test.errors.push(String(e.error || e.message)));
    addEventListener('unhandledrejection', (e) => test.errors.push(String(e.reason)));
    const create = URL.createObjectURL;
    URL.createObjectURL = function (blob) {
      const url = create.call(URL, blob);
      test.blobs.set(url, blob);
      return url;
    };
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () {
      const blob = this.download && test.blobs.get(this.href);
      if (!blob) return click.call(this);
      const name = this.download;
      blob.arrayBuffer().then((b) => { test.downloads[name] = Array.from(new Uint8Array(b)); });
    };
  }`;

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer().once('error', reject).listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function waitForDriver(address, process) {
  const deadline = Date.now() + 20000;
  while (Date.now() < deadline) {
    if (process.exitCode !== null) throw new Error(`WebKitWebDriver ended with ${process.exitCode}`);
    try {
      if ((await fetch(`${address}/status`)).ok) return;
    } catch { /* not listening yet */ }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error('WebKitWebDriver did not start in 20 s');
}

// The script that calls the function's source with the arguments and hands back its result,
// awaited, or the error it threw.
function callScript(source) {
  return `const done = arguments[arguments.length - 1];
    const args = Array.prototype.slice.call(arguments, 0, -1);
    Promise.resolve().then(() => (${source}).apply(null, args)).then(
      (value) => done({ value: value === undefined ? null : value }),
      (e) => done({ error: String(e && e.stack ? e + '\\n' + e.stack : e) }));`;
}

const sourceOf = (fn) => (typeof fn === 'string' ? `() => (${fn})` : String(fn));

// A page: one window of the session's browser, which every command of the page switches to
// first (`shared.current`: the window the session is on).
function webDriverPage(driver, shared, window, onClose) {
  const handlers = { dialog: [], pageerror: [] };

  async function onWindow() {
    if (shared.current === window) return;
    await driver.switchTo().window(window);
    shared.current = window;
  }

  // Answers an open prompt through the 'dialog' handlers (dismissed when there are none).
  async function prompts() {
    let alert;
    try {
      alert = await driver.switchTo().alert();
    } catch {
      return false;
    }
    const message = await alert.getText();
    let answered = null;
    const dialog = {
      type: () => 'confirm',
      message: () => message,
      defaultValue: () => '',
      accept: () => (answered ??= alert.accept()),
      dismiss: () => (answered ??= alert.dismiss()),
    };
    for (const handler of handlers.dialog) handler(dialog);
    await (answered ?? alert.dismiss());
    return true;
  }

  // Runs a WebDriver command; a prompt the page opened meanwhile is answered, and the
  // command tried again when the prompt stopped it.
  async function command(run) {
    await onWindow();
    for (;;) {
      try {
        const result = await run();
        await prompts();
        return result;
      } catch (e) {
        if (!(e instanceof WebDriverErrors.UnexpectedAlertOpenError) || !(await prompts())) throw e;
      }
    }
  }

  // A script's result, or null when a prompt of the page ended the script's command before
  // its result came (the prompt is answered then).
  async function call(source, args) {
    const result = await command(() => driver.executeAsyncScript(callScript(source), ...args));
    const errors = await command(() => driver.executeScript(
      'const t = window.__velloranTest; return t ? t.errors.splice(0) : [];'));
    for (const e of errors || []) for (const handler of handlers.pageerror) handler(new Error(e));
    if (result === null) return null;
    if (result.error !== undefined) throw new Error(`Evaluation failed: ${result.error}`);
    return result.value;
  }

  async function actions(build) {
    await command(() => build(driver.actions({ async: true })).perform());
  }

  const page = {
    async goto(url) {
      await command(() => driver.get(url));
      await command(() => driver.executeScript(Instrument));
    },
    evaluate: (fn, ...args) => call(sourceOf(fn), args),
    async waitForFunction(fn, options = {}, ...args) {
      const timeout = options.timeout ?? 30000;
      const wait = `(check, timeout, args) => new Promise((resolve, reject) => {
        const deadline = Date.now() + timeout;
        const poll = () => Promise.resolve().then(() => check(...args)).then((v) => {
          if (v) resolve(v);
          else if (timeout > 0 && Date.now() > deadline) reject(new Error('Waiting failed: ' + timeout + 'ms exceeded'));
          else setTimeout(poll, 10);
        }, reject);
        poll();
      })`;
      const deadline = Date.now() + timeout;
      let value = null;
      // A prompt may end the waiting script: it is answered, and the wait goes on.
      while (value === null && (timeout === 0 || Date.now() < deadline)) {
        const left = timeout === 0 ? 0 : Math.max(1, deadline - Date.now());
        value = await call(`(timeout, args) => (${wait})(${sourceOf(fn)}, timeout, args)`, [left, args]);
      }
      if (value === null) throw new Error(`Waiting failed: ${timeout}ms exceeded`);
      return { jsonValue: async () => value, dispose: async () => {} };
    },
    $eval: (selector, fn, ...args) => call(`(selector, ...args) => {
      const element = document.querySelector(selector);
      if (!element) throw new Error('no element matches ' + selector);
      return (${sourceOf(fn)})(element, ...args);
    }`, [selector, ...args]),
    $$eval: (selector, fn, ...args) => call(`(selector, ...args) =>
      (${sourceOf(fn)})(Array.from(document.querySelectorAll(selector)), ...args)`, [selector, ...args]),
    async click(selector) {
      await command(async () => (await driver.findElement(By.css(selector))).click());
    },
    focus: (selector) => page.$eval(selector, (e) => e.focus()),
    keyboard: {
      press: (name) => actions((a) => a.keyDown(key(name)).keyUp(key(name))),
      down: (name) => actions((a) => a.keyDown(key(name))),
      up: (name) => actions((a) => a.keyUp(key(name))),
      type: (text) => actions((a) => [...text].reduce((chain, c) => chain.keyDown(c).keyUp(c), a)),
    },
    // The window made the size that gives the viewport asked for.
    async setViewport({ width, height }) {
      const frame = driver.manage().window();
      await command(() => frame.setRect({ width, height }));
      const [inner, outer] = await command(() => driver.executeScript(
        'return [[innerWidth, innerHeight], [outerWidth, outerHeight]]'));
      await command(() => frame.setRect({ width: width + outer[0] - inner[0], height: height + outer[1] - inner[1] }));
    },
    on(event, handler) {
      if (!handlers[event]) throw new Error(`this page has no '${event}' event`);
      handlers[event].push(handler);
      return page;
    },
    async uploadFile(selector, ...paths) {
      await command(async () => (await driver.findElement(By.css(selector))).sendKeys(paths.join('\n')));
    },
    async downloaded(name) {
      const bytes = await call(`(name) => (window.__velloranTest.downloads[name] || null)`, [name]);
      return bytes && Buffer.from(bytes);
    },
    async close() {
      await onWindow();
      await onClose();
    },
  };
  return page;
}

// The driver process and its one session (WebKitWebDriver holds one at a time).
async function newSession() {
  const port = await freePort();
  const server = spawn(Driver, [`--port=${port}`, '--host=127.0.0.1'], { stdio: ['ignore', 'ignore', 'inherit'] });
  const address = `http://127.0.0.1:${port}`;
  try {
    await waitForDriver(address, server);
    const driver = await new Builder().usingServer(address).withCapabilities({
      browserName: 'MiniBrowser',
      unhandledPromptBehavior: 'ignore',
      'webkitgtk:browserOptions': { binary: MiniBrowser, args: ['--automation'] },
    }).build();
    await driver.manage().setTimeouts({ script: 120000 });
    return { driver, server };
  } catch (e) {
    server.kill();
    throw e;
  }
}

// Every page a window of one browser, so that they share the origin's storage as the tabs of
// one browser do. A closed page's window is kept for the next page when it is the last one,
// since closing the last window would end the session.
export async function launchWebKit() {
  if (!process.env.DISPLAY) throw new Error('WebKit needs an X display: run the tests under xvfb-run');
  const { driver, server } = await newSession();
  const shared = { current: await driver.getWindowHandle() };
  const open = new Set();
  let spare = shared.current;
  return {
    name: 'webkit',
    async newPage() {
      let window = spare;
      spare = null;
      if (window === null) {
        await driver.switchTo().newWindow('tab');
        window = await driver.getWindowHandle();
        shared.current = window;
      }
      open.add(window);
      return webDriverPage(driver, shared, window, async () => {
        if (!open.delete(window)) return;
        if (open.size === 0 && spare === null) {
          await driver.get('about:blank');
          spare = window;
        } else {
          await driver.close();
          shared.current = null;
        }
      });
    },
    async close() {
      await driver.quit().catch(() => {});
      server.kill();
    },
  };
}
