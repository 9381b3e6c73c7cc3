#!/usr/bin/python3
"""A large HTML page of about 2 MB: 464 sections, each a heading, six paragraphs and an auto-width
table (2,784 paragraphs, 464 tables). Three families with different table shapes, so one can be
tuned on and the other measured:

  html_large_page.py OUT.html [--family catalogue|report|ledger]

"ledger" (spanning headers, right-aligned amounts, a footer row and a list per section) was added
after both others had been tuned on: it is the page none of the speed work looked at.

Time it beside chromium on one core, interleaved, medians, peak RSS from GNU time ("--timings"
gives the milliseconds of preparation, layout, kernel and scene; "--dump" would time the writing
of a scene dump of some 1.4 GB instead):

  html_large_page.py /tmp/big.html
  for i in 1 2 3 4 5; do
    /usr/bin/time -v taskset -c 3 build/tests/htmlprobe scene /tmp/big.html --timings > /dev/null
    prof=$(mktemp -d)
    /usr/bin/time -v taskset -c 3 chromium --headless --single-process --no-sandbox --disable-gpu \
        --user-data-dir="$prof" --dump-dom file:///tmp/big.html | wc -c
    rm -rf "$prof"
  done

Chromium needs a profile directory of its own here: without one, the single-process run ends on
signal 5 after some 0.7 s (about 296 MB) and writes no DOM at all, so its time says nothing. The
byte count shows that the page's DOM was written.
"""
import random
import sys

WORDS = ("Rechnung Lieferung Bestellung Kunde Artikel Menge Preis Summe Steuer Rabatt Versand Datum "
         "Konto Zahlung Frist Nummer Adresse Auftrag Angebot Posten Einheit Gewicht Lager Termin "
         "invoice delivery order customer amount total period status account balance reference").split()


def words(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def paragraph(rng, i):
    return (f"<p>{words(rng, rng.randint(36, 56))} <b>{words(rng, 2)}</b> {words(rng, rng.randint(6, 16))} "
            f"<a href=\"#s{i + 1}\">{words(rng, 2)}</a> Nr. {rng.randint(1000, 99999)}.</p>\n")


def catalogue_table(rng):
    rows = ["<tr><th>Artikel</th><th>Beschreibung</th><th>Menge</th><th>Preis</th></tr>"]
    for _ in range(rng.randint(6, 9)):
        rows.append(f"<tr><td>{rng.randint(10000, 99999)}</td><td>{words(rng, rng.randint(3, 12))}</td>"
                    f"<td align=\"right\">{rng.randint(1, 500)}</td>"
                    f"<td align=\"right\">{rng.randint(1, 9999)},{rng.randint(0, 99):02d}&nbsp;&euro;</td></tr>")
    return "<table border=\"1\" cellpadding=\"3\">" + "".join(rows) + "</table>\n"


def report_table(rng):
    cols = rng.randint(3, 6)
    rows = ["<tr>" + "".join(f"<th>{words(rng, 1)}</th>" for _ in range(cols)) + "</tr>"]
    for r in range(rng.randint(4, 7)):
        cells = []
        for c in range(cols):
            if c == 0:
                cells.append(f"<td><i>{words(rng, rng.randint(1, 3))}</i></td>")
            elif (r + c) % 4 == 0:
                cells.append(f"<td style=\"padding:6px\">{words(rng, rng.randint(8, 20))}</td>")
            else:
                cells.append(f"<td>{rng.randint(0, 100000)}</td>")
        rows.append("<tr>" + "".join(cells) + "</tr>")
    return "<table style=\"border-collapse:collapse\" cellspacing=\"0\">" + "".join(rows) + "</table>\n"


def ledger_table(rng):
    # Column groups under spanning headers, cells of mixed alignment and a footer row.
    cols = rng.randint(6, 8)
    head = ("<tr><th rowspan=\"2\">Konto</th>" + f"<th colspan=\"{cols - 3}\">Buchungen</th>"
            "<th colspan=\"2\">Saldo</th></tr><tr>" + "".join(f"<th>{words(rng, 1)}</th>" for _ in range(cols - 1)) + "</tr>")
    rows = [head]
    for _ in range(rng.randint(4, 6)):
        cells = [f"<td><b>{rng.randint(1000, 9999)}</b> {words(rng, rng.randint(1, 4))}</td>"]
        cells += [f"<td align=\"right\">{rng.randint(-9999, 99999)},{rng.randint(0, 99):02d}</td>" for _ in range(cols - 2)]
        cells.append(f"<td><span style=\"color:#a00\">{words(rng, rng.randint(2, 6))}</span></td>")
        rows.append("<tr>" + "".join(cells) + "</tr>")
    rows.append(f"<tr><td colspan=\"{cols}\"><i>{words(rng, rng.randint(10, 24))}</i></td></tr>")
    return ("<div class=\"box\"><table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\">"
            + "".join(rows) + "</table></div>\n<ul>" + "".join(f"<li>{words(rng, rng.randint(4, 12))}</li>" for _ in range(2))
            + "</ul>\n")


TABLES = {"catalogue": (234, catalogue_table), "report": (4711, report_table), "ledger": (1893, ledger_table)}


def page(family):
    seed, table = TABLES[family]
    rng = random.Random(seed)
    out = ["<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Gro&szlig;e Seite</title><style>"
           "body{font-family:sans-serif;font-size:14px} h2{color:#246} th{background:#eee}</style></head><body>\n"]
    for i in range(464):
        out.append(f"<h2 id=\"s{i}\">Abschnitt {i}</h2>\n")
        out.extend(paragraph(rng, i) for _ in range(6))
        out.append(table(rng))
    out.append("</body></html>\n")
    return "".join(out)


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    family = argv[argv.index("--family") + 1] if "--family" in argv else "catalogue"
    if family not in TABLES:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], "w", encoding="utf-8") as f:
        f.write(page(family))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
