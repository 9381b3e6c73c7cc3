#!/usr/bin/python3
"""Renders the emoji images of the HTML viewer: every fully-qualified sequence of Unicode's
emoji-test.txt (Debian's unicode-data) drawn with Noto Color Emoji (fonts-noto-color-emoji, SIL
Open Font License 1.1) as a 72 x 72 PNG named by its asset key (the code points in lower-case
hexadecimal joined by "-"), all in one zip archive with a notice that names the font. Sequences the
font has no single glyph for are left out. Run by the build, which reruns it only when an input
changes.

Usage: scripts/gen/emoji_assets.py EMOJI_TEST_TXT FONT OUT_ZIP [JOBS]
"""
import io
import multiprocessing
import os
import sys
import zipfile

from PIL import Image, ImageDraw, ImageFont

SIDE = 72
# The colour bitmaps of Noto Color Emoji exist at this size only.
STRIKE = 109
NOTICE = """Emoji images rendered from Noto Color Emoji (Google LLC), licensed under the SIL Open Font
License, Version 1.1 (https://openfontlicense.org). The images are named by their code points.
"""

_font = None
_single_width = 0


def sequences(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            head, sep, rest = line.partition(";")
            if not sep or not rest.strip().startswith("fully-qualified"):
                continue
            cps = [int(x, 16) for x in head.split()]
            if cps:
                yield cps


def init(font_path):
    global _font, _single_width
    _font = ImageFont.truetype(font_path, STRIKE, layout_engine=ImageFont.Layout.RAQM
                               if ImageFont.core.HAVE_RAQM else ImageFont.Layout.BASIC)
    _single_width = _font.getlength("\U0001F600")


def render(cps):
    text = "".join(chr(c) for c in cps)
    # A sequence the font lacks falls apart into several glyphs (or the missing-glyph box).
    if _font.getmask(text).getbbox() is None or _font.getlength(text) > _single_width * 1.2:
        return None
    box = _font.getbbox(text)
    w, h = max(1, box[2] - box[0]), max(1, box[3] - box[1])
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    ImageDraw.Draw(img).text((-box[0], -box[1]), text, font=_font, embedded_color=True)
    scale = SIDE / max(w, h)
    img = img.resize((max(1, round(w * scale)), max(1, round(h * scale))), Image.LANCZOS)
    out = Image.new("RGBA", (SIDE, SIDE), (0, 0, 0, 0))
    out.paste(img, ((SIDE - img.width) // 2, (SIDE - img.height) // 2))
    buf = io.BytesIO()
    out.save(buf, "PNG", optimize=True)
    return "-".join("%x" % c for c in cps), buf.getvalue()


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    test_txt, font_path, out_zip = sys.argv[1:4]
    jobs = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    seqs = list(sequences(test_txt))
    with multiprocessing.Pool(max(1, jobs), initializer=init, initargs=(font_path,)) as pool:
        images = [r for r in pool.map(render, seqs, chunksize=64) if r]
    tmp = out_zip + ".tmp"
    os.makedirs(os.path.dirname(os.path.abspath(out_zip)), exist_ok=True)
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_STORED) as z:
        stamp = (2020, 1, 1, 0, 0, 0)
        z.writestr(zipfile.ZipInfo("NOTICE.txt", stamp), NOTICE)
        seen = set()
        for key, png in images:
            if key in seen:
                continue
            seen.add(key)
            z.writestr(zipfile.ZipInfo("72x72/" + key + ".png", stamp), png)
    os.replace(tmp, out_zip)
    print("emoji_assets: %d of %d sequences" % (len(seen), len(seqs)))


if __name__ == "__main__":
    main()
