// The service worker: keeps this build's files so the game starts offline after the
// first visit. tools/web/build.sh fills in the build's id and its file lists.
//  - The page registers it once the game has drawn, so the page and the program are in
//    the browser's HTTP cache by then: the worker copies them from there (the program's
//    files are immutable, the page is revalidated), and a first visit downloads each
//    file once.
//  - The manifest and icons are kept as the browser asks for them, not fetched ahead:
//    only installing asks for them, and an installed game has its icon already.
//  - The program's files carry the build id in their address (?v=...), so they never
//    change: served from the cache first.
//  - The page itself is asked from the network first (a new build shows as soon as it
//    is served), from the cache when the network fails, errs or takes over four seconds.
//  - A new build is a new worker (its id differs): it caches the new files, takes over
//    at once, and deletes the older builds' caches.
"use strict";
const BUILD = "@ROUNDUP_BUILD@";
const CACHE = "roundup-" + BUILD;
const FILES = @ROUNDUP_CACHED@;
const EXTRAS = @ROUNDUP_EXTRAS@;

self.addEventListener("install", (event) => {
  const requests = FILES.map((f) => new Request(f, { cache: f.includes("?v=") ? "force-cache" : "no-cache" }));
  event.waitUntil(caches.open(CACHE).then((c) => c.addAll(requests)).then(() => self.skipWaiting()));
});

// The install files an older build's cache had come along (they rarely change), then
// the older caches go.
function adoptExtras(olderKeys) {
  return caches.open(CACHE).then((mine) => Promise.all(EXTRAS.map((name) =>
    mine.match(name).then((have) => {
      if (have) return;
      return olderKeys.reduce((found, key) => found.then((r) => r || caches.open(key).then((c) => c.match(name))),
        Promise.resolve(undefined)).then((r) => r && mine.put(name, r));
    }))));
}

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((keys) => {
        const older = keys.filter((k) => k.startsWith("roundup-") && k !== CACHE);
        return adoptExtras(older).catch(() => {}).then(() => Promise.all(older.map((k) => caches.delete(k))));
      })
      .then(() => self.clients.claim()));
});

function fromCache(request) {
  return caches.open(CACHE).then((c) => c.match(request, { ignoreSearch: request.mode === "navigate" }));
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  if (request.mode === "navigate") {
    // The network, unless it fails or takes more than four seconds.
    event.respondWith(new Promise((resolve) => {
      let settled = false;
      const fallback = () => fromCache("./").then((r) => {
        if (!settled && r) {
          settled = true;
          resolve(r);
        }
        return r;
      });
      const timer = setTimeout(fallback, 4000);
      fetch(request).then((response) => {
        clearTimeout(timer);
        if (settled) return;
        // The cache keeps this build's own page (it matches the files cached with it);
        // a new build's page comes with its own worker.
        if (response.ok) {
          settled = true;
          resolve(response);
        } else {
          fallback().then((r) => { if (!r && !settled) { settled = true; resolve(response); } });
        }
      }, () => {
        clearTimeout(timer);
        fallback().then((r) => { if (!r && !settled) { settled = true; resolve(Response.error()); } });
      });
    }));
    return;
  }
  const name = new URL(request.url).pathname.split("/").pop();
  event.respondWith(fromCache(request).then((hit) => hit || fetch(request).then((response) => {
    if (response.ok && EXTRAS.includes(name)) {
      const copy = response.clone();
      caches.open(CACHE).then((c) => c.put(name, copy)).catch(() => {});
    }
    return response;
  })));
});
