// HTTP GET for the program's FetchHttp (emcc --pre-js): each request's state under its id
// until the program drops it.
var Module = typeof Module !== 'undefined' ? Module : {};
(function () {
  'use strict';
  const requests = new Map();
  let nextRequest = 1;
  function fetchStart(url) {
    const id = nextRequest++;
    const r = { state: 0, status: 0, error: '', abort: new AbortController() };
    requests.set(id, r);
    const options = { cache: 'no-store', credentials: 'omit', redirect: 'follow', signal: r.abort.signal };
    const failed = (e) => { r.state = 2; r.error = String(e && e.message || e); };
    fetch(url, options).then((response) => { r.state = 1; r.status = response.status; }, () =>
      // Another site that does not share its answers: ask only whether it answers at all.
      fetch(url, Object.assign({}, options, { mode: 'no-cors' })).then((response) => { r.state = 1; r.status = response.status; }, failed));
    return id;
  }
  function fetchState(id) { return requests.get(id); }
  function fetchDrop(id) {
    const r = requests.get(id);
    if (r && r.state === 0) r.abort.abort();
    requests.delete(id);
  }

  Module.moolarkFetch = { start: fetchStart, state: fetchState, drop: fetchDrop };
})();
