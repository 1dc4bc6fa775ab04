#!/usr/bin/env python3
"""The Debian package that `make deb` builds: its control fields and contents, unpacked and
played from the unpacked files alone, its desktop files validated in place, and lintian.

  tests/package/test_deb.py BUILD_DIR      (make deb-test; CI runs it)"""
import os
import subprocess
import sys
import tempfile
import unittest

from test_installed import APP_ID, HICOLOR_SIZES, ROOT, check_desktop_files, play


def output(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


class DebTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        version = output([os.path.join(BUILD, "moolark"), "--version"]).stdout.split()[-1]
        arch = output(["dpkg", "--print-architecture"]).stdout.strip()
        cls.deb = os.path.join(BUILD, "package", f"moolark_{version}_{arch}.deb")
        cls.version = version
        cls.work = tempfile.TemporaryDirectory(prefix="moolark-deb-")
        cls.root = os.path.join(cls.work.name, "root")
        r = output(["dpkg-deb", "-x", cls.deb, cls.root])
        if r.returncode != 0:
            raise AssertionError(r.stdout)

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def test_the_control_fields_name_the_game_and_the_libraries_it_links(self):
        fields = output(["dpkg-deb", "-f", self.deb, "Package", "Version", "Section", "Depends", "Recommends"]).stdout
        self.assertIn("Package: moolark\n", fields)
        self.assertIn(f"Version: {self.version}\n", fields)
        self.assertIn("Section: games\n", fields)
        for library in ("libsdl2-2.0-0", "libsdl2-ttf-2.0-0", "libopenal1", "libvorbisfile3", "libpng16-16", "libc6"):
            self.assertIn(library + " (>=", fields)
        # Loaded at the first HTTP request, so the linked libraries do not name it.
        self.assertIn("Recommends: xdg-utils, libcurl4 (>=", fields)

    def test_the_package_holds_the_game_its_menu_entry_icons_and_documents(self):
        listing = output(["dpkg-deb", "-c", self.deb]).stdout
        names = {line.split()[-1].lstrip(".") for line in listing.splitlines()}
        expected = ["/usr/games/moolark", "/usr/share/moolark/scenes/build.json", f"/usr/share/applications/{APP_ID}.desktop",
                    f"/usr/share/metainfo/{APP_ID}.metainfo.xml", "/usr/share/doc/moolark/copyright",
                    "/usr/share/doc/moolark/changelog.gz", "/usr/share/man/man6/moolark.6.gz",
                    f"/usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg", "/usr/share/lintian/overrides/moolark"]
        expected += [f"/usr/share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png" for s in HICOLOR_SIZES]
        for name in expected:
            self.assertIn(name, names)
        self.assertNotIn("/usr/bin/moolark", names)

    def test_the_unpacked_files_play(self):
        play(self, os.path.join(self.root, "usr", "games", "moolark"), tempfile.mkdtemp(dir=self.work.name))

    def test_the_desktop_files_validate_in_place(self):
        check_desktop_files(self, os.path.join(self.root, "usr", "share"))
        r = output(["appstreamcli", "validate-tree", "--no-net", "--explain", self.root])
        self.assertEqual(r.returncode, 0, r.stdout)

    def test_lintian_finds_no_error_and_no_warning(self):
        # What is left is deliberate, and explained in the package's own overrides.
        r = output(["lintian", "--fail-on", "error,warning", "--display-info", self.deb])
        print("\n" + r.stdout, file=sys.stderr)
        self.assertEqual(r.returncode, 0, r.stdout)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    unittest.main(verbosity=2)
