// Runs listener bodies with node, each in a function of its own, and writes one line per body:
// the "__out(v);" statements it made (v in the interpreter's source-text form, nothing between
// them), a tab, and how it ended: "normal", "returned", "thrown:" with String of the value, or
// "early" for a SyntaxError of new Function.
// Usage: node script_node_run.js IN.json OUT
'use strict';
const fs = require('fs');
const { sourceText } = require('./script_node_eval.js');

const bodies = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const lines = [];
for (const body of bodies) {
  const out = [];
  const emit = (v) => { out.push('__out(' + sourceText(v) + ');'); };
  let status;
  let fn = null;
  try {
    fn = new Function('__out', '__done', body + '\n;__done();');
  } catch (e) {
    status = e instanceof SyntaxError ? 'early' : 'thrown:' + String(e);
  }
  if (fn) {
    let done = false;
    try {
      fn(emit, () => { done = true; });
      status = done ? 'normal' : 'returned';
    } catch (e) {
      status = 'thrown:' + String(e);
    }
  }
  lines.push(out.join('') + '\t' + status);
}
fs.writeFileSync(process.argv[3], lines.join('\n') + '\n');
