// jsdom's side of the startup-script pass benchmark: milliseconds from the page text to the
// loaded document with its startup scripts run (timers recorded and run after the load up to
// 1200 ms, as the pass does), best of 5 rounds; node's own start is not counted.
// Usage: NODE_PATH=/usr/share/nodejs node html_script_pass_jsdom.js PAGE
'use strict';
const fs = require('fs');
const { JSDOM, VirtualConsole } = require('jsdom');
const page = fs.readFileSync(process.argv[2], 'utf8');

async function once() {
  const timers = [];
  const start = process.hrtime.bigint();
  const dom = new JSDOM(page, {
    runScripts: 'dangerously',
    virtualConsole: new VirtualConsole(),
    beforeParse(window) {
      window.setTimeout = (callback, ms) => { timers.push({ due: Number(ms) || 0, callback }); return timers.length; };
    },
  });
  await new Promise((resolve) => dom.window.addEventListener('load', resolve));
  timers.sort((a, b) => a.due - b.due);
  for (const t of timers) if (t.due <= 1200 && typeof t.callback === 'function') t.callback();
  const html = dom.serialize();
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  dom.window.close();
  return html.length > 0 ? ms : 0;
}

(async () => {
  let best = 1e9;
  for (let round = 0; round < 5; ++round) best = Math.min(best, await once());
  console.log(best);
})();
