#!/usr/bin/python3
"""Writes a corpus of ordinary PDF invoices with known answers: random field values in several
layout families (letterhead left or right; labels inline, right of or below their value; German,
English and French; comma and point style; US dates with "$"; invoices, credit notes and
delivery notes). Each NAME.pdf gets NAME.truth.json, a draft "zefEInvoice-extraction/1" whose
fields hold the expected values. Every truth value is checked against `pdftotext -layout`
(one run over all documents merged by pdfunite).

A second family, TABNNN.pdf, prints line-item tables (--tables=N, default 12): wrapped
descriptions, units in the quantity cell, percentage discounts, group headings and subtotal
rows, tables over two pages with and without a repeated header, totals as rows or side by
side, one or two VAT rates and gross prices; their truth holds the line items in order and
totals computed with decimal arithmetic (half up).

A third family, parNNN.pdf (--parties=N, default 0), puts parties and payments to the test:
envelope windows with a sender line, footers with bank and tax lines, own-account sentences, a
buyer VAT id, payment terms sentences, small-business and reverse-charge notes, and invoices whose
items stand without a table. Its IBANs, BICs and VAT ids are valid (python-stdnum), a few with one
digit changed to exercise the plausibility caps; its truth gives every printed header field.

Usage: invoice_corpus.py FOLDER [--seed=N] [--count=N] [--tables=N] [--parties=N]
"""
import datetime
import decimal
import json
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


def text_writer(c, default_size=10):
    """text(x, y, value, size, bold, right) draws on the canvas c."""
    def text(x, y, value, size=default_size, bold=False, right=False):
        c.setFont("DejaVu-Bold" if bold else "DejaVu", size)
        (c.drawRightString if right else c.drawString)(x, y, value)
    return text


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

    text = text_writer(c)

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

    TO_CHECK.append((name, path, printed + [heading]))


# ---------------------------------------------------------------------------------------------
# Line-item tables

ITEMS = ["Beratung", "Schulung vor Ort", "Wartungsvertrag", "Softwarelizenz", "Montagearbeiten", "Material",
         "Anfahrtspauschale", "Projektleitung", "Dokumentation", "Hosting", "Support", "Netzwerkkabel"]
WRAPS = ["inklusive Reisekosten", "gemäß Angebot", "laut Vereinbarung", "für das erste Quartal"]
CENT = decimal.Decimal("0.01")


def money(value):
    return value.quantize(CENT, rounding=decimal.ROUND_HALF_UP)


def dec_text(value, comma=True):
    text = f"{value:,.2f}"
    return text.replace(",", "X").replace(".", ",").replace("X", ".") if comma else text


