// Gives the named files of a built site content-hashed names (velloran.wasm ->
// velloran.0123456789abcdef.wasm: the first 16 hex digits of the SHA-256 of its bytes) and
// rewrites every reference to them in the site's .html, .js and .css files. A file is hashed
// after the references in it are rewritten, so a name changes whenever anything it loads does.
//   node hash-names.mjs SITE NAME...   (NAMEs in the order to hash them: a file before those
//                                        that refer to it)
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { extname, join, relative } from 'node:path';

const [site, ...names] = process.argv.slice(2);
const Text = new Set(['.html', '.js', '.mjs', '.css']);

function textFiles(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return textFiles(path);
    return Text.has(extname(entry.name)) ? [path] : [];
  });
}

const escape = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// A reference is the name as a whole path segment in quotes or in CSS's url(): "x.js",
// './x.js', url(x.css); a mention of the name in a comment's prose is left alone.
function rewrite(name, hashed) {
  const reference = new RegExp(`((?:["'\`]|url\\()(?:\\./)*)${escape(name)}(?=["'\`)?#])`, 'g');
  for (const path of textFiles(site)) {
    const text = readFileSync(path, 'utf8');
    const changed = text.replace(reference, `$1${hashed}`);
    if (changed !== text) writeFileSync(path, changed);
  }
}

for (const name of names) {
  const path = join(site, name);
  const hash = createHash('sha256').update(readFileSync(path)).digest('hex').slice(0, 16);
  const ext = extname(name);
  const hashed = `${name.slice(0, -ext.length)}.${hash}${ext}`;
  renameSync(path, join(site, hashed));
  rewrite(name, hashed);
  console.log(`${relative(site, path)} -> ${hashed}`);
}
