#!/usr/bin/env python3
"""Writes a long mail archive as one HTML page: messages with a header table, paragraphs of text
and now and then a data table, about SIZE bytes (default 2 MB), from a fixed seed.

  html_mail_archive.py OUT.html [--size BYTES] [--seed N]
"""
import argparse
import html
import random

WORDS = ("the of and to in is that for it as was with be by on not he this are or his from at which but have an "
         "they you were her she there been one all we their has would when if so no will more can out up who them "
         "some could time these two may then do first any my now such like our over man me even most made after "
         "also did many before must through back years where much your way well down should because each just "
         "those people how too little state good very make world still own see men work long get here between both "
         "life being under never day same another know while last might great old year off come since against go "
         "came right used take three invoice delivery Rechnung Lieferung Angebot Bestellung Zahlung Konto Termin "
         "Besprechung Projekt Übersicht Änderung Straße Grüße Müller Größe naïve café résumé").split()
NAMES = ["Anna Schmidt", "Jonas Weber", "Marie Fischer", "Paul Wagner", "Lena Becker", "Felix Hoffmann",
         "Sophie Schulz", "Lukas Koch", "Emma Richter", "Noah Klein", "Mia Wolf", "Ben Schröder"]


def sentence(rng, lo=6, hi=22):
    w = [rng.choice(WORDS) for _ in range(rng.randint(lo, hi))]
    w[0] = w[0].capitalize()
    return " ".join(w) + rng.choice(".!?.")


def paragraph(rng):
    return "<p>" + html.escape(" ".join(sentence(rng) for _ in range(rng.randint(3, 12)))) + "</p>\n"


def header_table(rng, n):
    a, b = rng.sample(NAMES, 2)
    rows = [("Von", f"{a} &lt;{a.split()[0].lower()}@example.org&gt;"),
            ("An", f"{b} &lt;{b.split()[0].lower()}@example.com&gt;"),
            ("Datum", f"{rng.randint(1, 28)}.{rng.randint(1, 12)}.20{rng.randint(10, 25)} "
                      f"{rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}"),
            ("Betreff", html.escape(sentence(rng, 3, 9)))]
    body = "".join(f"<tr><td class=k>{k}:</td><td>{v}</td></tr>" for k, v in rows)
    return f'<table class=hdr cellpadding=2 cellspacing=0 border=0 id=m{n}>{body}</table>\n'


def data_table(rng):
    cols = rng.randint(3, 6)
    head = "".join(f"<th>{html.escape(rng.choice(WORDS).capitalize())}</th>" for _ in range(cols))
    rows = []
    for _ in range(rng.randint(3, 12)):
        cells = []
        for c in range(cols):
            if c == 0:
                cells.append(html.escape(" ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 4)))))
            else:
                cells.append(f"{rng.randint(0, 99999) / 100:.2f}")
        rows.append("<tr>" + "".join(f"<td>{v}</td>" for v in cells) + "</tr>")
    return (f'<table border=1 cellpadding=3 cellspacing=0 style="border-collapse:collapse">'
            f'<tr>{head}</tr>{"".join(rows)}</table>\n')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--size", type=int, default=2 << 20)
    ap.add_argument("--seed", type=int, default=208)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    parts = ["<!DOCTYPE html>\n<html><head><meta charset=utf-8><title>Archiv</title>\n"
             "<style>body{font-family:Arial,sans-serif;font-size:14px} .hdr td.k{font-weight:bold;color:#555}"
             " blockquote{border-left:2px solid #ccc;margin-left:8px;padding-left:8px;color:#444}</style>"
             "</head><body>\n"]
    size = len(parts[0])
    n = 0
    while size < a.size:
        msg = [f"<div class=msg><h3>Nachricht {n + 1}</h3>\n", header_table(rng, n)]
        for _ in range(rng.randint(2, 8)):
            msg.append(paragraph(rng))
        if rng.random() < 0.3:
            msg.append("<blockquote>" + "".join(paragraph(rng) for _ in range(rng.randint(1, 3))) + "</blockquote>\n")
        if rng.random() < 0.15:
            msg.append(data_table(rng))
        msg.append("<hr></div>\n")
        chunk = "".join(msg)
        parts.append(chunk)
        size += len(chunk.encode("utf-8"))
        n += 1
    parts.append("</body></html>\n")
    with open(a.out, "w", encoding="utf-8") as f:
        f.write("".join(parts))


if __name__ == "__main__":
    main()
