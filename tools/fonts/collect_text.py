#!/usr/bin/env python3
"""Every character the game can show: the printable characters of the given text files.

    collect_text.py OUT.txt FILE...

Writes them, once each and sorted, as UTF-8 to OUT.txt (pyftsubset's --text-file). The build
passes every scene, text and settings file of the assets and the game's sources, so a text any
part of the game adds is in the shipped fonts without anyone listing it.
"""
import sys


def main():
    out, files = sys.argv[1], sys.argv[2:]
    found = set()
    for path in files:
        with open(path, encoding="utf-8", errors="replace") as f:
            found.update(f.read())
    text = "".join(sorted(c for c in found if c.isprintable() and c != "\ufffd"))
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
