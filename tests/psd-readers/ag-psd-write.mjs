// ag-psd writing layers given as straight pixels (the file bench/PsdExportBench.cpp writes: the image
// count, width and height as 4-byte little-endian numbers, then per image an opacity byte and RGBA rows;
// the last image is the composite) into a PSD file. Prints the median of five timed writes in milliseconds.
// Usage: node ag-psd-write.mjs LAYERS.raw OUT.psd
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const { writePsdBuffer } = require("ag-psd");

const bytes = readFileSync(process.argv[2]);
const count = bytes.readUInt32LE(0), width = bytes.readUInt32LE(4), height = bytes.readUInt32LE(8);
const size = width * height * 4;
const images = [];
for (let i = 0, at = 12; i < count; ++i, at += 1 + size)
  images.push({ opacity: bytes[at] / 255, data: new Uint8ClampedArray(bytes.buffer, bytes.byteOffset + at + 1, size) });
const composite = images.pop();
const psd = {
  width, height,
  imageData: { width, height, data: composite.data },
  children: images.map((image, i) => ({
    name: `Layer ${i + 1}`, top: 0, left: 0, opacity: image.opacity,
    imageData: { width, height, data: image.data },
  })),
};
const times = [];
for (let run = 0; run < 5; ++run) {
  const start = process.hrtime.bigint();
  writeFileSync(process.argv[3], writePsdBuffer(psd));
  times.push(Number(process.hrtime.bigint() - start) / 1e6);
}
times.sort((a, b) => a - b);
console.log(times[times.length >> 1].toFixed(1));
