#!/usr/bin/env python3
"""The browser version, built by make web, in Debian's headless Chromium (with WebGL and without)
and Firefox ESR: served on 127.0.0.1, played with real input events, checked against the desktop
program; installed as an app, played offline, updated to a new build.

  tests/web/test_page.py [BUILD_DIR] [unittest's options and names]   (make web-test runs it)

The same play-through runs in each browser (PlayThrough), and in Chromium as a browser without
WebAssembly SIMD (the page's build without it), which is played offline too; the rest of the
page's behaviour in Chromium with WebGL. Pictures and logs of a failed check are left in
BUILD_DIR/web-test."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path[:0] = [HERE, os.path.join(ROOT, "tools", "web"), os.path.join(ROOT, "bench", "side_by_side")]
import serve  # noqa: E402
import shotdiff  # noqa: E402
from chromium import Chromium  # noqa: E402
from firefox import Firefox  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 and not sys.argv[1].startswith("-") else os.path.join(ROOT, "build"))
OUT = os.path.join(BUILD, "web-test")
WIDTH, HEIGHT = 540, 960
# The frame time both programs play with, so that frame N is the same moment in both.
FIXED_DT = "0.0166667"
BUCKET = "Canvas/gameMenu/bucket_/bucketFull"


def node(tree, path):
    return next(n for n in tree["nodes"] if n["path"] == path)


def component(tree, path, kind):
    return next(c for c in node(tree, path)["components"] if c["type"] == kind)


def worker_lists():
    """The built service worker's version, the files it keeps for every browser, and each
    build's own ({"simd": [...], "plain": [...]})."""
    with open(os.path.join(BUILD, "web", "sw.js")) as f:
        worker = f.read()
    version = re.search(r"const VERSION = '([0-9a-f]+)'", worker).group(1)
    files = json.loads(re.search(r"const FILES = (\[.*\]);", worker).group(1))
    builds = json.loads(re.search(r"const BUILDS = (\{.*\});", worker).group(1))
    return version, files, builds


def wasm_of(build):
    """The WebAssembly of `build` ("simd" or "plain"), by name."""
    return [name for name in worker_lists()[2][build] if name.endswith(".wasm")]


def digits_of(words):
    """'seven, two, five' -> '725' (the grown-ups' check, in English)."""
    names = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]
    return "".join(str(names.index(w)) for w in re.findall(r"[a-z]+", words.lower()) if w in names)


class PageTest(unittest.TestCase):
    """The page served from BUILD/web in one browser (make_browser) for each test."""

    @staticmethod
    def make_browser(width, height, scale=1):
        return Chromium(width, height, scale)

    # The build the page picks in that browser: "simd", or "plain" where it has no WebAssembly SIMD.
    build = "simd"

    @classmethod
    def setUpClass(cls):
        os.makedirs(OUT, exist_ok=True)
        cls.server = serve.serve(os.path.join(BUILD, "web"), 0, quiet=True)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.base = f"http://127.0.0.1:{cls.server.server_address[1]}/index.html"

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()

    def setUp(self):
        self.browser = self.make_browser(WIDTH, HEIGHT)

    def tearDown(self):
        self.browser.close()  # (Firefox reads the page's log as it closes)
        with open(os.path.join(OUT, ".".join(self.id().split(".")[-2:]) + ".console.txt"), "w") as f:
            f.writelines(f"{kind}: {text}\n" for kind, text in self.browser.console)

    # --- helpers ---------------------------------------------------------------------------
    def start(self, query, frames=10):
        """Opens the page with `query` and waits until the game has run `frames` frames."""
        self.browser.open(f"{self.base}?{query}")
        self.browser.wait_for(f"window.moolark && moolark.started() && moolark.frame() >= {frames}",
                              what="the game's first frames")

    def tree(self):
        return json.loads(self.browser.evaluate("JSON.stringify(moolark.tree())"))

    def wait_frames(self, count):
        self.browser.wait_for(f"moolark.frame() >= {self.browser.evaluate('moolark.frame()') + count}")

    def fill(self):
        return component(self.tree(), BUCKET, "Image")["fillAmount"]

    def point_in(self, path, up=0.75):
        """CSS pixels from the top-left of a point in a node's rectangle (`up` of its height)."""
        rect = node(self.tree(), path)["rect"]
        return rect["x"] + rect["w"] / 2, self.browser.height - (rect["y"] + rect["h"] * up)

    def wasm_fetched(self):
        """The WebAssembly files the page has fetched (from the server or its cache), by name."""
        return self.browser.evaluate("performance.getEntriesByType('resource').map(r => new URL(r.name).pathname)"
                                     ".filter(p => p.endsWith('.wasm')).map(p => p.split('/').pop())")

    def service_worker_ready(self):
        self.browser.wait_for("navigator.serviceWorker.controller && navigator.serviceWorker.controller.state == 'activated'",
                              what="the service worker")

    def caches(self):
        """Each of the page's caches with the names it holds."""
        return self.browser.evaluate("""(async () => { const all = {};
            for (const name of await caches.keys())
              all[name] = (await (await caches.open(name)).keys()).map(r => new URL(r.url).pathname.slice(1)).sort();
            return all; })()""")

    def sources_played(self):
        """How many of the browser's OpenAL sources have been played (heard once its audio runs)."""
        return self.browser.evaluate("Object.values(AL.currentCtx.sources).filter(s => s.state != 0x1011).length")

    # Of the pixels, how many may be far from the desktop's.
    far_share = 0.002

    def assert_alike(self, web_png, desk_png, what):
        """The two pictures differ by little on average and hardly anywhere by much."""
        width, height, web_pixels = shotdiff.read_png(web_png)
        desk_pixels = shotdiff.read_png(desk_png)[2]
        diff = [[max(abs(p - q) for p, q in zip(a, b)) for a, b in zip(row_a, row_b)]
                for row_a, row_b in zip(web_pixels, desk_pixels)]
        picture = os.path.join(OUT, os.path.basename(web_png).replace(".png", "-difference.png"))
        shotdiff.write_png(picture, width, height, [[(min(255, 4 * d),) * 3 for d in row] for row in diff])
        levels = [d for row in diff for d in row]
        far = sum(d > 48 for d in levels) / len(levels)
        mean = sum(levels) / len(levels)
        print(f"\n{type(self).__name__}: browser vs desktop at {what}: mean difference {mean:.2f} levels, "
              f"{100 * far:.3f}% of pixels more than 48 apart", file=sys.stderr)
        self.assertLess(mean, 1.5, f"see {picture}")
        self.assertLess(far, self.far_share, f"see {picture}")

    def pull(self, path, kind):
        """Drags down on a teat's touch area by touch or with the mouse, a move per frame or so."""
        x, y = self.point_in(path)
        send = self.browser.touch if kind == "touch" else self.browser.mouse
        names = {"touch": ("touchStart", "touchMove", "touchEnd"), "mouse": ("mousePressed", "mouseMoved", "mouseReleased")}
        down, move, up = names[kind]
        send(down, x, y)
        for step in range(1, 9):
            time.sleep(0.02)
            send(move, x, y + 12 * step)
        send(up, x, y + 96)



