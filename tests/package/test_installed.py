#!/usr/bin/env python3
"""The installed game, as a user's system holds it: `cmake --install` into a prefix, the tree
moved elsewhere with the first copy removed, then played headless from the moved files alone
(no --assets, no XDG folder that leads back to the build); the desktop entry, the metainfo and
the icons as the validators and a desktop read them.

  tests/package/test_installed.py BUILD_DIR      (a CTest test, label `program`)

test_deb.py plays the Debian package the same way (play())."""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
APP_ID = "com.moolark.Moolark"
HICOLOR_SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512]
BUCKET = "Canvas/gameMenu/bucket_/bucketFull"
TEAT = "Canvas/gameMenu/cow_teat1/touch"


def text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def clean_env(work):
    """An environment that knows of no asset folder: a fresh home, empty XDG data folders."""
    nowhere = os.path.join(work, "nowhere")
    env = {"PATH": "/usr/bin:/bin", "HOME": os.path.join(work, "home"), "XDG_DATA_HOME": nowhere,
           "XDG_DATA_DIRS": nowhere, "LANG": "C.UTF-8"}
    # A sanitizer build keeps its settings (the suppressions of what SDL keeps).
    env.update({k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS")})
    return env


def run(program, args, env):
    return subprocess.run([program, "--headless", "--parental-gate", "off"] + args, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)


def play(test, program, work, env=None):
    """Five pulls on the cow's first teat: the bucket fills, the squirts sound, the frame is
    drawn. Fails `test` with the program's output when any of it does not happen."""
    env = env or clean_env(work)
    data = os.path.join(work, "data")
    first = os.path.join(work, "first.json")
    r = run(program, ["--scene", "3", "--animal", "1", "--data-dir", data, "--dump-tree", first], env)
    test.assertEqual(r.returncode, 0, r.stdout)
    nodes = {n["path"]: n for n in json.loads(text(first))["nodes"]}
    rect, height = nodes[TEAT]["rect"], 960
    x, top = rect["x"] + rect["w"] / 2, rect["y"] + rect["h"] * 0.9
    events, frame = [], 2
    for _ in range(5):
        events.append({"frame": frame, "type": "down", "id": 0, "x": x, "y": top})
        for drop in (0.02, 0.05, 0.08):
            frame += 1
            events.append({"frame": frame, "type": "move", "id": 0, "x": x, "y": top - drop * height})
        frame += 1
        events.append({"frame": frame, "type": "up", "id": 0, "x": x, "y": top - 0.08 * height})
        frame += 2
    replay = os.path.join(work, "pulls.jsonl")
    with open(replay, "w") as f:
        f.writelines(json.dumps(e) + "\n" for e in events)
    last = frame + 30
    shot, dump, audio = (os.path.join(work, n) for n in ("shot.png", "tree.json", "run.wav"))
    r = run(program, ["--scene", "3", "--animal", "1", "--data-dir", data, "--replay", replay, "--frames", str(last),
                      "--screenshot", f"{last}:{shot}", "--dump-tree", dump, "--audio-out", audio], env)
    test.assertEqual(r.returncode, 0, r.stdout)
    bucket = next(c for c in {n["path"]: n for n in json.loads(text(dump))["nodes"]}[BUCKET]["components"]
                  if c["type"] == "Image")
    test.assertGreater(bucket["fillAmount"], 0.05, "the pulls did not fill the bucket")
    with open(shot, "rb") as f:
        test.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
    with wave.open(audio) as w:
        samples = w.readframes(w.getnframes())
    test.assertGreater(max(abs(s) for s in struct.unpack(f"<{len(samples) // 2}h", samples)), 1000,
                       "the squirts made no sound")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


def check_desktop_files(test, share):
    """The entry, metainfo and icons of an installed tree's share/ folder."""
    entry = os.path.join(share, "applications", APP_ID + ".desktop")
    metainfo = os.path.join(share, "metainfo", APP_ID + ".metainfo.xml")
    for cmd in (["desktop-file-validate", entry], ["appstreamcli", "validate", "--no-net", "--explain", metainfo]):
        r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        test.assertEqual(r.returncode, 0, r.stdout)
    with open(entry) as f:
        keys = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    test.assertEqual(keys["Icon"], APP_ID)
    test.assertEqual(keys["StartupWMClass"], APP_ID)
    test.assertEqual(keys["Exec"], "moolark")
    for size in HICOLOR_SIZES:
        icon = os.path.join(share, "icons", "hicolor", f"{size}x{size}", "apps", APP_ID + ".png")
        test.assertEqual(png_size(icon), (size, size), icon)
    test.assertTrue(os.path.isfile(os.path.join(share, "icons", "hicolor", "scalable", "apps", APP_ID + ".svg")))


class InstalledTreeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="moolark-installed-")
        first = os.path.join(cls.work, "first")
        r = subprocess.run(["cmake", "--install", BUILD, "--prefix", first, "--strip"], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True)
        if r.returncode != 0:
            raise AssertionError(r.stdout)
        # Moved to another prefix, the first removed: nothing can lead back to it.
        cls.prefix = os.path.join(cls.work, "moved")
        shutil.copytree(first, cls.prefix, symlinks=True)
        shutil.rmtree(first)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_the_moved_tree_plays_from_its_own_files(self):
        work = tempfile.mkdtemp(dir=self.work)
        play(self, os.path.join(self.prefix, "bin", "moolark"), work)

    def test_a_program_apart_from_its_assets_finds_them_through_xdg_data_dirs(self):
        work = tempfile.mkdtemp(dir=self.work)
        alone = os.path.join(work, "bin")
        os.makedirs(alone)
        shutil.copy2(os.path.join(self.prefix, "bin", "moolark"), alone)
        env = clean_env(work)
        env["XDG_DATA_DIRS"] = f"{os.path.join(work, 'nowhere')}:{os.path.join(self.prefix, 'share')}"
        play(self, os.path.join(alone, "moolark"), work, env)
        # --assets still comes first.
        r = run(os.path.join(alone, "moolark"), ["--assets", os.path.join(work, "none")], env)
        self.assertEqual(r.returncode, 2)
        self.assertIn(os.path.join(work, "none", "scenes", "build.json"), r.stdout)

    def test_the_desktop_entry_metainfo_and_icons_are_where_a_desktop_looks(self):
        check_desktop_files(self, os.path.join(self.prefix, "share"))
        for doc in ("share/doc/moolark/copyright", "share/man/man6/moolark.6.gz"):
            self.assertTrue(os.path.isfile(os.path.join(self.prefix, doc)), doc)
        self.assertFalse(os.path.exists(os.path.join(self.prefix, "games")), "games/ is the package's alone")
        # No file of the build's own machinery in the asset folder.
        assets = os.listdir(os.path.join(self.prefix, "share", "moolark"))
        self.assertEqual(sorted(assets), ["fonts", "scenes", "settings", "sounds", "sprites", "text"])

    def test_the_program_and_its_files_carry_no_path_of_the_build(self):
        # What makes a build from another folder the same, byte for byte (tools/reproducible
        # --twice builds one to compare): the build's own program, debugging information
        # included, and every installed file.
        if "MOOLARK_SANITIZE:BOOL=ON" in text(os.path.join(BUILD, "CMakeCache.txt")):
            self.skipTest("the sanitizers' reports name the source files as the compiler was given them")
        folders = {os.path.realpath(ROOT).encode(), os.path.realpath(BUILD).encode()}
        files = [os.path.join(BUILD, "moolark")]
        for top, _, names in os.walk(self.prefix):
            files += [os.path.join(top, n) for n in names]
        for path in files:
            with open(path, "rb") as f:
                content = f.read()
            for folder in folders:
                self.assertFalse(folder in content, f"{path} names {folder.decode()}")

    def test_the_newest_release_everywhere_is_the_programs_version(self):
        version = subprocess.run([os.path.join(self.prefix, "bin", "moolark"), "--version"], stdout=subprocess.PIPE,
                                 text=True, check=True).stdout.split()[-1]
        metainfo = text(os.path.join(self.prefix, "share", "metainfo", APP_ID + ".metainfo.xml"))
        self.assertIn(f'<release version="{version}"', metainfo.split("<releases>")[1].split("</release>")[0])
        changelog = text(os.path.join(ROOT, "packaging", "changelog")).splitlines()[0]
        self.assertTrue(changelog.startswith(f"moolark ({version})"), changelog)
        manual = subprocess.run(["zcat", os.path.join(self.prefix, "share", "man", "man6", "moolark.6.gz")],
                                stdout=subprocess.PIPE, text=True, check=True).stdout
        self.assertIn(f'"Moolark {version}"', manual.splitlines()[0])


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    unittest.main(verbosity=2)
