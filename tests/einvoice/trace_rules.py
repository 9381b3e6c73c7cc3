#!/usr/bin/python3
"""Expected ruling lines of a PDF page from `mutool trace`: the stroked and filled paths in
device space (the displayed page, y downwards; forms and /Rotate are in each path's transform)
become rules with the thresholds of the capture layout. Prints one rule per line:
"H|V left bottom right top" in layout coordinates (y upwards), rounded to 0.01.

Usage: trace_rules.py FILE.pdf PAGE(1-based)
"""
import subprocess
import sys
import xml.etree.ElementTree as ET

RULE_THICKNESS = 1.5
MIN_HORIZONTAL = 15
MIN_VERTICAL = 8
THIN_RECT = 2


def main():
    pdf, page = sys.argv[1], sys.argv[2]
    xml = subprocess.run(["mutool", "trace", pdf, page], capture_output=True, check=True).stdout
    root = ET.fromstring(xml)
    rules = set()
    for pg in root.iter("page"):
        x0, y0, x1, y1 = (float(v) for v in pg.get("mediabox").split())
        height = y1 - y0
        for path in pg.iter():
            if path.tag not in ("fill_path", "stroke_path"):
                continue
            a, b, c, d, e, f = (float(v) for v in path.get("transform").split())

            def dev(x, y):
                return (a * x + c * y + e - x0, height - (b * x + d * y + f - y0))

            for seg in segments(path):
                p, q = dev(*seg[0]), dev(*seg[1])
                rule = offer(p, q)
                if rule:
                    rules.add(rule)
    for r in sorted(rules):
        print(r)


def segments(path):
    """Straight segments in the path's own space; a closed axis-aligned four-corner subpath
    thinner than THIN_RECT is one segment through its middle, as a "re" of the content is."""
    out = []
    sub = []
    cur = start = (0.0, 0.0)

    def flush_sub(closed):
        if closed and len(sub) == 4 and is_thin_rect(sub):
            xs = sorted({p[0] for p in sub})
            ys = sorted({p[1] for p in sub})
            if ys[-1] - ys[0] <= THIN_RECT:
                m = (ys[0] + ys[-1]) / 2
                return [((xs[0], m), (xs[-1], m))]
            m = (xs[0] + xs[-1]) / 2
            return [((m, ys[0]), (m, ys[-1]))]
        return None

    pending = []
    for el in path:
        if el.tag == "moveto":
            out.extend(pending)
            pending = []
            cur = start = (float(el.get("x")), float(el.get("y")))
            sub = [cur]
        elif el.tag == "lineto":
            p = (float(el.get("x")), float(el.get("y")))
            pending.append((cur, p))
            cur = p
            sub.append(p)
        elif el.tag == "closepath":
            thin = flush_sub(True)
            if thin is not None:
                pending = thin
            else:
                pending.append((cur, start))
            cur = start
        elif el.tag in ("curveto", "curvetov", "curvetoy"):
            cur = (float(el.get("x3", el.get("x", 0))), float(el.get("y3", el.get("y", 0))))
            sub.append(None)
    out.extend(pending)
    return out


def is_thin_rect(pts):
    if any(p is None for p in pts):
        return False
    xs = {p[0] for p in pts}
    ys = {p[1] for p in pts}
    if len(xs) > 2 or len(ys) > 2:
        return False
    w = max(xs) - min(xs)
    h = max(ys) - min(ys)
    return h <= THIN_RECT or w <= THIN_RECT


def offer(p, q):
    dx, dy = abs(q[0] - p[0]), abs(q[1] - p[1])
    if dy <= RULE_THICKNESS and dx >= MIN_HORIZONTAL:
        y = (p[1] + q[1]) / 2
        return f"H {min(p[0], q[0]):.2f} {y - 0.5:.2f} {max(p[0], q[0]):.2f} {y + 0.5:.2f}"
    if dx <= RULE_THICKNESS and dy >= MIN_VERTICAL:
        x = (p[0] + q[0]) / 2
        return f"V {x - 0.5:.2f} {min(p[1], q[1]):.2f} {x + 0.5:.2f} {max(p[1], q[1]):.2f}"
    return None


if __name__ == "__main__":
    main()
