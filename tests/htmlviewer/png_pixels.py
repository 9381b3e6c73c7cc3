#!/usr/bin/python3
"""Reads a PNG with Pillow (python3-pil) and writes its pixels for a test to compare.
  png_pixels.py IN OUT
OUT: "W H", then one line per row with each pixel as six hexadecimal digits RRGGBB (the image
flattened onto white)."""
import sys

from PIL import Image


def main():
    im = Image.open(sys.argv[1]).convert("RGBA")
    flat = Image.new("RGBA", im.size, (255, 255, 255, 255))
    flat.alpha_composite(im)
    rgb = flat.convert("RGB")
    w, h = rgb.size
    px = rgb.load()
    lines = [f"{w} {h}"]
    for y in range(h):
        lines.append("".join("%02x%02x%02x" % px[x, y] for x in range(w)))
    with open(sys.argv[2], "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
