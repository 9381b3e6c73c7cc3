// Compares helper functions with their lowered expressions, both evaluated by node. Input: a JSON
// list of cases {key, params, body, lowered, args: [[...], ...]} with the arguments as source
// texts. Output: one line per case, its key, a tab and "agree", or the first argument set on
// which the two differ with both results in the interpreter's source-text form.
// Usage: node script_node_lowering.js IN.json OUT
'use strict';
const fs = require('fs');
const { sourceText } = require('./script_node_eval.js');

function outcome(fn, args) {
  try {
    return sourceText(fn(...args));
  } catch (e) {
    return 'thrown:' + (e && e.name);
  }
}

const cases = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const lines = [];
for (const c of cases) {
  let line = 'agree';
  try {
    const original = new Function(...c.params, c.body);
    const lowered = new Function(...c.params, 'return (' + c.lowered + ');');
    for (const argTexts of c.args) {
      const args = argTexts.map((t) => (0, eval)('(' + t + ')'));
      const a = outcome(original, args);
      const b = outcome(lowered, args);
      if (a !== b) {
        line = 'differ (' + argTexts.join(', ') + '): ' + a + ' vs ' + b;
        break;
      }
    }
  } catch (e) {
    line = 'early: ' + String(e);
  }
  lines.push(c.key + '\t' + line);
}
fs.writeFileSync(process.argv[3], lines.join('\n') + '\n');
