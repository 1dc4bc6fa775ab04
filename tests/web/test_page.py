#!/usr/bin/env python3
"""The browser version, built by make web, in Debian's headless Chromium: served on 127.0.0.1,
played with real input events, checked against the desktop program.

  tests/web/test_page.py [BUILD_DIR]     (make web-test runs it; BUILD_DIR defaults to build)

Pictures and logs of a failed check are left in BUILD_DIR/web-test."""
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path[:0] = [HERE, os.path.join(ROOT, "tools", "web")]
import png  # noqa: E402
import serve  # noqa: E402
from chromium import Chromium  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
OUT = os.path.join(BUILD, "web-test")
WIDTH, HEIGHT = 540, 960
# The frame time both programs play with, so that frame N is the same moment in both.
FIXED_DT = "0.0166667"
BUCKET = "Canvas/gameMenu/bucket_/bucketFull"


def node(tree, path):
    return next(n for n in tree["nodes"] if n["path"] == path)


def component(tree, path, kind):
    return next(c for c in node(tree, path)["components"] if c["type"] == kind)


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(OUT, exist_ok=True)
        cls.server = serve.serve(os.path.join(BUILD, "web"), 0, quiet=True)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.base = f"http://127.0.0.1:{cls.server.server_address[1]}/index.html"

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()

    def setUp(self):
        self.browser = Chromium(WIDTH, HEIGHT)

    def tearDown(self):
        with open(os.path.join(OUT, self.id().split(".")[-1] + ".console.txt"), "w") as f:
            f.writelines(f"{kind}: {text}\n" for kind, text in self.browser.console)
        self.browser.close()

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

    # --- tests -----------------------------------------------------------------------------
    def test_pulls_by_touch_and_mouse_squirt_and_the_frame_matches_the_desktop(self):
        query = f"scene=3&animal=1&seed=7&fixed-dt={FIXED_DT}&record=pulls.jsonl"
        self.start(query, frames=30)
        self.assertEqual(self.fill(), 0)
        self.pull("Canvas/gameMenu/cow_teat1/touch", "touch")
        self.browser.wait_for(f"moolark.tree().nodes.find(n => n.path == '{BUCKET}').components[0].fillAmount > 0.019",
                              what="the first squirt's fill")
        self.pull("Canvas/gameMenu/cow_teat3/touch", "mouse")
        self.browser.wait_for(f"moolark.tree().nodes.find(n => n.path == '{BUCKET}').components[0].fillAmount > 0.039",
                              what="the second squirt's fill")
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

        with open(os.path.join(OUT, "browser.png"), "wb") as f:
            f.write(web_shot)
        with open(desk_png, "rb") as f:
            diff = png.difference(png.read(web_shot), png.read(f.read()))
        png.write_grey(os.path.join(OUT, "difference.png"), [bytes(min(255, 4 * d) for d in row) for row in diff])
        levels = [d for row in diff for d in row]
        far = sum(d > 48 for d in levels) / len(levels)
        mean = sum(levels) / len(levels)
        print(f"\nbrowser vs desktop at frame {last}: mean difference {mean:.2f} levels, "
              f"{100 * far:.3f}% of pixels more than 48 apart", file=sys.stderr)
        self.assertLess(mean, 1.5, f"see {OUT}/difference.png")
        self.assertLess(far, 0.002, f"see {OUT}/difference.png")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
