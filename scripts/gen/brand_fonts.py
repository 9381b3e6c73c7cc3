#!/usr/bin/python3
"""Writes the four brand font files ZefwerkSans-{Regular,Italic,Bold,BoldItalic}.ttf from Open Sans
(Debian fonts-open-sans, Apache-2.0), renamed to the family "Zefwerk Sans". CMake runs it at
build time; the results are never committed:
  scripts/gen/brand_fonts.py OPEN_SANS_DIR OUT_DIR"""
import os
import sys

from fontTools.ttLib import TTFont

STYLES = ("Regular", "Italic", "Bold", "BoldItalic")
# Family, unique id, full name, PostScript name, typographic family, WWS and variation prefix.
RENAMED_IDS = (1, 3, 4, 6, 16, 18, 21, 25)


def rename(text):
    return text.replace("Open Sans", "Zefwerk Sans").replace("OpenSans", "ZefwerkSans")


def main(src_dir, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for style in STYLES:
        font = TTFont(os.path.join(src_dir, f"OpenSans-{style}.ttf"))
        for rec in font["name"].names:
            if rec.nameID in RENAMED_IDS:
                rec.string = rename(rec.toUnicode())
        # Where it comes from, in the font itself (description).
        font["name"].setName("Zefwerk Sans is Open Sans (Apache License 2.0), renamed.", 10, 3, 1, 0x409)
        out = os.path.join(out_dir, f"ZefwerkSans-{style}.ttf")
        tmp = out + ".tmp"
        font.save(tmp)
        os.replace(tmp, out)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: brand_fonts.py OPEN_SANS_DIR OUT_DIR")
    main(sys.argv[1], sys.argv[2])
