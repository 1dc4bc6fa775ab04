// The page's loader, inlined into index.html by tools/web/package after the list of the build's
// files (window.moolarkFiles: js, wasm and data, each {name, size, weight}). It checks that the
// browser can run the game, downloads the program, its WebAssembly and its assets side by side
// under one progress bar, compiles the WebAssembly as it arrives, and starts the program once
// everything is there. The service worker (sw.js) keeps the files for playing offline.
// The page's other half, page.js, runs inside the program's script.
var Module = typeof Module !== 'undefined' ? Module : {};
(function () {
  'use strict';
  const files = window.moolarkFiles;
  const box = document.getElementById('status');
  const heading = box.querySelector('.text');
  const bar = box.querySelector('.bar');
  let failed = false;

  // --- what the page says ----------------------------------------------------------------
  /** Puts a screen of words in place of the game: a title, advice, a detail (the program's
   *  own line) and an `action`: 'retry' (a button that loads the page again), 'start' (one that
   *  opens the game without the address's settings) or none. */
  function notice(title, advice, detail, action) {
    box.replaceChildren();
    const add = (kind, text) => {
      const element = document.createElement(kind === 'text' ? 'h1' : 'div');
      element.className = kind;
      element.textContent = text;
      if (kind === 'text') element.style.font = 'inherit';
      box.appendChild(element);
    };
    add('text', title);
    if (advice) add('advice', advice);
    if (detail) add('detail', detail);
    if (action) {
      const button = document.createElement('button');
      button.textContent = '\u25B6';
      button.setAttribute('aria-label', action === 'start' ? 'Play from the start' : 'Play again');
      button.onclick = () => {
        if (action === 'start') location.href = location.pathname;
        else location.reload();
      };
      box.appendChild(button);
    }
    box.hidden = false;
  }
  /** What went wrong and what to try; nothing overwrites it (the first failure is the one
   *  that tells). Arguments as notice()'s. */
  function fail(title, advice, detail, action) {
    if (failed) return;
    failed = true;
    notice(title, advice, detail, action);
    console.error('Page: ' + title + (detail ? ' [' + detail + ']' : ''));
  }
  /** The loading screen at `fraction` (0 to 1) of everything the page downloads. */
  function progress(fraction) {
    if (failed) return;
    const percent = Math.floor(100 * Math.min(1, fraction));
    bar.firstChild.style.width = percent + '%';
    bar.setAttribute('aria-valuenow', String(percent));
  }
  function hide() {
    if (!failed) box.hidden = true;
  }
  // Offline play, once the game runs: the service worker then finds the build's files in the
  // browser's HTTP cache instead of downloading them again.
  function started() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    // Asked at every visit whether there is a new build (the browser would only now and then).
    navigator.serviceWorker.register('sw.js').then((registration) => registration.update())
      .catch((e) => console.warn('Page: no offline play, or no look for a new build [' + e + ']'));
  }
  window.moolarkLoader = { fail: fail, notice: notice, hide: hide, started: started, failed: () => failed };

  // --- can this browser run it ------------------------------------------------------------
  // The raster is compiled for WebAssembly's 128-bit SIMD: a module of one SIMD instruction.
  const simd = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0,
                               253, 15, 253, 98, 11]);
  if (typeof WebAssembly !== 'object' || !window.fetch || !window.Promise) {
    fail('This browser cannot run Moolark.', 'The game needs WebAssembly, which this browser lacks or has turned off. ' +
         'Try the newest Chrome, Firefox, Safari or Edge.', '', null);
    return;
  }
  if (files.simd && !WebAssembly.validate(simd)) {
    fail('This browser cannot run Moolark.', 'Its WebAssembly is older than the game needs. ' +
         'Update the browser, or try the newest Chrome, Firefox, Safari or Edge.', 'no WebAssembly SIMD', null);
    return;
  }

  // --- the downloads ----------------------------------------------------------------------
  // Each file's share of the bar is its share of the bytes on the wire (weight: its size
  // compressed); what arrives is counted as it is unpacked.
  const parts = [files.js, files.wasm, files.data];
  const arrived = new Map();
  const totalWeight = parts.reduce((sum, f) => sum + f.weight, 0);
  function counted(file, bytes) {
    arrived.set(file, (arrived.get(file) || 0) + bytes);
    let done = 0;
    parts.forEach((f) => { done += f.weight * Math.min(1, (arrived.get(f) || 0) / f.size); });
    progress(done / totalWeight);
  }
  function download(file) {
    return fetch(file.name, { credentials: 'same-origin' }).then((response) => {
      if (!response.ok) throw new Error(file.name + ': HTTP status ' + response.status);
      if (!response.body || !window.ReadableStream) {
        counted(file, file.size);
        return response;
      }
      const reader = response.body.getReader();
      const stream = new ReadableStream({
        pull: (controller) => reader.read().then((chunk) => {
          if (chunk.done) {
            controller.close();
            return;
          }
          counted(file, chunk.value.byteLength);
          controller.enqueue(chunk.value);
        }),
        cancel: (why) => reader.cancel(why),
      });
      return new Response(stream, { headers: response.headers });
    });
  }
  const offline = () => navigator.onLine === false;
  const downloadFailed = (e) => fail('The game could not be downloaded.',
    offline() ? 'This device is offline. Connect it to the internet, then try again.'
              : 'The connection broke off, or the game was being updated. Try again in a moment.',
    String(e && e.message || e), 'retry');

  // Compiled while it arrives, where the browser can.
  const wasm = download(files.wasm).then((response) => {
    const type = response.headers.get('Content-Type') || '';
    if (WebAssembly.compileStreaming && type.startsWith('application/wasm')) return WebAssembly.compileStreaming(response);
    return response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
  });
  const data = download(files.data).then((response) => response.arrayBuffer());
  const code = download(files.js).then((response) => response.text());
  wasm.catch(() => {});  // reported once, below
  Promise.all([code, data, wasm]).then((got) => {
    performance.mark('moolark-downloaded');
    let assets = got[1];
    Module.getPreloadedPackage = () => {
      const bytes = assets;
      assets = null;  // the file system keeps its own copy
      return bytes;
    };
    Module.instantiateWasm = (imports, receive) => {
      WebAssembly.instantiate(got[2], imports).then((instance) => receive(instance, got[2]), (e) =>
        fail('The game could not run in this browser.', 'Try again, or try the newest Chrome, Firefox, Safari or Edge.',
             String(e), 'retry'));
      return {};
    };
    const script = document.createElement('script');
    script.src = URL.createObjectURL(new Blob([got[0]], { type: 'text/javascript' }));
    script.onload = () => URL.revokeObjectURL(script.src);
    script.onerror = () => fail('The game could not start.', 'Try again.', files.js.name, 'retry');
    document.body.appendChild(script);
  }, (e) => {
    if (e instanceof WebAssembly.CompileError)
      fail('This browser cannot run Moolark.', 'Its WebAssembly cannot compile the game. ' +
           'Update the browser, or try the newest Chrome, Firefox, Safari or Edge.', String(e), null);
    else downloadFailed(e);
  });
})();