def make_table(folder, index, rnd):
    D = decimal.Decimal
    rates = [D(19)] if rnd.random() < 0.6 else [D(19), D(7)]
    two_rates = len(rates) > 1
    gross_prices = rnd.random() < 0.15
    unit_column = rnd.random() < 0.5
    discounts = rnd.random() < 0.3
    groups = rnd.random() < 0.2
    subtotal = not groups and rnd.random() < 0.2
    rows = rnd.randint(3, 8)
    pages = 2 if rnd.random() < 0.3 else 1
    repeat_header = rnd.random() < 0.5
    totals_side = rnd.random() < 0.25
    number = "RE-" + str(rnd.randint(10000, 99999))
    day = datetime.date(2024, 1, 1) + datetime.timedelta(days=rnd.randint(0, 360))

    name = f"tab{index:03d}"
    path = os.path.join(folder, name + ".pdf")
    c = canvas.Canvas(path, pagesize=A4, invariant=1)
    width, height = A4

    text = text_writer(c, 9)

    # (heading, x, right-aligned)
    cols = [("Pos", 45, False), ("Bezeichnung", 70, False), ("Menge", 285, True)]
    if unit_column:
        cols.append(("Einheit", 297, False))
    cols.append(("Einzelpreis", 395, True))
    if discounts:
        cols.append(("Rabatt", 440, True))
    if two_rates:
        cols.append(("MwSt %", 485, True))
    cols.append(("Betrag", 550, True))
    at = {h: (x, r) for h, x, r in cols}

    def header(y):
        for h, x, r in cols:
            text(x, y, h, 8, True, r)
        c.line(50, y - 4, 550, y - 4)

    def cell(h, y, value):
        x, r = at[h]
        text(x, y, value, 8, False, r)

    def page_head(first):
        text(50, 800, "Nordlicht Software GmbH · Hafenstraße 3 · 20457 Hamburg", 8)
        if first:
            text(50, 720, "Kunde AG")
            text(50, 708, "Hauptstraße 1")
            text(50, 696, "10115 Berlin")
            text(50, 650, "Rechnung", 16, True)
            text(330, 720, "Rechnungsnummer:")
            text(545, 720, number, right=True)
            text(330, 706, "Rechnungsdatum:")
            text(545, 706, day.strftime("%d.%m.%Y"), right=True)

    page_head(True)
    y = 600
    header(y)
    y -= 16
    lines = []
    per_rate = {}
    pos = 0
    split_at = rows // 2 if pages == 2 else -1
    group_left = 0
    for i in range(rows):
        if i == split_at:
            text(300, 60, "Seite 1 von 2", 8)
            c.showPage()
            page_head(False)
            y = 760
            if repeat_header:
                header(y)
                y -= 16
        if groups and group_left == 0:
            group_left = min(rnd.randint(2, 3), rows - i)
            members = []
            group_y = y
            y -= 14
        qty = D(rnd.randint(1, 12)) if rnd.random() < 0.8 else D(rnd.randint(1, 9)) + D("0.5")
        price = money(D(rnd.randint(500, 250000)) / 100)
        rate = rnd.choice(rates)
        percent = D(rnd.choice([5, 10, 15])) if discounts and rnd.random() < 0.5 else D(0)
        base = qty * price
        net = money(base - base * percent / 100)
        shown_price, shown_net = price, net
        if gross_prices:
            shown_price = money(price * (100 + rate) / 100)
            shown_net = money(net * (100 + rate) / 100)
        description = rnd.choice(ITEMS)
        pos += 1
        cell("Pos", y, str(pos))
        cell("Bezeichnung", y, description)
        qty_text = dec_text(qty).replace(",00", "")
        unit = rnd.choice(["Stk", "Std", "Stück"])
        if unit_column:
            cell("Menge", y, qty_text)
            cell("Einheit", y, unit)
        else:
            cell("Menge", y, qty_text + (" " + unit if rnd.random() < 0.5 else ""))
        cell("Einzelpreis", y, dec_text(shown_price))
        if discounts and percent:
            cell("Rabatt", y, f"{percent} %")
        if two_rates:
            cell("MwSt %", y, f"{rate} %")
        cell("Betrag", y, dec_text(shown_net))
        y -= 12
        if rnd.random() < 0.25:
            wrap = rnd.choice(WRAPS)
            cell("Bezeichnung", y, wrap)
            description += " " + wrap
            y -= 12
        y -= 4
        lines.append({"description": description, "quantity": qty, "net": net})
        per_rate[rate] = per_rate.get(rate, D(0)) + net
        if groups and group_left:
            members.append(shown_net)
            group_left -= 1
            if group_left == 0:
                cell("Bezeichnung", group_y, f"Gruppe {pos}")
                cell("Betrag", group_y, dec_text(sum(members)))
        if subtotal and i == rows // 2 and i != split_at - 1:
            running = sum((l["net"] for l in lines), D(0)) if not gross_prices else None
            if running is not None:
                cell("Betrag", y, dec_text(running))
                y -= 16
    net_total = sum(per_rate.values(), D(0))
    taxes = {r: money(v * r / 100) for r, v in per_rate.items()}
    tax_total = sum(taxes.values(), D(0))
    gross = net_total + tax_total
    c.line(330, y + 6, 550, y + 6)
    y -= 14
    totals = [("Nettobetrag", net_total)] + [(f"Umsatzsteuer {r} %", t) for r, t in sorted(taxes.items(), reverse=True)]
    totals.append(("Gesamtbetrag", gross))
    if totals_side and not two_rates:
        xs = [330, 420, 510]
        totals[1] = ("Umsatzsteuer", totals[1][1])
        for (label, value), x in zip(totals, xs):
            text(x, y, label, 8)
            text(x + 40, y - 12, dec_text(value) + " €", 9, False, True)
        y -= 30
    else:
        for label, value in totals:
            text(330, y, label, 9, label == "Gesamtbetrag")
            text(550, y, dec_text(value) + " €", 9, label == "Gesamtbetrag", True)
            y -= 14
    text(50, y - 20, "Zahlbar innerhalb von 14 Tagen ohne Abzug.", 9)
    if pages == 2:
        text(300, 60, "Seite 2 von 2", 8)
    c.showPage()
    c.save()

    def field(value):
        return {"value": value, "state": 2, "confidence": 100}

    fields = {"documentType": "380", "number": number, "issueDate": day.isoformat(), "currency": "EUR",
              "netTotal": f"{net_total:.2f}", "taxTotal": f"{tax_total:.2f}", "grossTotal": f"{gross:.2f}",
              "payable": f"{gross:.2f}"}
    truth = {"schema": "zefEInvoice-extraction/1", "sourceFile": name + ".pdf", "language": "de",
             "decimalComma": True, "confirmed": True,
             "fields": {k: field(v) for k, v in fields.items()},
             "lines": [{"description": field(l["description"]), "quantity": field(str(l["quantity"])),
                        "netAmount": field(f"{l['net']:.2f}")} for l in lines]}
    with open(os.path.join(folder, name + ".truth.json"), "w", encoding="utf-8") as f:
        json.dump(truth, f, ensure_ascii=False, indent=1)


