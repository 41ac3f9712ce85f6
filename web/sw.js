// The browser game's service worker: it keeps the site's files (listed by the build, with the
// build's version), so that after a first visit the game starts and plays with no network. A new
// version installs beside the old one and waits; the page lets it take over at its next start
// (index.html), and it then drops the old files.
const version = '@PLATEHOUSE_SITE_VERSION@';
const files = [@PLATEHOUSE_SITE_FILES@];
const cacheName = 'platehouse-' + version;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(files)));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('platehouse-') && name !== cacheName) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener('message', (event) => {
  if (event.data === 'take over') self.skipWaiting();
});

// The site's own files from the kept copy (the page whatever its address's flags); anything else
// of the site (a script file) from the network.
self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(cacheName);
    return (await cache.match(event.request, { ignoreSearch: true })) || fetch(event.request);
  })());
});
