#!/usr/bin/env python3
"""Every character the game can show: the printable characters of the given text files.

    collect_text.py [--only LO-HI,...] OUT.txt FILE...

Writes them, once each and sorted, as UTF-8 to OUT.txt (pyftsubset's --text-file); with
--only, just those within the hexadecimal code point ranges (a face kept for one script). The build
passes every scene, text and settings file of the assets and the game's sources, so a text any
part of the game adds is in the shipped fonts without anyone listing it.
"""
import sys


def main():
    args = sys.argv[1:]
    ranges = None
    if args[:1] == ["--only"]:
        ranges = [tuple(int(x, 16) for x in r.split("-")) for r in args[1].split(",")]
        args = args[2:]
    out, files = args[0], args[1:]
    found = set()
    for path in files:
        with open(path, encoding="utf-8", errors="replace") as f:
            found.update(f.read())
    if ranges:
        found = {c for c in found if any(lo <= ord(c) <= hi for lo, hi in ranges)}
    text = "".join(sorted(c for c in found if c.isprintable() and c != "\ufffd"))
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
