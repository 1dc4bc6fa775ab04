// HTTP GET for the program's FetchHttp (emcc --pre-js): each request's state under its id
// until the program drops it.
var Module = typeof Module !== 'undefined' ? Module : {};
(function () {
  'use strict';
  const requests = new Map();
  let nextRequest = 1;
  // A request that has not answered in `totalMs` is aborted and fails; an answer's body is
  // not read: its status is all the program asks for.
  function fetchStart(url, totalMs) {
    const id = nextRequest++;
    const r = { state: 0, status: 0, error: '', abort: new AbortController(), timer: 0 };
    requests.set(id, r);
    r.timer = setTimeout(() => {
      if (r.state !== 0) return;
      r.state = 2;
      r.error = 'no answer in ' + (totalMs / 1000) + ' s';
      r.abort.abort();
    }, totalMs);
    const options = { cache: 'no-store', credentials: 'omit', redirect: 'follow', signal: r.abort.signal };
    const answered = (response) => {
      if (r.state !== 0) return;
      clearTimeout(r.timer);
      r.state = 1;
      r.status = response.status;
      if (response.body) response.body.cancel().catch(() => {});
    };
    const failed = (e) => {
      if (r.state !== 0) return;
      clearTimeout(r.timer);
      r.state = 2;
      r.error = String(e && e.message || e);
    };
    fetch(url, options).then(answered, () => {
      if (r.state !== 0) return;
      // Another site that does not share its answers: ask only whether it answers at all.
      fetch(url, Object.assign({}, options, { mode: 'no-cors' })).then(answered, failed);
    });
    return id;
  }
  function fetchState(id) { return requests.get(id); }
  function fetchDrop(id) {
    const r = requests.get(id);
    if (r) clearTimeout(r.timer);
    if (r && r.state === 0) r.abort.abort();
    requests.delete(id);
  }

  Module.moolarkFetch = { start: fetchStart, state: fetchState, drop: fetchDrop };
})();
