#!/usr/bin/python3
"""Grabs a part of the X screen once it has stopped changing.

  x11_shot.py OUT X Y W H                 (screen coordinates)
  x11_shot.py OUT --window ID X Y W H     (relative to the window's client area; W or H 0 for
                                           the rest of it)

The rectangle is grabbed until a grab equals one of the two before it, at most 20 times about 0.4 s
apart: a window that is still painting, or a dialog still opening, gives a different picture
each time. A window's place and size are asked anew for each grab, since the window manager
may still be placing or maximising it. Writes OUT.png (in 256 colours), OUT.rgba (raw RGBA)
and OUT.size ("W H"), and prints "stable N" (N grabs) or "unstable N"; the last grab is kept
either way.
"""
import re
import subprocess
import sys
import time

from PIL import Image, ImageGrab

TRIES = 20
PAUSE = 0.4


def window_box(wid, x, y, w, h, force=False):
    """The grab's box, or None while the window is not on screen yet (a dialog that has its
    title but is not mapped: the screen there still shows the window beneath it)."""
    info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
    if "IsViewable" not in info and not force:
        return None

    def field(name):
        m = re.search(r"^\s*%s:\s*(-?\d+)" % re.escape(name), info, re.M)
        return int(m.group(1)) if m else 0

    left, top = field("Absolute upper-left X"), field("Absolute upper-left Y")
    width, height = field("Width"), field("Height")
    w = w if w > 0 else width - x
    h = h if h > 0 else height - y
    return (left + x, top + y, left + x + max(w, 1), top + y + max(h, 1))


def main():
    out = sys.argv[1]
    if sys.argv[2] == "--window":
        wid = sys.argv[3]
        x, y, w, h = map(int, sys.argv[4:8])
        box_of = lambda force: window_box(wid, x, y, w, h, force)  # noqa: E731
    else:
        x, y, w, h = map(int, sys.argv[2:6])
        box_of = lambda force: (x, y, x + w, y + h)  # noqa: E731
    earlier = []
    beneath = None
    stable = False
    count = 0
    for count in range(1, TRIES + 1):
        # The last try grabs what is there, so that a window that never showed leaves its picture.
        box = box_of(count == TRIES)
        if box is None:
            # What the screen shows there before the window is mapped: a window mapped but not
            # painted yet still shows it.
            beneath = ImageGrab.grab(bbox=box_of(True)).convert("RGBA").tobytes()
            time.sleep(PAUSE)
            continue
        img = ImageGrab.grab(bbox=box).convert("RGBA")
        data = (box, img.tobytes())
        # A window not painted yet is one colour (or still the screen beneath it): that is no
        # picture, however often it repeats.
        painted = len(img.getcolors(2) or [0, 0]) > 1 and data[1] != beneath
        # A blinking caret alternates between two pictures: on a busy machine two grabs in a row
        # may never fall into the same phase, so the grab before the last one counts too.
        if painted and data in earlier[-2:]:
            stable = True
            break
        earlier = earlier[-1:] + [data]
        time.sleep(PAUSE)
    # The PNG is for a reference and for looking at: 256 colours keep it small, and the test
    # compares the raw pixels with a tolerance anyway (few pixels move by more than it).
    img.convert("RGB").quantize(256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE).save(
        out + ".png", optimize=True)
    with open(out + ".rgba", "wb") as f:
        f.write(data[1])
    with open(out + ".size", "w") as f:
        f.write("%d %d\n" % img.size)
    print("%s %d" % ("stable" if stable else "unstable", count))
    return 0


if __name__ == "__main__":
    sys.exit(main())