# ---------------------------------------------------------------------------------------------
# Parties and payments

P_SELLERS = ["Elektro Brandt GmbH", "Schreinerei Holzwurm KG", "Datenwerk Consulting GmbH", "Gartenbau Grün e.K.",
             "Medienhaus Sonnenschein GmbH", "Praxis für Ergotherapie Lenz"]
P_BUYERS = ["Stadtwerke Neudorf GmbH", "Bäckerei Krume OHG", "Hansa Logistik AG", "Kanzlei Recht & Partner",
            "Autohaus Schnell GmbH"]
P_STREETS = ["Lindenallee 14", "Am Markt 3", "Bahnhofstraße 27", "Industriestr. 9a", "Kirchgasse 2"]
P_TOWNS = [("10115", "Berlin"), ("80331", "München"), ("50667", "Köln"), ("20095", "Hamburg"), ("01067", "Dresden")]
AT_TOWNS = [("1010", "Wien"), ("5020", "Salzburg"), ("8010", "Graz")]
P_BANKS = [("37040044", "COBADEFFXXX", "Commerzbank"), ("10070000", "DEUTDEBBXXX", "Deutsche Bank"),
           ("43060967", "GENODEM1GLS", "GLS Bank"), ("50010517", "INGDDEFFXXX", "ING")]
P_ITEMS = ["Beratung", "Montage", "Wartung Heizung", "Fahrtkosten", "Projektleitung", "Materialpauschale",
           "Schulung", "Softwarepflege"]


def de_vat(rnd):
    from stdnum.eu import vat
    from stdnum.iso7064 import mod_11_10
    body = str(rnd.randint(10000000, 99999999))
    number = "DE" + body + mod_11_10.calc_check_digit(body)
    assert vat.is_valid(number)
    return number


def at_vat(rnd):
    from stdnum.at import uid
    from stdnum.eu import vat
    body = "U" + str(rnd.randint(1000000, 9999999))
    number = "AT" + body + uid.calc_check_digit(body)
    assert vat.is_valid(number)
    return number


def de_iban(rnd, blz):
    from stdnum import iban
    bban = blz + str(rnd.randint(10 ** 9, 10 ** 10 - 1))
    number = "DE" + iban.calc_check_digits("DE00" + bban) + bban
    assert iban.is_valid(number)
    return number


def corrupt_digit(rnd, number, start):
    """One digit after position start changed: the checksum no longer holds."""
    from stdnum import iban
    from stdnum.eu import vat
    while True:
        pos = rnd.randrange(start, len(number))
        if not number[pos].isdigit():
            continue
        changed = number[:pos] + str((int(number[pos]) + rnd.randint(1, 9)) % 10) + number[pos + 1:]
        if not iban.is_valid(changed) and not vat.is_valid(changed):
            return changed


def grouped(number):
    return " ".join(number[i:i + 4] for i in range(0, len(number), 4))


