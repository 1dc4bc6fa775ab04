#!/usr/bin/env python3
"""How fast the page loads on a phone's network: the page built by make web, served on
127.0.0.1 by tools/web/serve.py, opened in headless Chromium at a phone's shape (412 x 915 at
2.6, touch) under the browser's own network throttling (9 Mbit/s down and up, 40 ms round
trips), each run in a new profile:

  cold      the first visit: nothing cached
  warm      the second visit, from the browser's HTTP cache (the service worker bypassed)
  offline   a later visit with the network gone: the service worker serves everything

It reports the first drawn frame (the program's first frame, from the navigation's start) and
the bytes the network carried on the cold visit, as medians, against the goals.

  bench/web/loading.py [BUILD_DIR] [--runs N] [--cpu-throttle RATE]

Run it pinned as the other benchmarks are (taskset -c 0,1)."""
import argparse
import os
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path[:0] = [os.path.join(ROOT, "tests", "web"), os.path.join(ROOT, "tools", "web")]
import serve  # noqa: E402
from chromium import Chromium  # noqa: E402

MBIT = 9
LATENCY_MS = 40
GOALS = {"wire": 3.5 * 1024 * 1024, "cold": 3.0, "offline": 0.5}


def first_frame(browser, url, timeout=60):
    """Seconds from the navigation's start to the program's first frame."""
    browser.open(url)
    browser.wait_for("performance.getEntriesByName('moolark-first-frame').length > 0", timeout=timeout,
                     what="the first frame")
    marks = browser.evaluate("Object.fromEntries(['moolark-downloaded', 'moolark-prerun', 'moolark-running', 'moolark-first-frame']"
                             ".map(n => [n.slice(8), performance.getEntriesByName(n)[0].startTime]))")
    print("  " + ", ".join(f"{k} {v / 1000:.3f}" for k, v in marks.items()), file=sys.stderr)
    return marks["first-frame"] / 1000


def throttle(browser, offline=False):
    browser.page("Network.enable")
    browser.page("Network.emulateNetworkConditions", offline=offline, latency=LATENCY_MS,
                 downloadThroughput=MBIT * 1e6 / 8, uploadThroughput=MBIT * 1e6 / 8)


def wire_bytes(browser):
    """The bytes the network carried for the page's requests since the last call."""
    total = 0
    while not browser.events.empty():
        event = browser.events.get()
        if event.get("method") == "Network.loadingFinished":
            total += event["params"]["encodedDataLength"]
    return total


def one_run(url, cpu_throttle, webgl):
    with Chromium(412, 915, 2.6, webgl=webgl) as browser:
        if cpu_throttle > 1:
            browser.page("Emulation.setCPUThrottlingRate", rate=cpu_throttle)
        throttle(browser)
        wire_bytes(browser)
        cold = first_frame(browser, url)
        browser.wait_for("moolark.arrived()", what="the files after the first frame")
        time.sleep(0.5)  # the last requests finish (the manifest, an icon)
        wire = wire_bytes(browser)
        # The service worker in place, with the build in its cache.
        browser.wait_for("navigator.serviceWorker.controller && caches.keys().then(k => k.length == 1)",
                         what="the service worker's cache")
        browser.page("Network.setBypassServiceWorker", bypass=True)
        warm = first_frame(browser, url)
        browser.page("Network.setBypassServiceWorker", bypass=False)
        throttle(browser, offline=True)
        offline = first_frame(browser, url)
        return {"cold": cold, "warm": warm, "offline": offline, "wire": wire}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cpu-throttle", type=float, default=1, help="Chromium's CPU throttling rate (4: a phone)")
    parser.add_argument("--without-webgl", action="store_true", help="a browser without WebGL (no GL set-up to pay)")
    args = parser.parse_args()
    page = os.path.join(os.path.abspath(args.build), "web")
    if not os.path.isfile(os.path.join(page, "index.html")):
        sys.exit(f"loading: no page in '{page}': run make web first")
    server = serve.serve(page, 0, quiet=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html"
    runs = []
    for i in range(args.runs):
        runs.append(one_run(url, args.cpu_throttle, not args.without_webgl))
        print(f"run {i + 1}: " + ", ".join(f"{k} {v:.3f} s" if k != "wire" else f"wire {v / 1048576:.2f} MiB"
                                           for k, v in runs[-1].items()), file=sys.stderr)
    server.shutdown()
    median = {k: statistics.median(r[k] for r in runs) for k in runs[0]}
    with open(os.path.join(page, "size.txt")) as f:
        size = f.read().splitlines()[-2].split()[4]  # the packager's own sum, brotli or gzip
    ok = lambda met: "ok" if met else "MISSED"
    print(f"\nThe page at 412x915 x2.6, {MBIT} Mbit/s and {LATENCY_MS} ms round trips"
          f"{', without WebGL' if args.without_webgl else ', WebGL on SwiftShader'}"
          f"{f', CPU throttled {args.cpu_throttle:g}x' if args.cpu_throttle > 1 else ''}; medians of {args.runs} runs:\n")
    print("| visit | first drawn frame [s] | goal |")
    print("|---|---|---|")
    print(f"| cold (nothing cached) | {median['cold']:.2f} | <= {GOALS['cold']} s ({ok(median['cold'] <= GOALS['cold'])}) |")
    print(f"| warm (HTTP cache, no service worker) | {median['warm']:.2f} | |")
    print(f"| offline (the service worker) | {median['offline']:.2f} | <= {GOALS['offline']} s "
          f"({ok(median['offline'] <= GOALS['offline'])}) |")
    print(f"\nOver the wire on the cold visit: {median['wire'] / 1048576:.2f} MiB "
          f"(the build's files as sent: {int(size) / 1048576:.2f} MiB; goal <= 3.5 MiB: "
          f"{ok(median['wire'] <= GOALS['wire'])})")


if __name__ == "__main__":
    main()
