// Compresses standard input to standard output with pako or fflate, for
// make_corpus.py: node js_encode.js pako|fflate LEVEL raw|zlib|gzip
'use strict';
const fs = require('fs');
const [engine, levelText, wrapper] = process.argv.slice(2);
const level = Number(levelText);
const input = fs.readFileSync(0);
let out;
if (engine === 'pako') {
    const pako = require('pako');
    const fn = { raw: pako.deflateRaw, zlib: pako.deflate, gzip: pako.gzip }[wrapper];
    out = fn(input, { level });
} else if (engine === 'fflate') {
    const fflate = require('fflate');
    const fn = { raw: fflate.deflateSync, zlib: fflate.zlibSync, gzip: fflate.gzipSync }[wrapper];
    out = fn(input, { level });
} else {
    process.stderr.write('js_encode.js: unknown engine ' + engine + '\n');
    process.exit(2);
}
fs.writeFileSync(1, Buffer.from(out.buffer, out.byteOffset, out.byteLength));
