#!/usr/bin/python3
"""Peak memory and time of the program beside the leanest peer on the jobs where memory counts:
"--help" beside "mutool", "--text" of a 10,000-page text file beside "mutool draw -F txt", and
"--optimieren" of a large file beside qpdf (object streams, recompressed). Interleaved runs on one
core, medians of the wall time, the largest peak RSS (GNU time):

  peak_rss.py PROGRAM WORKDIR [--runs N] [--core C] [--large FILE.pdf]

The text file is made here (10,000 pages of 40 lines, one font). Without --large the large file
is made from the PDFs of ../shared/data that qpdf reads cleanly (unencrypted), concatenated by qpdf.
"""
import os
import random
import re
import statistics
import subprocess
import sys


def text_pdf(path, pages=10000):
    rng = random.Random(7)
    words = ("Rechnung Lieferung Bestellung Kunde Artikel Menge Preis Summe Steuer Rabatt Versand Datum "
             "Konto Zahlung").split()
    objs = ["<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % (4 + 2 * i) for i in range(pages)), pages),
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
    for i in range(pages):
        lines = "\n".join("(%s) '" % " ".join(rng.choice(words) for _ in range(10)) for _ in range(40))
        content = "BT /F1 10 Tf 12 TL 50 800 Td\n" + lines + "\nET"
        objs.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                    "/Contents %d 0 R >>" % (5 + 2 * i))
        objs.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, o in enumerate(objs):
        offsets.append(len(out))
        out += ("%d 0 obj\n%s\nendobj\n" % (i + 1, o)).encode("latin-1")
    xref = len(out)
    out += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)).encode()
    for o in offsets:
        out += ("%010d 00000 n \n" % o).encode()
    out += ("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)).encode()
    with open(path, "wb") as f:
        f.write(out)


def large_pdf(path, workdir, data="../shared/data", count=200, copies=5):
    good = []
    for root, _dirs, files in sorted(os.walk(data)):
        for name in sorted(files):
            f = os.path.join(root, name)
            if not name.endswith(".pdf") or os.path.getsize(f) < 20000:
                continue
            if subprocess.run(["qpdf", "--check", f], capture_output=True).returncode != 0:
                continue
            if subprocess.run(["qpdf", "--is-encrypted", f], capture_output=True).returncode == 0:
                continue
            good.append(f)
            if len(good) >= count:
                break
        if len(good) >= count:
            break
    mix = os.path.join(workdir, "mix.pdf")
    subprocess.run(["qpdf", "--empty", "--pages"] + good + ["--", mix], check=True)
    # Copies under other names, so that qpdf keeps their objects apart.
    parts = [mix]
    for i in range(1, copies):
        p = os.path.join(workdir, "mix%d.pdf" % i)
        subprocess.run(["cp", mix, p], check=True)
        parts.append(p)
    subprocess.run(["qpdf", "--empty", "--pages"] + parts + ["--", path], check=True)


def timed(cmd, core):
    r = subprocess.run(["/usr/bin/time", "-v", "taskset", "-c", str(core)] + cmd, capture_output=True, text=True)
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (?:(\d+):)?(\d+):([\d.]+)", r.stderr)
    rss = re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr)
    seconds = (int(wall.group(1) or 0) * 3600 + int(wall.group(2)) * 60 + float(wall.group(3))) if wall else 0
    return seconds, int(rss.group(1)) if rss else 0


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    program, workdir = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    opts = dict(zip(argv[3::2], argv[4::2]))
    runs, core = int(opts.get("--runs", 5)), int(opts.get("--core", 3))
    os.makedirs(workdir, exist_ok=True)
    text = os.path.join(workdir, "text10k.pdf")
    if not os.path.exists(text):
        text_pdf(text)
    large = opts.get("--large") or os.path.join(workdir, "large.pdf")
    if not os.path.exists(large):
        large_pdf(large, workdir)
    out = os.path.join(workdir, "out.pdf")
    jobs = [
        ("--help", [program, "--help"], ["mutool"]),
        ("--text 10,000 pages", [program, "--text", text], ["mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null", text]),
        ("--optimieren", [program, "--optimieren", large, out],
         ["qpdf", "--object-streams=generate", "--compress-streams=y", "--recompress-flate", large, out]),
    ]
    for name, ours, peer in jobs:
        o, p = [], []
        for _ in range(runs):
            o.append(timed(ours, core))
            p.append(timed(peer, core))
        ot, pt = statistics.median(x[0] for x in o), statistics.median(x[0] for x in p)
        orss, prss = max(x[1] for x in o), max(x[1] for x in p)
        print("%-20s ours %.2f s %.1f MB, %s %.2f s %.1f MB: time %.2f x, peak RSS %.2f x" %
              (name, ot, orss / 1024, peer[0], pt, prss / 1024, ot / pt if pt else 0, orss / prss if prss else 0))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
