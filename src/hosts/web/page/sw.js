'use strict';
// The page's service worker: it keeps a copy of the page's files, so that the
// page starts with no network once it has been visited (and can be installed
// as an app). The network comes first, so that a new build is what loads
// whenever the server answers; the kept copy answers when it does not.

const CACHE = 'dayvane-page';
const FILES = [
  './',
  'index.html',
  'page.css',
  'fflate.js',
  'ical.js',
  'folder.js',
  'exchange.js',
  'access.js',
  'host.js',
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

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

async function fromNetworkOrCopy(request) {
  const cache = await caches.open(CACHE);
  try {
    const response = await fetch(request);
    if (response.ok) await cache.put(request, response.clone());
    return response;
  } catch (error) {
    // The page's address carries its settings (?db=...): its copy is the page's.
    const copy = await cache.match(request, {ignoreSearch: request.mode === 'navigate'});
    if (copy) return copy;
    throw error;
  }
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fromNetworkOrCopy(request));
});
