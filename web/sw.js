// The page's service worker: the page's own files of this version are kept
// in a cache named after their contents, so the page starts without the
// network and a new version (a new name) replaces the old one. The game's
// data is not handled here: the page keeps the pieces it has read in a
// cache of its own (files.js); the listing of the data folder is asked of
// the server first and kept for when there is none.
const VERSION = "@MOLVO_PAGE_VERSION@";
const CACHE = "molvo-page-" + VERSION;
const FILES = [@MOLVO_PAGE_FILES@];
const LISTING = "data/files.json";

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(["./", ...FILES])).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(names
    .filter((name) => name.startsWith("molvo-page-") && name !== CACHE)
    .map((name) => caches.delete(name)))).then(() => self.clients.claim()));
});

function nameInScope(url) {
  const scope = new URL(self.registration.scope);
  return url.origin === scope.origin && url.pathname.startsWith(scope.pathname)
    ? url.pathname.slice(scope.pathname.length) : null;
}

async function pageFile(request) {
  const cached = await caches.match(request, { cacheName: CACHE, ignoreSearch: true });
  return cached || fetch(request);
}

async function listing(request) {
  const cache = await caches.open(CACHE);
  try {
    const response = await fetch(request);
    if (response.ok) await cache.put(LISTING, response.clone());
    return response;
  } catch (error) {
    const kept = await cache.match(LISTING);
    if (kept) return kept;
    throw error;
  }
}

self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") return;
  const name = nameInScope(new URL(event.request.url));
  if (name === null) return;
  if (name === "" || FILES.includes(name)) event.respondWith(pageFile(event.request));
  else if (name === LISTING) event.respondWith(listing(event.request));
});
