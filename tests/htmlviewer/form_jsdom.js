// Run with NODE_PATH=/usr/share/nodejs (Debian's node-jsdom). Reads an HTML file and prints, for every form control with an id, what jsdom says of it:
// id, type, :disabled, the form owner's id, willValidate and the validity flags as letters.
'use strict';
const fs = require('fs');
const { JSDOM } = require('jsdom');
const dom = new JSDOM(fs.readFileSync(process.argv[2], 'utf8'));
const doc = dom.window.document;
const letters = [['valueMissing', 'M'], ['typeMismatch', 'T'], ['patternMismatch', 'P'], ['tooLong', 'L'],
  ['tooShort', 'S'], ['rangeUnderflow', 'U'], ['rangeOverflow', 'O'], ['stepMismatch', 'E'], ['badInput', 'B'],
  ['customError', 'C']];
const lines = [];
for (const el of doc.querySelectorAll('input[id], button[id], select[id], textarea[id]')) {
  const tag = el.localName;
  const type = tag === 'input' || tag === 'button' ? el.type : tag;
  let flags = '';
  if (el.willValidate) for (const [k, l] of letters) if (el.validity[k]) flags += l;
  const owner = el.form ? el.form.id : '';
  lines.push([el.id, type, el.matches(':disabled') ? 1 : 0, owner || '-', el.willValidate ? 1 : 0, flags || '-'].join(' '));
}
// The controls of each form in order, as form.elements lists them (fieldsets, outputs and objects left out).
const controls = e => !['fieldset', 'output', 'object'].includes(e.localName);
for (const f of doc.querySelectorAll('form[id]'))
  lines.push('form ' + f.id + ' ' + ([...f.elements].filter(controls).map(e => e.id || '?').join(',') || '-'));
process.stdout.write(lines.join('\n') + '\n');
