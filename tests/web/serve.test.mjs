// The site's server (web/serve.mjs) against hostile requests sent over raw sockets, and its
// compressed and cached answers, on a small site of its own in a temporary folder.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync, gzipSync } from 'node:zlib';
import { startSite } from './site.mjs';

const Hashed = 'app.0123456789abcdef.js';
const script = Buffer.from('console.log("the page\'s script");\n'.repeat(20));
let folder;
let site;
let port;

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'velloran-serve-'));
  const root = join(folder, 'site');
  mkdirSync(join(root, 'demo'), { recursive: true });
  writeFileSync(join(folder, 'secret.txt'), 'outside the site\n');
  mkdirSync(join(folder, 'secrets'));
  writeFileSync(join(folder, 'secrets', 'key.txt'), 'outside the site\n');
  writeFileSync(join(root, 'index.html'), '<!doctype html><title>t</title>\n');
  writeFileSync(join(root, Hashed), script);
  writeFileSync(join(root, `${Hashed}.br`), brotliCompressSync(script));
  writeFileSync(join(root, `${Hashed}.gz`), gzipSync(script));
  symlinkSync(join(folder, 'secret.txt'), join(root, 'link-out.txt'));
  symlinkSync(join(folder, 'secrets'), join(root, 'dir-out'));
  symlinkSync('index.html', join(root, 'link-in.html'));
  execFileSync('mkfifo', [join(root, 'fifo')]);
  site = await startSite(root);
  port = new URL(site.address).port;
});
after(() => {
  if (site) site.stop();
  rmSync(folder, { recursive: true, force: true });
});

// Sends the raw bytes and reads the answer until the server closes the connection.
function send(raw) {
  return new Promise((resolve, reject) => {
    const socket = connect(Number(port), '127.0.0.1');
    const chunks = [];
    socket.on('data', (c) => chunks.push(c));
    socket.on('error', reject);
    socket.on('close', () => {
      const all = Buffer.concat(chunks);
      const end = all.indexOf('\r\n\r\n');
      const [statusLine, ...lines] = all.subarray(0, end < 0 ? all.length : end).toString('latin1').split('\r\n');
      const headers = Object.fromEntries(lines.map((l) => {
        const colon = l.indexOf(':');
        return [l.slice(0, colon).trim().toLowerCase(), l.slice(colon + 1).trim()];
      }));
      resolve({ status: Number(statusLine.split(' ')[1]), headers, body: end < 0 ? Buffer.alloc(0) : all.subarray(end + 4) });
    });
    socket.write(raw);
  });
}

function get(target, headers = {}, method = 'GET') {
  const lines = [`${method} ${target} HTTP/1.1`, `Host: 127.0.0.1:${port}`, 'Connection: close',
    ...Object.entries(headers).map(([k, v]) => `${k}: ${v}`)];
  return send(lines.join('\r\n') + '\r\n\r\n');
}

