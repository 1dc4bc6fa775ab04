#!/usr/bin/env python3
"""Script time per frame of the page with and without WebAssembly SIMD, as a phone runs it:
headless Chromium without WebGL (the program's own raster draws every frame) at a phone's
412 x 915 at 2.6, its CPU throttled 4x, in the game scene at rest and with a finger pulling a
teat all along. The two builds are measured in turns in one run (this machine is noisy).

  tools/web/build build && tools/web/build build --no-simd
  taskset -c 0,1 bench/web/frames.py [BUILD_DIR] [--runs N] [--frames N]

Script time is Chromium's own count (Performance.getMetrics: ScriptDuration, which the
throttling stretches as it does the rest) over the frames the game ran."""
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

WIDTH, HEIGHT, SCALE = 412, 915, 2.6
TEAT = "Canvas/gameMenu/cow_teat1/touch"


def metrics(browser):
    values = {m["name"]: m["value"] for m in browser.page("Performance.getMetrics")["metrics"]}
    return values["ScriptDuration"], browser.evaluate("moolark.frame()")


def measure(url, frames, pulling, throttle):
    """Milliseconds of script a frame."""
    with Chromium(WIDTH, HEIGHT, SCALE, webgl=False) as browser:
        browser.page("Performance.enable")
        browser.open(url)
        browser.wait_for("window.moolark && moolark.frame() >= 60", what="the game scene")
        browser.page("Emulation.setCPUThrottlingRate", rate=throttle)
        point = next(n["rect"] for n in browser.evaluate("moolark.tree()")["nodes"] if n["path"] == TEAT)
        x, y = point["x"] + point["w"] / 2, HEIGHT - (point["y"] + point["h"] * 0.75)
        script0, frame0 = metrics(browser)
        step = 0
        while browser.evaluate("moolark.frame()") < frame0 + frames:
            if pulling:  # down, a drag of 90 px over about eight moves, up; again
                phase = step % 10
                if phase == 0:
                    browser.touch("touchStart", x, y)
                elif phase < 9:
                    browser.touch("touchMove", x, y + 11 * phase)
                else:
                    browser.touch("touchEnd", x, y + 90)
                step += 1
            time.sleep(0.016)
        script1, frame1 = metrics(browser)
        return 1000 * (script1 - script0) / (frame1 - frame0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--frames", type=int, default=240)
    parser.add_argument("--cpu-throttle", type=float, default=4)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    pages = {"SIMD": os.path.join(build, "web"), "no SIMD": os.path.join(build, "web-nosimd")}
    servers = {}
    for name, page in pages.items():
        if not os.path.isfile(os.path.join(page, "index.html")):
            sys.exit(f"frames: no page in '{page}': run tools/web/build {args.build}"
                     f"{' --no-simd' if name == 'no SIMD' else ''} first")
        servers[name] = serve.serve(page, 0, quiet=True)
        threading.Thread(target=servers[name].serve_forever, daemon=True).start()
    scenes = {"at rest": False, "pulling": True}
    results = {(build_name, scene): [] for build_name in pages for scene in scenes}
    for run in range(args.runs):
        for scene, pulling in scenes.items():
            for name, server in servers.items():
                url = f"http://127.0.0.1:{server.server_address[1]}/index.html?scene=3&animal=1&seed=7"
                ms = measure(url, args.frames, pulling, args.cpu_throttle)
                results[(name, scene)].append(ms)
                print(f"run {run + 1}: {name}, {scene}: {ms:.2f} ms of script a frame", file=sys.stderr)
    print(f"\nScript time a frame, Chromium without WebGL at {WIDTH}x{HEIGHT} x{SCALE}, CPU throttled "
          f"{args.cpu_throttle:g}x, game scene; medians of {args.runs} runs of {args.frames} frames:\n")
    print("| scene | SIMD [ms] | no SIMD [ms] | SIMD / no SIMD |")
    print("|---|---|---|---|")
    for scene in scenes:
        simd = statistics.median(results[("SIMD", scene)])
        plain = statistics.median(results[("no SIMD", scene)])
        print(f"| {scene} | {simd:.2f} | {plain:.2f} | {simd / plain:.2f}x |")
    for server in servers.values():
        server.shutdown()


if __name__ == "__main__":
    main()
