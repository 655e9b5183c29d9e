// The game file in the page: the bytes as opened (the original) beside the bytes now, its
// handle when it was opened for write-back, and what the page last read from or wrote to the
// file on disk. Every change of the bytes goes through one queue, and every write-back checks
// the file on disk first, so no write carries stale bytes or lands on a file that changed.

export const Errno = { EACCES: 2, EIO: 29, ENOSPC: 51 };  // the program's own error numbers

export const file = {
  name: 'DUNE2.EXE',
  bytes: null,      // now; the editor's run reads these very bytes at every draw
  original: null,   // as opened
  saved: null,      // as last downloaded or written back: what is kept outside the page
  handle: null,     // the file's handle, for write-back
  disk: null,       // the file on disk as the page last read or wrote it
  forced: false,    // opened although it failed the check
};

// A picked or dropped file is read whole only up to a bound far above any game file or dump,
// so that a wrong pick cannot take the tab's memory.
export const FileLimit = 64 << 20;

export class TooLarge extends Error {}

export async function readFile(f) {
  if (f.size > FileLimit) {
    const mib = (f.size / (1 << 20)).toFixed(1);
    throw new TooLarge(`${f.name} is ${mib} MiB, far larger than any game file or mod (at most ${FileLimit >> 20} MiB); nothing was opened`);
  }
  return new Uint8Array(await f.arrayBuffer());
}

// Runs tasks one after the other: each starts once the one before has ended, however it ended.
let tail = Promise.resolve();
export function serial(task) {
  const result = tail.then(task, task);
  tail = result.catch(() => {});
  return result;
}

// A write-back that has not ended after this long has failed.
export const limits = { writeMs: 10000 };

function withinLimit(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not end within ${ms / 1000} s`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

function describe(error) {
  if (error instanceof Error || (error && typeof error === 'object' && 'message' in error)) {
    return error.name && error.name !== 'Error' ? `${error.name}: ${error.message}` : String(error.message);
  }
  return `an unknown failure (${String(error)})`;
}

function errnoOf(error) {
  const name = error && typeof error === 'object' ? error.name : '';
  if (name === 'NotAllowedError' || name === 'SecurityError') return Errno.EACCES;
  if (name === 'QuotaExceededError') return Errno.ENOSPC;
  return Errno.EIO;
}

class ChangedOnDisk extends Error {}

// Checks that the file on disk has the size and, at each range, the bytes the page last
// read or wrote there.
async function checkDisk(handle, ranges) {
  const now = await handle.getFile();
  if (now.size !== file.disk.length) {
    throw new ChangedOnDisk(`${file.name} on disk is ${now.size} bytes now, not ${file.disk.length} as the page read it`);
  }
  for (const [position, data] of ranges) {
    if (position < 0 || position + data.length > now.size) throw new ChangedOnDisk('a write past the end of the file');
    const there = new Uint8Array(await now.slice(position, position + data.length).arrayBuffer());
    const known = file.disk.subarray(position, position + data.length);
    if (there.some((b, i) => b !== known[i])) {
      throw new ChangedOnDisk(`${file.name} was changed on disk since the page read it`);
    }
  }
}

// The lock under which a write-back runs, shared by every tab of the page: two tabs never
// write the same file at once, and each checks the file after the other's write.
function lockName(handle) {
  return `velloran write-back ${handle.name}`;
}

async function underLock(handle, task) {
  if (!navigator.locks) return task();
  return navigator.locks.request(lockName(handle), task);
}

async function writeRanges(handle, ranges) {
  await checkDisk(handle, ranges);
  let writable = null;
  try {
    writable = await handle.createWritable({ keepExistingData: true });
    for (const [position, data] of ranges) await writable.write({ type: 'write', position, data });
    await writable.close();
  } catch (error) {
    if (writable) writable.abort().catch(() => {});
    throw error;
  }
}

// Writes the ranges [position, bytes] into the file through its handle in one writable, which
// the browser commits whole at close(). Resolves to 0 or the program's error number, with
// the reason in problem.text; never rejects, however the handle fails.
export async function writeBack(ranges, problem = {}) {
  const handle = file.handle;
  try {
    await withinLimit(underLock(handle, () => writeRanges(handle, ranges)), limits.writeMs, 'the write-back');
    for (const [position, data] of ranges) file.disk.set(data, position);
    return 0;
  } catch (error) {
    if (error instanceof ChangedOnDisk) {
      problem.text = `${describe(error)}: nothing was written. Open the file again to go on with it.`;
      problem.changedOnDisk = true;
    } else {
      problem.text = `Writing back into ${file.name} failed: ${describe(error)}`;
    }
    return errnoOf(error);
  }
}

// The ranges where two byte arrays of one size differ, as [position, bytes of after].
export function changedRanges(before, after) {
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

// Which tab has a file open for write-back: a tab about to open one asks the others over a
// channel, and a tab that holds the same file (isSameEntry) answers. A handle that cannot be
// sent (not the browser's own) is taken to be open nowhere else.
const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('velloran open files') : null;
const AnswerWaitMs = 300;

if (channel) {
  channel.addEventListener('message', async ({ data }) => {
    if (!data || data.type !== 'who' || !file.handle || typeof file.handle.isSameEntry !== 'function') return;
    try {
      if (await file.handle.isSameEntry(data.handle)) channel.postMessage({ type: 'mine', id: data.id });
    } catch { /* a handle of another kind: not this file */ }
  });
}

export function openInAnotherTab(handle) {
  if (!channel) return Promise.resolve(false);
  const id = `${Date.now()} ${Math.random()}`;
  try {
    channel.postMessage({ type: 'who', id, handle });
  } catch {
    return Promise.resolve(false);
  }
  return new Promise((resolve) => {
    const answer = ({ data }) => {
      if (data && data.type === 'mine' && data.id === id) finish(true);
    };
    const timer = setTimeout(() => finish(false), AnswerWaitMs);
    function finish(found) {
      clearTimeout(timer);
      channel.removeEventListener('message', answer);
      resolve(found);
    }
    channel.addEventListener('message', answer);
  });
}
