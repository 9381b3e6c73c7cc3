// Compares helper functions with their lowered expressions, both evaluated by node. Input: a JSON
// list of cases {key, params, body, lowered, args: [[...], ...]} with the arguments as source
// texts. Output: one line per case, its key, a tab and "agree", or the first argument set on
// which the two differ with both results in the interpreter's source-text form. A case whose only
// parameter is "__scope" gets one object whose properties stand for the body's free names.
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
    // With one parameter "__scope" the free names of the body are that object's properties.
    const scoped = c.params.length === 1 && c.params[0] === '__scope';
    const original = scoped ? new Function('__scope', 'with (__scope) {' + c.body + '\n}')
                            : new Function(...c.params, c.body);
    const lowered = scoped ? new Function('__scope', 'with (__scope) { return (' + c.lowered + '); }')
                           : new Function(...c.params, 'return (' + c.lowered + ');');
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
