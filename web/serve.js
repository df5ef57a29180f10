#!/usr/bin/env node
// Serves the built page (build/web) on 127.0.0.1, with HTTP range requests.
//
//     node serve.js [--port N] [--no-range] FOLDER
//
// --port 0 picks a free port. The address is printed on the first line.
// --no-range answers every request with the whole file, as a server without
// range support does (the page then downloads the archive in one piece).
// The browser tests use the same server through serve(), with a hook that
// may answer a request in its own (wrong) way.
"use strict";

const fs = require("fs");
const http = require("http");
const path = require("path");

const TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
  ".json": "application/json", ".webmanifest": "application/manifest+json", ".png": "image/png",
  ".svg": "image/svg+xml", ".ico": "image/x-icon", ".txt": "text/plain; charset=utf-8",
};
const RANGE = /^bytes=(\d*)-(\d*)$/;

// The file under folder (or in extra) that the address names, or null.
function fileFor(folder, extra, url) {
  const plain = decodeURIComponent(url.split("?")[0].split("#")[0]);
  if (extra[plain]) return extra[plain];
  const file = path.join(folder, path.normalize(plain === "/" ? "/index.html" : plain));
  if (!file.startsWith(folder + path.sep) && file !== folder) return null;
  try {
    return fs.statSync(file).isFile() ? file : null;
  } catch (error) {
    return null;
  }
}

// [start, end] of a single range within size; null for the whole file, "bad" when unsatisfiable.
function parseRange(header, size) {
  const match = header ? RANGE.exec(header.trim()) : null;
  if (!match || (!match[1] && !match[2])) return null;
  let start, end;
  if (match[1]) {
    start = Number(match[1]);
    end = match[2] ? Math.min(Number(match[2]), size - 1) : size - 1;
  } else {
    start = Math.max(0, size - Number(match[2]));
    end = size - 1;
  }
  return start >= size || start > end ? "bad" : [start, end];
}

function answer(request, response, file, ranges, more) {
  const size = fs.statSync(file).size;
  const headers = { "Content-Type": TYPES[path.extname(file).toLowerCase()] || "application/octet-stream",
                    "Cache-Control": "no-cache", ...more };
  if (ranges) headers["Accept-Ranges"] = "bytes";
  const range = ranges ? parseRange(request.headers.range, size) : null;
  if (range === "bad") {
    response.writeHead(416, { ...headers, "Content-Range": "bytes */" + size, "Content-Length": 0 });
    response.end();
    return;
  }
  const [start, end] = range || [0, size - 1];
  if (range) headers["Content-Range"] = "bytes " + start + "-" + end + "/" + size;
  response.writeHead(range ? 206 : 200, { ...headers, "Content-Length": end - start + 1 });
  if (request.method === "HEAD" || size === 0) {
    response.end();
    return;
  }
  fs.createReadStream(file, { start, end }).pipe(response);
}

// A server for folder on 127.0.0.1:port (0: a free one). extra maps
// addresses to files outside the folder; intercept(request, response, file)
// returns true when it has answered the request itself; delay(request,
// file) gives a promise the answer waits for, or null (a slow link);
// headers go with every file.
function serve(folder, { port = 0, ranges = true, extra = {}, intercept = null, delay = null, headers = {} } = {}) {
  folder = path.resolve(folder);
  const server = http.createServer((request, response) => {
    const file = fileFor(folder, extra, request.url);
    if (intercept && intercept(request, response, file)) return;
    if (!file) {
      response.writeHead(404, { "Content-Type": "text/plain", "Cache-Control": "no-cache" });
      response.end("not found\n");
      return;
    }
    const wait = delay ? delay(request, file) : null;
    if (wait) wait.then(() => answer(request, response, file, ranges, headers));
    else answer(request, response, file, ranges, headers);
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => resolve(server));
  });
}

async function main(args) {
  let port = 8080, ranges = true, folder = null;
  for (let i = 0; i < args.length; i++) {
    if (args[i] === "--port") port = Number(args[++i]);
    else if (args[i] === "--no-range") ranges = false;
    else folder = args[i];
  }
  if (!folder || !Number.isInteger(port)) {
    console.error("usage: serve.js [--port N] [--no-range] FOLDER");
    return 2;
  }
  if (!fs.existsSync(path.join(folder, "index.html"))) {
    console.error("serve.js: " + folder + " has no index.html; run make web first");
    return 1;
  }
  try {
    const server = await serve(folder, { port, ranges });
    console.log("http://127.0.0.1:" + server.address().port + "/  (Ctrl+C stops)");
  } catch (error) {
    console.error("serve.js: cannot listen on 127.0.0.1:" + port + ": " + error.message);
    return 1;
  }
  return null;
}

module.exports = { serve };

if (require.main === module) {
  main(process.argv.slice(2)).then((code) => {
    if (code !== null) process.exit(code);
  });
}
