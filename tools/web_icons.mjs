// The web app's icons from the title picture: the whole picture on a black square, scaled with
// nearest-neighbour sampling so its pixels stay sharp; and maskable ones (icon-maskable-SIZE.png),
// the picture inside the circle of 80% of the square that every mask leaves.
// Usage: node tools/web_icons.mjs TITLE_PNG OUTPUT_DIR SIZE...
// TITLE_PNG is an 8-bit indexed PNG without interlacing, as the disk's pictures are.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const kSignature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);

const crcTable = Array.from({length: 256}, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// {width, height, rgb: Uint8Array of width*height*3}
function readIndexedPng(file) {
  const bytes = fs.readFileSync(file);
  if (!bytes.subarray(0, 8).equals(kSignature)) throw new Error(`${file}: not a PNG`);
  let width = 0;
  let height = 0;
  let palette = null;
  const data = [];
  for (let at = 8; at + 8 <= bytes.length;) {
    const size = bytes.readUInt32BE(at);
    const type = bytes.toString('ascii', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + size);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 3 || body[12] !== 0) {
        throw new Error(`${file}: not an 8-bit indexed PNG without interlacing`);
      }
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + size;
  }
  if (!palette || width === 0) throw new Error(`${file}: no picture or no palette`);
  const filtered = zlib.inflateSync(Buffer.concat(data));
  const indices = new Uint8Array(width * height);
  for (let y = 0; y < height; ++y) {
    const filter = filtered[y * (width + 1)];
    const row = filtered.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    for (let x = 0; x < width; ++x) {
      const left = x > 0 ? indices[y * width + x - 1] : 0;
      const up = y > 0 ? indices[(y - 1) * width + x] : 0;
      const upLeft = x > 0 && y > 0 ? indices[(y - 1) * width + x - 1] : 0;
      const predictor = [0, left, up, (left + up) >> 1, paeth(left, up, upLeft)][filter];
      if (predictor === undefined) throw new Error(`${file}: unknown row filter ${filter}`);
      indices[y * width + x] = (row[x] + predictor) & 0xFF;
    }
  }
  const rgb = new Uint8Array(width * height * 3);
  indices.forEach((index, i) => rgb.set(palette.subarray(index * 3, index * 3 + 3), i * 3));
  return {width, height, rgb};
}

function chunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, crc]);
}

function writeRgbPng(file, size, rgb) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;  // bits per sample
  header[9] = 2;  // RGB
  const rows = Buffer.alloc(size * (size * 3 + 1));
  for (let y = 0; y < size; ++y) {
    rows.set(rgb.subarray(y * size * 3, (y + 1) * size * 3), y * (size * 3 + 1) + 1);
  }
  fs.writeFileSync(file, Buffer.concat([
    kSignature, chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]));
}

// The picture `shownWidth` pixels wide, centred on a black square of `size`.
function icon(picture, size, shownWidth) {
  const rgb = new Uint8Array(size * size * 3);
  const shownHeight = Math.round((picture.height * shownWidth) / picture.width);
  const top = Math.floor((size - shownHeight) / 2);
  const left = Math.floor((size - shownWidth) / 2);
  for (let y = 0; y < shownHeight; ++y) {
    const from = Math.floor((y * picture.height) / shownHeight);
    for (let x = 0; x < shownWidth; ++x) {
      const source = (from * picture.width + Math.floor((x * picture.width) / shownWidth)) * 3;
      rgb.set(picture.rgb.subarray(source, source + 3), ((top + y) * size + left + x) * 3);
    }
  }
  return rgb;
}

// The widest picture whose corners stay inside the safe circle (diameter 80% of the square).
function maskableWidth(picture, size) {
  const diagonalPerWidth = Math.hypot(1, picture.height / picture.width);
  return Math.floor((0.8 * size) / diagonalPerWidth);
}

const [titleFile, outputDir, ...sizes] = process.argv.slice(2);
if (!outputDir || sizes.length === 0) {
  console.error('usage: node tools/web_icons.mjs TITLE_PNG OUTPUT_DIR SIZE...');
  process.exit(2);
}
const picture = readIndexedPng(titleFile);
for (const size of sizes.map(Number)) {
  writeRgbPng(path.join(outputDir, `icon-${size}.png`), size, icon(picture, size, size));
  writeRgbPng(path.join(outputDir, `icon-maskable-${size}.png`), size,
              icon(picture, size, maskableWidth(picture, size)));
}
