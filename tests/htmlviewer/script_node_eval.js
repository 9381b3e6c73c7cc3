// Evaluates one expression per line of the input file with node and writes one line per
// expression: the value in the interpreter's source-text form, or FAIL when it throws.
// Usage: node script_node_eval.js IN OUT
'use strict';
const fs = require('fs');

function numberText(n) {
  return String(n);
}

function quoted(s, controls) {
  let out = s.replace(/\\/g, '\\\\').replace(/"/g, '\\"');
  if (controls) out = out.replace(/\r/g, '\\r').replace(/\n/g, '\\n').replace(/\t/g, '\\t');
  return '"' + out + '"';
}

function sourceText(v) {
  if (v === undefined) return 'undefined';
  if (v === null) return 'null';
  if (typeof v === 'boolean') return String(v);
  if (typeof v === 'number') return numberText(v);
  if (typeof v === 'string') return quoted(v, true);
  if (v instanceof Error) return 'new ' + v.name + '(' + quoted(v.message, false) + ')';
  if (Array.isArray(v)) return '[' + Array.from(v, sourceText).join(',') + ']';
  if (v instanceof Set) return 'new Set(' + sourceText(Array.from(v)) + ')';
  if (v instanceof Map) return 'new Map(' + sourceText(Array.from(v)) + ')';
  return 'OTHER';
}

module.exports = { sourceText };

if (require.main === module) {
  const lines = fs.readFileSync(process.argv[2], 'utf8').split('\n');
  if (lines.length && lines[lines.length - 1] === '') lines.pop();
  const out = [];
  for (const line of lines) {
    let text;
    try {
      text = sourceText(new Function('return (' + line + '\n);')());
    } catch (e) {
      text = 'FAIL';
    }
    out.push(text);
  }
  fs.writeFileSync(process.argv[3], out.join('\n') + '\n');
}
