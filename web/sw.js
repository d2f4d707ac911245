// Keeps the page's own files so a visit without the server still starts the game: each is
// asked of the network first (a new build is seen at once) and taken from the keep when the
// network cannot answer. The story is not kept here: the game keeps it in IndexedDB.
var KEEP = 'nazotoki-page-v1';
var FILES = ['./', 'index.html', 'web.js', 'nazotoki.js', 'nazotoki.wasm', 'nazotoki.data'];

self.addEventListener('install', function (e) {
  e.waitUntil(caches.open(KEEP).then(function (c) { return c.addAll(FILES); }).then(function () {
    return self.skipWaiting();
  }));
});
self.addEventListener('activate', function (e) { e.waitUntil(self.clients.claim()); });

self.addEventListener('fetch', function (e) {
  var url = new URL(e.request.url);
  if (e.request.method !== 'GET' || url.origin !== location.origin) return;
  var path = url.pathname.replace(/^.*\//, '') || './';
  var scope = new URL(self.registration.scope).pathname;
  if (url.pathname === scope) path = './';
  if (FILES.indexOf(path) < 0 && url.pathname.indexOf(scope + 'fonts/') !== 0) return;
  e.respondWith(fetch(e.request).then(function (res) {
    if (res.ok) {
      var copy = res.clone();
      caches.open(KEEP).then(function (c) { return c.put(e.request, copy); });
    }
    return res;
  }).catch(function () {
    return caches.open(KEEP).then(function (c) {
      return c.match(e.request, { ignoreSearch: true });
    }).then(function (hit) { return hit || Response.error(); });
  }));
});
