// The page around the program (emcc --pre-js): the program's arguments from the address's
// query, its data folder kept in IndexedDB, the browser's back button as the game's Back key,
// the canvas's size and the frames of a browser without WebGL, the audio unlocked by the first
// touch, the system's share sheet, and what the page shows once the game has ended (the
// loading screen and its failures are loader.js's, window.moolarkLoader).
// The program reaches this through Module.moolarkPage; a test (or a curious parent's console)
// through window.moolark.
var Module = typeof Module !== 'undefined' ? Module : {};
(function () {
  'use strict';
  // Preferences and share pictures: the program's --data-dir, on IndexedDB.
  const dataDir = '/moolark';
  // Files the run writes when asked (record=NAME): /out/NAME, read with moolark.output(NAME).
  const outDir = '/out';
  // The options of the command line that make sense in a page, by the query's names:
  // ?scene=3&animal=2&lang=German. Any other key (a link tracker's) is left alone.
  const valueOptions = ['scene', 'animal', 'lang', 'ads', 'parental-gate', 'seed', 'fixed-dt', 'frames'];
  const fileOptions = ['record'];
  const badLink = "The address asks for something the game does not have. Play from the game's own start.";

  const canvas = document.getElementById('canvas');
  const errors = [];
  let started = false;
  let endedWith = null;  // the run's exit status once it is over

  const loader = window.moolarkLoader;

  function argumentsFromQuery() {
    const args = ['--data-dir', dataDir];
    // (Plain loops and no destructuring here and below: emscripten's minifier mangles them.)
    new URLSearchParams(location.search).forEach((value, key) => {
      if (valueOptions.includes(key)) {
        args.push('--' + key, value);
      } else if (fileOptions.includes(key)) {
        // A bare file name in the page's own folder: the address never picks a path.
        if (!/^[A-Za-z0-9_-][A-Za-z0-9._-]{0,63}$/.test(value))
          throw new Error(key + ': expected a file name of letters, digits, ".", "_" and "-", got ' + JSON.stringify(value));
        args.push('--' + key, outDir + '/' + value);
      }
    });
    return args;
  }

  // --- data folder ---------------------------------------------------------------------
  let savedSignature = '';
  let saving = false, saveAgain = false;
  function signature(dir) {
    const parts = [];
    const walk = (path) => {
      FS.readdir(path).forEach((name) => {
        if (name === '.' || name === '..') return;
        const full = path + '/' + name;
        const st = FS.stat(full);
        if (FS.isDir(st.mode)) walk(full);
        else parts.push(full + ':' + st.ino + ':' + st.size + ':' + st.mtime.getTime());
      });
    };
    try { walk(dir); } catch (e) { return savedSignature; }
    return parts.join('|');
  }
  function persist(dir) {
    const now = signature(dir);
    if (now === savedSignature) return;
    if (saving) { saveAgain = true; return; }
    savedSignature = now;
    saving = true;
    FS.syncfs(false, (err) => {
      saving = false;
      if (err) console.error('Storage: cannot save the data folder in the browser [' + err + ']');
      if (saveAgain) { saveAgain = false; persist(dir); }
    });
  }

  // --- screen wake lock ------------------------------------------------------------------
  // The browser lets go of the lock whenever the page is hidden; it is taken again on return.
  let wantAwake = false, wakeLock = null;
  function keepAwake(awake) {
    wantAwake = awake;
    if (!awake) {
      if (wakeLock) wakeLock.release();
      wakeLock = null;
    } else if (!wakeLock && navigator.wakeLock && document.visibilityState === 'visible') {
      navigator.wakeLock.request('screen').then((lock) => {
        wakeLock = lock;
        lock.addEventListener('release', () => { if (wakeLock === lock) wakeLock = null; });
      }, () => {});  // refused (a power saver, a policy): the screen may dim
    }
  }
  document.addEventListener('visibilitychange', () => { if (wantAwake) keepAwake(true); });

  // --- clipboard and files ---------------------------------------------------------------
  function copy(text) {
    if (!navigator.clipboard || !navigator.clipboard.writeText) return false;
    navigator.clipboard.writeText(text).catch((e) => console.error('ShareSheet: the browser refused the copy [' + e + ']'));
    return true;
  }
  function openFile(path, type) {
    let bytes;
    try { bytes = FS.readFile(path); } catch (e) { return false; }
    const url = URL.createObjectURL(new Blob([bytes], { type: type }));
    window.open(url, '_blank', 'noopener');
    setTimeout(() => URL.revokeObjectURL(url), 60000);  // the tab has read it by then
    return true;
  }

  // --- the canvas ------------------------------------------------------------------------
  // Its size in device pixels: exactly as the browser lays it out where it says so, else the
  // CSS size at the pixel ratio, rounded (2.6 is 2.5999999 to a float: truncating loses a row).
  let devicePixels = null;
  try {
    new ResizeObserver((entries) => {
      const box = entries[entries.length - 1].devicePixelContentBoxSize;
      if (box && box[0]) devicePixels = [box[0].inlineSize, box[0].blockSize];
    }).observe(canvas, { box: 'device-pixel-content-box' });
  } catch (e) {
    devicePixels = null;  // a browser without that box
  }
  function canvasPixels() {
    const r = canvas.getBoundingClientRect(), ratio = window.devicePixelRatio || 1;
    const rounded = [Math.round(r.width * ratio), Math.round(r.height * ratio)];
    // The box is the browser's own snapping, but stale for a moment after a change (and
    // wrong under some emulations): taken only where it agrees to the pixel.
    const near = (a, b) => Math.abs(a - b) <= 1;
    if (devicePixels && near(devicePixels[0], rounded[0]) && near(devicePixels[1], rounded[1])) return devicePixels;
    return rounded;
  }
  // Without WebGL the program draws into memory; the rectangles that changed are put on the
  // canvas straight from there.
  let context2d = null, image = null;
  function present(pixels, width, height, rects) {
    if (!context2d) context2d = canvas.getContext('2d', { alpha: false });
    if (!context2d) return;
    if (!image || image.width !== width || image.height !== height || image.data.buffer !== HEAPU8.buffer ||
        image.data.byteOffset !== pixels)
      image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height);
    for (let i = 0; i < rects.length; i += 4) context2d.putImageData(image, 0, 0, rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
  }

  // --- audio -----------------------------------------------------------------------------
  // A browser starts a page's audio only from a player's gesture: a touch as it ends, a click,
  // a key. Until one comes the game plays on silent; the first one starts the sound.
  function unlockAudio() {
    if (typeof AL === 'undefined' || !AL.contexts || AL.paused || document.visibilityState !== 'visible') return;
    Object.values(AL.contexts).forEach((context) => {
      if (context && context.audioCtx && context.audioCtx.state === 'suspended') context.audioCtx.resume().catch(() => {});
    });
  }
  ['touchend', 'pointerup', 'mousedown', 'keydown', 'click'].forEach((kind) =>
    document.addEventListener(kind, unlockAudio, { capture: true, passive: true }));

  // --- the system's share sheet ------------------------------------------------------------
  // A phone's browser hands a picture to the apps the phone shares with. Elsewhere (a
  // desktop browser) the game's own stand-in sheet shows it. The browser lets a page share
  // only just after a player's gesture: the grown-ups' check is answered by one.
  function share(title, text, path, type) {
    if (!navigator.share || !navigator.canShare) return false;
    const shared = { text: text };
    if (title) shared.title = title;
    if (path) {
      let bytes;
      try { bytes = FS.readFile(path); } catch (e) { return false; }
      // A file has a type of its own: an intent's "image/*" names a kind, not a type.
      const byName = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', ogg: 'audio/ogg', wav: 'audio/wav' };
      const fileType = !type || type.endsWith('/*') ? byName[path.split('.').pop().toLowerCase()] : type;
      shared.files = [new File([bytes], path.split('/').pop(), { type: fileType || 'application/octet-stream' })];
    }
    if (!navigator.canShare(shared)) return false;
    navigator.share(shared).then(() => console.log('ShareSheet: shared through the system'), (e) =>
      console.log('ShareSheet: the system share ended [' + (e && e.name || e) + ']'));  // cancelled, or refused
    return true;
  }

  // --- back button -----------------------------------------------------------------------
  // An entry of our own on the history: the back button takes it off, the game gets its Back
  // key and the entry goes back on, so the page stays until the game itself quits. Each entry
  // counts ours beneath it (a reload starts on one of them), so quitting knows how far back
  // the player came from.
  function ownEntries() { return (history.state && history.state.moolark) || 0; }
  function holdBackButton() {
    history.pushState({ moolark: ownEntries() + 1 }, '');
    addEventListener('popstate', () => {
      if (!started || endedWith !== null) return;  // a run that is over lets the page go
      Module._moolark_back();
      history.pushState({ moolark: ownEntries() + 1 }, '');
    });
  }

  // --- the program's run -----------------------------------------------------------------
  // The program's own one-line reason ("moolark: ..."), else the last lines it wrote.
  function reason() {
    const own = errors.filter((line) => line.startsWith('moolark: '));
    return own.length ? own[own.length - 1] : errors.slice(-3).join('\n');
  }

  function running() {
    performance.mark('moolark-running');
    started = true;
    holdBackButton();
  }
  // The loading screen stays until there is a frame to show in its place.
  function firstFrame() {
    performance.mark('moolark-first-frame');
    loader.hide();
    loader.started();
    fetchLater();
  }

  // --- files after the first frame -----------------------------------------------------------
  // What the first scenes do not need (the music) comes once the game shows: the mixer waits
  // for it by name (arrivesLater), and plays it as it arrives.
  const later = new Map(((window.moolarkFiles && window.moolarkFiles.later) || []).map((f) => [f.path, f.name]));
  function arrivesLater(path) { return later.has(path); }
  // Each is there from the start, empty, for the game to find by name.
  function placeLater() {
    later.forEach((name, path) => {
      FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
      FS.writeFile(path, new Uint8Array(0));
    });
  }
  function fetchLater() {
    later.forEach((name, path) => {
      fetch(name, { credentials: 'same-origin' }).then((response) => {
        if (!response.ok) throw new Error('HTTP status ' + response.status);
        return response.arrayBuffer();
      }).then((bytes) => {
        FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
        FS.writeFile(path, new Uint8Array(bytes));
      }).catch((e) => {
        console.warn('Page: cannot fetch ' + name + ' for ' + path + ' [' + e + ']; the game goes on without it');
      }).finally(() => later.delete(path));
    });
  }
  function ended(status, quit) {
    endedWith = status;
    if (status !== 0) {
      loader.fail('The game stopped.', 'Something went wrong inside the game. Play again to start it afresh.', reason(), 'retry');
      return;
    }
    if (!quit) return;  // --frames ran out: the last frame stays
    // Quitting, as the Back key on a phone's main menu quits: back to where the player came
    // from, past our own entry. With nowhere to go back to, an offer to play again.
    loader.notice('Bye!', '', '', 'retry');
    history.go(-(ownEntries() + 1));
  }

  try {
    Module.arguments = argumentsFromQuery();
  } catch (e) {
    Module.noInitialRun = true;
    loader.fail('This link does not fit the game.', badLink, 'moolark: ' + e.message, 'start');
  }
  Module.canvas = canvas;
  // The game's log is its debug log: errors only for what stops it.
  const isError = (line) => /^moolark: |^App: stopped|^Aborted/.test(line);
  Module.print = (text) => console.log(text);
  Module.printErr = (text) => {
    errors.push(text);
    if (isError(text)) console.error(text);
    else console.log(text);
  };
  Module.onAbort = (what) =>
    loader.fail('The game could not run in this browser.', 'Try again, or try the newest Chrome, Firefox, Safari or Edge.',
                String(what || ''), 'retry');
  Module.preRun = (Module.preRun || []).concat([() => {
    performance.mark('moolark-prerun');
    placeLater();
    // One game per data folder, as on the desktop: two tabs would each write back their own
    // copy of the preferences over the other's. The lock is held while the page lives.
    // A page being reloaded lets go of it a moment after this one asks: a few tries.
    if (navigator.locks) {
      addRunDependency('moolark-lock');
      const take = (triesLeft) => navigator.locks.request('moolark-data-folder', { ifAvailable: true }, (lock) => {
        if (lock) {
          removeRunDependency('moolark-lock');
          return new Promise(() => {});
        }
        if (triesLeft > 0) setTimeout(() => take(triesLeft - 1), 100);
        // Otherwise the run waits for ever: the game does not start here.
        else loader.notice('Moolark is open already in another tab or window of this browser.', 'Close it, then play here.', '', 'retry');
        return null;
      });
      take(10);
    }
    FS.mkdir(outDir);
    FS.mkdir(dataDir);
    try {
      FS.mount(IDBFS, {}, dataDir);
    } catch (e) {
      console.error('Storage: no IndexedDB; preferences last until the page closes [' + e + ']');
      return;
    }
    addRunDependency('moolark-data');
    FS.syncfs(true, (err) => {
      if (err) console.error('Storage: cannot read the saved data folder; starting afresh [' + err + ']');
      savedSignature = signature(dataDir);
      removeRunDependency('moolark-data');
    });
  }]);
  // main() returns at once into the page's loop; one that did not start the loop failed.
  Module.postRun = (Module.postRun || []).concat([() => {
    if (!started && !Module.noInitialRun) loader.fail('The game could not start.', badLink, reason(), 'start');
  }]);
  Module.moolarkPage = { running, firstFrame, ended, arrivesLater, persist, keepAwake, copy, openFile, canvasPixels, present, share };

  window.moolark = {
    /** The frames the game has run. */
    frame: () => Number(Module._moolark_frame_count()),
    /** Every loaded node, as the desktop's --dump-tree writes them. */
    tree: () => JSON.parse(UTF8ToString(Module._moolark_tree())),
    /** A file the run wrote (record=NAME), as text; null when there is none. */
    output: (name) => { try { return FS.readFile(outDir + '/' + name, { encoding: 'utf8' }); } catch (e) { return null; } },
    /** The lines the program wrote to its log. */
    errors: errors,
    /** The game runs (or has run) its frames. */
    started: () => started,
    /** Every file the page fetches after the first frame is in place (or given up). */
    arrived: () => later.size === 0,
    /** The run's exit status once it has ended, else null. */
    ended: () => endedWith,
    /** Ends the run after `frames` frames from the start, the last one left on the screen. */
    stopAfter: (frames) => Module._moolark_stop_after(frames),
  };
})();
