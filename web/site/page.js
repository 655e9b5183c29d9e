// The page around the editor: one terminal, the game file's bytes, and one instance of the
// program per run (the editor, or the command line's dump and apply on the bytes). The
// program reaches the page only through the host object each instance gets (Module.host).
'use strict';
(() => {
  const Rows = 27;  // the 25 rows of the screen and room for a message below them
  const Errno = { EACCES: 2, EIO: 29, ENOSPC: 51 };  // the program's own error numbers
  const SigInt = 2;
  const $ = (id) => document.getElementById(id);

  const term = new Terminal({ cols: 80, rows: Rows, scrollback: 0, fontSize: 16,
    fontFamily: 'DejaVu Sans Mono, Consolas, monospace', allowProposedApi: false });
  term.open($('terminal'));
  // Tab moves between the page's controls and the terminal; the editor needs no Tab key.
  term.attachCustomKeyEventHandler((e) => e.key !== 'Tab');

  // The game file: its bytes, its name and, when opened through a picker, its handle.
  const file = { bytes: null, name: 'DUNE2.EXE', handle: null };
  let run = null;  // the editor run going on, or the last one
  let compiled = null;  // the program's module, compiled once for every run
  // Milliseconds from a key to the program's output for it, and to the terminal showing it.
  const timing = { output: [], shown: [] };
  const record = (list, ms) => { if (list.length < 10000) list.push(ms); };

  function compile() {
    if (!compiled) {
      compiled = fetch('velloran.wasm').then((r) => r.arrayBuffer())
        .then((b) => WebAssembly.compile(b));
    }
    return compiled;
  }

  // A new instance of the program with this host; resolves once it can be started.
  async function instance(host) {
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

  // Writes the ranges [position, bytes] into the file through its handle in one writable,
  // which the browser commits whole at close(). Resolves to 0 or the program's error number.
  async function writeBack(handle, ranges) {
    let writable = null;
    try {
      writable = await handle.createWritable({ keepExistingData: true });
      for (const [position, data] of ranges) await writable.write({ type: 'write', position, data });
      await writable.close();
      return 0;
    } catch (e) {
      if (writable) { try { await writable.abort(); } catch (_) { /* already closed */ } }
      showMessage(`Writing back into ${file.name} failed: ${e.name}: ${e.message}\n`);
      if (e.name === 'NotAllowedError' || e.name === 'SecurityError') return Errno.EACCES;
      if (e.name === 'QuotaExceededError') return Errno.ENOSPC;
      return Errno.EIO;
    }
  }

  function showMessage(text) {
    $('messages').textContent += text;
  }

  function setStatus(text) {
    $('status').textContent = text;
  }

  // The host of an editor run: the terminal's keys and output, the page's bytes.
  function editorHost(r) {
    const handle = file.handle;
    return {
      rows: Rows,
      file: file.bytes,
      writesBack: Boolean(handle),
      endCode: 0,
      takeInput(dest) {
        const n = Math.min(dest.length, r.input.length);
        dest.set(r.input.subarray(0, n));
        r.input = r.input.slice(n);
        return n;
      },
      // Resolves when keys (or, with endOnly, only an end event) have come, or the time is up.
      waitInput(timeoutMs, endOnly) {
        if (r.dropped) return new Promise(() => {});
        const ready = () => r.host.endCode !== 0 || (!endOnly && r.input.length > 0);
        if (ready()) return Promise.resolve();
        if (!endOnly) r.waiting();
        return new Promise((resolve) => {
          let timer = null;
          const wake = () => { if (ready()) { clearTimeout(timer); r.wake = null; resolve(); } };
          r.wake = wake;
          if (timeoutMs >= 0) timer = setTimeout(() => { r.wake = null; resolve(); }, timeoutMs);
        });
      },
      output(bytes) {
        if (r !== run) return;
        if (r.keyTime === null) {
          term.write(bytes);
          return;
        }
        const key = r.keyTime;
        r.keyTime = null;
        record(timing.output, performance.now() - key);
        term.write(bytes, () => record(timing.shown, performance.now() - key));
      },
      say(text) {
        showMessage(text);
        if (r === run) term.write(text.replace(/\n/g, '\r\n'));
      },
      writeOutput() {},
      async writeFile(position, data) {
        if (r.dropped) return new Promise(() => {});
        const error = await writeBack(handle, [[position, data]]);
        if (error === 0) this.file.set(data, position);
        return error;
      },
      source: () => null,
      ended(code) { r.finish(code); },
    };
  }

  // Keys as the terminal sends them, in UTF-8. Ctrl+C is the end event, as the interrupt key
  // is on a terminal, and drops the keys not yet read.
  term.onData((data) => {
    const r = run;
    if (!r || r.exitCode !== null) return;
    r.keyTime = performance.now();
    if (data.includes('\x03')) {
      r.input = new Uint8Array(0);
      r.host.endCode = SigInt;
    } else {
      const bytes = new TextEncoder().encode(data);
      const joined = new Uint8Array(r.input.length + bytes.length);
      joined.set(r.input);
      joined.set(bytes, r.input.length);
      r.input = joined;
    }
    if (r.wake) r.wake();
  });

  function newRun() {
    const r = { input: new Uint8Array(0), exitCode: null, wake: null, keyTime: null, dropped: false };
    r.firstScreen = new Promise((resolve) => {
      // The first wait for a key, once the terminal has shown everything written before it.
      r.waiting = () => { r.waiting = () => {}; term.write('', resolve); };
      r.ended = new Promise((done) => {
        r.finish = (code) => {
          r.exitCode = code;
          r.waiting = () => {};
          term.write('', () => { resolve(); done(code); });
          if (r === run) runEnded(r);
        };
      });
    });
    r.host = editorHost(r);
    return r;
  }

  function runEnded(r) {
    const how = r.exitCode === 128 + SigInt ? 'was interrupted (Ctrl+C)' : `ended with status ${r.exitCode}`;
    setStatus(`The run ${how}. Start again, or open a file.`);
    $('again').hidden = false;
  }

  // Starts an editor run on the page's bytes; resolves when its first screen is shown.
  async function startRun() {
    const r = newRun();
    // The run before it gets no more keys, shows nothing more and stays where it waits.
    if (run) run.dropped = true;
    run = r;
    term.reset();
    $('again').hidden = true;
    const module = await instance(r.host);
    r.module = module;
    module.callMain([file.name, 'edit', $('values').checked ? 'values' : 'names']);
    await r.firstScreen;
    term.focus();
  }

  function enableFileControls() {
    for (const id of ['download', 'export-csv', 'export-json', 'apply-input']) $(id).disabled = false;
  }

  // Opens bytes as the game file and starts a run on them.
  async function openBytes(bytes, name, handle) {
    file.bytes = new Uint8Array(bytes);
    file.name = name || 'DUNE2.EXE';
    file.handle = handle || null;
    $('messages').textContent = '';
    enableFileControls();
    setStatus(file.handle
      ? `Each accepted value is written into ${file.name}.`
      : `${file.name} is a copy: changes stay in this page until you download the file.`);
    await startRun();
  }

  // Runs the command line's table routines on a copy of the bytes in an instance of its own.
  async function runTable(args, bytes, sources) {
    let output = new Uint8Array(0);
    let messages = '';
    const code = await new Promise((resolve) => {
      const host = {
        rows: Rows, file: bytes, endCode: 0, writesBack: false,
        takeInput: () => 0, waitInput: () => Promise.resolve(), output() {},
        say(text) { messages += text; },
        writeOutput(data) {
          const joined = new Uint8Array(output.length + data.length);
          joined.set(output);
          joined.set(data, output.length);
          output = joined;
        },
        source: (name) => sources[name] || null,
        ended: resolve,
      };
      instance(host).then((m) => m.callMain([file.name, ...args]), (error) => {
        messages += `velloran: the program could not be started: ${error}\n`;
        resolve(1);
      });
    });
    return { code, output, messages };
  }

  // The dump of the bytes now, as --dump writes it.
  async function exportTable(format) {
    return runTable(['dump', format], file.bytes.slice(), {});
  }

  // The ranges where two files of one size differ, as [position, bytes of after].
  function changedRanges(before, after) {
    const ranges = [];
    for (let i = 0; i < after.length; ++i) {
      if (before[i] === after[i]) continue;
      let end = i;
      while (end < after.length && before[end] !== after[end]) ++end;
      ranges.push([i, after.slice(i, end)]);
      i = end;
    }
    return ranges;
  }

  // A mod file applied as --apply applies it: every row checked before anything is written.
  // The result goes into the bytes at once and through the handle in one commit; a failed
  // check or write-back changes nothing. A run going on starts again on the new bytes.
  async function applyMod(modBytes, modName) {
    const name = modName.replace(/[\\/]/g, '_') || 'mod';
    const after = file.bytes.slice();
    const result = await runTable(['apply', name], after, { [name]: new Uint8Array(modBytes) });
    const ranges = result.code === 0 ? changedRanges(file.bytes, after) : [];
    if (ranges.length > 0 && file.handle) {
      const error = await writeBack(file.handle, ranges);
      if (error !== 0) {
        result.code = 1;
        result.messages += `velloran: nothing written into ${file.name}\n`;
        ranges.length = 0;
      }
    }
    if (ranges.length > 0) file.bytes.set(after);
    showMessage(result.messages + new TextDecoder().decode(result.output));
    if (ranges.length > 0 && run && run.exitCode === null) await startRun();
    return result;
  }

  function download(bytes, name, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  function baseName() {
    return file.name.replace(/\.[^.]*$/, '') || 'table';
  }

  // Every control gives the keys back to the terminal when it is done.
  function control(id, event, action) {
    $(id).addEventListener(event, async (e) => {
      try {
        await action(e);
      } catch (error) {
        showMessage(`${error.name}: ${error.message}\n`);
      } finally {
        term.focus();
      }
    });
  }

  // A picked or dropped file is read whole only up to a bound far above any game file or dump,
  // so that a wrong pick cannot take the tab's memory.
  const FileLimit = 64 << 20;
  async function readFile(f) {
    if (f.size > FileLimit) throw new RangeError(`${f.name} is larger than ${FileLimit >> 20} MiB; nothing was opened`);
    return new Uint8Array(await f.arrayBuffer());
  }

  if (typeof window.showOpenFilePicker === 'function') {
    $('pick').hidden = false;
    control('pick', 'click', async () => {
      let handles;
      try { handles = await window.showOpenFilePicker({ multiple: false }); } catch (_) { return; }
      const handle = handles[0];
      const permission = await handle.requestPermission({ mode: 'readwrite' });
      const f = await handle.getFile();
      await openBytes(await readFile(f), f.name, permission === 'granted' ? handle : null);
    });
  }
  control('open-input', 'change', async (e) => {
    const f = e.target.files[0];
    e.target.value = '';
    if (f) await openBytes(await readFile(f), f.name, null);
  });
  control('demo', 'click', async () => {
    const response = await fetch('demo/DUNE2.EXE');
    if (response.ok) await openBytes(new Uint8Array(await response.arrayBuffer()), 'DUNE2.EXE', null);
  });
  control('download', 'click', () => download(file.bytes, file.name, 'application/octet-stream'));
  control('values', 'change', async () => { if (file.bytes) await startRun(); });
  for (const format of ['csv', 'json']) {
    control(`export-${format}`, 'click', async () => {
      const result = await exportTable(format);
      showMessage(result.messages);
      if (result.code === 0) download(result.output, `${baseName()}.${format}`, format === 'csv' ? 'text/csv' : 'application/json');
    });
  }
  control('apply-input', 'change', async (e) => {
    const f = e.target.files[0];
    e.target.value = '';
    if (f) await applyMod(await readFile(f), f.name);
  });
  control('reader', 'change', (e) => { term.options.screenReaderMode = e.target.checked; });
  control('again', 'click', async () => { if (file.bytes) await startRun(); });

  // A file dropped anywhere on the page is opened as a copy.
  document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dragging'); });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', async (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    const f = e.dataTransfer.files[0];
    try {
      if (f) await openBytes(await readFile(f), f.name, null);
    } catch (error) {
      showMessage(`${error.name}: ${error.message}\n`);
    }
    term.focus();
  });

  // The screen as the terminal shows it: the top 25 rows of 80 characters.
  function screen() {
    const buffer = term.buffer.active;
    const rows = [];
    for (let i = 0; i < 25; ++i) {
      const line = buffer.getLine(buffer.viewportY + i);
      rows.push(line ? line.translateToString(false, 0, 80) : ' '.repeat(80));
    }
    return rows;
  }

  // The automation interface, for the page's tests and for scripts.
  window.velloran = {
    open: (bytes, name, options = {}) => {
      $('values').checked = Boolean(options.values);
      return openBytes(bytes, name, options.handle);
    },
    screen,
    cursor: () => ({ row: term.buffer.active.cursorY + 1, col: term.buffer.active.cursorX + 1 }),
    bytes: () => (file.bytes ? file.bytes.slice() : null),
    exitCode: () => (run ? run.exitCode : null),
    ended: () => (run ? run.ended : Promise.resolve(null)),
    messages: () => $('messages').textContent,
    ready: () => compile().then(() => undefined),
    timing: () => ({ output: timing.output.slice(), shown: timing.shown.slice() }),
    export: async (format) => exportTable(format),
    apply: async (bytes, name) => applyMod(bytes, name),
  };
  compile();
})();
