// A static file server for the web build: `node tools/web/serve.mjs [DIR] [--port N] [--host H]`.
// Binds 127.0.0.1 unless told otherwise; `--host 0.0.0.0` lets a phone on the same
// network open the page. Files are sent gzip-compressed when the browser accepts it
// (from FILE.gz when the build left one, so a fresh server sends at once).
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import { gzipSync } from "node:zlib";
import { pathToFileURL } from "node:url";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".json": "application/json",
  ".png": "image/png",
  ".webmanifest": "application/manifest+json",
};

// Starts serving root; resolves to { server, url, port, bytesSent() }.
export async function serve(root, { port = 0, host = "127.0.0.1", log = false } = {}) {
  const base = resolve(root);
  const gzipCache = new Map();
  let sent = 0;
  const server = createServer(async (req, res) => {
    try {
      const url = new URL(req.url, "http://x");
      const path = decodeURIComponent(url.pathname);
      let file = normalize(join(base, path));
      if (file !== base && !file.startsWith(base + sep)) throw Object.assign(new Error("outside"), { code: "ENOENT" });
      let info = await stat(file);
      if (info.isDirectory()) {
        file = join(file, "index.html");
        info = await stat(file);
      }
      // Files asked for with the build's id (?v=...) never change: the browser may keep
      // them, so the service worker's copy comes from its cache, not a second download.
      // The rest (the page, the worker, the manifest, icons) is asked again each time,
      // and a copy the browser has is answered with 304 and no body.
      const cache = url.searchParams.has("v") ? "public, max-age=31536000, immutable" : "no-cache";
      const gzip = /\bgzip\b/.test(req.headers["accept-encoding"] || "");
      const etag = `"${info.size.toString(36)}-${Math.floor(info.mtimeMs).toString(36)}${gzip ? "-gz" : ""}"`;
      const headers = { "Content-Type": TYPES[extname(file)] || "application/octet-stream", "Cache-Control": cache,
        ETag: etag, Vary: "Accept-Encoding" };
      const known = (req.headers["if-none-match"] || "").split(",").map((t) => t.trim().replace(/^W\//, ""));
      if (known.includes(etag)) {
        res.writeHead(304, headers);
        res.end();
        if (log) console.log(`${req.method} ${path} 304`);
        return;
      }
      let body = await readFile(file);
      if (gzip) {
        // A FILE.gz beside it, no older than the file (tools/web/build.sh writes them),
        // is sent as it is; other files are compressed once and kept.
        const key = file + ":" + body.length;
        if (!gzipCache.has(key)) {
          const [plain, gz] = await Promise.all([stat(file), stat(file + ".gz").catch(() => null)]);
          const packed = gz && gz.mtimeMs >= plain.mtimeMs ? await readFile(file + ".gz") : null;
          gzipCache.set(key, packed || gzipSync(body, { level: 9 }));
        }
        body = gzipCache.get(key);
        headers["Content-Encoding"] = "gzip";
      }
      headers["Content-Length"] = body.length;
      res.writeHead(200, headers);
      res.end(body);
      sent += body.length;
      if (log) console.log(`${req.method} ${path} ${body.length} bytes`);
    } catch (e) {
      res.writeHead(e.code === "ENOENT" ? 404 : 500, { "Content-Type": "text/plain" });
      res.end(e.code === "ENOENT" ? "not found\n" : "server error\n");
      if (log) console.log(`${req.method} ${req.url} ${e.code || e.message}`);
    }
  });
  await new Promise((ok, fail) => {
    server.once("error", fail);
    server.listen(port, host, ok);
  });
  const actual = server.address().port;
  return { server, port: actual, url: `http://${host === "0.0.0.0" ? "127.0.0.1" : host}:${actual}/`, bytesSent: () => sent };
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const argv = process.argv.slice(2);
  let dir = "build-web/site", port = 8080, host = "127.0.0.1";
  for (let i = 0; i < argv.length; ++i) {
    if (argv[i] === "--port") port = Number(argv[++i]);
    else if (argv[i] === "--host") host = argv[++i];
    else dir = argv[i];
  }
  const s = await serve(dir, { port, host, log: true });
  console.log(`serving ${resolve(dir)} at http://${host}:${s.port}/`);
  if (host === "0.0.0.0") console.log("open http://<this machine's address>:" + s.port + "/ on a phone in the same network");
}
