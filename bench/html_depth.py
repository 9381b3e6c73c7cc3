#!/usr/bin/python3
"""The cost of the HTML engine in the depth and width of hostile mail: 1,000 to 64,000 nested div,
nested list items and nested one-cell tables, 200,000 attributes on one element, and a tag soup of
7 MB. Each page goes through htmlprobe's scene command (preparation, layout, kernel, scene) under
GNU time; a line per page gives wall and processor seconds, the peak resident memory, the memory
and time per level, the milliseconds of each stage and the code units the engine parsed:

  html_depth.py [--probe build/tests/htmlprobe] [--kinds div,li,table,attributes,soup]
                [--levels 1000,4000,16000,64000] [--limit-mb 4096] [--timeout 120] [--path scene|png]

With --path png each page is shown as the viewer shows it (htmlprobe png: the viewport's load with
its scene structure and paint layers, then the paint into a picture), and the line also gives what
any machine counts alike: the blocks and paint items, and per level the bytes of the scene, of the
scene structure and of the heap at its peak (every allocation of the process counted).

A page that would pass --limit-mb of address space or --timeout seconds is ended there and shown
as such (the machine is shared: a deep page once took more than 20 GB). Chromium beside it:

  chromium --headless --no-sandbox --disable-gpu --user-data-dir=$(mktemp -d) --dump-dom file:///tmp/p.html

The pages are written to a temporary folder and generated from a fixed seed, so runs compare.
"""
import argparse
import json
import os
import random
import resource
import subprocess
import sys
import tempfile

SOUP_TAGS = ("div", "p", "b", "i", "table", "tr", "td", "span", "a", "font", "li", "ul", "center", "em", "strong")


def nested(kind, n):
    opening, closing = {
        "div": ("<div>", "</div>"),
        "li": ("<ul><li>", "</li></ul>"),
        "table": ("<table><tr><td>", "</td></tr></table>"),
    }[kind]
    return "<html><body>" + opening * n + "x" + closing * n + "</body></html>"


def attributes(n):
    return "<html><body><div " + " ".join(f'a{i}="v{i}"' for i in range(n)) + ">x</div></body></html>"


def soup(size, seed=7):
    rng = random.Random(seed)
    parts, total = [], 0
    while total < size:
        r, tag = rng.random(), rng.choice(SOUP_TAGS)
        piece = (f'<{tag} class="c{rng.randint(0, 99)}">' if r < 0.4 else f"</{tag}>" if r < 0.7
                 else "word " * rng.randint(1, 5))
        parts.append(piece)
        total += len(piece)
    return "<html><body>" + "".join(parts) + "</body></html>"


def run(probe, path, limit_mb, timeout, mode):
    def limit():
        cap = limit_mb << 20
        resource.setrlimit(resource.RLIMIT_AS, (cap, cap))

    command = [probe, "scene", path] if mode == "scene" else [probe, "png", path, path + ".png"]
    cmd = ["/usr/bin/time", "-f", "%e %U %M"] + command + ["--timings"]
    try:
        p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=timeout,
                           preexec_fn=limit)
    except subprocess.TimeoutExpired:
        return {"ended": f"over {timeout} s"}
    lines = p.stderr.strip().splitlines()
    out = {}
    for line in lines:
        if line.startswith("{"):
            out.update(json.loads(line))
    try:
        wall, user, rss = lines[-1].split()
        out.update(wall=float(wall), user=float(user), rss_mb=int(rss) / 1024)
    except (IndexError, ValueError):
        pass
    if p.returncode != 0:
        out["ended"] = f"exit {p.returncode} (limit {limit_mb} MB?)"
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--probe", default="build/tests/htmlprobe")
    ap.add_argument("--kinds", default="div,li,table,attributes,soup")
    ap.add_argument("--levels", default="1000,4000,16000,64000")
    ap.add_argument("--limit-mb", type=int, default=4096)
    ap.add_argument("--timeout", type=float, default=120)
    ap.add_argument("--path", choices=("scene", "png"), default="scene")
    a = ap.parse_args()
    levels = [int(x) for x in a.levels.split(",")]
    pages = []
    for kind in a.kinds.split(","):
        if kind in ("div", "li", "table"):
            pages += [(kind, n, nested(kind, n)) for n in levels]
        elif kind == "attributes":
            pages += [(kind, n, attributes(n)) for n in (20000, 200000)]
        elif kind == "soup":
            pages += [(kind, n, soup(n)) for n in (700000, 7000000)]
        else:
            sys.exit(f"unknown kind {kind}")
    png = a.path == "png"
    print(f"{'page':<18}{'wall s':>8}{'cpu s':>8}{'peak MB':>9}{'KB/level':>10}{'ms/level':>10}"
          f"{'prep':>7}{'layout':>7}{'kernel':>7}{'scene':>7}"
          + (f"{'prepnt':>7}{'paint':>7}{'blocks':>8}{'items':>8}{'scn B/l':>9}{'str B/l':>9}{'heap B/l':>9}"
             if png else f"{'parsed':>12}"))
    with tempfile.TemporaryDirectory() as folder:
        for kind, n, html in pages:
            path = os.path.join(folder, f"{kind}{n}.html")
            with open(path, "w") as f:
                f.write(html)
            r = run(a.probe, path, a.limit_mb, a.timeout, a.path)
            name = f"{kind} {n}"
            if "wall" not in r:
                print(f"{name:<18}  {r.get('ended', 'no result')}")
                continue
            counted = (f"{r.get('prePaintMs', 0):>7}{r.get('paintMs', 0):>7}{r.get('blocks', 0):>8}"
                       f"{r.get('items', 0):>8}{r.get('sceneBytes', 0) / n:>9.0f}{r.get('structureBytes', 0) / n:>9.0f}"
                       f"{r.get('heapPeakBytes', 0) / n:>9.0f}" if png else f"{r.get('treeUnits', 0):>12}")
            print(f"{name:<18}{r['wall']:>8.2f}{r['user']:>8.2f}{r['rss_mb']:>9.0f}{r['rss_mb'] * 1024 / n:>10.2f}"
                  f"{r['user'] * 1000 / n:>10.3f}{r.get('prepareMs', 0):>7}{r.get('layoutMs', 0):>7}"
                  f"{r.get('kernelMs', 0):>7}{r.get('sceneMs', 0):>7}" + counted
                  + (f"  ({r['ended']})" if "ended" in r else ""))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
