#!/usr/bin/env python3
"""Moolark side by side with a bare SDL2 program, measured in one run on this machine.

    bench/side_by_side/run.py [--build DIR] [--runs N] [--frames N] [--markdown FILE]

Prints, for the bare program (one 256 px sprite and one label a frame), Moolark's first scene
(a full-screen colour and one label: bench/side_by_side/first.json) and its game scene (the cow,
pulled by a finger all along), and the ratios against the goals:

  CPU per frame      in a 1080x1920 window under Xvfb, SDL's software renderer and OpenGL on
                     Mesa's software GL; (CPU of a long run - CPU of a short run) / extra frames
  first frame        wall time of a run of one frame in the window, and headless at 540x960
  shipped size       program (stripped) + data + non-system libraries, zip -9
  peak memory        of the game scene, beside its art decoded at the size it is drawn
  mixer latency      the output device's period as asked for and as the device took it
  pacing             frames a second of the game in a window

Medians of --runs runs, programs alternating, so that a noisy machine disturbs all alike.
Needs Xvfb and Mesa (tools/setup installs them) and a build (cmake --build build).
"""
import argparse
import json
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
WINDOW = (1080, 1920)
HEADLESS = (540, 960)

# Libraries the system brings with it: the C and C++ runtimes, and the clients of its display,
# sound, HTTP and TLS services (a phone's are its own). Everything else the program needs, and
# what that needs in turn, is shipped; what a system library needs is the system's.
SYSTEM_LIBRARIES = re.compile(
    r"^((ld-linux|linux-vdso|libc|libm|libdl|libpthread|librt|libstdc\+\+|libgcc_s|libsndio|libasyncns|libdbus-1|"
    r"libsystemd|libcap|libgcrypt|libgpg-error|liblz4|liblzma|libzstd|libffi|libbsd|libmd|libasound|libdrm|libgbm|"
    r"libcurl|libssl|libcrypto)[.-]|libX|libxcb|libxkb|libwayland|libdecor|libGL|libEGL|libglapi|libpulse)")


def needed(path):
    out = subprocess.run(["objdump", "-p", path], capture_output=True, text=True, check=True).stdout
    return re.findall(r"^\s*NEEDED\s+(\S+)", out, re.M)


