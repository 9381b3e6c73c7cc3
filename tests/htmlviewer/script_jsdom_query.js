// The DOM queries of one page in jsdom (Debian node-jsdom), for the static query routines'
// tests. Input: the page, then one selector per line. Output, one line each, as data-i values
// ("-" for none, lists joined by ","): for every selector querySelectorAll of the document;
// then for every element with a data-i, in document order, and every selector, "closest" and
// "querySelector" of the element; then per element its navigation targets.
// Usage: node script_jsdom_query.js IN OUT
'use strict';
const fs = require('fs');
const { JSDOM } = require('jsdom');

const [page, ...selectors] = fs.readFileSync(process.argv[2], 'utf8').split('\n').filter((l) => l !== '');
const doc = new JSDOM(page).window.document;
const id = (e) => (e && e.getAttribute('data-i')) || '-';
const out = [];
for (const s of selectors) out.push(Array.from(doc.querySelectorAll(s), id).join(',') || '-');
const elements = Array.from(doc.querySelectorAll('[data-i]'));
for (const e of elements) {
  for (const s of selectors) out.push(id(e.closest(s)) + ' ' + id(e.querySelector(s)));
  out.push([e.parentElement, e.firstElementChild, e.lastElementChild, e.previousElementSibling,
            e.nextElementSibling, e.children[1]].map(id).join(' '));
}
fs.writeFileSync(process.argv[3], out.join('\n') + '\n');
