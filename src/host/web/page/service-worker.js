// Keeps the page's files in the browser, so that the disk starts again without a network. The
// network is asked first, so a rebuilt site is seen at once; the kept copy answers when it fails.
// Every file it answers with carries the headers that isolate the page from other sites
// (Cross-Origin-Opener-Policy and Cross-Origin-Embedder-Policy), which the emulated PC's shared
// memory needs, also where the server sends none.
const kCache = 'harpsbells';
const kFiles = [
  './', 'index.html', 'style.css', 'host.js', 'modules.js', 'sound-ring.js', 'request-queue.js',
  'pc-worker.js', 'sound-worklet.js', 'harpsbells_web.js', 'harpsbells_web.wasm', 'songs.h%26b',
  'manifest.webmanifest', 'icon-192.png', 'icon-512.png', 'icon-maskable-192.png',
  'icon-maskable-512.png',
];
const kIsolationHeaders = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
};

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)));
  self.skipWaiting();
});

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

// The page's files only: a module fetched by a link is kept once, in the module list.
const kPaths = new Set(kFiles.map((file) => new URL(file, self.registration.scope).pathname));

function isolated(response) {
  if (!response || response.type === 'opaque' || response.status === 0) return response;
  const headers = new Headers(response.headers);
  for (const [name, value] of Object.entries(kIsolationHeaders)) headers.set(name, value);
  return new Response(response.body,
                      {status: response.status, statusText: response.statusText, headers});
}

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== self.location.origin ||
      !kPaths.has(url.pathname)) {
    return;
  }
  event.respondWith(fetch(event.request)
                        .then((response) => {
                          if (response.ok) {
                            const copy = response.clone();
                            caches.open(kCache).then((cache) => cache.put(event.request, copy));
                          }
                          return isolated(response);
                        })
                        .catch(() => caches.match(event.request, {ignoreSearch: true})
                                         .then(isolated)));
});