def make_party(folder, index, rnd):
    from stdnum import bic as bic_check
    name = f"par{index:03d}"
    seller, buyer = rnd.choice(P_SELLERS), rnd.choice(P_BUYERS)
    s_street, (s_zip, s_city) = rnd.choice(P_STREETS), rnd.choice(P_TOWNS)
    b_street = rnd.choice(P_STREETS)
    tax_mode = rnd.choice(["normal", "normal", "normal", "small", "reverse"])
    foreign = tax_mode == "reverse"
    b_zip, b_city = rnd.choice(AT_TOWNS if foreign else P_TOWNS)
    window = rnd.random() < 0.7
    table = rnd.random() < 0.5
    own_account = rnd.random() < 0.25
    buyer_vat = at_vat(rnd) if foreign else (de_vat(rnd) if rnd.random() < 0.3 else "")
    terms = rnd.choice(["days", "days", "immediate", "date", "label"])
    corrupt = rnd.choice([""] * 8 + ["iban", "vat"])
    blz, bic, bank = rnd.choice(P_BANKS)
    assert bic_check.is_valid(bic)
    iban = de_iban(rnd, blz)
    seller_vat = de_vat(rnd)
    if corrupt == "iban":
        iban = corrupt_digit(rnd, iban, 4)
    elif corrupt == "vat":
        seller_vat = corrupt_digit(rnd, seller_vat, 2)
    tax_number = f"{rnd.randint(10, 99)}/{rnd.randint(100, 999)}/{rnd.randint(10000, 99999)}"
    domain = seller.split()[0].lower().replace("ü", "ue").replace("ö", "oe").replace("ä", "ae") + ".de"
    email = "rechnung@" + domain
    phone = f"+49 {rnd.randint(30, 899)} {rnd.randint(100000, 9999999)}"
    number = rnd.choice(["RE-", "R", "2024-"]) + str(rnd.randint(1000, 99999))
    day = datetime.date(2024, 1, 1) + datetime.timedelta(days=rnd.randint(0, 330))
    days = rnd.choice([7, 10, 14, 30])
    due = {"days": day + datetime.timedelta(days=days), "immediate": day,
           "date": day + datetime.timedelta(days=days), "label": day + datetime.timedelta(days=days)}[terms]
    items = []
    for _ in range(rnd.randint(1, 4)):
        quantity = rnd.randint(1, 5)
        price = round(rnd.uniform(20, 900), 2)
        items.append((rnd.choice(P_ITEMS), quantity, price, round(quantity * price, 2)))
    net = round(sum(i[3] for i in items), 2)
    tax = round(net * 0.19, 2) if tax_mode == "normal" else 0.0
    gross = round(net + tax, 2)

    path = os.path.join(folder, name + ".pdf")
    c = canvas.Canvas(path, pagesize=A4, invariant=1)
    width, _ = A4
    printed = []

    text = text_writer(c)

    # Letterhead: the name alone (a logo text) or the name with its address.
    text(330, 800, seller, 14, True)
    if not window:
        text(330, 786, s_street, 9)
        text(330, 775, f"{s_zip} {s_city}", 9)
    buyer_lines = [buyer, b_street, f"{b_zip} {b_city}"] + (["Österreich"] if foreign else [])
    if window:
        text(57, 735, f"{seller} · {s_street} · {s_zip} {s_city}", 7)
    y = 718 if window else 740
    for line in buyer_lines:
        text(57, y, line)
        y -= 12
    header = [("Rechnungsnummer", number), ("Rechnungsdatum", day.strftime("%d.%m.%Y")),
              ("Kundennummer", "K-" + str(rnd.randint(1000, 9999)))]
    if buyer_vat:
        header.append(("Ihre USt-IdNr.", buyer_vat))
    if terms == "label":
        header.append(("Fällig am", due.strftime("%d.%m.%Y")))
    y = 700
    for label, value in header:
        text(340, y, label + ":", 9)
        text(width - 50, y, value, 9, right=True)
        printed.append(value)
        y -= 13
    text(57, 620, "Rechnung", 16, True)
    text(57, 598, "Sehr geehrte Damen und Herren,", 10)
    text(57, 584, "für unsere Leistungen berechnen wir Ihnen:", 10)
    y = 556
    if table:
        for x, label, right in ((57, "Pos", False), (90, "Bezeichnung", False), (330, "Menge", True),
                                (440, "Einzelpreis", True), (width - 50, "Gesamt", True)):
            text(x, y, label, 9, True, right)
        y -= 16
    for i, (item, quantity, price, amount) in enumerate(items):
        if table:
            text(57, y, str(i + 1), 9)
        text(90 if table else 57, y, item, 9)
        text(330, y, str(quantity), 9, right=True)
        text(440, y, amount_text(price, True), 9, right=True)
        text(width - 50, y, amount_text(amount, True) + " €", 9, right=True)
        y -= 14
    y -= 16
    totals = [("Nettobetrag", net)] if tax_mode != "small" else []
    if tax_mode == "normal":
        totals.append(("Umsatzsteuer 19 %", tax))
    elif tax_mode == "reverse":
        totals.append(("Umsatzsteuer 0 %", tax))
    totals.append(("Gesamtbetrag", gross))
    for label, value in totals:
        bold = label == "Gesamtbetrag"
        text(340, y, label, 10, bold)
        text(width - 50, y, amount_text(value, True) + " €", 10, bold, right=True)
        printed.append(amount_text(value, True))
        y -= 15
    y -= 15
    notes = []
    if tax_mode == "small":
        notes.append("Gemäß § 19 UStG wird keine Umsatzsteuer berechnet.")
    elif tax_mode == "reverse":
        notes.append("Steuerschuldnerschaft des Leistungsempfängers (Reverse Charge).")
    if terms == "days":
        notes.append(f"Zahlbar innerhalb von {days} Tagen ohne Abzug.")
    elif terms == "immediate":
        notes.append("Zahlbar sofort ohne Abzug.")
    elif terms == "date":
        notes.append(f"Bitte überweisen Sie den Betrag bis zum {due.strftime('%d.%m.%Y')}.")
    if own_account:
        notes.append(f"Ihre Anzahlung wurde von Ihrem Konto {grouped(de_iban(rnd, rnd.choice(P_BANKS)[0]))} abgebucht.")
    for note in notes:
        text(57, y, note, 9)
        y -= 13
    # Footer: the seller's address, bank and tax lines in three columns.
    footer = [[seller, s_street, f"{s_zip} {s_city}"],
              [bank, "IBAN " + grouped(iban), "BIC " + bic],
              ["USt-IdNr.: " + seller_vat, "Steuernummer: " + tax_number, "Tel. " + phone, email]]
    for x, column in zip((57, 230, 400), footer):
        fy = 70
        for line in column:
            text(x, fy, line, 7)
            fy -= 9
    c.showPage()
    c.save()

    # An IBAN whose check digits fail is no account: nothing is expected for it.
    fields = {"documentType": "380", "number": number, "issueDate": day.isoformat(), "currency": "EUR",
              "dueDate": due.isoformat(), "bic": bic,
              "sellerName": seller, "sellerStreet": s_street, "sellerPostCode": s_zip, "sellerCity": s_city,
              "sellerCountry": "DE", "sellerVatId": seller_vat, "sellerTaxNumber": tax_number,
              "sellerEmail": email, "sellerPhone": phone,
              "buyerName": buyer, "buyerStreet": b_street, "buyerPostCode": b_zip, "buyerCity": b_city,
              "grossTotal": f"{gross:.2f}", "payable": f"{gross:.2f}"}
    if corrupt != "iban":
        fields["iban"] = iban
    if foreign:
        fields["buyerCountry"] = "AT"
    if buyer_vat:
        fields["buyerVatId"] = buyer_vat
    if tax_mode != "small":
        fields.update({"netTotal": f"{net:.2f}", "taxTotal": f"{tax:.2f}"})
    lines = [{"description": {"value": item, "state": 2}, "quantity": {"value": str(quantity), "state": 2},
              "netAmount": {"value": f"{amount:.2f}", "state": 2}} for item, quantity, _, amount in items]
    truth = {"schema": "zefEInvoice-extraction/1", "sourceFile": name + ".pdf", "language": "de",
             "decimalComma": True, "confirmed": True,
             "vatCategory": {"normal": "S", "small": "E", "reverse": "AE"}[tax_mode],
             "fields": {k: {"value": v, "state": 2, "confidence": 100} for k, v in fields.items()}, "lines": lines}
    with open(os.path.join(folder, name + ".truth.json"), "w", encoding="utf-8") as f:
        json.dump(truth, f, ensure_ascii=False, indent=1)

    TO_CHECK.append((name, path, printed + [seller, buyer, s_street, b_street, bic, seller_vat, grouped(iban), email,
                                            phone]))


