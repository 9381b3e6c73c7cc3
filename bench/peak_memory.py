#!/usr/bin/python3
"""Peak memory (and wall time) of the program beside its peers on large generated files.

  peak_memory.py make DIR            writes text10k.pdf (10,000 pages of text) and images.pdf
                                     (pages of large Flate and JPEG images) into DIR
  peak_memory.py run DIR PROGRAM [--runs N]
                                     runs each job and its peers interleaved, N times, and prints
                                     the median peak RSS (/usr/bin/time -v) and wall time

  peak_memory.py merges DIR          writes merges of the real invoices in ../shared/data/invoices-dev
                                     (qpdf --empty --pages, each invoice a copy of its own, so that
                                     nothing is shared by name): merge-*.pdf, tuned on the intarsys,
                                     Mustang and symtrax BASIC/EXTENDED families, judged on the others
                                     (names starting "merge-judge-"); run then adds their optimise and
                                     linearise jobs

ZEF_PEAK_JOBS=word,word runs only the jobs whose names hold one of the words. ZEF_PEAK_COLD=1
drops the cached pages of each command's program and of the shared libraries it names before
each run: a program just built or copied has every page in the page cache, the kernel then maps
more of them around each fault, and its peak reads a megabyte or more above the same program's
after its pages were dropped, which would compare builds by their age, not by their code.

The jobs: --help beside `mutool -v`, `qpdf --version` and `pdftotext -v`; --text of the 10,000
pages beside `mutool draw -F txt` and pdftotext; --optimieren of the image file beside qpdf's
recompressing rewrite; --linearisieren beside `qpdf --linearize`; --info beside pdfinfo.
"""
import io
import os
import random
import re
import statistics
import subprocess
import sys
import zlib


