#!/usr/bin/env node
'use strict';
// A small static server for the web page: serves one folder on 127.0.0.1 only.
//     node tools/webserve.js FOLDER [PORT]      (PORT 0 or none: a free port)
// Prints the page's address. The tests load it as a module (serveFolder).

const http = require('http');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

// What is worth compressing: text and the program's code, not the pictures.
const COMPRESSED = new Set(['.html', '.js', '.css', '.wasm', '.json', '.svg', '.webmanifest']);

// Each file's gzip form, made once for each version of the file.
const gzipped = new Map(); // file -> {mtimeMs, size, data}

function gzipOf(file, stat, data) {
  const known = gzipped.get(file);
  if (known && known.mtimeMs === stat.mtimeMs && known.size === stat.size) return known.data;
  const packed = zlib.gzipSync(data, {level: 9});
  gzipped.set(file, {mtimeMs: stat.mtimeMs, size: stat.size, data: packed});
  return packed;
}

// A version tag for each version of a file (its size and time; weak, as the
// compressed and the plain answer are the same file), so that a browser that
// has the file asks whether it changed and gets a short "not modified": the
// page's files are checked at every load (no-cache), and the service worker's
// copy of them is made from what the browser has.
function entityTag(stat) {
  return `W/"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}"`;
}

function acceptsGzip(request) {
  return /\bgzip\b/.test(request.headers['accept-encoding'] || '');
}

// Resolves with {server, url} once it listens.
function serveFolder(folder, port = 0) {
  const root = path.resolve(folder);
  const server = http.createServer((request, response) => {
    let file;
    try {
      const urlPath = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
      file = path.join(root, urlPath.endsWith('/') ? urlPath + 'index.html' : urlPath);
    } catch (error) {
      response.writeHead(400).end();
      return;
    }
    // Nothing outside the folder, whatever the request says.
    if (file !== root && !file.startsWith(root + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.stat(file, (statError, stat) => {
      if (statError || !stat.isFile()) {
        response.writeHead(404, {'Content-Type': 'text/plain'}).end('not found\n');
        return;
      }
      const headers = {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
        ETag: entityTag(stat),
        Vary: 'Accept-Encoding',
      };
      if (request.headers['if-none-match'] === headers.ETag) {
        response.writeHead(304, headers).end();
        return;
      }
      fs.readFile(file, (error, data) => {
        if (error) {
          response.writeHead(404, {'Content-Type': 'text/plain'}).end('not found\n');
          return;
        }
        let body = data;
        if (COMPRESSED.has(path.extname(file)) && acceptsGzip(request)) {
          body = gzipOf(file, stat, data);
          headers['Content-Encoding'] = 'gzip';
        }
        response.writeHead(200, headers);
        response.end(body);
      });
    });
  });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(port, '127.0.0.1', () => {
      resolve({server, url: `http://127.0.0.1:${server.address().port}/`});
    });
  });
}

module.exports = {serveFolder};

if (require.main === module) {
  const [folder, port] = process.argv.slice(2);
  if (!folder || !fs.existsSync(path.join(folder, 'index.html'))) {
    console.error('usage: webserve.js FOLDER [PORT]  (FOLDER holds the built page, index.html)');
    process.exit(64);
  }
  serveFolder(folder, Number(port || 0)).then(
    ({url}) => {
      console.log(`Dayvane is served at ${url} (Ctrl+C stops it)`);
    },
    (error) => {
      console.error(`webserve.js: cannot serve on 127.0.0.1:${port}: ${error.message}`);
      process.exit(69);
    },
  );
}
