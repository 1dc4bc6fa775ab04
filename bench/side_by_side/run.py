#!/usr/bin/env python3
"""Moolark side by side with a bare SDL2 program, measured in one run on this machine.

    bench/side_by_side/run.py [--build DIR] [--baseline DIR] [--cpus LIST|all] [--runs N]
                              [--frames N] [--only LIST] [--screens LIST] [--markdown FILE]

Measures the bare program (one 256 px sprite and one label a frame) and each screen of the
game's chain: the first scene (the policy gate on a fresh data folder), the menu (a later
launch), the game scene (the cow, pulled by a finger all along) and the reward card (the share
card up at the full bucket, rays turning, confetti falling). With --baseline, a second build's
moolark (another worktree's build folder) is measured beside the first in the same run, so
that one table gives before and after.

  per frame      CPU per frame in a 1080x1920 window under Xvfb on SDL's software renderer and
                 on OpenGL (Mesa's software GL), and headless at 1080x1920: (CPU of a long run -
                 CPU of a short run) / extra frames; the reward card's measured frames start
                 36 frames after the card comes up (its bounce over) and are at most 150, inside
                 the confetti, the game time going by 1/60 s a frame
  frames/s       presents a second in the window over the measured frames
  first present  from starting the process to its first present returning (a hook preloaded
                 into both programs: present_hook.cpp), in the window and headless at 540x960
  one frame      wall time of a whole headless `--frames 1` process, and its peak memory
  size           program (stripped) + data + non-system libraries, zip -9
  mixer          the output device's period as asked for and as the device took it

Pinned to --cpus (default 0,1: a small machine or a phone; llvmpipe told to use as many
threads), the X server with them. Medians of --runs runs, programs alternating and the order
turned each run, so that a noisy machine disturbs all alike. Needs Xvfb and Mesa (tools/setup
installs them) and a build (cmake --build build).
"""
import argparse
import json
import mmap
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
WINDOW = (1080, 1920)
HEADLESS = (540, 960)
SCREENS = ("gate", "menu", "game", "reward")
SCREEN_NAMES = {"gate": "first scene (policy gate)", "menu": "menu", "game": "game, pulling", "reward": "reward card"}
SHORT_FRAMES = 30
REWARD_LEAD = 36       # frames from the card's coming up to the measured part: its bounce is over
REWARD_FRAMES = 150    # measured frames of the reward card: 2.5 s, inside its 3.2 s of confetti
PRESENT_SLOTS = 8192   # as present_hook.cpp keeps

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


def median(values):
    return statistics.median(values) if values else float("nan")


class Xvfb:
    """A private X server with a screen that holds a 1080x1920 window, on the measured cores."""

    def __init__(self, cpus):
        read, write = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % WINDOW, "-nolisten", "tcp"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=(lambda: os.sched_setaffinity(0, cpus)) if cpus else None)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise SystemExit("run.py: Xvfb did not start")
        self.display = ":" + number

    def close(self):
        self.proc.terminate()
        self.proc.wait()


class Program:
    """One build's moolark: its binary, its assets and the replays made for its layout."""

    def __init__(self, label, build):
        self.label = label
        self.build = os.path.abspath(build)
        self.moolark = os.path.join(self.build, "moolark")
        self.assets = os.path.join(self.build, "assets")
        if not os.access(self.moolark, os.X_OK):
            raise SystemExit("run.py: '%s' is missing: build first (cmake --build %s)" % (self.moolark, build))
        self.replays = {}
        self.card_frame = None


class Result:
    def __init__(self, wall, cpu, rss_kib, presents):
        self.wall, self.cpu, self.rss_kib, self.presents = wall, cpu, rss_kib, presents


