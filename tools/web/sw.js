// The service worker: keeps this build's files so the game starts offline after the
// first visit. tools/web/build.sh fills in the build's id and its file list.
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

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith("roundup-") && k !== CACHE).map((k) => caches.delete(k))))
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
  event.respondWith(fromCache(request).then((hit) => hit || fetch(request)));
});
