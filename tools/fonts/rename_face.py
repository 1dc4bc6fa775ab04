#!/usr/bin/env python3
"""Gives a cut-down font a name of its own.

    rename_face.py FONT.ttf FAMILY

The SIL Open Font License lets a font with Reserved Font Names be modified only under another
name, and a face cut to the game's letters is a modified version: its family, full, unique and
PostScript names (in every language the font carries them) become FAMILY; the copyright,
licence and trademark lines stay as the font's authors wrote them.
"""
import sys

from fontTools.ttLib import TTFont

FAMILY_IDS = (1, 4, 16)  # family, full name, typographic family
POSTSCRIPT_IDS = (6, 20)  # PostScript name, PostScript CID findfont name


def main():
    path, family = sys.argv[1], sys.argv[2]
    font = TTFont(path)
    names = font["name"]
    postscript = family.replace(" ", "")
    for record in names.names:
        if record.nameID in FAMILY_IDS:
            record.string = family
        elif record.nameID in POSTSCRIPT_IDS:
            record.string = postscript
        elif record.nameID == 3:  # unique identifier
            record.string = f"Moolark;{postscript}"
    font.save(path)


if __name__ == "__main__":
    main()
