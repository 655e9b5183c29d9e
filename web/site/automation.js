// The automation interface, for the page's tests and for scripts: window.velloran.

import { file } from './game-file.js';
import { changes, exportTable, modLink, modText, settled, unsaved } from './mods.js';
import { compile } from './program.js';
import { cursor, currentRun, screen, timing } from './terminal-host.js';
import { messagesText } from './ui.js';

export function installAutomation(page) {
  window.velloran = {
    // Opens bytes as the game file: values for the values column, force to open a file that
    // fails the check without the warning, handle for write-back.
    open: (bytes, name, options = {}) => {
      page.setValuesSwitch(Boolean(options.values));
      return page.open(bytes, name, options);
    },
    state: page.state,
    screen,
    cursor,
    bytes: () => (file.bytes ? file.bytes.slice() : null),
    exitCode: () => (currentRun() ? currentRun().exitCode : null),
    ended: () => (currentRun() ? currentRun().ended : Promise.resolve(null)),
    messages: messagesText,
    ready: () => compile().then(() => undefined),
    timing: () => ({ output: timing.output.slice(), shown: timing.shown.slice() }),
    export: async (format) => exportTable(format),
    apply: async (bytes, name) => page.apply(bytes, name),
    // The changes since the file was opened, newest first, once the values now are read.
    changes: async () => {
      await settled();
      return changes().map(({ record, option, old, value }) => ({ record, option, old, value }));
    },
    unsaved: () => (file.bytes ? unsaved() : 0),
    revert: async (i) => page.revert(i),
    revertAll: async () => page.revertAll(),
    modLink: () => modLink(),
    // The mod of the changes as "Download the mod" gives it, as text.
    mod: async (format) => new TextDecoder().decode(await modText(format)),
    settled: () => settled(),
    // How long a write-back may take before it counts as failed.
    writeLimit: (ms) => page.writeLimit(ms),
  };
}
