#!/usr/bin/python3
"""Writes small images in the formats the viewer decodes, and beside each what Pillow reads
back from the file: "<name>.txt" holds the width, the height and the RGBA pixels in hex."""
import sys
from PIL import Image

out = sys.argv[1]
W, H = 37, 23


def pattern(mode):
    im = Image.new("RGBA", (W, H))
    for y in range(H):
        for x in range(W):
            a = 255 if mode != "alpha" else (40 + 7 * x) % 256
            im.putpixel((x, y), ((x * 7) % 256, (y * 11) % 256, (x * y) % 256, a))
    return im


def dump(path):
    im = Image.open(path)
    im.seek(0)
    im = im.convert("RGBA")
    with open(path + ".txt", "w") as f:
        f.write("%d %d\n" % im.size)
        f.write("".join("%02x%02x%02x%02x" % p for p in im.getdata()))


pattern("alpha").save(out + "/a.png")
pattern("opaque").convert("RGB").save(out + "/a.jpg", quality=95)
pattern("alpha").save(out + "/a.webp", lossless=True)
pattern("opaque").convert("RGB").save(out + "/a.bmp")
pattern("opaque").convert("RGB").quantize(64).save(out + "/a.gif")
# Interlaced PNG: its passes need the whole picture, decoded the other way.
pattern("opaque").save(out + "/i.png", interlace=1)
for n in ("a.png", "a.jpg", "a.webp", "a.bmp", "a.gif"):
    dump(out + "/" + n)
dump(out + "/i.png")

# Animated GIFs: a flat first frame then a picture; and flat throughout.
flat = Image.new("RGB", (40, 30), (200, 200, 200))
pic = flat.copy()
for y in range(5, 25):
    for x in range(5, 35):
        pic.putpixel((x, y), (200, 20, 20))
flat.save(out + "/poster.gif", save_all=True, append_images=[pic, pic, pic], duration=100, loop=0)
flat.save(out + "/flat.gif", save_all=True, append_images=[Image.new("RGB", (40, 30), (201, 201, 201))] * 3,
          duration=100, loop=0)
