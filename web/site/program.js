// The program (velloran.wasm), compiled once, and one instance of it per run. A table run is
// the command line's table routines on a copy of the bytes: the dump, the apply of a mod, the
// check of a file; the program reaches the page only through the host object it gets.

export const Rows = 27;  // the 25 rows of the screen and room for a message below them

let compiled = null;

export function compile() {
  if (!compiled) {
    compiled = fetch('velloran.wasm').then((r) => {
      if (!r.ok) throw new Error(`the program could not be loaded (${r.status})`);
      return r.arrayBuffer();
    }).then((b) => WebAssembly.compile(b));
  }
  return compiled;
}

// A new instance of the program with this host; resolves once it can be started.
export async function instance(host) {
  const module = await compile();
  return createVelloran({
    host,
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(module, imports).then((i) => done(i));
      return {};
    },
    print: () => {},
    printErr: () => {},
  });
}

function joined(a, b) {
  const out = new Uint8Array(a.length + b.length);
  out.set(a);
  out.set(b, a.length);
  return out;
}

// Runs a table mode on bytes in this thread (where no worker can be had).
async function runHere(name, args, bytes, sources) {
  let output = new Uint8Array(0);
  let messages = '';
  const code = await new Promise((resolve) => {
    const host = {
      rows: Rows, file: bytes, endCode: 0, writesBack: false,
      takeInput: () => 0, waitInput: () => Promise.resolve(), output() {},
      say(text) { messages += text; },
      writeOutput(data) { output = joined(output, data); },
      source: (n) => (Object.hasOwn(sources, n) ? sources[n] : null),
      ended: resolve,
    };
    instance(host).then((m) => m.callMain([name, ...args]), (error) => {
      messages += `velloran: the program could not be started: ${error}\n`;
      resolve(1);
    });
  });
  return { code, output, messages };
}

// The worker of the table runs, started with the program once it is compiled; null before,
// false where none can be had. Its runs end in the order they were sent.
let worker = null;
const jobs = new Map();
let lastJob = 0;

function workerLost(message) {
  worker = false;
  for (const [, job] of jobs) job({ code: 1, output: new Uint8Array(0), messages: `velloran: ${message}\n`, bytes: null });
  jobs.clear();
}

function tableWorker(module) {
  if (worker !== null) return worker;
  const script = document.querySelector('script[src*="velloran"]');
  try {
    worker = new Worker('table-worker.js');
    worker.postMessage({ type: 'start', script: script.src, module });
  } catch {
    worker = false;
    return worker;
  }
  worker.addEventListener('message', ({ data }) => {
    const job = jobs.get(data.id);
    jobs.delete(data.id);
    if (job) job(data);
  });
  worker.addEventListener('error', (e) => { e.preventDefault(); workerLost('the table run failed in its worker'); });
  return worker;
}

// Starts the worker of the table runs ahead of the first, once the program is compiled.
export function startTableWorker() {
  return compile().then((module) => { tableWorker(module); });
}

// Runs a table mode on bytes (changed in place by an apply) with the named inputs it may
// read, off the page's thread where it can. Resolves to its exit code, standard output and
// messages.
export async function runTable(name, args, bytes, sources = {}) {
  const module = await compile();
  const w = tableWorker(module);
  if (!w) return runHere(name, args, bytes, sources);
  const id = ++lastJob;
  const copy = bytes.slice();
  const result = await new Promise((resolve) => {
    jobs.set(id, resolve);
    w.postMessage({ type: 'run', id, name, args, bytes: copy, sources }, [copy.buffer]);
  });
  if (result.bytes) bytes.set(result.bytes);
  return { code: result.code, output: result.output, messages: result.messages };
}

export const text = (bytes) => new TextDecoder().decode(bytes);

// The program's messages in the page's words: the page has no command-line options, so the
// hints that name one are left out.
export function plainWords(messages) {
  return messages.replace(/\s*\(--[^)]*\)/g, '').replace(/^velloran: /gm, '');
}

// The unit table's check and the storage range of each type, for bytes.
export async function facts(bytes) {
  const result = await runTable('DUNE2.EXE', ['facts'], bytes.slice());
  if (result.code !== 0) throw new Error(`the file could not be checked: ${plainWords(result.messages)}`);
  return JSON.parse(text(result.output));
}

// The dump of bytes as rows (JSON), or as text in a format.
export async function dumpRows(bytes) {
  const result = await runTable('DUNE2.EXE', ['dump', 'json'], bytes.slice());
  if (result.code !== 0) throw new Error(plainWords(result.messages));
  return JSON.parse(text(result.output));
}
