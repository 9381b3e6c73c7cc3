#!/usr/bin/python3
"""Reads colours with tinycss2's CSS Color 3 parser (python3-tinycss2) and lists the colour
keywords of python3-webcolors, for comparing with our colour parser.
  css_colors.py IN OUT
IN: one colour value a line. OUT: "name NAME R G B" for each of webcolors' CSS 3 names, then
per input line "value R G B A" with the channels from 0 to 1, or "value none"."""
import sys

import tinycss2.color3
import webcolors


def main():
    out = []
    for name, hexa in sorted(webcolors.CSS3_NAMES_TO_HEX.items()):
        rgb = webcolors.hex_to_rgb(hexa)
        out.append(f"name {name} {rgb.red} {rgb.green} {rgb.blue}")
    for line in open(sys.argv[1], encoding="utf-8").read().splitlines():
        c = tinycss2.color3.parse_color(line)
        if c is None or c == "currentColor":
            out.append("value none")
        else:
            out.append(f"value {c.red!r} {c.green!r} {c.blue!r} {c.alpha!r}")
    open(sys.argv[2], "w", encoding="utf-8").write("\n".join(out) + "\n")


main()
