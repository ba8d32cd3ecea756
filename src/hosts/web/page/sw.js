'use strict';
// The page's service worker: it keeps a copy of the page's files, so that the
// page starts with no network once it has been visited (and can be installed
// as an app). The network comes first, so that a new build is what loads
// whenever the server answers; the kept copy answers when it does not. A
// response goes to the page as it arrives, and into the copy beside it: the
// page's code compiles while it streams in, not once it is kept.

const CACHE = 'dayvane-page';
// The page carries its own style sheet and scripts (tools/webpage.js).
const FILES = [
  './',
  'index.html',
  'fflate.js',
  'calendar-worker.js',
  'calendar.js',
  'calendar.wasm',
  'calendar.data',
  'dayvane.js',
  'dayvane.wasm',
  'dayvane.svg',
  'manifest.webmanifest',
];

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(CACHE)
      .then((cache) => cache.addAll(FILES))
      .then(() => self.skipWaiting()),
  );
});

// The page's own request is sent while this worker starts (navigation
// preload), not only once it runs.
self.addEventListener('activate', (event) =>
  event.waitUntil(
    Promise.all([
      self.registration.navigationPreload?.enable().catch(() => {}),
      self.clients.claim(),
    ]),
  ),
);

async function fromNetworkOrCopy(event) {
  const request = event.request;
  try {
    const response = (await event.preloadResponse) || (await fetch(request));
    if (response.ok) {
      const copy = response.clone();
      event.waitUntil(caches.open(CACHE).then((cache) => cache.put(request, copy)));
    }
    return response;
  } catch (error) {
    // The page's address carries its settings (?db=...): its copy is the page's.
    const cache = await caches.open(CACHE);
    const copy = await cache.match(request, {ignoreSearch: request.mode === 'navigate'});
    if (copy) return copy;
    throw error;
  }
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fromNetworkOrCopy(event));
});
