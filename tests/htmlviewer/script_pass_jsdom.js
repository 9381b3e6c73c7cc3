// The startup scripts of each page run in jsdom (Debian node-jsdom), for the comparison with the
// internal startup-script pass. setTimeout is replaced by a recorder whose callbacks run after
// the load, in due-time order (then registration order), up to the script delay; intervals are
// not run. Input: pages separated by lines "=====". Output: one line per page, the body's
// elements and text in a canonical form (attributes sorted, style as sorted declarations,
// white space collapsed), the same form the test builds from the pass's output.
// Usage: node script_pass_jsdom.js IN OUT [DELAY_MS]
'use strict';
const fs = require('fs');
const { JSDOM, VirtualConsole } = require('jsdom');

const pages = fs.readFileSync(process.argv[2], 'utf8').split('\n=====\n');
const delay = Number(process.argv[4] || 1200);

function canonicalStyle(text) {
  return text.split(';').map((d) => {
    const i = d.indexOf(':');
    if (i < 0) return '';
    return d.slice(0, i).trim().toLowerCase() + ':' + d.slice(i + 1).trim().replace(/\s+/g, ' ');
  }).filter((d) => d !== '').sort().join(';');
}

function canonical(node) {
  if (node.nodeType === 3) {
    const t = node.data.replace(/\s+/g, ' ').trim();
    return t === '' ? '' : JSON.stringify(t);
  }
  if (node.nodeType !== 1) return '';
  const tag = node.tagName.toLowerCase();
  if (tag === 'script') return '';
  const attrs = Array.from(node.attributes, (a) =>
    a.name + '=' + JSON.stringify(a.name === 'style' ? canonicalStyle(a.value) : a.value)).sort();
  const kids = Array.from(node.childNodes, canonical).filter((k) => k !== '');
  return '<' + [tag, ...attrs].join(' ') + '>' + kids.join('') + '</' + tag + '>';
}

async function run(page) {
  const timers = [];
  let sequence = 0;
  let now = 0;
  const dom = new JSDOM(page, {
    runScripts: 'dangerously',
    virtualConsole: new VirtualConsole(),
    beforeParse(window) {
      window.setTimeout = (callback, ms) => {
        const due = now + (Number(ms) || 0);
        if (typeof callback === 'function') timers.push({ due, sequence: sequence++, callback });
        return sequence;
      };
      window.setInterval = () => 0;
    },
  });
  await new Promise((resolve) => dom.window.addEventListener('load', resolve));
  for (;;) {
    timers.sort((a, b) => a.due - b.due || a.sequence - b.sequence);
    if (timers.length === 0 || timers[0].due > delay) break;
    const t = timers.shift();
    now = t.due;
    try { t.callback(); } catch (e) { /* a failing timer is skipped, as in a browser */ }
    await new Promise((resolve) => setImmediate(resolve));
  }
  const body = dom.window.document.body;
  // Adjacent texts are one text, as they are once the pass's output is parsed again.
  if (body) body.normalize();
  const line = body ? Array.from(body.childNodes, canonical).filter((k) => k !== '').join('') : '';
  dom.window.close();
  return line;
}

(async () => {
  const out = [];
  for (const page of pages) out.push(await run(page));
  fs.writeFileSync(process.argv[3], out.join('\n') + '\n');
})();