class Xvfb:
    """A private X server with a screen that holds a 1080x1920 window."""

    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % WINDOW, "-nolisten", "tcp"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise SystemExit("run.py: Xvfb did not start")
        self.display = ":" + number

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def run(cmd, env, what):
    """Runs cmd; returns (wall seconds, CPU seconds, peak RSS KiB) of that process alone."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.stderr.write(err.decode(errors="replace"))
        raise SystemExit("run.py: %s failed (status %d): %s" % (what, proc.returncode, " ".join(cmd)))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def median(values):
    return statistics.median(values) if values else float("nan")


class Bench:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build)
        self.moolark = os.path.join(self.build, "moolark")
        self.bare = os.path.join(self.build, "bench", "side_by_side_bare")
        self.assets = os.path.join(self.build, "assets")
        for f in (self.moolark, self.bare):
            if not os.access(f, os.X_OK):
                raise SystemExit("run.py: '%s' is missing: build first (cmake --build %s)" % (f, args.build))
        self.work = tempfile.mkdtemp(prefix="moolark-side-by-side-")
        self.sprite = os.path.join(self.assets, "sprites", "ui", "bucket.png")
        self.font = os.path.join(self.assets, "fonts", "DejaVuSans.ttf")
        self.first_assets = self.make_first_assets()
        self.replay = self.make_replay()
        self.results = {}

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)

    # --- the programs -----------------------------------------------------------------------

    def make_first_assets(self):
        """The packaged assets with one scene, so that the light scene stays the same while the
        game's own first scene grows."""
        folder = os.path.join(self.work, "first-assets")
        os.makedirs(os.path.join(folder, "scenes"))
        for entry in os.listdir(self.assets):
            if entry != "scenes" and os.path.isdir(os.path.join(self.assets, entry)):
                os.symlink(os.path.join(self.assets, entry), os.path.join(folder, entry))
        shutil.copy(os.path.join(HERE, "first.json"), os.path.join(folder, "scenes", "first.json"))
        with open(os.path.join(folder, "scenes", "build.json"), "w") as f:
            json.dump({"scenes": ["scenes/first.json"]}, f)
        return folder

    def make_replay(self):
        """A finger pulling the cow's first teat every 12 frames, at 1080x1920."""
        path = os.path.join(self.work, "pulls.jsonl")
        with open(path, "w") as f:
            for start in range(2, 5000, 12):
                steps = [("down", 690), ("move", 670), ("move", 640), ("move", 610), ("move", 600), ("up", 600)]
                for i, (kind, y) in enumerate(steps):
                    f.write(json.dumps({"frame": start + i, "type": kind, "id": 0, "x": 420, "y": y}) + "\n")
        return path

    def command(self, program, frames, headless=False):
        """The program's command line; the game scene is pulled at when it runs for long."""
        size = "%dx%d" % (HEADLESS if headless else WINDOW)
        mode = ["--headless"] if headless else []
        data = os.path.join(self.work, "data")
        shutil.rmtree(data, ignore_errors=True)
        if program == "bare":
            return [self.bare] + mode + ["--size", size, "--frames", str(frames), "--sprite", self.sprite,
                                         "--font", self.font]
        # A returning player's data folder: the policy accepted, so the ads run as they do for one.
        os.makedirs(data)
        with open(os.path.join(data, "prefs.json"), "w") as f:
            json.dump({"ints": {"PrivacyPolicyAccepted": 1}}, f)
        common = mode + ["--size", size, "--frames", str(frames), "--data-dir", data]
        if program == "first":
            return [self.moolark] + common + ["--assets", self.first_assets]
        pulls = ["--replay", self.replay] if frames > 1 else []
        return [self.moolark] + common + ["--assets", self.assets, "--scene", "3", "--animal", "1"] + pulls

    def env(self, renderer=None):
        env = dict(os.environ)
        env.pop("SDL_RENDER_DRIVER", None)
        if renderer:
            env.update(DISPLAY=self.display, SDL_VIDEODRIVER="x11", SDL_RENDER_DRIVER=renderer,
                       LIBGL_ALWAYS_SOFTWARE="1")
            # Else SDL puts a software renderer's window surface through OpenGL on X11.
            if renderer == "software":
                env["SDL_FRAMEBUFFER_ACCELERATION"] = "0"
        # An output device that pulls the mix in real time as a phone's does, where this
        # machine may have none (SDL's, which the mixer plays through; OpenAL Soft's own, which
        # older builds of the game opened).
        env["SDL_AUDIODRIVER"] = "dummy"
        env["ALSOFT_DRIVERS"] = "null"
        return env

    # --- measurements -----------------------------------------------------------------------

    def cpu_per_frame(self):
        short, extra = 30, self.args.frames
        for renderer in ("software", "opengl"):
            env = self.env(renderer)
            per = {p: [] for p in ("bare", "first", "game")}
            for _ in range(self.args.runs):
                for p in per:
                    _, cpu_short, _ = run(self.command(p, short), env, p)
                    _, cpu_long, _ = run(self.command(p, short + extra), env, p)
                    per[p].append((cpu_long - cpu_short) / extra * 1000)
            for p, values in per.items():
                self.results[("cpu", renderer, p)] = median(values)

    def first_frame(self):
        for renderer in ("software", "opengl", None):
            env = self.env(renderer)
            per = {p: [] for p in ("bare", "first", "game")}
            for _ in range(self.args.runs):
                for p in per:
                    wall, _, _ = run(self.command(p, 1, headless=renderer is None), env, p)
                    per[p].append(wall * 1000)
            for p, values in per.items():
                self.results[("start", renderer or "headless", p)] = median(values)

    def shipped_size(self):
        def libraries(program):
            out = subprocess.run(["ldd", program], capture_output=True, text=True, check=True).stdout
            where = dict(re.findall(r"^\s*(\S+) => (/\S+)", out, re.M))
            shipped, todo = set(), [program]
            while todo:
                for name in needed(todo.pop()):
                    if SYSTEM_LIBRARIES.match(name) or name not in where:
                        continue
                    path = os.path.realpath(where[name])
                    if path not in shipped:
                        shipped.add(path)
                        todo.append(path)
            return sorted(shipped)

        def zipped(name, program, data, libs):
            archive = os.path.join(self.work, name + ".zip")
            stripped = os.path.join(self.work, name)
            shutil.copy(program, stripped)
            subprocess.run(["strip", stripped], check=True)
            with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
                z.write(stripped, os.path.basename(program))
                for root, rel in data:
                    if os.path.isfile(root):
                        z.write(root, rel)
                        continue
                    for folder, _, files in os.walk(root):
                        for f in files:
                            z.write(os.path.join(folder, f), os.path.join(rel, os.path.relpath(os.path.join(folder, f), root)))
                for lib in libs:
                    z.write(lib, "lib/" + os.path.basename(lib))
            return os.path.getsize(archive) / 2**20

        game_data = [(os.path.join(self.assets, d), d) for d in sorted(os.listdir(self.assets))
                     if os.path.isdir(os.path.join(self.assets, d)) and d != "CMakeFiles"]
        game_libs = libraries(self.moolark)
        bare_libs = libraries(self.bare)
        self.results[("size", "bare")] = zipped("bare", self.bare, [(self.sprite, "bucket.png"),
                                                                    (self.font, "DejaVuSans.ttf")], bare_libs)
        self.results[("size", "game")] = zipped("moolark", self.moolark, game_data, game_libs)
        self.results["libraries"] = [os.path.basename(l) for l in game_libs]

    def memory(self):
        env = self.env("software")
        peaks = [run(self.command("game", 120), env, "game")[2] for _ in range(self.args.runs)]
        bare = [run(self.command("bare", 120), env, "bare")[2] for _ in range(self.args.runs)]
        self.results[("memory", "game")] = median(peaks) / 1024
        self.results[("memory", "bare")] = median(bare) / 1024
        # The art as drawn: every shown image's sprite at the largest size it is drawn.
        dump = os.path.join(self.work, "tree.json")
        cmd = self.command("game", 2, headless=True)
        cmd[cmd.index("--size") + 1] = "%dx%d" % WINDOW
        run(cmd + ["--dump-tree", dump], self.env(), "game")
        with open(dump) as f:
            tree = json.load(f)
        drawn = {}
        for node in tree["nodes"]:
            if not node.get("visible"):
                continue
            for c in node.get("components", []):
                if c.get("type") == "Image" and c.get("sprite"):
                    area = abs(node["rect"]["w"] * node["rect"]["h"])
                    drawn[c["sprite"]] = max(drawn.get(c["sprite"], 0), area)
        self.results[("memory", "art")] = sum(drawn.values()) * 4 / 2**20

    def mixer_latency(self):
        log = os.path.join(self.work, "mixer.log")
        run(self.command("game", 30) + ["--log", log], self.env("software"), "game")
        with open(log, errors="replace") as f:
            lines = [l.strip() for l in f if l.startswith("Audio: output")]
        self.results["mixer"] = lines[-1] if lines else "(the mixer reports no latency)"

    def pacing(self):
        frames = 180
        walls = [run(self.command("game", frames), self.env("software"), "game")[0] for _ in range(self.args.runs)]
        self.results["fps"] = frames / median(walls)

    # --- report -----------------------------------------------------------------------------

    def report(self):
        r = self.results
        rows = []

        def row(label, key, goal_text, ratio=None, goal=None, fmt="%.2f"):
            values = [r.get(key(p), float("nan")) for p in ("bare", "first", "game")]
            ratio_text = ""
            if ratio:
                num, den = ratio(values)
                q = num / den if den else float("nan")
                ok = "ok" if q <= goal else "OVER"
                ratio_text = "%.2fx (%s)" % (q, ok)
            rows.append([label] + [fmt % v for v in values] + [ratio_text, goal_text])

        for renderer, name in (("software", "SDL's software renderer"), ("opengl", "OpenGL on a software GL")):
            row("CPU per frame, %s [ms]" % name, lambda p: ("cpu", renderer, p), "first <= 1.5x bare",
                lambda v: (v[1], v[0]), 1.5)
            row("  game scene against bare", lambda p: ("cpu", renderer, p), "game <= 3x bare",
                lambda v: (v[2], v[0]), 3.0)
        for renderer, name in (("software", "software renderer"), ("opengl", "OpenGL")):
            row("first presented frame, %s [ms]" % name, lambda p: ("start", renderer, p), "game <= 1.5x bare",
                lambda v: (v[2], v[0]), 1.5, fmt="%.1f")
        row("headless, `--frames 1`, %dx%d [ms]" % HEADLESS, lambda p: ("start", "headless", p),
            "game <= 3x first", lambda v: (v[2], v[1]), 3.0, fmt="%.1f")
        size_game, size_bare = r.get(("size", "game")), r.get(("size", "bare"))
        if size_game is not None:
            rows.append(["shipped size, zip -9 [MiB]", "%.1f" % size_bare, "", "%.1f" % size_game,
                         "%.1f MiB (%s)" % (size_game, "ok" if size_game <= 8 else "OVER"), "game <= 8 MiB"])
        if ("memory", "game") in r:
            rows.append(["peak memory [MiB]", "%.1f" % r[("memory", "bare")], "", "%.1f" % r[("memory", "game")],
                         "art as drawn: %.1f MiB" % r[("memory", "art")], "reported"])

        header = ["figure", "bare SDL2", "Moolark first scene", "Moolark game scene", "ratio", "goal"]
        table = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
        table += ["| " + " | ".join(cells) + " |" for cells in rows]
        notes = []
        if "mixer" in r:
            notes.append("mixer: " + r["mixer"])
        if "fps" in r:
            notes.append("pacing: the game scene presents %.1f frames a second in a window" % r["fps"])
        if "libraries" in r:
            notes.append("shipped libraries: " + " ".join(r["libraries"]))
        text = "\n".join(table + [""] + notes)
        print(text)
        if self.args.markdown:
            with open(self.args.markdown, "w") as f:
                f.write(text + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder (default: build)")
    parser.add_argument("--runs", type=int, default=5, help="runs of each measurement (default: 5)")
    parser.add_argument("--frames", type=int, default=300, help="extra frames for CPU per frame (default: 300)")
    parser.add_argument("--only", default="cpu,start,size,memory,mixer,pacing",
                        help="measurements to make, comma-separated (default: all)")
    parser.add_argument("--markdown", help="also write the table to this file")
    args = parser.parse_args()
    for tool in ("Xvfb", "strip", "ldd", "objdump"):
        if not shutil.which(tool):
            raise SystemExit("run.py: '%s' is missing: run tools/setup" % tool)
    bench = Bench(args)
    xvfb = Xvfb()
    bench.display = xvfb.display
    try:
        steps = {"cpu": bench.cpu_per_frame, "start": bench.first_frame, "size": bench.shipped_size,
                 "memory": bench.memory, "mixer": bench.mixer_latency, "pacing": bench.pacing}
        for name in args.only.split(","):
            steps[name]()
        bench.report()
    finally:
        xvfb.close()
        bench.close()


if __name__ == "__main__":
    main()
