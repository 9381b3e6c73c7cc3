// jsdom's side of the event runtime benchmark: milliseconds to load a page with its scripts and
// milliseconds for the dispatch lines "type target" (each at an element id), best of 5 rounds.
// Usage: NODE_PATH=/usr/share/nodejs node html_events_jsdom.js PAGE DISPATCHES
'use strict';
const fs = require('fs');
const { JSDOM } = require('jsdom');
const page = fs.readFileSync(process.argv[2], 'utf8');
const lines = fs.readFileSync(process.argv[3], 'utf8').split('\n').filter((l) => l).map((l) => l.split(' '));
let bestLoad = 1e9, bestDispatch = 1e9;
for (let round = 0; round < 5; ++round) {
  const start = process.hrtime.bigint();
  const dom = new JSDOM(page, { runScripts: 'dangerously' });
  const loaded = process.hrtime.bigint();
  const w = dom.window;
  const targets = lines.map(([type, id]) => [type, w.document.getElementById(id)]);
  const before = process.hrtime.bigint();
  for (const [type, node] of targets) node.dispatchEvent(new w.Event(type, { bubbles: true, cancelable: true }));
  const after = process.hrtime.bigint();
  bestLoad = Math.min(bestLoad, Number(loaded - start) / 1e6);
  bestDispatch = Math.min(bestDispatch, Number(after - before) / 1e6);
  w.close();
}
console.log(bestLoad + ' ' + bestDispatch);
