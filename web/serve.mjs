// Serves the site's static files on 127.0.0.1 (port 0: a free one) and prints its address.
// Usage: node serve.mjs FOLDER [PORT]
//
// Only GET and HEAD, only for its own host (127.0.0.1 or localhost with its port), only regular
// files whose real path is inside the folder. A file's precompressed variant (FILE.br,
// FILE.gz, made by script/web-build) is sent when the browser accepts it. A name with a content
// hash (name.0123456789abcdef.ext) never changes its bytes and is cached for a year; every other
// file is revalidated by its ETag.
import { createServer } from 'node:http';
import { createHash } from 'node:crypto';
import { readFile, realpath, stat } from 'node:fs/promises';
import { extname, join, sep } from 'node:path';

const Types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm', '.png': 'image/png', '.svg': 'image/svg+xml',
  '.txt': 'text/plain; charset=utf-8', '.json': 'application/json',
};
// The page runs its own scripts and the program's wasm; xterm.js sets styles of its own.
const Policy = ["default-src 'self'", "script-src 'self' 'wasm-unsafe-eval'",
  "style-src 'self' 'unsafe-inline'", "img-src 'self' data: blob:", "connect-src 'self'",
  "worker-src 'self'", "object-src 'none'", "base-uri 'none'", "form-action 'none'",
  "frame-ancestors 'none'"].join('; ');
const Security = {
  'Content-Security-Policy': Policy,
  'X-Content-Type-Options': 'nosniff',
  'Referrer-Policy': 'no-referrer',
  'Cross-Origin-Opener-Policy': 'same-origin',
};
const Hashed = /\.[0-9a-f]{16}\.[a-z]+$/;
const MaxTarget = 2048;
// Preferred first: brotli is the smaller.
const Encodings = [['br', '.br'], ['gzip', '.gz']];

// The encodings the Accept-Encoding header allows (a q of 0 refuses one).
function accepted(header) {
  const allowed = new Set();
  for (const part of String(header || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    if (name && !(q && Number(q.slice(2)) === 0)) allowed.add(name);
  }
  return allowed;
}

// The site path of the request target, or null when it is not a plain absolute path.
function sitePath(target) {
  if (typeof target !== 'string' || !target.startsWith('/') || target.startsWith('//')) return null;
  const path = target.split(/[?#]/, 1)[0];
  let decoded;
  try {
    decoded = decodeURIComponent(path);
  } catch {
    return null;
  }
  if (decoded.includes('\0') || decoded.includes('\\')) return null;
  if (decoded.split('/').some((segment) => segment === '..')) return null;
  return decoded.endsWith('/') ? decoded + 'index.html' : decoded;
}

// The regular file at the site path whose real path is inside the root, or null.
async function siteFile(root, path) {
  try {
    const real = await realpath(join(root, path));
    if (!real.startsWith(root + sep)) return null;
    const facts = await stat(real);
    return facts.isFile() ? { real, facts } : null;
  } catch {
    return null;
  }
}

const tags = new Map();  // real path -> { key, tag }: the ETag of the file as last read

async function entityTag(file) {
  const key = `${file.facts.size}:${file.facts.mtimeMs}`;
  const known = tags.get(file.real);
  if (known && known.key === key) return known.tag;
  const tag = createHash('sha256').update(await readFile(file.real)).digest('hex').slice(0, 20);
  tags.set(file.real, { key, tag });
  return tag;
}

function refuse(response, status, headers = {}) {
  response.writeHead(status, { ...Security, 'Content-Length': 0, ...headers }).end();
}

const [folder, port] = process.argv.slice(2);
if (!folder) {
  console.error('Usage: node serve.mjs FOLDER [PORT]');
  process.exit(2);
}
const root = await realpath(folder);
let hosts = new Set();
const server = createServer(async (request, response) => {
  try {
    await answer(request, response);
  } catch {
    if (!response.headersSent) refuse(response, 500);
    else response.destroy();
  }
});

async function answer(request, response) {
  const host = request.headersDistinct.host || [];
  if (host.length > 1) return refuse(response, 400);
  if (!hosts.has(String(host[0] || '').toLowerCase())) return refuse(response, 421);
  if (request.method !== 'GET' && request.method !== 'HEAD') return refuse(response, 405, { Allow: 'GET, HEAD' });
  if (request.url.length > MaxTarget) return refuse(response, 414);
  const path = sitePath(request.url);
  if (path === null) return refuse(response, 400);
  const file = await siteFile(root, path);
  if (!file) return refuse(response, 404);

  const type = Types[extname(file.real)] || 'application/octet-stream';
  const allowed = accepted(request.headers['accept-encoding']);
  let sent = file;
  let encoding = null;
  for (const [name, suffix] of Encodings) {
    const variant = allowed.has(name) && (await siteFile(root, path + suffix));
    if (variant) {
      [sent, encoding] = [variant, name];
      break;
    }
  }
  const tag = `"${await entityTag(file)}${encoding ? '-' + encoding : ''}"`;
  const headers = {
    ...Security,
    'Content-Type': type,
    'Cache-Control': Hashed.test(file.real) ? 'public, max-age=31536000, immutable' : 'no-cache',
    ETag: tag,
    Vary: 'Accept-Encoding',
  };
  if (encoding) headers['Content-Encoding'] = encoding;
  const matches = String(request.headers['if-none-match'] || '').split(',').map((t) => t.trim());
  if (matches.includes(tag) || matches.includes('*')) {
    response.writeHead(304, headers).end();
    return;
  }
  const body = await readFile(sent.real);
  headers['Content-Length'] = body.length;
  response.writeHead(200, headers);
  response.end(request.method === 'HEAD' ? undefined : body);
}

// A request that does not parse gets a plain 400 (431 for too large a header) and its
// connection is closed.
server.on('clientError', (error, socket) => {
  if (error.code === 'ECONNRESET' || !socket.writable) {
    socket.destroy();
    return;
  }
  const status = error.code === 'HPE_HEADER_OVERFLOW' ? '431 Request Header Fields Too Large' : '400 Bad Request';
  socket.end(`HTTP/1.1 ${status}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
});

server.listen(Number(port || 0), '127.0.0.1', () => {
  const actual = server.address().port;
  hosts = new Set([`127.0.0.1:${actual}`, `localhost:${actual}`]);
  console.log(`http://127.0.0.1:${actual}/`);
});