class Bench:
    def __init__(self, args):
        self.args = args
        build = os.path.abspath(args.build)
        self.bare = os.path.join(build, "bench", "side_by_side_bare")
        self.hook = os.path.join(build, "bench", "libside_by_side_present_hook.so")
        for f in (self.bare, self.hook):
            if not os.path.exists(f):
                raise SystemExit("run.py: '%s' is missing: build first (cmake --build %s)" % (f, args.build))
        self.programs = [Program("after" if args.baseline else "", build)]
        if args.baseline:
            self.programs.append(Program("before", args.baseline))
        self.screens = [s for s in args.screens.split(",") if s]
        for s in self.screens:
            if s not in SCREENS:
                raise SystemExit("run.py: --screens: no screen '%s' (%s)" % (s, ", ".join(SCREENS)))
        self.cpus = None if args.cpus == "all" else {int(c) for c in args.cpus.split(",")}
        self.work = tempfile.mkdtemp(prefix="moolark-side-by-side-")
        self.presents_file = os.path.join(self.work, "presents")
        packaged = self.programs[0].assets
        self.sprite = os.path.join(packaged, "sprites", "ui", "bucket.png")
        self.font = os.path.join(packaged, "fonts", "DejaVuSans.ttf")
        self.results = {}
        self.display = None

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)

    # --- running ----------------------------------------------------------------------------

    def env(self, renderer=None):
        env = dict(os.environ)
        env.pop("SDL_RENDER_DRIVER", None)
        if renderer:
            env.update(DISPLAY=self.display, SDL_VIDEODRIVER="x11", SDL_RENDER_DRIVER=renderer,
                       LIBGL_ALWAYS_SOFTWARE="1")
            # Else SDL puts a software renderer's window surface through OpenGL on X11.
            if renderer == "software":
                env["SDL_FRAMEBUFFER_ACCELERATION"] = "0"
        if self.cpus:
            env["LP_NUM_THREADS"] = str(len(self.cpus))
        # An output device that pulls the mix in real time as a phone's does, where this
        # machine may have none (SDL's, which the mixer plays through; OpenAL Soft's own, which
        # older builds of the game opened).
        env["SDL_AUDIODRIVER"] = "dummy"
        env["ALSOFT_DRIVERS"] = "null"
        env["LD_PRELOAD"] = self.hook
        env["SIDE_BY_SIDE_PRESENTS"] = self.presents_file
        return env

    def run(self, cmd, env, what):
        """Runs cmd on the measured cores; its wall and CPU seconds, peak RSS and presents (the
        seconds from its start at which each present returned)."""
        if os.path.exists(self.presents_file):
            os.unlink(self.presents_file)
        cpus = self.cpus
        start = time.monotonic_ns()
        proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                preexec_fn=(lambda: os.sched_setaffinity(0, cpus)) if cpus else None)
        err = proc.stderr.read()
        _, status, usage = os.wait4(proc.pid, 0)
        wall = (time.monotonic_ns() - start) / 1e9
        code = os.waitstatus_to_exitcode(status)
        if code != 0:
            sys.stderr.write(err.decode(errors="replace"))
            raise SystemExit("run.py: %s failed (status %d): %s" % (what, code, " ".join(cmd)))
        presents = []
        if os.path.exists(self.presents_file):
            with open(self.presents_file, "rb") as f:
                data = f.read()
            count = struct.unpack_from("<Q", data, 0)[0] if len(data) >= 8 else 0
            times = struct.unpack_from("<%dQ" % min(count, PRESENT_SLOTS), data, 8)
            presents = [(t - start) / 1e9 for t in times]
        return Result(wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, presents)

    def data_dir(self, screen):
        """A fresh data folder for the gate; a later launch's for the rest (the policy accepted,
        so the ads run as they do for a player)."""
        data = os.path.join(self.work, "data")
        shutil.rmtree(data, ignore_errors=True)
        os.makedirs(data)
        if screen != "gate":
            with open(os.path.join(data, "prefs.json"), "w") as f:
                json.dump({"ints": {"PrivacyPolicyAccepted": 1}}, f)
        return data

    def command(self, program, screen, frames, size, headless=False):
        """The command line of the bare program (program None) or of a screen of the game."""
        mode = ["--headless"] if headless else []
        common = mode + ["--size", "%dx%d" % size, "--frames", str(frames)]
        if program is None:
            return [self.bare] + common + ["--sprite", self.sprite, "--font", self.font]
        cmd = [program.moolark] + common + ["--assets", program.assets, "--data-dir", self.data_dir(screen)]
        if screen in ("game", "reward"):
            cmd += ["--scene", "3", "--animal", "1"]
            if frames > 1:
                cmd += ["--replay", self.replay(program, screen)]
        if screen == "reward":
            # The show's game time goes by the frame, so that every build is measured on the
            # same frames of it however fast it draws them (the confetti falls for 3.2 s).
            cmd += ["--fixed-dt", "%.6f" % (1 / 60)]
        return cmd

    # --- the finger ---------------------------------------------------------------------------

    def replay(self, program, screen):
        """A finger pulling the cow's first teat at 1080x1920: every 12 frames while playing;
        every 6 for the reward card, which then comes up within five seconds."""
        if screen in program.replays:
            return program.replays[screen]
        dump = os.path.join(self.work, "tree.json")
        self.run(self.command(program, "game", 1, WINDOW, headless=True) + ["--dump-tree", dump], self.env(), "game")
        with open(dump) as f:
            tree = json.load(f)
        touch = next((n for n in tree["nodes"] if n["visible"] and n["path"].endswith("cow_teat1/touch")), None)
        if touch is None:
            raise SystemExit("run.py: %s: the game scene shows no cow_teat1/touch to pull" % program.moolark)
        r = touch["rect"]
        x, top = r["x"] + r["w"] * 0.5, r["y"] + r["h"] * 0.9
        every = 12 if screen == "game" else 6
        path = os.path.join(self.work, "%s-%s.jsonl" % (program.label or "game", screen))
        with open(path, "w") as f:
            for start in range(2, 20000, every):
                steps = [("down", 0)] + [("move", d) for d in (0.01, 0.03, 0.05, 0.06)] + [("up", 0.06)]
                for i, (kind, drop) in enumerate(steps):
                    y = top - drop * WINDOW[1]
                    f.write(json.dumps({"frame": start + i, "type": kind, "id": 0, "x": x, "y": y}) + "\n")
        program.replays[screen] = path
        # A finger that misses the teat measures an idle game: the pulls must fill the bucket.
        self.run(self.command(program, screen, 60, WINDOW, headless=True) + ["--dump-tree", dump], self.env(), screen)
        with open(dump) as f:
            filled = [c.get("fillAmount", 0) for n in json.load(f)["nodes"] if n["path"].endswith("/bucketFull")
                      for c in n["components"] if c["type"] == "Image"]
        if not filled or not filled[0] > 0:
            raise SystemExit("run.py: %s: the finger's pulls at (%.0f, %.0f) fill no bucket" % (program.moolark, x, top))
        return path

    def card_frame(self, program):
        """The first frame that shows the share card, found headless at the window's size."""
        if program.card_frame is not None:
            return program.card_frame
        dump = os.path.join(self.work, "tree.json")

        def shown(frames):
            cmd = self.command(program, "reward", frames, WINDOW, headless=True)
            self.run(cmd + ["--dump-tree", dump], self.env(), "reward")
            with open(dump) as f:
                tree = json.load(f)
            return any(n["visible"] and any(c["type"] == "ShareReward" for c in n["components"]) for n in tree["nodes"])

        low, high = 2, 1200
        if not shown(high):
            raise SystemExit("run.py: %s: no share card after %d frames of pulling" % (program.moolark, high))
        while low + 1 < high:
            middle = (low + high) // 2
            low, high = (low, middle) if shown(middle) else (middle, high)
        program.card_frame = high
        return high

    def frames_of(self, program, screen, extra):
        """(short, long) frame counts of a per-frame measurement."""
        if program is not None and screen == "reward":
            short = self.card_frame(program) + REWARD_LEAD
            return short, short + min(extra, REWARD_FRAMES)
        return SHORT_FRAMES, SHORT_FRAMES + extra

    def subjects(self, turn, screens):
        """Who runs, in this run's order: the bare program and each build's screens."""
        order = [(None, None)] + [(p, s) for s in screens for p in self.programs]
        turn %= len(order)
        return order[turn:] + order[:turn]

    @staticmethod
    def key(program, screen):
        return ("bare", "") if program is None else (screen, program.label)

    # --- measurements -----------------------------------------------------------------------

    def per_frame(self):
        for renderer in ("software", "opengl", "headless"):
            env = self.env(None if renderer == "headless" else renderer)
            cpu, fps, rss = {}, {}, {}
            for turn in range(self.args.runs):
                for program, screen in self.subjects(turn, self.screens):
                    k = self.key(program, screen)
                    short, long = self.frames_of(program, screen, self.args.frames)
                    headless = renderer == "headless"
                    a = self.run(self.command(program, screen, short, WINDOW, headless), env, k[0])
                    b = self.run(self.command(program, screen, long, WINDOW, headless), env, k[0])
                    cpu.setdefault(k, []).append((b.cpu - a.cpu) / (long - short) * 1000)
                    rss.setdefault(k, []).append(b.rss_kib / 1024)
                    # Presents a second over the measured frames (those that showed a change).
                    shown = [t for t in b.presents[-(long - short):]]
                    if not headless and len(shown) > 10:
                        fps.setdefault(k, []).append((len(shown) - 1) / (shown[-1] - shown[0]))
            for k in cpu:
                self.results[("cpu", renderer) + k] = median(cpu[k])
                if k in fps:
                    self.results[("fps", renderer) + k] = median(fps[k])
                if renderer == "software":
                    self.results[("peak",) + k] = median(rss[k])

    def start(self):
        screens = [s for s in self.screens if s != "reward"]
        for renderer in ("software", "opengl", "headless"):
            env = self.env(None if renderer == "headless" else renderer)
            size = HEADLESS if renderer == "headless" else WINDOW
            first, wall, rss = {}, {}, {}
            for turn in range(self.args.runs):
                for program, screen in self.subjects(turn, screens):
                    k = self.key(program, screen)
                    r = self.run(self.command(program, screen, 1, size, renderer == "headless"), env, k[0])
                    if not r.presents:
                        raise SystemExit("run.py: %s presented nothing in its first frame" % k[0])
                    first.setdefault(k, []).append(r.presents[0] * 1000)
                    wall.setdefault(k, []).append(r.wall * 1000)
                    rss.setdefault(k, []).append(r.rss_kib / 1024)
            for k in first:
                self.results[("first", renderer) + k] = median(first[k])
                if renderer == "headless":
                    self.results[("wall",) + k] = median(wall[k])
                    self.results[("rss",) + k] = median(rss[k])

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

        self.results[("size", "bare", "")] = zipped("bare", self.bare, [(self.sprite, "bucket.png"),
                                                                        (self.font, "DejaVuSans.ttf")], libraries(self.bare))
        for p in self.programs:
            data = [(os.path.join(p.assets, d), d) for d in sorted(os.listdir(p.assets))
                    if os.path.isdir(os.path.join(p.assets, d)) and d != "CMakeFiles"]
            libs = libraries(p.moolark)
            self.results[("size", "game", p.label)] = zipped("moolark-" + (p.label or "game"), p.moolark, data, libs)
            if p is self.programs[0]:
                self.results["libraries"] = [os.path.basename(l) for l in libs]

    def mixer_latency(self):
        log = os.path.join(self.work, "mixer.log")
        program = self.programs[0]
        self.run(self.command(program, "game", 30, WINDOW) + ["--log", log], self.env("software"), "game")
        with open(log, errors="replace") as f:
            lines = [l.strip() for l in f if l.startswith("Audio: output")]
        self.results["mixer"] = lines[-1] if lines else "(the mixer reports no latency)"

    # --- report -----------------------------------------------------------------------------

    def cell(self, key, bare_key, goal=None, fmt="%.2f", plus=None):
        """A figure and its ratio to the bare program's, marked OVER past its goal (a ratio, or
        plus: MiB above the bare program's)."""
        r = self.results
        if key not in r:
            return ""
        value, base = r[key], r.get(bare_key)
        text = fmt % value
        if bare_key == key or base is None:
            return text
        if plus is not None:
            text += " (+%.1f)" % (value - base)
            over = value - base > plus
        else:
            ratio = value / base if base else float("nan")
            text += " (%.2fx)" % ratio
            over = goal is not None and not ratio <= goal
        return text + (" OVER" if over else "")

    def rows(self):
        out = [("bare SDL2", None, "", ("bare", ""))]
        for s in self.screens:
            for p in self.programs:
                out.append((SCREEN_NAMES[s] if p is self.programs[0] else "", s, p.label, (s, p.label)))
        return out

    def report(self):
        r = self.results
        lines = []

        def table(header, cells_of):
            lines.append("| " + " | ".join(header) + " |")
            lines.append("|" + "---|" * len(header))
            for name, screen, label, k in self.rows():
                cells = cells_of(screen, k)
                if any(cells):
                    lines.append("| " + " | ".join([name, label] + cells) + " |")
            lines.append("")

        bare = ("bare", "")

        def fps(renderer, screen, k):
            v = r.get(("fps", renderer) + k)
            # The bare program's software frames are not paced: it draws as fast as it can.
            if v is None or screen not in ("game", "reward"):
                return ""
            return "%.1f%s" % (v, " OVER" if v < 58 else "")

        if any(k[0] == "cpu" for k in r if isinstance(k, tuple)):
            table(["screen", "build", "software [ms/frame]", "OpenGL [ms/frame]", "headless [ms/frame]",
                   "frames/s, software", "frames/s, OpenGL", "peak memory, window [MiB]"],
                  lambda s, k: [self.cell(("cpu", "software") + k, ("cpu", "software") + bare, 3),
                                self.cell(("cpu", "opengl") + k, ("cpu", "opengl") + bare, 3),
                                self.cell(("cpu", "headless") + k, ("cpu", "headless") + bare, 3),
                                fps("software", s, k), fps("opengl", s, k),
                                self.cell(("peak",) + k, ("peak",) + bare, fmt="%.1f")])
        if any(k[0] == "first" for k in r if isinstance(k, tuple)):
            def start_cells(s, k):
                light = s in ("gate", "menu")
                return [self.cell(("first", "software") + k, ("first", "software") + bare, 1.5, "%.1f"),
                        self.cell(("first", "opengl") + k, ("first", "opengl") + bare, 1.5, "%.1f"),
                        self.cell(("first", "headless") + k, ("first", "headless") + bare, 1.5 if light else 3, "%.1f"),
                        self.cell(("wall",) + k, ("wall",) + bare, None, "%.1f"),
                        self.cell(("rss",) + k, ("rss",) + bare, fmt="%.1f", plus=25 if light else None)]
            table(["screen", "build", "first present, software [ms]", "first present, OpenGL [ms]",
                   "first present, headless %dx%d [ms]" % HEADLESS, "headless `--frames 1`, whole process [ms]",
                   "memory, headless `--frames 1` [MiB]"], start_cells)
        notes = ["window %dx%d under Xvfb; %s; medians of %d runs; %d measured frames (the reward card's %d)" % (
            WINDOW + ("pinned to cores %s with the X server, LP_NUM_THREADS=%d" % (
                self.args.cpus, len(self.cpus)) if self.cpus else "on all cores",
                      self.args.runs, self.args.frames, min(self.args.frames, REWARD_FRAMES))),
                 "goals: every screen <= 3x bare per frame, 58 frames/s or more in the window; first present <= 1.5x "
                 "bare (the game scene headless <= 3x); the first scene and the menu headless <= 1.5x bare and "
                 "<= bare + 25 MiB"]
        for p in self.programs:
            size = r.get(("size", "game", p.label))
            if size is not None:
                notes.append("shipped size%s: %.1f MiB (bare %.1f MiB; goal <= 8 MiB)%s" % (
                    " " + p.label if p.label else "", size, r[("size", "bare", "")], " OVER" if size > 8 else ""))
        if "mixer" in r:
            notes.append("mixer: " + r["mixer"])
        if "libraries" in r:
            notes.append("shipped libraries: " + " ".join(r["libraries"]))
        for p in self.programs:
            notes.append("%s: %s" % (p.label or "moolark", p.moolark))
        text = "\n".join(lines + ["- " + n for n in notes])
        print(text)
        if self.args.markdown:
            with open(self.args.markdown, "w") as f:
                f.write(text + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder (default: build)")
    parser.add_argument("--baseline", help="another build folder whose moolark is measured beside (before)")
    parser.add_argument("--cpus", default="0,1", help="cores to run on, comma-separated, or 'all' (default: 0,1)")
    parser.add_argument("--runs", type=int, default=5, help="runs of each measurement (default: 5)")
    parser.add_argument("--frames", type=int, default=300, help="extra frames for CPU per frame (default: 300)")
    parser.add_argument("--only", default="cpu,start,size,mixer",
                        help="measurements to make, comma-separated (default: cpu,start,size,mixer)")
    parser.add_argument("--screens", default=",".join(SCREENS), help="screens to measure (default: %s)" % ",".join(SCREENS))
    parser.add_argument("--markdown", help="also write the table to this file")
    args = parser.parse_args()
    for tool in ("Xvfb", "strip", "ldd", "objdump"):
        if not shutil.which(tool):
            raise SystemExit("run.py: '%s' is missing: run tools/setup" % tool)
    if args.cpus != "all" and not re.fullmatch(r"\d+(,\d+)*", args.cpus):
        raise SystemExit("run.py: --cpus: expected a list such as 0,1 or 'all', got '%s'" % args.cpus)
    bench = Bench(args)
    xvfb = Xvfb(bench.cpus)
    bench.display = xvfb.display
    try:
        steps = {"cpu": bench.per_frame, "start": bench.start, "size": bench.shipped_size, "mixer": bench.mixer_latency}
        for name in args.only.split(","):
            if name not in steps:
                raise SystemExit("run.py: --only: no measurement '%s' (%s)" % (name, ", ".join(steps)))
            steps[name]()
        bench.report()
    finally:
        xvfb.close()
        bench.close()


if __name__ == "__main__":
    main()
