// node's side of the lowering benchmark: parses and runs each helper of the corpus as a function
// with vm.Script (start-up excluded) and prints helpers per second.
// Usage: node html_script_lowering_node.js CORPUS.json
'use strict';
const fs = require('fs');
const vm = require('vm');
const bodies = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const rounds = 20;
const start = process.hrtime.bigint();
let sink = 0;
for (let r = 0; r < rounds; ++r) {
  for (let i = 0; i < bodies.length; ++i) {
    // A distinct source each time, so that no compilation is cached.
    const script = new vm.Script('(function (a, b) {' + bodies[i] + '\n})(' + r + ', ' + i + ')//' + r);
    sink += String(script.runInThisContext()).length;
  }
}
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
console.log('helpers per second: ' + Math.round((rounds * bodies.length) / seconds) + ' (' + sink + ')');