class PlayThrough:
    """What every browser plays the same way."""

    def test_pulls_by_touch_and_mouse_squirt_and_the_frame_matches_the_desktop(self):
        query = f"scene=3&animal=1&seed=7&fixed-dt={FIXED_DT}&record=pulls.jsonl"
        self.start(query, frames=30)
        self.assertEqual(self.wasm_fetched(), wasm_of(self.build), "the build for this browser, and only that")
        self.assertEqual(self.fill(), 0)
        # The browser's own autoplay policy: silent until the player's first gesture.
        state = "AL.currentCtx ? AL.currentCtx.audioCtx.state : 'none'"
        if self.browser.kind == "chromium":
            self.assertEqual(self.browser.evaluate(state), "suspended", "no sound before a gesture")
        sounding = self.sources_played()
        self.pull("Canvas/gameMenu/cow_teat1/touch", "touch")
        self.browser.wait_for(f"moolark.tree().nodes.find(n => n.path == '{BUCKET}').components[0].fillAmount > 0.019",
                              what="the first squirt's fill")
        self.browser.wait_for(f"{state} == 'running'", what="the sound started by the first touch")
        self.pull("Canvas/gameMenu/cow_teat3/touch", "mouse")
        self.browser.wait_for(f"moolark.tree().nodes.find(n => n.path == '{BUCKET}').components[0].fillAmount > 0.039",
                              what="the second squirt's fill")
        self.assertGreater(self.sources_played(), sounding, "a squirt reached the browser's audio")
        # The mix passes the limiter's curve on its way to the speakers: a sound at -12 dBFS as it
        # was made, a sum of four at full scale held below the ceiling (-0.5 dBFS).
        quiet, loud = self.browser.evaluate("""(() => { const l = AL.currentCtx.limiter, c = l.shaper.curve;
            const at = (u) => c[Math.round((u / l.headroom + 1) / 2 * (c.length - 1))];
            return [at(0.25), at(4)]; })()""")
        self.assertAlmostEqual(quiet, 0.25, places=4)
        self.assertLess(loud, 10 ** (-0.5 / 20) + 1e-6)
        self.wait_frames(30)  # the fill's tween is over, the splashes have fallen
        last = self.browser.evaluate("moolark.frame()") + 2
        self.browser.evaluate(f"moolark.stopAfter({last})")
        self.browser.wait_for("moolark.ended() !== null", what="the run's end")
        self.assertEqual(self.browser.evaluate("moolark.ended()"), 0)
        self.assertEqual(self.browser.evaluate("moolark.frame()"), last)
        web_tree = self.tree()
        web_shot = self.browser.screenshot()
        record = self.browser.evaluate("moolark.output('pulls.jsonl')")
        kinds = [json.loads(line)["id"] for line in record.splitlines() if json.loads(line)["type"] == "down"]
        self.assertEqual(kinds, [0, -1], "one finger, then the mouse")

        # The desktop program, headless, played the same input at the same frames.
        with tempfile.TemporaryDirectory() as scratch:
            replay = os.path.join(scratch, "pulls.jsonl")
            with open(replay, "w") as f:
                f.write(record)
            desk_png, desk_tree = os.path.join(OUT, "desktop.png"), os.path.join(scratch, "tree.json")
            run = subprocess.run([os.path.join(BUILD, "moolark"), "--headless", "--size", f"{WIDTH}x{HEIGHT}",
                                  "--scene", "3", "--animal", "1", "--seed", "7", "--fixed-dt", FIXED_DT,
                                  "--replay", replay, "--frames", str(last), "--screenshot", f"{last}:{desk_png}",
                                  "--dump-tree", desk_tree, "--data-dir", os.path.join(scratch, "data")],
                                 capture_output=True, text=True, timeout=120)
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(desk_tree) as f:
                desk = json.load(f)
        for path, kind, field in [(BUCKET, "Image", "fillAmount"), ("Canvas/GameController", "Manager", "time"),
                                  ("Canvas/GameController", "Manager", "score")]:
            self.assertEqual(component(web_tree, path, kind)[field], component(desk, path, kind)[field], f"{path} {field}")

        web_png = os.path.join(OUT, f"{type(self).__name__}.png")
        with open(web_png, "wb") as f:
            f.write(web_shot)
        width, height, web_pixels = shotdiff.read_png(web_png)
        self.assertEqual((width, height), (WIDTH, HEIGHT))
        self.assert_alike(web_png, desk_png, f"frame {last}")
        if self.browser.kind == "chromium":
            self.assertEqual([t for kind, t in self.browser.console if kind == "error"], [], "errors only for errors")

    def test_the_game_fills_the_window_at_any_shape_and_pixel_density(self):
        """Every device pixel drawn, and sharp: at a phone's 412 x 915 at 2.6 the frame is the
        desktop's at 1071 x 2379, pixel for pixel."""
        cases = [(900, 500, 1), (400, 700, 2), (412, 915, 2.6)]
        if self.browser.kind == "firefox":  # its pixel ratio is the profile's
            self.browser.close()
            self.browser = self.make_browser(WIDTH, HEIGHT, 2)
            cases = [(900, 500, 2), (500, 650, 2)]  # a window at least 500 wide
        self.start("scene=3&animal=1")
        for width, height, scale in cases:
            self.browser.resize(width, height, scale)
            want = {"w": round(width * scale), "h": round(height * scale)}
            self.browser.wait_for(f"moolark.tree().screen.w == {want['w']} && moolark.tree().screen.h == {want['h']}",
                                  what=f"a {width}x{height} window at {scale}x")
            canvas = self.browser.evaluate("(() => { const c = document.getElementById('canvas');"
                                           " const r = c.getBoundingClientRect();"
                                           " return [c.width, c.height, r.left, r.top, r.width, r.height]; })()")
            self.assertEqual(canvas, [want["w"], want["h"], 0, 0, width, height])
        # The last shape's frame, whole, against the desktop's at the same pixels.
        frames = 20
        self.browser.open(f"{self.base}?scene=3&animal=1&seed=7&fixed-dt={FIXED_DT}&frames={frames}")
        self.browser.wait_for("window.moolark && moolark.ended() !== null", what="the run's end")
        web_png = os.path.join(OUT, f"{type(self).__name__}-{want['w']}x{want['h']}.png")
        with open(web_png, "wb") as f:
            f.write(self.browser.screenshot())
        self.assertEqual(shotdiff.read_png(web_png)[:2], (want["w"], want["h"]))
        desk_png = os.path.join(OUT, f"desktop-{want['w']}x{want['h']}.png")
        with tempfile.TemporaryDirectory() as scratch:
            run = subprocess.run([os.path.join(BUILD, "moolark"), "--headless", "--size", f"{want['w']}x{want['h']}",
                                  "--scene", "3", "--animal", "1", "--seed", "7", "--fixed-dt", FIXED_DT,
                                  "--frames", str(frames), "--screenshot", f"{frames}:{desk_png}",
                                  "--data-dir", os.path.join(scratch, "data")], capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assert_alike(web_png, desk_png, f"{want['w']}x{want['h']}")



class OfflinePlay:
    """Installed as an app and played offline, with the build the browser runs."""

    def test_the_page_installs_as_an_app_and_plays_offline(self):
        version, files, builds = worker_lists()
        self.start("scene=1")
        self.service_worker_ready()
        self.assertEqual(self.browser.page("Page.getInstallabilityErrors")["installabilityErrors"], [])
        manifest = self.browser.page("Page.getAppManifest")
        self.assertEqual(manifest.get("errors"), [])
        # Every file of the version in its cache, of the program only the build this browser
        # runs, and nothing else.
        cache = f"moolark-{version}-{self.build}"
        self.browser.wait_for(f"caches.has('{cache}')", what="the build's cache")
        self.assertEqual(self.caches(), {cache: sorted(files + builds[self.build])})
        # The server gone: the page, its program, WebAssembly and assets come from the cache.
        self.server.shutdown()
        self.server.server_close()
        try:
            self.browser.reload()
            self.browser.wait_for("window.moolark && moolark.started() && moolark.frame() >= 10", what="the offline game")
            self.assertEqual(self.tree()["scene"], 1)
            self.assertEqual(self.wasm_fetched(), wasm_of(self.build))
            self.browser.open(f"{self.base}?scene=3&animal=2")  # another address of the same page
            self.browser.wait_for("window.moolark && moolark.started() && moolark.frame() >= 10", what="the offline game scene")
        finally:
            type(self).setUpClass()  # a server for the tests after this one


class ChromiumPage(PlayThrough, OfflinePlay, PageTest):
    """Chromium with WebGL (on the processor): the play-through and everything else."""

    def fill_the_bucket(self):
        """Pulls a teat until the share screen is in."""
        x, y = self.point_in("Canvas/gameMenu/cow_teat1/touch")
        for _ in range(60):  # 0.02 a squirt; the share screen comes at 0.88
            if node(self.tree(), "Canvas/gameMenu/share_")["visible"]:
                break
            self.browser.touch("touchStart", x, y)
            for step in range(1, 4):
                time.sleep(0.02)
                self.browser.touch("touchMove", x, y + 30 * step)
            self.browser.touch("touchEnd", x, y + 90)
        self.browser.wait_for("moolark.tree().nodes.find(n => n.path == 'Canvas/gameMenu/share_').visible",
                              what="the share screen")
        self.wait_frames(40)  # the screen's own entrance

    def click(self, path):
        x, y = self.point_in(path, up=0.5)
        self.browser.mouse("mousePressed", x, y)
        self.browser.mouse("mouseReleased", x, y)

    def saved_prefs(self):
        """The preferences file as the page's file system has it (after a reload: from IndexedDB)."""
        text = self.browser.evaluate("(() => { try { return FS.readFile('/moolark/prefs.json', {encoding: 'utf8'}); }"
                                     " catch (e) { return null; } })()")
        return json.loads(text) if text else None

    def test_preferences_are_kept_in_the_browser_across_a_reload(self):
        self.start("scene=3&animal=1")
        self.click("Canvas/gameMenu/upPanel_/sound")
        self.browser.wait_for("moolark.tree().nodes.find(n => n.path == 'Canvas/gameMenu/upPanel_/sound')"
                              ".components[0].sprite == 'ui/sound_off'", what="the sound switched off")
        # Written to IndexedDB a moment after the frame that changed it; a reload starts from
        # there with a fresh file system.
        time.sleep(0.5)
        self.browser.reload()
        self.browser.wait_for("window.moolark && moolark.started() && moolark.frame() >= 5", what="the reloaded game")
        self.assertEqual(self.saved_prefs()["ints"].get("sound"), 1)
        icon = component(self.tree(), "Canvas/gameMenu/upPanel_/sound", "Image")
        self.assertEqual(icon["sprite"], "ui/sound_off", "the reloaded game starts muted")

    def test_a_second_tab_waits_while_the_game_runs_in_the_first(self):
        self.start("scene=3&animal=1")
        tab = self.browser.second_tab(f"{self.base}?scene=3&animal=1")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and "open already" not in (self.browser.evaluate_in(tab, "document.body && document.body.innerText") or ""):
            time.sleep(0.05)
        self.assertIn("open already in another tab", self.browser.evaluate_in(tab, "document.body.innerText"))
        time.sleep(0.3)
        self.assertFalse(self.browser.evaluate_in(tab, "moolark.started()"), "the second game does not start")
        self.assertTrue(self.browser.evaluate("moolark.ended() === null"), "the first plays on")

    def test_the_browsers_back_button_is_the_back_key_and_quitting_leaves_the_page(self):
        self.start("scene=3&animal=1")
        self.browser.reload()  # a reload starts on the page's own history entry
        self.browser.wait_for("window.moolark && moolark.started() && moolark.frame() >= 5", what="the reloaded game")
        self.browser.evaluate("history.back()")
        self.browser.wait_for("moolark.tree().scene == 1", what="the main menu after the back button")
        self.wait_frames(5)
        self.assertTrue(self.browser.evaluate("moolark.ended() === null"), "the page stays while the game runs")
        # Escape on the main menu quits, as Back does on a phone: the page goes back to where
        # the player came from (here, the blank page the browser started on).
        self.browser.key("Escape", "Escape", 27)
        self.browser.wait_for("location.href == 'about:blank'", what="leaving the page")

    def test_options_come_from_the_query_and_a_bad_one_is_named_on_the_page(self):
        self.start("scene=0&lang=German&utm_source=newsletter")  # a link tracker's key is left alone
        header = component(self.tree(), "Canvas/policy/portrait/panel/header", "Text")
        self.assertEqual(header["text"], "Willkommen bei Moolark!")
        self.assertEqual(self.browser.evaluate("document.documentElement.lang"), "de", "the page is in the game's language")
        self.start("scene=3&animal=2")
        self.assertTrue(any("goat" in n["path"] for n in self.tree()["nodes"] if n["visible"]))
        for query, line in [("scene=99", "--scene: no scene 99"), ("animal=0", "--animal: expected an animal number"),
                            ("record=../moolark/prefs.json", "record: expected a file name")]:
            self.browser.open(f"{self.base}?{query}")
            self.browser.wait_for("!!document.querySelector('#status .detail')", what=f"the error of ?{query}")
            time.sleep(0.3)  # what comes after the failure does not write over it
            text = self.browser.evaluate("document.getElementById('status').innerText")
            self.assertIn(line, text)
            self.assertIn(text.splitlines()[0], ["The game could not start.", "This link does not fit the game."])
            self.assertIn("start", text.splitlines()[1], "what to try")
            self.assertFalse(self.browser.evaluate("moolark.started()"))
            # On a panel of its own over whatever the canvas shows, with a way back into the game.
            self.assertEqual(self.browser.evaluate("getComputedStyle(document.getElementById('status')).backgroundColor"),
                             "rgb(124, 196, 240)")
            self.assertEqual(self.browser.evaluate("document.querySelector('#status button').getAttribute('aria-label')"),
                             "Play from the start")

    def test_one_progress_bar_counts_everything_the_page_downloads(self):
        self.browser.add_script("""window.progress = [];
            new MutationObserver(() => { const bar = document.querySelector('#status .bar');
              if (bar && bar.getAttribute('aria-valuenow'))
                window.progress.push([performance.now(), Number(bar.getAttribute('aria-valuenow'))]);
            }).observe(document, { subtree: true, attributes: true, attributeFilter: ['aria-valuenow'] });""")
        self.browser.page("Network.enable")
        self.browser.page("Network.emulateNetworkConditions", offline=False, latency=20,
                          downloadThroughput=30e6 / 8, uploadThroughput=30e6 / 8)
        self.start("scene=1")
        progress = self.browser.evaluate("window.progress")
        ends = dict(self.browser.evaluate("performance.getEntriesByType('resource').filter(r => /moolark\\./.test(r.name))"
                                          ".map(r => [r.name.split('.').pop(), r.responseEnd])"))
        self.assertEqual(set(ends), {"js", "wasm", "data"})
        values = [v for _, v in progress]
        self.assertEqual(values, sorted(values), "it only goes forward")
        self.assertEqual(values[-1], 100)
        self.assertGreater(len(set(values)), 10, "it moves as the bytes arrive")
        # Full only once the last of the three files is in, not at the end of the first.
        first, last = min(ends.values()), max(ends.values())
        self.assertTrue(all(v < 100 for t, v in progress if t < first), "short of full before any file is in")
        between = [v for t, v in progress if first + 20 < t < last - 20]
        self.assertTrue(between and all(v < 100 for v in between), f"short of full between {first:.0f} and {last:.0f} ms")

    def test_a_browser_without_webassembly_is_told_so_in_plain_words(self):
        self.browser.add_script("delete window.WebAssembly;")
        self.browser.open(self.base)
        self.browser.wait_for("!!document.querySelector('#status h1')", what="the error screen")
        text = self.browser.evaluate("document.getElementById('status').innerText")
        self.assertIn("This browser cannot run Moolark.", text)
        self.assertIn("newest Chrome, Firefox, Safari or Edge", text)
        self.assertIsNone(self.browser.evaluate("document.querySelector('#status button')"), "a retry would fail the same")

    def test_a_broken_download_and_webassembly_too_old_are_told_for_either_build(self):
        """With SIMD and without, the page asks only for its own build's WebAssembly; a download
        that breaks off offers to try again, WebAssembly that cannot compile the game offers
        nothing that would fail the same way again."""
        asking = """window.asked = []; const plainFetch = window.fetch;
            window.fetch = (url, options) => { window.asked.push(String(url));
              return window.broken && String(url).endsWith('.wasm') ? Promise.reject(new TypeError('Failed to fetch'))
                                                                     : plainFetch(url, options); };"""
        cases = [("window.broken = true;", "The game could not be downloaded.", "Play again"),
                 ("WebAssembly.compileStreaming = WebAssembly.compile = () =>"
                  " Promise.reject(new WebAssembly.CompileError('unknown opcode'));", "This browser cannot run Moolark.", None)]
        for build in ("simd", "plain"):
            for script, title, button in cases:
                with self.subTest(build=build, title=title):
                    self.browser.close()
                    self.browser = Chromium(WIDTH, HEIGHT, simd=build == "simd")
                    self.browser.add_script(asking + script)
                    self.browser.open(self.base)
                    self.browser.wait_for("!!document.querySelector('#status h1')", what="the error screen")
                    time.sleep(0.3)  # what comes after the failure does not write over it
                    self.assertEqual(self.browser.evaluate("document.querySelector('#status h1').textContent"), title)
                    self.assertEqual(self.browser.evaluate("(b => b && b.getAttribute('aria-label'))"
                                                           "(document.querySelector('#status button'))"), button)
                    asked = self.browser.evaluate("window.asked.filter(u => u.endsWith('.wasm'))")
                    self.assertEqual(asked, wasm_of(build))

    def test_a_new_build_replaces_the_cache_whole_on_the_next_visit(self):
        site = tempfile.mkdtemp(prefix="moolark-site-")
        server = serve.serve(site, 0, quiet=True)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        url = f"http://127.0.0.1:{server.server_address[1]}/index.html"

        def deploy(version, worker_version=None):
            """The build as a new version would be (only the version differs); with
            `worker_version`, a service worker of yet another one, as while a server is half-updated."""
            shutil.rmtree(site)
            shutil.copytree(os.path.join(BUILD, "web"), site)
            with open(os.path.join(site, "index.html")) as f:
                old = re.search(r'name="moolark-version" content="([0-9a-f]+)"', f.read()).group(1)
            for name, new in (("index.html", version), ("sw.js", worker_version or version)):
                path = os.path.join(site, name)
                with open(path) as f:
                    text = f.read().replace(old, new)
                with open(path, "w") as f:
                    f.write(text)
                for packed in (path + ".gz", path + ".br"):
                    if os.path.exists(packed):
                        os.remove(packed)
        try:
            deploy("a" * 16)
            self.browser.open(url)
            self.service_worker_ready()
            self.browser.wait_for(f"caches.has('moolark-{'a' * 16}-simd')", what="the first build's cache")
            # A service worker of another build than the page it finds is not installed.
            deploy("b" * 16, worker_version="c" * 16)
            self.browser.reload()
            self.browser.wait_for("moolark.started()", what="the game")
            self.browser.evaluate("navigator.serviceWorker.getRegistration().then(r => r.update()).catch(e => String(e))")
            time.sleep(1)
            self.assertEqual(list(self.caches()), [f"moolark-{'a' * 16}-simd"], "the first build still serves, whole")
            # Whole: the next visit finds the new build, which takes over with a cache of its own.
            deploy("b" * 16)
            self.browser.reload()
            self.browser.wait_for(f"caches.keys().then(k => k.length == 1 && k[0] == 'moolark-{'b' * 16}-simd')",
                                  what="the new build's cache in place of the old")
            files = self.caches()[f"moolark-{'b' * 16}-simd"]
            self.assertIn("index.html", files)
            self.browser.reload()
            self.browser.wait_for("moolark.started()", what="the new build's game")
            self.assertEqual(self.browser.evaluate("document.querySelector('meta[name=moolark-version]').content"), "b" * 16)
        finally:
            server.shutdown()
            server.server_close()
            shutil.rmtree(site, ignore_errors=True)

    def test_a_page_of_an_earlier_build_gets_both_builds_kept_until_the_next_visit(self):
        """A page from before there were two builds registers the service worker by its bare
        name, as it did: the worker then keeps both builds, whichever the page runs, and the
        next visit's page its own build only."""
        version, files, builds = worker_lists()
        self.start("scene=1")
        self.service_worker_ready()
        self.browser.wait_for(f"caches.has('moolark-{version}-simd')", what="the build's cache")
        self.browser.evaluate("navigator.serviceWorker.register('sw.js').then(r => r.update()).then(() => true)")
        self.browser.wait_for(f"caches.keys().then(k => k.length == 1 && k[0] == 'moolark-{version}-both')",
                              what="the cache of both builds in place of the one")
        self.assertEqual(self.caches(), {f"moolark-{version}-both": sorted(set(files + builds["simd"] + builds["plain"]))})
        self.browser.reload()
        self.browser.wait_for(f"caches.keys().then(k => k.length == 1 && k[0] == 'moolark-{version}-simd')",
                              what="the next visit's cache of its own build")

    def test_a_phones_share_sheet_gets_the_picture_after_the_grown_ups_check(self):
        # What a phone's browser offers (a desktop Chromium on Linux has no navigator.share).
        self.browser.add_script("""
            window.shared = [];
            navigator.canShare = (data) => !!data && (!data.files || data.files.every(f => f.type == 'image/png'));
            navigator.share = async (data) => {
              const file = data.files && data.files[0];
              const head = file ? Array.from(new Uint8Array(await file.slice(0, 8).arrayBuffer())) : [];
              window.shared.push({text: data.text, name: file && file.name, type: file && file.type,
                                  size: file && file.size, head: head, gesture: navigator.userActivation.isActive});
            };""")
        self.start("scene=3&animal=1")
        self.fill_the_bucket()
        self.click("Canvas/gameMenu/share_/shareButton")
        self.browser.wait_for("moolark.tree().nodes.some(n => n.path.endsWith('ParentalGate/dialog') && n.visible)",
                              what="the grown-ups' check")
        self.assertEqual(self.browser.evaluate("window.shared.length"), 0, "nothing leaves before the check")
        prompt = next(c["text"] for n in self.tree()["nodes"] if n["path"].endswith("ParentalGate/dialog/panel/prompt")
                      for c in n["components"] if c["type"] == "Text")
        for digit in digits_of(prompt.split("\n")[-1]):
            key = next(n["path"] for n in self.tree()["nodes"] if n["path"].endswith("/keys/key" + digit))
            self.click(key)
        self.browser.wait_for("window.shared.length == 1", what="the share")
        shared = self.browser.evaluate("window.shared[0]")
        self.assertEqual(shared["type"], "image/png")
        self.assertRegex(shared["name"], r"^img_\d+\.png$")
        self.assertEqual(shared["head"], [137, 80, 78, 71, 13, 10, 26, 10])
        self.assertIn("Moolark", shared["text"])
        self.assertTrue(shared["gesture"], "shared within the gesture that answered the check")
        self.wait_frames(20)
        self.assertFalse(any(n["visible"] for n in self.tree()["nodes"] if n["path"].endswith("/copyText")),
                         "no stand-in sheet beside the system's")

    def test_the_music_comes_after_the_first_frame_and_plays_as_it_arrives(self):
        # A slow network: the music arrives a second after it was asked for.
        self.browser.add_script("""const plain = window.fetch;
            window.fetch = (url, options) => String(url).startsWith('music.')
              ? new Promise((done) => setTimeout(done, 1000)).then(() => plain(url, options)) : plain(url, options);""")
        streaming = "Object.values(AL.currentCtx.sources).some(s => s.state == 0x1012 && s.bufQueue.length > 1)"
        self.start("scene=3&animal=1")  # the game scene starts its music at once
        self.assertFalse(self.browser.evaluate("moolark.arrived()"))
        self.assertFalse(self.browser.evaluate(streaming), "nothing to play yet")
        self.assertEqual(self.browser.evaluate("FS.stat('/assets/sounds/music/music.ogg').size"), 0)
        self.browser.wait_for("moolark.arrived()", what="the music's file")
        self.browser.wait_for(streaming, what="the music playing")
        self.assertEqual([t for kind, t in self.browser.console if kind in ("error", "warning")], [])

    def test_no_path_of_the_build_is_in_the_pages_files(self):
        folder = os.path.join(BUILD, "web")
        for name in os.listdir(folder):
            with open(os.path.join(folder, name), "rb") as f:
                body = f.read()
            for path in {ROOT, BUILD, os.path.realpath(os.path.join(BUILD, "web-deps"))}:
                self.assertNotIn(path.encode(), body, f"{name} names {path}")
        # Nor anything of the link: the two builds' programs, linked apart, have one script.
        builds = worker_lists()[2]
        self.assertEqual([n for n in builds["simd"] if not n.endswith(".wasm")],
                         [n for n in builds["plain"] if not n.endswith(".wasm")])

    def test_digits_typed_on_the_keyboard_enter_the_grown_ups_check_and_backspace_takes_one_back(self):
        self.start("scene=1&lang=ChineseSimplified")
        self.assertEqual(self.browser.evaluate("document.documentElement.lang"), "zh-Hans")
        self.click("Canvas/privacy")
        self.browser.wait_for("moolark.tree().nodes.find(n => n.path == 'ParentalGate/dialog').visible",
                              what="the grown-ups' check")
        slots = "[0, 1, 2].map(i => moolark.tree().nodes.find(n => n.path == 'ParentalGate/dialog/panel/slots/slot' + i + '/digit').components[0].text).join(',')"
        for digit in "47":
            self.browser.key(digit, "Digit" + digit, ord(digit), text=digit)
        self.browser.wait_for(f"{slots} == '4,7,'", what="the typed digits in the check's slots")
        self.browser.key("Backspace", "Backspace", 8)
        self.browser.wait_for(f"{slots} == '4,,'", what="Backspace taking the last digit back")
        self.assertTrue(self.browser.evaluate("moolark.tree().nodes.find(n => n.path == 'ParentalGate/dialog').visible"))

    def test_a_full_bucket_shares_a_picture_kept_in_the_browser_through_its_clipboard_and_a_tab(self):
        self.browser.call("Browser.grantPermissions", permissions=["clipboardReadWrite", "clipboardSanitizedWrite"])
        self.start("scene=3&animal=1&parental-gate=off")
        self.fill_the_bucket()
        self.click("Canvas/gameMenu/share_/shareButton")
        self.browser.wait_for("FS.readdir('/moolark').some(f => /^img_\\d+\\.png$/.test(f))", what="the share picture")
        picture = self.browser.evaluate("FS.readdir('/moolark').find(f => f.startsWith('img_'))")
        self.wait_frames(40)  # the sheet's own entrance
        sheet = next(n for n in self.tree()["nodes"] if n["visible"] and n["path"].endswith("/copyText"))
        copy_x = sheet["rect"]["x"] + sheet["rect"]["w"] / 2
        copy_y = self.browser.height - (sheet["rect"]["y"] + sheet["rect"]["h"] / 2)
        self.browser.mouse("mousePressed", copy_x, copy_y)
        self.browser.mouse("mouseReleased", copy_x, copy_y)
        self.browser.wait_for("moolark.errors.some(l => l.startsWith('ShareSheet: copied'))", what="the copy")
        text = self.browser.evaluate("navigator.clipboard.readText().then(t => t, e => String(e))")
        self.assertIn("Moolark", text)
        self.click(next(n["path"] for n in self.tree()["nodes"] if n["visible"] and n["path"].endswith("/openPicture")))
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not any(t["url"].startswith("blob:") for t in self.browser.call("Target.getTargets")["targetInfos"]):
            time.sleep(0.05)
        self.assertTrue(any(t["url"].startswith("blob:") for t in self.browser.call("Target.getTargets")["targetInfos"]),
                        "the picture opens in a tab of its own")
        time.sleep(0.5)  # written to IndexedDB a moment after the frame
        self.browser.reload()
        self.browser.wait_for("window.moolark && moolark.started()", what="the reloaded game")
        self.assertIn(picture, self.browser.evaluate("FS.readdir('/moolark')"), "the picture is kept")

    def test_the_connectivity_probe_fetches_through_the_browser(self):
        probe_dir = os.path.join(BUILD, "web-build", "probe-page")
        same = serve.serve(probe_dir, 0, quiet=True)
        other = serve.serve(probe_dir, 0, quiet=True)  # another origin, which shares no answers
        closed = serve.serve(probe_dir, 0, quiet=True)
        closed_port = closed.server_address[1]
        closed.server_close()
        silent, endless = SilentServer(), EndlessServer()
        for server in (same, other):
            threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            origin = lambda server: f"http://127.0.0.1:{server.server_address[1]}"
            cases = [(f"{origin(same)}/probe.html", "true"), (f"{origin(same)}/missing", "false"),
                     (f"{origin(other)}/probe.html", "true"), (f"http://127.0.0.1:{closed_port}/", "false"),
                     ("file:///etc/hostname", "false"),
                     # accepts and never answers: false once the page's 2 s limit is out
                     (f"http://127.0.0.1:{silent.port}/", "false"),
                     # answers 200 and a body without end: true, and the body is not read
                     (f"http://127.0.0.1:{endless.port}/", "true")]
            query = "&".join("url=" + urllib.parse.quote(url, safe="") for url, _ in cases)
            self.browser.open(f"{origin(same)}/probe.html?{query}")
            self.browser.wait_for("true", timeout=1)
            deadline = time.monotonic() + 30
            while not any(text == "probe done" for _, text in self.browser.console) and time.monotonic() < deadline:
                time.sleep(0.05)
            answers = dict(text.split(" ")[1:] for _, text in self.browser.console
                           if text.startswith("probe ") and text != "probe done")
            self.assertEqual(answers, {url: answer for url, answer in cases})
            deadline = time.monotonic() + 5
            while not endless.cut.is_set() and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertTrue(endless.cut.is_set(), "the page stops reading the endless body")
            self.assertLess(endless.sent, 256 << 20, "the page read no more than the browser's buffers")
        finally:
            for server in (same, other):
                server.shutdown()
                server.server_close()
            silent.close()
            endless.close()


class SilentServer:
    """Accepts connections on 127.0.0.1 and never answers them."""

    def __init__(self):
        import socket
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.held = []
        self.stop = threading.Event()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        self.listener.settimeout(0.1)
        while not self.stop.is_set():
            try:
                self.held.append(self.listener.accept()[0])
            except OSError:
                pass

    def close(self):
        self.stop.set()
        for connection in self.held:
            connection.close()
        self.listener.close()


class EndlessServer(SilentServer):
    """Answers every request with 200 and a body that never ends; `cut` is set once a reader
    has closed the connection, `sent` counts the bytes it took."""

    def __init__(self):
        self.cut = threading.Event()
        self.sent = 0
        super().__init__()

    def _accept(self):
        self.listener.settimeout(0.1)
        while not self.stop.is_set():
            try:
                connection = self.listener.accept()[0]
            except OSError:
                continue
            self.held.append(connection)
            threading.Thread(target=self._answer, args=(connection,), daemon=True).start()

    def _answer(self, connection):
        try:
            connection.recv(65536)
            connection.sendall(b"HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: *\r\n"
                               b"Content-Type: application/octet-stream\r\nContent-Length: 1073741824\r\n\r\n")
            block = b"\0" * 65536
            while not self.stop.is_set():
                connection.sendall(block)
                self.sent += len(block)
        except OSError:
            self.cut.set()



class ChromiumWithoutWebGL(PlayThrough, PageTest):
    """Chromium without WebGL: the frames drawn by the program itself into the canvas's 2D context."""

    @staticmethod
    def make_browser(width, height, scale=1):
        return Chromium(width, height, scale, webgl=False)


class ChromiumWithoutSimd(PlayThrough, OfflinePlay, PageTest):
    """Chromium without WebGL, as a browser without WebAssembly SIMD: the build without it,
    whose raster draws every frame."""

    build = "plain"

    @staticmethod
    def make_browser(width, height, scale=1):
        return Chromium(width, height, scale, webgl=False, simd=False)


class FirefoxPage(PlayThrough, PageTest):
    """Firefox ESR, which has no WebGL here."""

    @staticmethod
    def make_browser(width, height, scale=1):
        return Firefox(width, height, scale)


if __name__ == "__main__":
    rest = sys.argv[2:] if len(sys.argv) > 1 and not sys.argv[1].startswith("-") else sys.argv[1:]
    unittest.main(argv=sys.argv[:1] + rest, verbosity=2)