def write_pdf(path, objects):
    """objects: list of bytes bodies, object i+1 is objects[i]; object 1 is the catalog."""
    out = io.BytesIO()
    out.write(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(out.tell())
        out.write(b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n")
    xref = out.tell()
    out.write(b"xref\n0 %d\n0000000000 65535 f\r\n" % (len(objects) + 1))
    for off in offsets:
        out.write(b"%010d 00000 n\r\n" % off)
    out.write(b"trailer\n<</Size %d/Root 1 0 R>>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref))
    with open(path, "wb") as f:
        f.write(out.getvalue())


def stream(dict_body, data):
    return b"<<" + dict_body + b"/Length %d>>\nstream\n" % len(data) + data + b"\nendstream"


WORDS = ("Rechnung Lieferung Betrag Vertrag Kunde Datum Menge Preis Steuer Summe Artikel Auftrag "
         "Zahlung Konto Bank Adresse Telefon Angebot Bestellung Versand Ware Posten Nummer").split()


def make_text(path, pages=10000):
    rnd = random.Random(7)
    objs = [b"<</Type/Catalog/Pages 2 0 R>>", None, b"<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>"]
    kids = []
    for p in range(pages):
        page_no = len(objs) + 1
        kids.append(page_no)
        lines = [b"BT /F1 10 Tf 12 TL 56 790 Td"]
        for _ in range(55):
            words = " ".join(rnd.choice(WORDS) for _ in range(10))
            lines.append(b"(" + words.encode() + b") '")
        lines.append(b"(Seite %d) ' ET" % (p + 1))
        content = zlib.compress(b"\n".join(lines), 6)
        objs.append(b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Resources<</Font<</F1 3 0 R>>>>/Contents %d 0 R>>" % (page_no + 1))
        objs.append(stream(b"/Filter/FlateDecode", content))
    objs[1] = b"<</Type/Pages/Count %d/Kids[" % pages + b" ".join(b"%d 0 R" % k for k in kids) + b"]>>"
    write_pdf(path, objs)


def make_images(path, pages=80):
    from PIL import Image
    import numpy as np
    rnd = np.random.default_rng(11)
    objs = [b"<</Type/Catalog/Pages 2 0 R>>", None, b"<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"]
    kids = []
    h, w = 900, 1200
    yy, xx = np.mgrid[0:h, 0:w]
    for p in range(pages):
        # A smooth picture with some noise: compresses like a photograph, not like a flat area.
        base = ((np.sin(xx / (40 + p)) + np.cos(yy / (55 + p % 7))) * 60 + 128)
        noise = rnd.integers(0, 6, size=(h, w))
        rgb = np.stack([(base + noise) % 256, (base * 0.7 + noise) % 256, (255 - base + noise) % 256], axis=-1).astype(np.uint8)
        flate = zlib.compress(rgb.tobytes(), 6)
        jpg = io.BytesIO()
        Image.fromarray(rgb[::2, ::2]).save(jpg, "JPEG", quality=92)
        page_no = len(objs) + 1
        kids.append(page_no)
        objs.append(b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Resources<</Font<</F1 3 0 R>>/XObject<</I1 %d 0 R/I2 %d 0 R>>>>/Contents %d 0 R>>"
                    % (page_no + 1, page_no + 2, page_no + 3))
        objs.append(stream(b"/Type/XObject/Subtype/Image/Width %d/Height %d/ColorSpace/DeviceRGB/BitsPerComponent 8/Filter/FlateDecode" % (w, h), flate))
        objs.append(stream(b"/Type/XObject/Subtype/Image/Width %d/Height %d/ColorSpace/DeviceRGB/BitsPerComponent 8/Filter/DCTDecode" % (w // 2, h // 2), jpg.getvalue()))
        content = b"q 500 0 0 375 48 420 cm /I1 Do Q q 250 0 0 188 48 200 cm /I2 Do Q BT /F1 12 Tf 48 100 Td (Bildseite %d) Tj ET" % (p + 1)
        objs.append(stream(b"", content))
    objs[1] = b"<</Type/Pages/Count %d/Kids[" % pages + b" ".join(b"%d 0 R" % k for k in kids) + b"]>>"
    write_pdf(path, objs)


INVOICES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "data", "invoices-dev")

# Name, repeats, folders (under invoices-dev) and how many of their files (None: all).
MERGES = [
    ("merge-tune-intarsys-fx", 1, ["ZUGFeRDv2/correct/intarsys", "XML-Rechnung/FX"], None),
    ("merge-tune-mustang", 5, ["ZUGFeRDv1/correct/Mustangproject", "ZUGFeRDv1/fail/Mustangproject",
                               "ZUGFeRDv2/correct/Mustangproject"], None),
    ("merge-tune-symtrax-other", 1, ["ZUGFeRDv2/correct/symtrax/Beispiele/BASIC WL",
                                     "ZUGFeRDv2/correct/symtrax/Beispiele/BASIC",
                                     "ZUGFeRDv2/correct/symtrax/Beispiele/EXTENDED",
                                     "ZUGFeRDv2/correct/symtrax/Beispiele/MINIMUM"], None),
    ("merge-judge-others-small", 4, ["ZUGFeRDv1/correct/Intarsys", "ZUGFeRDv1/correct/4s4u", "ZUGFeRDv1/correct/Konik",
                                     "ZUGFeRDv2/correct/FNFE-factur-x-examples", "ZUGFeRDv2/correct/PHP_@gpFacturX"], None),
    ("merge-judge-others-large", 14, ["ZUGFeRDv1/correct/Intarsys", "ZUGFeRDv1/correct/4s4u", "ZUGFeRDv1/correct/Konik",
                                      "ZUGFeRDv2/correct/FNFE-factur-x-examples", "ZUGFeRDv2/correct/PHP_@gpFacturX"], None),
    ("merge-judge-symtrax-en-small", 1, ["ZUGFeRDv2/correct/symtrax/Beispiele/EN16931"], 6),
    ("merge-judge-symtrax-en-large", 3, ["ZUGFeRDv2/correct/symtrax/Beispiele/EN16931"], None),
]


def make_merges(folder):
    import shutil
    import tempfile
    for name, repeats, dirs, count in MERGES:
        files = []
        for d in dirs:
            for root, _, names in os.walk(os.path.join(INVOICES, d)):
                files += [os.path.join(root, n) for n in names if n.lower().endswith(".pdf")]
        files.sort()
        files = files[:count] if count else files
        with tempfile.TemporaryDirectory() as tmp:
            copies = []
            for r in range(repeats):
                for i, f in enumerate(files):
                    copies.append(os.path.join(tmp, "r%d_%d.pdf" % (r, i)))
                    shutil.copyfile(f, copies[-1])
            subprocess.run(["qpdf", "--empty", "--pages"] + copies + ["--", os.path.join(folder, name + ".pdf")],
                           check=True)


def drop_cached_pages(program):
    """Drops the page cache's unmapped pages of a program and of the shared libraries it names."""
    import shutil
    exe = shutil.which(program) or program
    files = [exe]
    try:
        out = subprocess.run(["ldd", exe], capture_output=True, text=True).stdout
        files += re.findall(r"=> (/\S+)", out)
    except OSError:
        pass
    for f in files:
        try:
            fd = os.open(f, os.O_RDONLY)
        except OSError:
            continue
        try:
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


def measure(cmd):
    if os.environ.get("ZEF_PEAK_COLD") == "1":
        drop_cached_pages(cmd[0])
    r = subprocess.run(["/usr/bin/time", "-v"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr).group(1))
    m = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (?:(\d+):)?(\d+):([\d.]+)", r.stderr)
    wall = int(m.group(1) or 0) * 3600 + int(m.group(2)) * 60 + float(m.group(3))
    return rss, wall


def run(folder, program, runs):
    t = os.path.join(folder, "text10k.pdf")
    im = os.path.join(folder, "images.pdf")
    o = os.path.join(folder, "out.pdf")
    jobs = [
        ("help", [
            ("zefPDF --help", [program, "--help"]),
            ("mutool -v", ["mutool", "-v"]),
            ("qpdf --version", ["qpdf", "--version"]),
            ("pdftotext -v", ["pdftotext", "-v"]),
        ]),
        ("text 10,000 pages", [
            ("zefPDF --text", [program, "--text", t]),
            ("mutool draw -F txt", ["mutool", "draw", "-F", "txt", "-o", "/dev/null", t]),
            ("pdftotext", ["pdftotext", t, "/dev/null"]),
        ]),
        ("info 10,000 pages", [
            ("zefPDF --info", [program, "--info", t]),
            ("pdfinfo", ["pdfinfo", t]),
        ]),
        ("optimise images", [
            ("zefPDF --optimieren", [program, "--optimieren", im, o]),
            ("qpdf recompress", ["qpdf", "--object-streams=generate", "--compress-streams=y", "--recompress-flate",
                                 "--compression-level=9", im, o]),
        ]),
        ("optimise 10,000 pages", [
            ("zefPDF --optimieren", [program, "--optimieren", t, o]),
            ("qpdf recompress", ["qpdf", "--object-streams=generate", "--compress-streams=y", "--recompress-flate",
                                 "--compression-level=9", t, o]),
        ]),
        ("linearise images", [
            ("zefPDF --linearisieren", [program, "--linearisieren", im, o]),
            ("qpdf --linearize", ["qpdf", "--linearize", im, o]),
        ]),
    ]
    for f in sorted(os.listdir(folder)):
        if f.startswith("merge-") and f.endswith(".pdf"):
            m = os.path.join(folder, f)
            jobs.append(("optimise " + f, [
                ("zefPDF --optimieren", [program, "--optimieren", m, o]),
                ("qpdf recompress", ["qpdf", "--object-streams=generate", "--compress-streams=y", "--recompress-flate",
                                     "--compression-level=9", m, o]),
            ]))
            jobs.append(("linearise " + f, [
                ("zefPDF --linearisieren", [program, "--linearisieren", m, o]),
                ("qpdf --linearize", ["qpdf", "--linearize", m, o]),
            ]))
    only = os.environ.get("ZEF_PEAK_JOBS")
    for name, cmds in jobs:
        if only and not any(word in name for word in only.split(",")):
            continue
        rss = {label: [] for label, _ in cmds}
        wall = {label: [] for label, _ in cmds}
        for _ in range(runs):
            for label, cmd in cmds:  # interleaved: each round runs every tool once
                r, w = measure(cmd)
                rss[label].append(r)
                wall[label].append(w)
        ours = statistics.median(rss[cmds[0][0]])
        print(f"== {name}")
        for label, _ in cmds:
            m = statistics.median(rss[label])
            print(f"  {label:24s} peak {m / 1024:8.1f} MB  wall {statistics.median(wall[label]):7.2f} s  ours/peer {ours / m:5.2f}")
        sys.stdout.flush()


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "make":
        os.makedirs(sys.argv[2], exist_ok=True)
        make_text(os.path.join(sys.argv[2], "text10k.pdf"))
        make_images(os.path.join(sys.argv[2], "images.pdf"))
    elif len(sys.argv) >= 3 and sys.argv[1] == "merges":
        os.makedirs(sys.argv[2], exist_ok=True)
        make_merges(sys.argv[2])
    elif len(sys.argv) >= 4 and sys.argv[1] == "run":
        runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 5
        run(sys.argv[2], sys.argv[3], runs)
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
