// Writes the generated benchmark file: a 2048 x 2048 RGB PSD of 17 pixel layers (a full background,
// fifteen partly transparent shapes in several blend modes and opacities, two of them inside a folder)
// through ag-psd, so the file is laid out by a program other than ours.
//
//   node bench/psd-peers/make-17-layers.js build/bench/generated-17-layers.psd
'use strict';
const fs = require('fs');
const path = require('path');
const { writePsd } = require('ag-psd');

const size = 2048;
const out = process.argv[2] || path.join('build', 'bench', 'generated-17-layers.psd');

// A deterministic generator, so every run writes the same bytes.
let seed = 12345;
function random() {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  return seed / 0x7fffffff;
}

function image(width, height, pixel) {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) pixel(x, y, data, (y * width + x) * 4);
  return { width, height, data };
}

const background = image(size, size, (x, y, d, i) => {
  d[i] = (x * 255) / size; d[i + 1] = (y * 255) / size; d[i + 2] = 128 + 100 * Math.sin((x + y) / 97); d[i + 3] = 255;
});

const modes = ['normal', 'multiply', 'screen', 'overlay', 'darken', 'lighten', 'difference', 'color dodge',
  'color burn', 'hue', 'saturation', 'color', 'luminosity'];
const shapes = [];
for (let k = 0; k < 15; k++) {
  const w = 300 + Math.floor(random() * 900), h = 300 + Math.floor(random() * 900);
  const left = Math.floor(random() * (size - w)), top = Math.floor(random() * (size - h));
  const r = random() * 255, g = random() * 255, b = random() * 255;
  const cx = w / 2, cy = h / 2;
  const data = image(w, h, (x, y, d, i) => {
    // A soft-edged ellipse with a ripple, so the planes do not compress to nothing.
    const e = Math.hypot((x - cx) / cx, (y - cy) / cy);
    const a = Math.max(0, Math.min(1, (1 - e) * 8));
    d[i] = r + 30 * Math.sin(x / 13); d[i + 1] = g + 30 * Math.sin(y / 17); d[i + 2] = b; d[i + 3] = a * 255;
  });
  shapes.push({
    name: 'Shape ' + (k + 1), left, top, right: left + w, bottom: top + h, imageData: data,
    blendMode: modes[k % modes.length], opacity: k % 3 === 0 ? 0.7 : 1,
  });
}

const psd = {
  width: size, height: size,
  imageData: background,
  children: [
    { name: 'Background', left: 0, top: 0, right: size, bottom: size, imageData: background },
    ...shapes.slice(0, 13),
    { name: 'Folder', opened: true, children: shapes.slice(13) },
  ],
};
// 1 background + 13 shapes + 2 shapes in the folder = 16 pixel layers, and one more full layer on top.
psd.children.push({ name: 'Top', left: 0, top: 0, right: size, bottom: size, opacity: 0.25, blendMode: 'multiply', imageData: background });

fs.mkdirSync(path.dirname(out), { recursive: true });
fs.writeFileSync(out, Buffer.from(writePsd(psd, { generateThumbnail: false })));
console.log('wrote ' + out);
