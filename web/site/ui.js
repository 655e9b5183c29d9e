// The page's words to the user: the status line, one message block per action (newest
// first) and the tab's title.

export const $ = (id) => document.getElementById(id);

export function setStatus(text) {
  $('status').textContent = text;
}

// A block for one action: what was done to which file, the program's lines, and how many
// values it changed ("nothing was changed" when none).
export function showBlock(title, lines, changed) {
  const block = document.createElement('article');
  block.className = 'block';
  const heading = document.createElement('h3');
  heading.textContent = title;
  const body = document.createElement('pre');
  let textBody = lines.replace(/\n+$/, '');
  const summary = changed > 0 ? `${changed} ${changed === 1 ? 'value' : 'values'} changed` : 'nothing was changed';
  if (changed !== null && !textBody.endsWith(summary)) textBody += (textBody ? '\n' : '') + summary;
  body.textContent = textBody;
  block.append(heading, body);
  const list = $('messages');
  list.prepend(block);
  // A bounded log: the oldest blocks go.
  while (list.children.length > 50) list.lastElementChild.remove();
}

export function messagesText() {
  return Array.from($('messages').children, (b) => `${b.querySelector('h3').textContent}\n${b.querySelector('pre').textContent}\n`).join('');
}

export function setTitle(name, unsaved) {
  document.title = name
    ? `${unsaved > 0 ? `(${unsaved} unsaved) ` : ''}${name} – velloran in the browser`
    : 'velloran in the browser';
}

// A text from outside (a file's name, a mod's field) as the page shows it: control characters
// made visible and the length bounded.
export function visible(text, limit = 120) {
  const plain = String(text).replace(/[\u0000-\u001f\u007f-\u009f]/g, '\ufffd');
  return plain.length > limit ? `${plain.slice(0, limit)}…` : plain;
}