describe('the site server', () => {
  const hostile = [
    // what, raw request (PORT: the server's) or [target, headers, method], status
    ['a malformed escape', ['/%'], 400],
    ['a cut-off escape', ['/%E0%A4%A'], 400],
    ['a NUL byte', ['/index.html%00.png'], 400],
    ['a parent segment', ['/../secret.txt'], 400],
    ['an escaped parent segment', ['/%2e%2e/secret.txt'], 400],
    ['an escaped slash before a parent', ['/demo/..%2f..%2fsecret.txt'], 400],
    ['a backslash', ['/..%5csecret.txt'], 400],
    ['an absolute-form target for another host', ['http://evil.example/index.html'], 400],
    ['a symbolic link to a file outside', ['/link-out.txt'], 404],
    ['a symbolic link to a folder outside', ['/dir-out/key.txt'], 404],
    ['a folder without its slash', ['/demo'], 404],
    ['a named pipe', ['/fifo'], 404],
    ['a missing file', ['/nothing.js'], 404],
    ['another method', ['/', {}, 'POST'], 405],
    ['a target too long', ['/' + 'a'.repeat(5000)], 414],
    ['a header too large', ['/', { 'X-Padding': 'p'.repeat(20000) }], 431],
    ['another host name', 'GET / HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\n\r\n', 421],
    ['its address on another port', 'GET / HTTP/1.1\r\nHost: 127.0.0.1:1\r\nConnection: close\r\n\r\n', 421],
    ['no host at all', 'GET / HTTP/1.0\r\n\r\n', 421],
    ['two host headers', 'GET / HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nHost: evil.example\r\nConnection: close\r\n\r\n', 400],
    ['not HTTP at all', '\x00\x01\x02 nonsense\r\n\r\n', 400],
  ];
  for (const [what, request, status] of hostile) {
    test(`${what} is answered ${status} and serves nothing`, async () => {
      const answer = typeof request === 'string' ? await send(request.replace('PORT', port)) : await get(...request);
      assert.equal(answer.status, status);
      assert.ok(!answer.body.includes('outside the site'));
    });
  }

  test('still answers after every hostile request, with the security headers', async () => {
    const answer = await get('/');
    assert.equal(answer.status, 200);
    assert.match(answer.headers['content-security-policy'], /script-src 'self' 'wasm-unsafe-eval'/);
    assert.match(answer.headers['content-security-policy'], /default-src 'self'/);
    assert.equal(answer.headers['x-content-type-options'], 'nosniff');
    assert.equal(answer.headers['referrer-policy'], 'no-referrer');
    assert.equal((await get('/link-in.html')).status, 200, 'a symbolic link inside the site is served');
    const named = await send(`GET / HTTP/1.1\r\nHost: LOCALHOST:${port}\r\nConnection: close\r\n\r\n`);
    assert.equal(named.status, 200, 'its host name is its own too');
    assert.equal((await get('http://evil.example/')).headers['content-security-policy'], answer.headers['content-security-policy']);
  });

  test('the page is revalidated by its ETag', async () => {
    const first = await get('/');
    assert.equal(first.headers['cache-control'], 'no-cache');
    assert.ok(first.headers.etag);
    const again = await get('/', { 'If-None-Match': first.headers.etag });
    assert.equal(again.status, 304);
    assert.equal(again.body.length, 0);
    const changed = await get('/', { 'If-None-Match': '"something else"' });
    assert.equal(changed.status, 200);
  });

  const encodings = [
    // Accept-Encoding, the encoding sent
    ['gzip, deflate, br', 'br'],
    ['gzip', 'gzip'],
    ['br;q=0, gzip;q=0.5', 'gzip'],
    ['identity', undefined],
    [undefined, undefined],
  ];
  for (const [accept, encoding] of encodings) {
    test(`a hashed name with Accept-Encoding ${accept} is sent ${encoding || 'as it is'}, cached for a year`, async () => {
      const answer = await get(`/${Hashed}`, accept === undefined ? {} : { 'Accept-Encoding': accept });
      assert.equal(answer.status, 200);
      assert.equal(answer.headers['content-encoding'], encoding);
      assert.equal(answer.headers.vary, 'Accept-Encoding');
      assert.equal(answer.headers['cache-control'], 'public, max-age=31536000, immutable');
      assert.equal(answer.headers['content-type'], 'text/javascript; charset=utf-8');
      const want = { br: brotliCompressSync(script), gzip: gzipSync(script) }[encoding] || script;
      assert.deepEqual(answer.body, want);
    });
  }

  test('HEAD sends the headers and no body', async () => {
    const answer = await get(`/${Hashed}`, { 'Accept-Encoding': 'br' }, 'HEAD');
    assert.equal(answer.status, 200);
    assert.equal(Number(answer.headers['content-length']), brotliCompressSync(script).length);
    assert.equal(answer.body.length, 0);
  });
});
