// Serves the browser game (build-web/) on 127.0.0.1 the way a static host does: gzip for the
// files that shrink, ETag and Last-Modified, and 304 for a copy that is still current.
//   node scripts/web-serve.js [DIR] [--port N]   (port 0: any free one; the address is printed)
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const crypto = require('crypto');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.json': 'application/json; charset=utf-8',
  '.data': 'application/octet-stream', '.otf': 'font/otf', '.png': 'image/png',
};
const SHRINKS = new Set(['.html', '.js', '.wasm', '.json', '.data', '.otf']);

// Gzipped copies, made once per file version.
const gzipped = new Map();
function gzipOf(file, stat) {
  const key = file + ':' + stat.mtimeMs + ':' + stat.size;
  if (!gzipped.has(key)) gzipped.set(key, zlib.gzipSync(fs.readFileSync(file), { level: 9 }));
  return gzipped.get(key);
}

// sent counts what the server wrote for the benchmark: status line, headers and body.
function staticHandler(root, extra, sent) {
  return (req, res) => {
    if (extra && extra(req, res)) return;
    let rel;
    try { rel = decodeURIComponent(new URL(req.url, 'http://x').pathname); } catch (e) { rel = '/'; }
    if (rel.endsWith('/')) rel += 'index.html';
    const file = path.join(root, path.normalize(rel).replace(/^(\.\.[/\\])+/, ''));
    // The build's own folder (.cmake) and any other dot-named one are not part of the page.
    if (!file.startsWith(root) || path.relative(root, file).split(path.sep).some((p) => p.startsWith('.'))) {
      res.writeHead(404);
      return res.end();
    }
    fs.stat(file, (err, stat) => {
      if (err || !stat.isFile()) { res.writeHead(404); return res.end(); }
      const ext = path.extname(file);
      const etag = '"' + crypto.createHash('sha1').update(stat.mtimeMs + ':' + stat.size).digest('hex').slice(0, 16) + '"';
      const headers = {
        'Content-Type': TYPES[ext] || 'application/octet-stream',
        'ETag': etag, 'Last-Modified': stat.mtime.toUTCString(), 'Cache-Control': 'no-cache',
        'Vary': 'Accept-Encoding',
      };
      const count = (status, length) => {
        sent.bytes += 17 + Object.entries(headers).reduce((a, [k, v]) => a + k.length + String(v).length + 4, 0) + length;
        sent.requests++;
      };
      if (req.headers['if-none-match'] === etag) {
        count(304, 0);
        res.writeHead(304, headers);
        return res.end();
      }
      let body = null;
      if (SHRINKS.has(ext) && /\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
        body = gzipOf(file, stat);
        headers['Content-Encoding'] = 'gzip';
      } else {
        body = fs.readFileSync(file);
      }
      headers['Content-Length'] = body.length;
      count(200, req.method === 'HEAD' ? 0 : body.length);
      res.writeHead(200, headers);
      res.end(req.method === 'HEAD' ? undefined : body);
    });
  };
}

function serve(root, port, extra) {
  root = path.resolve(root);
  const sent = { bytes: 0, requests: 0 };
  const server = http.createServer(staticHandler(root, extra, sent));
  server.nzSent = sent;
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
}

module.exports = { serve };

if (require.main === module) {
  const args = process.argv.slice(2);
  let port = 8025, dir = path.join(__dirname, '..', 'build-web');
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--port') port = Number(args[++i]);
    else dir = args[i];
  }
  if (!fs.existsSync(path.join(dir, 'index.html'))) {
    console.error(`web-serve: no index.html in ${dir} (make web builds it)`);
    process.exit(1);
  }
  serve(dir, port).then((s) => {
    console.log(`Nazotoki in the browser: http://127.0.0.1:${s.address().port}/  (Ctrl-C stops)`);
  });
}
