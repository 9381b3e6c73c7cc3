// Dispatch order of DOM events in jsdom (Debian node-jsdom), for the event runtime's tests.
// Input: pages separated by lines "====", each as dispatch lines "type target bubbles
// cancelable" (target an element id, "window" or "document"; the flags 0 or 1), a line "----",
// then the page. The page's scripts run; every
// listener they add records, when it runs, its current target, its phase (C, T, B) and its label:
// the name of its first parameter ("event" when it has none).
// Output: one line per dispatchEvent call made by the scripts while loading ("S ..."), then one
// per dispatch line ("D ..."): the records joined by blanks, "|", and the defaultPrevented flag;
// each page's lines follow a line "== N", N counting the pages from 1.
// Usage: node event_jsdom_dispatch.js IN OUT
'use strict';
const fs = require('fs');
const { JSDOM } = require('jsdom');

const all = [];
let records = null;

function label(fn) {
  const src = String(fn);
  const m = /^[^(=]*\(\s*([\w$]*)/.exec(src) || /^\s*([\w$]+)\s*=>/.exec(src);
  return (m && m[1]) || 'event';
}

function name(window, target) {
  if (target === window) return 'window';
  if (target === window.document) return 'document';
  return target.id || target.localName;
}

let out = [];
function finish(prefix, event) {
  out.push(prefix + ' ' + records.join(' ') + ' | ' + (event.defaultPrevented ? 1 : 0));
}

function runPage(text) {
  const split = text.indexOf('\n----\n');
  const dispatches = text.slice(0, split).split('\n').filter((l) => l !== '').map((l) => l.split(' '));
  const page = text.slice(split + 6);
  out = [];
  const dom = new JSDOM(page, {
    runScripts: 'dangerously',
    beforeParse(window) {
      const proto = window.EventTarget.prototype;
      const add = proto.addEventListener, remove = proto.removeEventListener, dispatch = proto.dispatchEvent;
      const wrappers = new WeakMap();
      const wrap = (listener) => {
        if (!wrappers.has(listener)) {
          const fn = typeof listener === 'function' ? listener : listener.handleEvent;
          const tag = label(fn);
          wrappers.set(listener, function (event) {
            if (records) records.push(name(window, event.currentTarget) + ':' + 'xCTB'[event.eventPhase] + ':' + tag);
            return fn.call(typeof listener === 'function' ? this : listener, event);
          });
        }
        return wrappers.get(listener);
      };
      proto.addEventListener = function (type, listener, options) { return add.call(this, type, wrap(listener), options); };
      proto.removeEventListener = function (type, listener, options) {
        return remove.call(this, type, wrap(listener), options);
      };
      proto.dispatchEvent = function (event) {
        const outer = records;
        records = [];
        const result = dispatch.call(this, event);
        if (outer === null) finish('S', event);
        records = outer;
        return result;
      };
    },
  });
  const window = dom.window;
  for (const [type, target, bubbles, cancelable] of dispatches) {
    const node = target === 'window' ? window : target === 'document' ? window.document : window.document.getElementById(target);
    const event = new window.Event(type, { bubbles: bubbles === '1', cancelable: cancelable === '1' });
    window.EventTarget.prototype.dispatchEvent.call(node, event);
  }
  window.close();
  // The host's dispatches went through the patched dispatchEvent as well, marked "S" there.
  return out.map((l, i) => (i >= out.length - dispatches.length ? 'D' + l.slice(1) : l));
}

fs.readFileSync(process.argv[2], 'utf8').split('\n====\n').forEach((text, i) => {
  all.push('== ' + (i + 1), ...runPage(text));
});
fs.writeFileSync(process.argv[3], all.join('\n') + '\n');
