// Runs each script of a corpus file ("//# name" lines start the scripts) in node and
// prints "name<TAB>value" with the completion value in the form the C++ test prints.
// Usage: node js_oracle.js FILE fresh|shared
'use strict';
const fs = require('fs');
const vm = require('vm');

const [, , file, mode] = process.argv;
const text = fs.readFileSync(file, 'utf8');
const heads = [];
const re = /^\/\/# (.*)$/gm;
let m;
while ((m = re.exec(text))) heads.push({ name: m[1], start: m.index, body: m.index + m[0].length + 1 });

function esc(s) {
  let r = '';
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    if (c === 92) r += '\\\\';
    else if (c === 34) r += '\\"';
    else if (c >= 0x20 && c <= 0x7e) r += s[i];
    else r += '\\u' + c.toString(16).padStart(4, '0');
  }
  return r;
}

function canon(v) {
  if (v === undefined) return 'undefined';
  if (v === null) return 'null';
  switch (typeof v) {
    case 'boolean': return 'boolean ' + v;
    case 'number': return 'number ' + String(v);
    case 'string': return 'string "' + esc(v) + '"';
    case 'function': return 'function';
  }
  return (Array.isArray(v) ? 'array' : 'object') + ' "' + esc(String(v)) + '"';
}

const shared = vm.createContext({});
const out = [];
for (let i = 0; i < heads.length; i++) {
  const end = i + 1 < heads.length ? heads[i + 1].start : text.length;
  const src = text.slice(heads[i].body, end);
  let line;
  try {
    const opts = { timeout: 5000 };
    const v = mode === 'shared' ? vm.runInContext(src, shared, opts) : vm.runInNewContext(src, {}, opts);
    line = canon(v);
  } catch (e) {
    if (e && typeof e === 'object' && Object.prototype.toString.call(e) === '[object Error]') line = 'throw ' + e.name;
    else line = 'throw ' + canon(e);
  }
  out.push(heads[i].name + '\t' + line);
}
process.stdout.write(out.join('\n') + '\n');
