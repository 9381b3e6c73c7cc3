#!/usr/bin/python3
"""Writes a corpus of ordinary PDF invoices with known answers: random field values in several
layout families (letterhead left or right; labels inline, right of or below their value; German,
English and French; comma and point style; US dates with "$"; invoices, credit notes and
delivery notes). Each NAME.pdf gets NAME.truth.json, a draft "zefEInvoice-extraction/1" whose
fields hold the expected values. Every truth value is checked against `pdftotext -layout`.

Usage: invoice_corpus.py FOLDER [--seed=N] [--count=N]
"""
import datetime
import json
import os
import random
import subprocess
import sys

from reportlab.lib.pagesizes import A4
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
pdfmetrics.registerFont(TTFont("DejaVu", os.path.join(FONT_DIR, "DejaVuSans.ttf")))
pdfmetrics.registerFont(TTFont("DejaVu-Bold", os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf")))

LANGS = {
    "de": {"invoice": "Rechnung", "credit": "Gutschrift", "delivery": "Lieferschein",
           "number": "Rechnungsnummer", "credit_number": "Gutschriftsnummer", "delivery_number": "Belegnummer",
           "date": "Rechnungsdatum", "due": "Fällig am", "customer": "Kundennummer",
           "net": "Nettobetrag", "tax": "Umsatzsteuer 19 %", "gross": "Gesamtbetrag",
           "terms": "Zahlbar innerhalb von 14 Tagen ohne Abzug."},
    "en": {"invoice": "Invoice", "credit": "Credit Note", "delivery": "Delivery Note",
           "number": "Invoice number", "credit_number": "Credit note number", "delivery_number": "Document number",
           "date": "Invoice date", "due": "Due date", "customer": "Customer number",
           "net": "Net amount", "tax": "VAT 20 %", "gross": "Total amount",
           "terms": "Payment is due within 30 days."},
    "fr": {"invoice": "Facture", "credit": "Avoir", "delivery": "Bon de livraison",
           "number": "Numéro de facture", "credit_number": "Numéro de facture", "delivery_number": "N° de pièce",
           "date": "Date de facture", "due": "Date d'échéance", "customer": "N° client",
           "net": "Total HT", "tax": "TVA 20 %", "gross": "Total TTC",
           "terms": "Payable à 30 jours."},
}
SELLERS = ["Muster GmbH", "Beispiel AG", "Nordlicht Software GmbH", "Acme Ltd", "Dupont SARL", "Weber & Söhne KG"]
BUYERS = ["Kunde AG", "Example Inc.", "Client SAS", "Stadtwerke Neudorf GmbH", "Baker Ltd"]
STREETS = ["Hauptstraße 1", "Bahnhofstr. 12", "Main Street 5", "Rue de la Paix 3", "Industrieweg 7a"]
CITIES = ["10115 Berlin", "80331 München", "75002 Paris", "SW1A 1AA London", "50667 Köln"]


def amount_text(value, comma):
    text = f"{value:,.2f}"
    if comma:
        text = text.replace(",", "X").replace(".", ",").replace("X", ".")
    return text


def date_text(day, lang, us):
    if us:
        return day.strftime("%m/%d/%Y")
    if lang == "en":
        return day.strftime("%d/%m/%Y")
    return day.strftime("%d.%m.%Y")


def make(folder, index, rnd):
    lang = rnd.choice(["de", "de", "en", "fr"])
    words = LANGS[lang]
    kind = rnd.choice(["invoice"] * 6 + ["credit", "delivery"])
    us = lang == "en" and rnd.random() < 0.5
    comma = lang != "en"
    currency = "USD" if us else rnd.choice(["EUR", "EUR", "EUR", "GBP" if lang == "en" else "CHF"])
    symbol = {"EUR": "€", "USD": "$", "GBP": "£", "CHF": "CHF"}[currency]
    labels = rnd.choice(["inline", "right", "below"])
    letterhead = rnd.choice(["left", "right"])
    number = rnd.choice(["RE-", "INV-", "F", "", "2024/"]) + str(rnd.randint(100, 99999))
    day = datetime.date(2024, 1, 1) + datetime.timedelta(days=rnd.randint(0, 360))
    due = day + datetime.timedelta(days=rnd.choice([14, 30]))
    customer = "K-" + str(rnd.randint(1000, 9999))
    seller, buyer = rnd.choice(SELLERS), rnd.choice(BUYERS)
    net = round(rnd.uniform(50, 20000), 2)
    rate = 0.19 if lang == "de" else 0.20
    tax = round(net * rate, 2)
    gross = round(net + tax, 2)

    name = f"inv{index:03d}"
    path = os.path.join(folder, name + ".pdf")
    c = canvas.Canvas(path, pagesize=A4, invariant=1)
    width, height = A4
    printed = []

    def text(x, y, value, size=10, bold=False, right=False):
        c.setFont("DejaVu-Bold" if bold else "DejaVu", size)
        (c.drawRightString if right else c.drawString)(x, y, value)

    head_x = 50 if letterhead == "left" else 380
    text(head_x, 800, seller, 14, True)
    text(head_x, 784, rnd.choice(STREETS), 9)
    text(head_x, 772, rnd.choice(CITIES), 9)
    text(50, 700, buyer, 10)
    text(50, 688, rnd.choice(STREETS), 10)
    text(50, 676, rnd.choice(CITIES), 10)
    heading = words[kind]
    text(50, 620, heading, 18, True)

    number_label = words["number" if kind == "invoice" else kind + "_number"]
    rows = [(number_label, number), (words["date"], date_text(day, lang, us)), (words["customer"], customer)]
    if kind != "delivery":
        rows.append((words["due"], date_text(due, lang, us)))
    y = 590
    for label, value in rows:
        if labels == "inline":
            text(330, y, f"{label}: {value}")
        elif labels == "right":
            text(330, y, label + ":")
            text(width - 50, y, value, right=True)
        else:
            text(330, y, label)
            y -= 13
            text(330, y, value)
        y -= 18
        printed.append(value)

    y -= 20
    for i in range(rnd.randint(1, 5)):
        text(50, y, f"{i + 1}  Leistung {i + 1}")
        y -= 14
    y -= 20
    if kind != "delivery":
        for label, value, bold in ((words["net"], net, False), (words["tax"], tax, False),
                                   (words["gross"], gross, True)):
            shown = f"{amount_text(value, comma)} {symbol}" if symbol != "$" else f"${amount_text(value, comma)}"
            text(330, y, label, 10, bold)
            text(width - 50, y, shown, 10, bold, right=True)
            printed.append(amount_text(value, comma))
            y -= 16
        text(50, y - 20, words["terms"], 9)
    c.showPage()
    c.save()

    type_code = {"invoice": "380", "credit": "381", "delivery": heading}[kind]
    fields = {"documentType": type_code, "number": number, "issueDate": day.isoformat(),
              "customerNumber": customer}
    if kind != "delivery":
        fields.update({"dueDate": due.isoformat(), "currency": currency, "sellerName": seller, "buyerName": buyer,
                       "netTotal": f"{net:.2f}", "taxTotal": f"{tax:.2f}", "grossTotal": f"{gross:.2f}",
                       "payable": f"{gross:.2f}"})
        printed += [seller, buyer]
    truth = {"schema": "zefEInvoice-extraction/1", "sourceFile": name + ".pdf", "language": lang,
             "decimalComma": comma, "confirmed": True,
             "fields": {k: {"value": v, "state": 2, "confidence": 100} for k, v in fields.items()}, "lines": []}
    with open(os.path.join(folder, name + ".truth.json"), "w", encoding="utf-8") as f:
        json.dump(truth, f, ensure_ascii=False, indent=1)

    shown = subprocess.run(["pdftotext", "-layout", path, "-"], check=True, capture_output=True, text=True).stdout
    for value in printed + [heading]:
        if value not in shown:
            raise SystemExit(f"{name}: '{value}' is not printed")


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    options = dict(a[2:].split("=", 1) for a in sys.argv[1:] if a.startswith("--") and "=" in a)
    if len(args) != 1:
        raise SystemExit(__doc__)
    folder = args[0]
    os.makedirs(folder, exist_ok=True)
    rnd = random.Random(int(options.get("seed", "93")))
    for i in range(int(options.get("count", "50"))):
        make(folder, i, rnd)


if __name__ == "__main__":
    main()
