// The table library's runs (the dump, the apply of a mod, the check of a file) in a worker,
// so that the page answers while a large mod is read. The page sends the program's script
// and compiled module once, then one message per run; each run is an instance of its own,
// and the bytes come back as the run left them.
'use strict';

let program = null;

function joined(a, b) {
  const out = new Uint8Array(a.length + b.length);
  out.set(a);
  out.set(b, a.length);
  return out;
}

function run({ id, name, args, bytes, sources }) {
  let output = new Uint8Array(0);
  let messages = '';
  const answer = (code) => self.postMessage({ id, code, output, messages, bytes }, [bytes.buffer]);
  const host = {
    rows: 27, file: bytes, endCode: 0, writesBack: false,
    takeInput: () => 0, waitInput: () => Promise.resolve(), output() {},
    say(text) { messages += text; },
    writeOutput(data) { output = joined(output, data); },
    source: (n) => (Object.hasOwn(sources, n) ? sources[n] : null),
    ended: answer,
  };
  createVelloran({
    host,
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(program, imports).then((i) => done(i));
      return {};
    },
    print: () => {},
    printErr: () => {},
  }).then((m) => m.callMain([name, ...args]), (error) => {
    messages += `velloran: the program could not be started: ${error}\n`;
    answer(1);
  });
}

self.addEventListener('message', ({ data }) => {
  if (data.type === 'start') {
    importScripts(data.script);
    program = data.module;
    self.postMessage({ started: true });
  } else if (data.type === 'run') {
    run(data);
  }
});
