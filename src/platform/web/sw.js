// The page's service worker (tools/web/package fills in the build's version and files): the
// files of one build are kept in one cache named after its version, so that the game plays
// offline after one visit. A new build is fetched whole into a cache of its own while the old
// one still serves; only then does it take over and the old cache go, so a page never gets
// files of two builds.
'use strict';
const VERSION = '@VERSION@';
// What every browser gets, and the program's files of each build (with WebAssembly SIMD and
// without). The page names the one it runs in this worker's address (sw.js?build=plain): only
// those are kept, and a browser that gains SIMD later gets a worker, and a cache, of its own.
// A page of an earlier build, which had one program, names none: it gets both.
const FILES = @FILES@;
const BUILDS = @BUILDS@;
const BUILD = new URL(self.location.href).searchParams.get('build') || 'both';
const OWN = BUILD === 'both' ? Array.from(new Set([].concat(...Object.values(BUILDS))))
  : Object.prototype.hasOwnProperty.call(BUILDS, BUILD) ? BUILDS[BUILD] : null;
const KEPT = FILES.concat(OWN || []);
const CACHE = 'moolark-' + VERSION + '-' + BUILD;
// The page is asked for by its folder or by name.
const PAGE = 'index.html';

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    if (!OWN) throw new Error('sw.js: no build ' + JSON.stringify(BUILD) + ' (expected one of ' + Object.keys(BUILDS) + ')');
    const cache = await caches.open(CACHE);
    try {
      // A file named after its content is the same in any cache: the page has just put it in
      // the browser's. The others are asked again of the server.
      const responses = await Promise.all(KEPT.map(async (name) => {
        const hashed = /\.[0-9a-f]{12}\.[a-z]+$/.test(name);
        const response = await fetch(new Request(name, { cache: hashed ? 'default' : 'no-cache', credentials: 'same-origin' }));
        if (!response.ok) throw new Error(name + ': HTTP status ' + response.status);
        return [name, response];
      }));
      // The page names its build: one of a newer build deployed meanwhile is not kept here.
      const page = await responses.find((r) => r[0] === PAGE)[1].clone().text();
      if (!page.includes('<meta name="moolark-version" content="' + VERSION + '">'))
        throw new Error(PAGE + ' is of another build than ' + VERSION);
      await Promise.all(responses.map((r) => cache.put(r[0], r[1])));
    } catch (e) {
      await caches.delete(CACHE);
      throw e;  // not installed; the next visit tries again
    }
    // The running page has every file it needs in memory already.
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('moolark-') && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;  // ads, links: the network's
  const scope = new URL(self.registration.scope);
  if (!url.pathname.startsWith(scope.pathname)) return;
  let name = url.pathname.slice(scope.pathname.length);
  if (name === '' || request.mode === 'navigate' && name === PAGE) name = PAGE;
  if (!KEPT.includes(name)) return;
  // The page's address keeps its query (?scene=3): the cache holds the page without one.
  event.respondWith(caches.open(CACHE).then((cache) => cache.match(name)).then((hit) => hit || fetch(request)));
});
