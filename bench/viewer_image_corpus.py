#!/usr/bin/python3
"""The viewer's image benchmark corpus and its Pillow peer.
  viewer_image_corpus.py make DIR    writes 200 images of mixed formats and sizes
  viewer_image_corpus.py decode DIR  decodes them all with Pillow"""
import os
import random
import sys

from PIL import Image

FORMATS = [("png", "PNG"), ("jpg", "JPEG"), ("webp", "WEBP"), ("gif", "GIF"), ("bmp", "BMP")]


def make(folder):
    rnd = random.Random(178)
    os.makedirs(folder, exist_ok=True)
    for i in range(200):
        ext, fmt = FORMATS[i % len(FORMATS)]
        w, h = rnd.randint(200, 1400), rnd.randint(150, 1000)
        if i % 25 == 0:
            w, h = 3000, 1200  # some above 2048 px, downscaled by the viewer
        im = Image.radial_gradient("L").resize((w, h)).convert("RGB")
        im.paste((rnd.randint(0, 255), 80, 160), (w // 4, h // 4, w // 2, h // 2))
        if fmt == "GIF":
            im = im.quantize(128)
        im.save(os.path.join(folder, "img%03d.%s" % (i, ext)), fmt)


def decode(folder):
    for name in sorted(os.listdir(folder)):
        with Image.open(os.path.join(folder, name)) as im:
            im.load()


if __name__ == "__main__":
    (make if sys.argv[1] == "make" else decode)(sys.argv[2])