# One-page documents whose truth values must appear in their `pdftotext -layout` text.
TO_CHECK = []


def check_printed():
    """Reads the text of every document in TO_CHECK from one merged file: two programs in all
    instead of one pdftotext per document; each page reads as its file alone does."""
    if not TO_CHECK:
        return
    with tempfile.TemporaryDirectory() as tmp:
        merged = TO_CHECK[0][1]
        if len(TO_CHECK) > 1:
            merged = os.path.join(tmp, "alle.pdf")
            subprocess.run(["pdfunite"] + [path for _, path, _ in TO_CHECK] + [merged], check=True)
        pages = subprocess.run(["pdftotext", "-layout", merged, "-"], check=True, capture_output=True,
                               text=True).stdout.split("\f")
    if len(pages) != len(TO_CHECK) + 1:
        raise SystemExit(f"{len(pages) - 1} pages for {len(TO_CHECK)} one-page documents")
    for (name, _, values), shown in zip(TO_CHECK, pages):
        for value in values:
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
    tables = random.Random(int(options.get("seed", "93")) + 1)
    for i in range(int(options.get("tables", "12"))):
        make_table(folder, i, tables)
    # Its own random sequence: the other families stay as they were.
    parties = random.Random(int(options.get("seed", "93")) + 1000)
    for i in range(int(options.get("parties", "0"))):
        make_party(folder, i, parties)
    check_printed()


if __name__ == "__main__":
    main()
