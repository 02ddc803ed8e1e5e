// ag-psd reading a whole PSD: structure, every layer's pixels and the stored composite, as image data
// (no canvas). The reference of BM_PsdOpen in bench/PsdImportBench.cpp. Prints the median of N runs.
//
//   node bench/psd-peers/agpsd-open.js file.psd [runs]
'use strict';
const fs = require('fs');
const { readPsd, initializeCanvas } = require('ag-psd');

// Node has no canvas: image data are plain arrays, and nothing here asks for a canvas.
initializeCanvas(() => { throw new Error('no canvas in this benchmark'); },
  (width, height) => ({ width, height, data: new Uint8ClampedArray(width * height * 4) }));

const file = process.argv[2];
const runs = Number(process.argv[3] || 5);
const times = [];
let layers = 0;
for (let i = 0; i < runs; i++) {
  const start = process.hrtime.bigint();
  const bytes = fs.readFileSync(file);
  const psd = readPsd(bytes, { useImageData: true });
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  const count = (node) => (node.children || []).reduce((n, c) => n + 1 + count(c), 0);
  layers = count(psd);
  times.push(ms);
}
times.sort((a, b) => a - b);
console.log(`ag-psd: ${layers} layers, median of ${runs}: ${times[times.length >> 1].toFixed(1)} ms`);
