// ag-psd reads one PSD and writes its composite image as width, height (4-byte little-endian) and straight
// RGBA rows, for compare.py. Usage: node ag-psd-read.mjs IN.psd OUT.rgba
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const { readPsd, initializeCanvas } = require("ag-psd");

// No canvas here: image data are plain arrays.
initializeCanvas(
  () => { throw new Error("no canvas"); },
  (width, height) => ({ width, height, data: new Uint8ClampedArray(width * height * 4) }));

const [input, output] = process.argv.slice(2);
const psd = readPsd(readFileSync(input), { useImageData: true });
if (!psd.imageData) throw new Error("no composite image");
const { width, height, data } = psd.imageData;
const header = Buffer.alloc(8);
header.writeUInt32LE(width, 0);
header.writeUInt32LE(height, 4);
writeFileSync(output, Buffer.concat([header, Buffer.from(data.buffer, data.byteOffset, data.byteLength)]));
