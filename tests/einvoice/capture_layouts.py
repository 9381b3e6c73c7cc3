#!/usr/bin/python3
"""Printed invoices of the kinds of layout that capture must read: dates in every common notation
and the invoice date among order, delivery and due dates; parties behind a sender line, under
a heading ("Rechnungsempfänger", "Bill to", "Facturé à") or over a contact person; credit notes
that print their amounts negative.

  capture_layouts.py FOLDER [--scans=N]

Writes one PDF per case and "cases.tsv" (file, number, ISO date, grand total as EN 16931 carries
it, seller, buyer, document type). With --scans=N the first N cases also get a scanned copy
"NAME.scan.pdf": rendered at 200 dpi by pdftoppm, turned by a small angle, with mild noise
(fixed seed), wrapped as an image-only PDF by img2pdf; their rows follow with the scan's name.
"""
import os
import random
import subprocess
import sys
import tempfile

from reportlab.lib.pagesizes import A4
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
pdfmetrics.registerFont(TTFont("DejaVu", os.path.join(FONT_DIR, "DejaVuSans.ttf")))
pdfmetrics.registerFont(TTFont("DejaVu-Bold", os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf")))

# party: "window" (sender line over the window address, letterhead right), "heading" (a heading
# over the buyer's block, the seller in the footer), "contact" (company over a contact person),
# "shipto" (bill-to and ship-to blocks side by side).
# info: "inline" (label and value in one text), "columns" (labels in one column, values in the
# next), "below" (a row of labels over a row of values).
CASES = [
    dict(file="de-monat.pdf", lang="de", heading="Rechnung", party="window", info="columns",
         seller="Papierwaren Krause GmbH", buyer="Stadtbibliothek Neudorf", comma=True, currency="€",
         rows=[("Rechnungsnummer", "RE-24-0311"), ("Bestelldatum", "12. Februar 2024"),
               ("Rechnungsdatum", "5. März 2024"), ("Lieferdatum", "1. März 2024"),
               ("Fällig am", "4. April 2024")],
         number="RE-24-0311", iso="2024-03-05", rate=19, net_label="Nettobetrag", vat_label="USt 19 %",
         gross_label="Rechnungsbetrag"),
    dict(file="fr-avoir.pdf", lang="fr", heading="Avoir", party="heading", buyer_heading="Facturé à",
         info="inline", seller="Imprimerie Lambert SARL", buyer="Librairie du Centre", comma=True,
         currency="€", credit=True,
         rows=[("Avoir n°", "AV-2024-019"), ("Date", "14 mars 2024"), ("Date de livraison", "2 mars 2024")],
         number="AV-2024-019", iso="2024-03-14", rate=20, net_label="Total HT", vat_label="TVA 20 %",
         gross_label="Total TTC"),
    dict(file="nl-kolom.pdf", lang="nl", heading="Factuur", party="contact", contact="t.a.v. de heer J. de Boer",
         info="columns", seller="Drukkerij Van Dam B.V.", buyer="Gemeente Zandvoort", comma=True, currency="€",
         rows=[("Factuurnummer", "2024-0417"), ("Orderdatum", "28 januari 2024"),
               ("Factuurdatum", "5 februari 2024"), ("Vervaldatum", "6 maart 2024")],
         number="2024-0417", iso="2024-02-05", rate=21, net_label="Subtotaal", vat_label="BTW 21%",
         gross_label="Totaal"),
    dict(file="it-sotto.pdf", lang="it", heading="Fattura", party="window", info="below",
         seller="Tipografia Bianchi S.r.l.", buyer="Comune di Lucca", comma=True, currency="€",
         rows=[("Fattura n.", "118/2024"), ("Data", "21 giugno 2024"), ("Scadenza", "21 luglio 2024")],
         number="118/2024", iso="2024-06-21", rate=22, net_label="Imponibile", vat_label="IVA 22%",
         gross_label="Totale documento"),
    dict(file="es-titulo.pdf", lang="es", heading="Factura", party="heading", buyer_heading="Cliente",
         info="inline", seller="Gráficas Ortega S.L.", buyer="Ayuntamiento de Toledo", comma=True, currency="€",
         rows=[("Factura nº", "F-2024-0930"), ("Fecha", "30 de septiembre de 2024"),
               ("Fecha de vencimiento", "30 de octubre de 2024")],
         number="F-2024-0930", iso="2024-09-30", rate=21, net_label="Base imponible", vat_label="IVA 21%",
         gross_label="Total factura"),
    dict(file="en-us.pdf", lang="en", heading="Invoice", party="shipto", info="below",
         seller="Lakeside Printing Inc.", buyer="Riverside School District", comma=False, currency="USD",
         rows=[("Invoice #", "10482"), ("Invoice Date", "03/04/2024"), ("Order Date", "02/27/2024"),
               ("Due Date", "04/03/2024")],
         number="10482", iso="2024-03-04", rate=8, net_label="Subtotal", vat_label="Sales Tax 8%",
         gross_label="Total Due"),
    dict(file="en-gb.pdf", lang="en", heading="Invoice", party="heading", buyer_heading="Bill to",
         info="columns", seller="Thames Office Supplies Ltd", buyer="Harbour Hotel Ltd", comma=False, currency="£",
         rows=[("Invoice No.", "INV-7731"), ("Invoice date", "03/04/2024"), ("Delivery date", "28/03/2024"),
               ("Payment due", "03/05/2024")],
         number="INV-7731", iso="2024-04-03", rate=20, net_label="Net total", vat_label="VAT 20%",
         gross_label="Total"),
    dict(file="en-monat.pdf", lang="en", heading="Tax Invoice", party="contact", contact="Attn: Jane Porter",
         info="inline", seller="Northwind Bakery Ltd", buyer="Seaview Guest House Ltd", comma=False, currency="£",
         rows=[("Invoice number", "NB-2024-118"), ("Date", "8th November 2024"), ("Due", "December 8th, 2024")],
         number="NB-2024-118", iso="2024-11-08", rate=20, net_label="Subtotal", vat_label="VAT 20%",
         gross_label="Amount due"),
    dict(file="de-gutschrift.pdf", lang="de", heading="Gutschrift", party="contact",
         contact="z. Hd. Frau Petra Lange", info="columns", seller="Bürotechnik Sommer KG",
         buyer="Autohaus Berger GmbH", comma=True, currency="€", credit=True,
         rows=[("Gutschrift-Nr.", "GS-2024-044"), ("Datum", "2024-05-17"), ("Zu Rechnung vom", "02.05.2024")],
         number="GS-2024-044", iso="2024-05-17", rate=19, net_label="Summe netto", vat_label="MwSt. 19 %",
         gross_label="Gutschriftsbetrag"),
    dict(file="de-empfaenger.pdf", lang="de", heading="Rechnung", party="heading",
         buyer_heading="Rechnungsempfänger", info="below", seller="Elektro Hoffmann e.K.",
         buyer="Wohnbau Nord eG", comma=True, currency="EUR",
         rows=[("Rechnungs-Nr.", "2024/1187"), ("Kunden-Nr.", "40117"), ("Datum", "17.04.2024"),
               ("Lieferdatum", "10.04.2024")],
         number="2024/1187", iso="2024-04-17", rate=19, net_label="Nettobetrag", vat_label="MwSt 19 %",
         gross_label="Gesamtbetrag"),
]

LINES = {
    "de": [("Kopierpapier A4, 500 Blatt", 12, "4.85"), ("Ordner breit", 20, "2.40")],
    "fr": [("Papier A4, ramette", 10, "5.20"), ("Classeur", 15, "3.10")],
    "nl": [("Briefpapier A4", 8, "12.50"), ("Enveloppen C5", 4, "9.95")],
    "it": [("Carta A4, risma", 25, "4.30"), ("Raccoglitore", 6, "3.75")],
    "es": [("Papel A4, paquete", 30, "4.10"), ("Carpeta", 12, "1.95")],
    "en": [("Copy paper A4, ream", 14, "5.25"), ("Box file", 9, "3.60")],
}
WORDS = {
    "de": ("Pos.", "Beschreibung", "Menge", "Einzelpreis", "Gesamt", "Hauptstraße 12", "12345 Neudorf",
           "Gartenweg 3", "54321 Altstadt", "Zahlbar innerhalb von 30 Tagen ohne Abzug."),
    "fr": ("N°", "Désignation", "Qté", "Prix unitaire", "Montant", "12 rue de la Gare", "75011 Paris",
           "3 place du Marché", "69002 Lyon", "Paiement à 30 jours."),
    "nl": ("Nr.", "Omschrijving", "Aantal", "Prijs", "Bedrag", "Stationsstraat 12", "1012 AB Amsterdam",
           "Kerkplein 3", "2042 JA Zandvoort", "Betaling binnen 30 dagen."),
    "it": ("N.", "Descrizione", "Quantità", "Prezzo", "Importo", "Via Roma 12", "20121 Milano",
           "Piazza Grande 3", "55100 Lucca", "Pagamento a 30 giorni."),
    "es": ("Nº", "Descripción", "Cantidad", "Precio", "Importe", "Calle Mayor 12", "28013 Madrid",
           "Plaza Nueva 3", "45001 Toledo", "Pago a 30 días."),
    "en": ("No.", "Description", "Qty", "Unit price", "Amount", "12 High Street", "London SW1A 1AA",
           "3 Harbour Road", "Brighton BN1 1AA", "Payment due within 30 days."),
}
US_ADDRESS = ("1200 Lake Drive", "Madison, WI 53703", "45 River Road", "Dubuque, IA 52001")


def cents(text):
    whole, frac = text.split(".")
    return int(whole) * 100 + int(frac)


def money(c, comma):
    sign = "-" if c < 0 else ""
    c = abs(c)
    text = f"{c // 100:,}.{c % 100:02d}"
    if comma:
        text = text.replace(",", "X").replace(".", ",").replace("X", ".")
    return sign + text


def write(folder, case):
    path = os.path.join(folder, case["file"])
    c = canvas.Canvas(path, pagesize=A4, invariant=1)
    lang, comma, cur = case["lang"], case["comma"], case["currency"]
    w = WORDS[lang]
    street, city, bstreet, bcity = w[5], w[6], w[7], w[8]
    if case["file"] == "en-us.pdf":
        street, city, bstreet, bcity = US_ADDRESS
    sign = -1 if case.get("credit") else 1
    # Letterhead: the seller's name large, top right, its address below.
    c.setFont("DejaVu-Bold", 16)
    c.drawRightString(545, 800, case["seller"])
    c.setFont("DejaVu", 9)
    c.drawRightString(545, 786, street)
    c.drawRightString(545, 775, city)
    party = case["party"]
    y = 730
    if party == "window":
        c.setFont("DejaVu", 6.5)
        c.drawString(60, 742, f"{case['seller']} · {street} · {city}")
        c.line(60, 739, 300, 739)
    if party == "heading":
        c.setFont("DejaVu-Bold", 9)
        c.drawString(60, y, case["buyer_heading"] + ":")
        y -= 13
    c.setFont("DejaVu", 10)
    c.drawString(60, y, case["buyer"])
    y -= 13
    if party == "contact":
        c.drawString(60, y, case["contact"])
        y -= 13
    for t in (bstreet, bcity):
        c.drawString(60, y, t)
        y -= 13
    if party == "shipto":
        c.setFont("DejaVu-Bold", 9)
        c.drawString(60, 743, "Bill To:")
        c.drawString(300, 743, "Ship To:")
        c.setFont("DejaVu", 10)
        yy = 730
        for t in ("Riverside High School", "Receiving Dock B", "800 School Lane", "Dubuque, IA 52003"):
            c.drawString(300, yy, t)
            yy -= 13
    # Heading and the document's numbers and dates.
    c.setFont("DejaVu-Bold", 18)
    c.drawString(60, 640, case["heading"])
    c.setFont("DejaVu", 9.5)
    rows = case["rows"]
    if case["info"] == "columns":
        yy = 700 if party != "shipto" else 640
        for label, value in rows:
            c.drawString(350, yy, label + ":")
            c.drawString(460, yy, value)
            yy -= 13
    elif case["info"] == "inline":
        yy = 700
        for label, value in rows:
            c.drawString(350, yy, f"{label} {value}" if label.endswith(("°", "º", ".", "#")) else f"{label}: {value}")
            yy -= 13
    else:
        x = 60
        width = 485 / len(rows)
        c.setFont("DejaVu-Bold", 8.5)
        for i, (label, _) in enumerate(rows):
            c.drawString(x + i * width, 615, label)
        c.setFont("DejaVu", 9.5)
        for i, (_, value) in enumerate(rows):
            c.drawString(x + i * width, 603, value)
        c.line(60, 598, 545, 598)
    # Line items.
    y = 570
    c.setFont("DejaVu-Bold", 9)
    for x, t in ((60, w[0]), (95, w[1])):
        c.drawString(x, y, t)
    c.drawRightString(380, y, w[2])
    c.drawRightString(460, y, w[3])
    c.drawRightString(545, y, w[4])
    c.line(60, y - 4, 545, y - 4)
    c.setFont("DejaVu", 9)
    net = 0
    for i, (name, qty, price) in enumerate(LINES[lang], 1):
        y -= 15
        total = sign * qty * cents(price)
        net += total
        c.drawString(60, y, str(i))
        c.drawString(95, y, name)
        c.drawRightString(380, y, str(qty))
        c.drawRightString(460, y, money(cents(price), comma))
        c.drawRightString(545, y, money(total, comma))
    y -= 8
    c.line(330, y, 545, y)
    vat = (abs(net) * case["rate"] + 50) // 100 * sign
    gross = net + vat
    suffix = " " + cur if cur in ("€", "EUR", "USD") else ""
    prefix = "£" if cur == "£" else ""
    for label, value in ((case["net_label"], net), (case["vat_label"], vat), (case["gross_label"], gross)):
        y -= 15
        c.setFont("DejaVu-Bold" if value is gross else "DejaVu", 9.5)
        c.drawString(330, y, label)
        c.drawRightString(545, y, prefix + money(value, comma) + suffix)
    c.setFont("DejaVu", 9)
    c.drawString(60, y - 40, w[9])
    # Footer: the seller once more, with a bank line.
    c.setFont("DejaVu", 7)
    c.drawString(60, 60, f"{case['seller']} · {street} · {city}")
    c.drawString(60, 50, "IBAN DE89 3704 0044 0532 0130 00 · BIC COBADEFFXXX")
    c.showPage()
    c.save()
    return abs(gross)


def scan(folder, name, index):
    """An image-only copy of the first page, slightly turned and noisy."""
    from PIL import Image, ImageFilter
    src = os.path.join(folder, name)
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["pdftoppm", "-r", "200", "-gray", "-png", "-f", "1", "-l", "1", src, os.path.join(tmp, "p")],
                       check=True)
        png = os.path.join(tmp, sorted(f for f in os.listdir(tmp) if f.endswith(".png"))[0])
        img = Image.open(png).convert("L")
        rnd = random.Random(1000 + index)
        img = img.rotate(rnd.choice([-0.5, -0.3, 0.3, 0.5]), resample=Image.BICUBIC, expand=False, fillcolor=255)
        img = img.filter(ImageFilter.GaussianBlur(0.4))
        px = img.load()
        wdt, hgt = img.size
        for _ in range(wdt * hgt // 3000):
            x, y = rnd.randrange(wdt), rnd.randrange(hgt)
            px[x, y] = rnd.choice([0, 90, 170, 255])
        out_png = os.path.join(tmp, "scan.png")
        img.save(out_png, dpi=(200, 200))
        out = os.path.join(folder, name[:-4] + ".scan.pdf")
        subprocess.run(["img2pdf", out_png, "-o", out], check=True)
    return os.path.basename(out)


def main():
    folder = sys.argv[1]
    scans = 0
    for a in sys.argv[2:]:
        if a.startswith("--scans="):
            scans = int(a.split("=", 1)[1])
    os.makedirs(folder, exist_ok=True)
    rows = []
    for case in CASES:
        gross = write(folder, case)
        rows.append([case["file"], case["number"], case["iso"], f"{gross // 100}.{gross % 100:02d}", case["seller"],
                     case["buyer"], "381" if case.get("credit") else "380"])
    for i in range(min(scans, len(rows))):
        rows.append([scan(folder, rows[i][0], i)] + rows[i][1:])
    with open(os.path.join(folder, "cases.tsv"), "w", encoding="utf-8") as out:
        for r in rows:
            out.write("\t".join(r) + "\n")


if __name__ == "__main__":
    main()
