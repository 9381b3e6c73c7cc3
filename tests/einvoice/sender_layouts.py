#!/usr/bin/python3
"""Printed invoices in the layouts of other senders, for measuring capture on layouts the
ZUGFeRD corpus does not show: the number inside the heading line, a label glued to its value
("n°562044387"), customer, order and delivery numbers beside the invoice number, a place-and-date
line beside a print date, French and English long dates, totals under a row of column headers,
a summary box on the right, credit notes that print their amounts negative.

  sender_layouts.py FOLDER [--variants=N] [--scans]

Each layout is written N times (default 4) with other numbers, dates and amounts (fixed seeds).
With --scans the first variant of each layout also gets a scanned copy (capture_layouts.py's
scan: 200 dpi, turned a little, mild noise), listed under the layout's name with " (scan)".
Writes "cases.tsv": file, layout, number, ISO issue date, grand total as EN 16931 carries it
(a credit note's positive, a corrective invoice's with its sign), document type.
"""
import datetime
import os
import random
import sys

from reportlab.lib.pagesizes import A4, LETTER
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
pdfmetrics.registerFont(TTFont("Sans", os.path.join(FONT_DIR, "DejaVuSans.ttf")))
pdfmetrics.registerFont(TTFont("Sans-Bold", os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf")))

MONTHS = {
    "nl": ["januari", "februari", "maart", "april", "mei", "juni", "juli", "augustus", "september", "oktober",
           "november", "december"],
    "de": ["Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober",
           "November", "Dezember"],
    "fr": ["janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre", "octobre",
           "novembre", "décembre"],
    "en": ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
           "November", "December"],
}
ITEMS = {
    "nl": ["Onderhoud cv-ketel", "Afdichtingsset", "Voorrijkosten", "Circulatiepomp", "Arbeidsloon monteur"],
    "de": ["Wartung Heizungsanlage", "Dichtungssatz", "Anfahrtspauschale", "Umwälzpumpe", "Arbeitszeit Monteur"],
    "fr": ["Maintenance chaudière", "Joint d'étanchéité", "Forfait déplacement", "Circulateur", "Main d'oeuvre"],
    "en": ["Website hosting (annual)", "SSL certificate", "Domain renewal", "Backup storage 50 GB", "Support hours"],
}


def money(cents, comma, group=","):
    sign = "-" if cents < 0 else ""
    c = abs(cents)
    text = f"{c // 100:,}.{c % 100:02d}"
    if comma:
        text = text.replace(",", "X").replace(".", ",").replace("X", group)
    return sign + text


def de_date(d):
    return d.strftime("%d.%m.%Y")


def fr_date(d):
    return d.strftime("%d/%m/%Y")


def long_date(d, lang):
    m = MONTHS[lang][d.month - 1]
    if lang == "en":
        return f"{m} {d.day}, {d.year}"
    if lang == "fr":
        return f"{'1er' if d.day == 1 else d.day} {m} {d.year}"
    return f"{d.day}. {m} {d.year}"


class Doc:
    """One invoice being drawn: the page, its language and its amounts."""

    def __init__(self, path, lang, rnd, credit=False, size=A4, rate=None):
        self.c = canvas.Canvas(path, pagesize=size, invariant=1)
        self.w, self.h = size
        self.lang, self.rnd, self.credit = lang, rnd, credit
        self.comma = lang != "en"
        self.rate = rate if rate is not None else {"de": 19, "fr": 20, "nl": 21, "en": 0}[lang]
        sign = -1 if credit else 1
        names = rnd.sample(ITEMS[lang], 3)
        self.items = []
        for name in names:
            qty = rnd.randint(1, 9)
            price = rnd.randint(1500, 48000)
            self.items.append((name, qty, price, sign * qty * price))
        self.net = sum(i[3] for i in self.items)
        self.vat = sign * ((abs(self.net) * self.rate + 50) // 100)
        self.gross = self.net + self.vat

    def font(self, size, bold=False):
        self.c.setFont("Sans-Bold" if bold else "Sans", size)

    def text(self, x, y, t, size=9.5, bold=False, right=False):
        self.font(size, bold)
        (self.c.drawRightString if right else self.c.drawString)(x, y, t)

    def m(self, cents, suffix=""):
        return money(cents, self.comma, " " if self.lang == "fr" else ".") + suffix

    def letterhead(self, seller, street, city, right=True, size=15):
        x = self.w - 50 if right else 50
        self.text(x, self.h - 50, seller, size, True, right)
        self.text(x, self.h - 64, street, 8.5, False, right)
        self.text(x, self.h - 75, city, 8.5, False, right)

    def address(self, lines, y, x=60, sender=None):
        if sender:
            self.text(x, y + 14, sender, 6.5)
            self.c.line(x, y + 11, x + 230, y + 11)
        for i, t in enumerate(lines):
            self.text(x, y - 13 * i, t, 10)

    def items_table(self, y, heads, currency=""):
        """The line items under a header row; returns the y below the table."""
        self.font(9, True)
        self.c.drawString(60, y, heads[0])
        self.c.drawRightString(370, y, heads[1])
        self.c.drawRightString(455, y, heads[2])
        self.c.drawRightString(self.w - 50, y, heads[3])
        self.c.line(60, y - 4, self.w - 50, y - 4)
        for name, qty, price, total in self.items:
            y -= 15
            self.text(60, y, name, 9)
            self.text(370, y, str(qty), 9, right=True)
            self.text(455, y, self.m(price, currency), 9, right=True)
            self.text(self.w - 50, y, self.m(total, currency), 9, right=True)
        self.c.line(60, y - 6, self.w - 50, y - 6)
        return y - 22

    def totals_right(self, y, rows, label_x=330):
        for label, value, bold in rows:
            self.text(label_x, y, label, 9.5, bold)
            self.text(self.w - 50, y, value, 9.5, bold, right=True)
            y -= 15
        return y

    def totals_columns(self, y, heads, values, x0=250):
        """A row of column headers with the amounts on the line below."""
        step = (self.w - 50 - x0) / len(heads)
        for i, (h, v) in enumerate(zip(heads, values)):
            x = x0 + step * (i + 1) - 6
            self.text(x, y, h, 8.5, True, right=True)
            self.text(x, y - 14, v, 10, i == len(heads) - 1, right=True)
        self.c.rect(x0, y - 20, self.w - 50 - x0, 34, stroke=1, fill=0)
        return y - 40

    def footer(self, lines):
        for i, t in enumerate(lines):
            self.text(60, 60 - 10 * i, t, 7)

    def save(self):
        self.c.showPage()
        self.c.save()


def invoice_number(rnd, kind):
    if kind == "R14":
        return "R" + "".join(str(rnd.randint(0, 9)) for _ in range(14))
    if kind == "digits9":
        return str(rnd.randint(100000000, 999999999))
    if kind == "year":
        return f"{rnd.randint(2019, 2025)}-{rnd.randint(100, 9999):04d}"
    if kind == "prefix":
        prefix = rnd.choice(["RE", "RG", "F", "INV", "AV", "CN", "RK"])
        return f"{prefix}-{rnd.randint(2019, 2025)}-{rnd.randint(1, 999):03d}"
    return str(rnd.randint(1000, 99999))


def de_handelsrechnung(path, rnd, day):
    """The number and date inside the heading line; customer, order and delivery numbers labelled."""
    d = Doc(path, "de", rnd)
    number = invoice_number(rnd, "R14")
    d.letterhead("Heizungsbau Wagner GmbH", "Industriestraße 14", "85748 Garching")
    d.address(["Hausverwaltung Ostpark GmbH", "Rosenheimer Straße 90", "81669 München"], 700,
              sender="Heizungsbau Wagner GmbH · Industriestraße 14 · 85748 Garching")
    y = 700
    for label, value in (("Kunden-Nr.:", str(rnd.randint(100000, 999999))),
                         ("Bestell-Nr.:", str(rnd.randint(4500000000, 4599999999))),
                         ("Lieferschein-Nr.:", f"LS-{rnd.randint(10000, 99999)}"),
                         ("Ihr Zeichen:", "Hr. Brandl")):
        d.text(360, y, label, 9)
        d.text(450, y, value, 9)
        y -= 13
    d.text(60, 610, f"Handelsrechnung (380) Nr. {number} vom {de_date(day)}", 12, True)
    y = d.items_table(570, ("Bezeichnung", "Menge", "Einzelpreis", "Gesamt"))
    d.totals_right(y, (("Summe netto", d.m(d.net), False), ("MwSt. 19 %", d.m(d.vat), False),
                       ("Summe gesamt", d.m(d.gross), True)))
    d.text(60, 250, "Zahlbar innerhalb von 14 Tagen ohne Abzug.", 9)
    d.footer(["Heizungsbau Wagner GmbH · Amtsgericht München HRB 123456 · USt-IdNr. DE129273398",
              "Kreissparkasse München · IBAN DE02 7025 0150 0000 1234 56 · BIC BYLADEM1KMS"])
    d.save()
    return number, day, d.gross, "380"


def de_ort_datum(path, rnd, day):
    """A place-and-date line for the issue date beside an earlier print date; customer and order
    numbers under a bare "Nummer" label; the invoice number in the heading."""
    d = Doc(path, "de", rnd)
    number = invoice_number(rnd, "year")
    printed = day - datetime.timedelta(days=rnd.randint(1, 4))
    d.letterhead("Schreinerei Huber", "Lindenweg 7", "80999 München")
    d.address(["Familie Gruber", "Am Anger 3", "82131 Gauting"], 700)
    y = 700
    for label, value in (("Kunden-Nummer:", str(rnd.randint(10000, 99999))),
                         ("Auftrags-Nummer:", str(rnd.randint(100000, 999999))),
                         ("Datum:", de_date(printed)), ("Seite:", "1 von 1")):
        d.text(360, y, label, 9)
        d.text(460, y, value, 9)
        y -= 13
    d.text(d.w - 50, 625, f"München, den {de_date(day)}", 10, right=True)
    d.text(60, 600, f"Rechnung Nr. {number}", 14, True)
    d.text(60, 585, "Für die ausgeführten Arbeiten erlauben wir uns zu berechnen:", 9.5)
    y = d.items_table(555, ("Leistung", "Menge", "Preis", "Betrag"))
    d.totals_right(y, (("Nettobetrag", d.m(d.net, " €"), False), ("zzgl. 19 % MwSt.", d.m(d.vat, " €"), False),
                       ("Rechnungsbetrag", d.m(d.gross, " €"), True)))
    d.footer(["Schreinerei Huber · Steuernummer 143/123/45678 · Stadtsparkasse München",
              "IBAN DE89 7015 0000 1000 2000 30 · BIC SSKMDEMMXXX"])
    d.save()
    return number, day, d.gross, "380"


def de_korrektur(path, rnd, day):
    """A corrective invoice with negative amounts, naming the corrected invoice's number and date."""
    d = Doc(path, "de", rnd, credit=True)
    number = f"RK-{day.year}-{rnd.randint(1, 999):03d}"
    old = day - datetime.timedelta(days=rnd.randint(10, 40))
    d.letterhead("Bürotechnik Sommer KG", "Bahnhofstraße 22", "90402 Nürnberg")
    d.address(["Autohaus Berger GmbH", "z. Hd. Frau Petra Lange", "Ringstraße 5", "91052 Erlangen"], 700)
    y = 700
    for label, value in (("Rechnungskorrektur-Nr.:", number), ("Datum:", de_date(day)),
                         ("Zu Rechnung Nr.:", f"RE-{old.year}-{rnd.randint(1000, 9999)}"),
                         ("vom:", de_date(old)), ("Kundennummer:", str(rnd.randint(10000, 99999)))):
        d.text(340, y, label, 9)
        d.text(460, y, value, 9)
        y -= 13
    d.text(60, 600, "Rechnungskorrektur", 16, True)
    y = d.items_table(560, ("Artikel", "Menge", "Einzelpreis", "Gesamt"))
    d.totals_right(y, (("Nettobetrag", d.m(d.net, " €"), False), ("MwSt. 19 %", d.m(d.vat, " €"), False),
                       ("Gesamtbetrag", d.m(d.gross, " €"), True)))
    d.footer(["Bürotechnik Sommer KG · Bahnhofstraße 22 · 90402 Nürnberg · USt-IdNr. DE811907980"])
    d.save()
    return number, day, d.gross, "384"


def de_kopfzeile(path, rnd, day):
    """Labels in a boxed row with the values below them; totals under a row of column headers."""
    d = Doc(path, "de", rnd)
    number = invoice_number(rnd, "digits9")
    d.letterhead("Elektro Hoffmann e.K.", "Schillerstraße 3", "04109 Leipzig", right=False)
    d.address(["Wohnbau Nord eG", "Hafenstraße 40", "20457 Hamburg"], 690)
    d.text(60, 620, "RECHNUNG", 16, True)
    heads = ("Rechnungsnummer", "Rechnungsdatum", "Kundennummer", "Lieferdatum", "Seite")
    vals = (number, de_date(day), str(rnd.randint(10000, 99999)),
            de_date(day - datetime.timedelta(days=rnd.randint(1, 9))), "1/1")
    step = (d.w - 110) / len(heads)
    for i, (h, v) in enumerate(zip(heads, vals)):
        d.text(60 + i * step + 3, 596, h, 8, True)
        d.text(60 + i * step + 3, 583, v, 9.5)
    d.c.rect(60, 578, d.w - 110, 30, stroke=1, fill=0)
    y = d.items_table(545, ("Bezeichnung", "Anzahl", "E-Preis", "Betrag"))
    d.totals_columns(y - 10, ("Nettobetrag", "MwSt. 19 %", "Gesamtbetrag EUR"),
                     (d.m(d.net), d.m(d.vat), d.m(d.gross)))
    d.footer(["Elektro Hoffmann e.K. · Sparkasse Leipzig · IBAN DE44 8605 5592 1090 0012 34",
              "Steuer-Nr. 231/456/78901 · USt-IdNr. DE276452187"])
    d.save()
    return number, day, d.gross, "380"


def de_nr_unter_titel(path, rnd, day):
    """"Rechnung" alone as the title, "Nr." and "Datum" in the line below; the tax number and
    customer number nearby."""
    d = Doc(path, "de", rnd, rate=7)
    number = invoice_number(rnd, "plain")
    d.letterhead("Buchhandlung Seitenwind", "Marktplatz 2", "72070 Tübingen")
    d.address(["Gemeindebücherei Dettenhausen", "Schulstraße 1", "72135 Dettenhausen"], 700,
              sender="Buchhandlung Seitenwind · Marktplatz 2 · 72070 Tübingen")
    d.text(360, 700, "Steuernummer: 86118/12345", 9)
    d.text(360, 687, f"Kunde: {rnd.randint(100, 999)}", 9)
    d.text(60, 615, "Rechnung", 16, True)
    d.text(60, 598, f"Nr. {number}     Datum {de_date(day)}", 10)
    y = d.items_table(560, ("Titel", "Anzahl", "Preis", "Summe"))
    d.totals_right(y, (("Warenwert netto", d.m(d.net), False), ("zzgl. 7 % USt", d.m(d.vat), False),
                       ("Endbetrag EUR", d.m(d.gross), True)))
    d.footer(["Buchhandlung Seitenwind, Inh. Jana Ott · Marktplatz 2 · 72070 Tübingen",
              "Volksbank Tübingen · IBAN DE12 6419 0110 0012 3456 78"])
    d.save()
    return number, day, d.gross, "380"


def fr_numero_colle(path, rnd, day):
    """"Facture n°562044387" with the number glued to its label, "Date : 31/12/2018", the client's
    number, and the totals under the column headers "TOTAL HT", "TVA", "TOTAL TTC"."""
    d = Doc(path, "fr", rnd)
    number = invoice_number(rnd, "digits9")
    d.letterhead("Plomberie Martin SARL", "12 rue des Lilas", "69003 Lyon")
    d.address(["Syndic Bellecour", "3 place Bellecour", "69002 Lyon"], 700)
    d.text(60, 620, f"Facture n°{number}", 14, True)
    d.text(360, 700, f"Date : {fr_date(day)}", 9.5)
    d.text(360, 687, f"N° client : {rnd.randint(10000, 99999)}", 9.5)
    d.text(360, 674, f"N° de commande : BC{rnd.randint(1000, 9999)}", 9.5)
    y = d.items_table(580, ("Désignation", "Qté", "P.U. HT", "Montant HT"))
    d.totals_columns(y - 10, ("TOTAL HT", "TVA 20 %", "TOTAL TTC"),
                     (d.m(d.net, " €"), d.m(d.vat, " €"), d.m(d.gross, " €")))
    d.footer(["Plomberie Martin SARL · SIRET 123 456 789 00012 · TVA FR40123456789",
              "IBAN FR76 3000 6000 0112 3456 7890 189 · BIC AGRIFRPP"])
    d.save()
    return number, day, d.gross, "380"


def fr_avoir(path, rnd, day):
    """A credit note printing its amounts negative, its own date beside the date of the invoice
    it credits ("DATE DE FACTURE ASSOCIÉE")."""
    d = Doc(path, "fr", rnd, credit=True)
    number = f"AV{day.year}-{rnd.randint(1, 999):04d}"
    old = day - datetime.timedelta(days=rnd.randint(5, 60))
    d.letterhead("Au bon moulin SARL", "1242 chemin de l'olive", "84340 Malaucène")
    d.address(["Ma jolie boutique", "35 rue de la République", "69001 Lyon"], 700)
    d.text(60, 625, f"AVOIR N° {number}", 15, True)
    y = 700
    for label, value in (("DATE DE FACTURE ASSOCIÉE :", fr_date(old)),
                         ("FACTURE ASSOCIÉE :", f"FA-{old.year}-{rnd.randint(10, 99):04d}"),
                         ("Date :", fr_date(day))):
        d.text(330, y, label, 8.5, True)
        d.text(480, y, value, 9)
        y -= 13
    y = d.items_table(580, ("Description", "Quantité", "Prix HT", "Total HT"), " €")
    d.totals_right(y, (("Total HT", d.m(d.net, " €"), False), ("Total TVA", d.m(d.vat, " €"), False),
                       ("Total TTC", d.m(d.gross, " €"), True)))
    d.footer(["Au bon moulin SARL - 1242 chemin de l'olive - 84340 Malaucène - France",
              "TVA : FR11999999998 - SIRET : 99999999800010"])
    d.save()
    return number, day, -d.gross, "381"


def fr_grille(path, rnd, day):
    """A grid of labels over values: "N° FACTURE", "DATE", "CLIENT", "ÉCHÉANCE"; a long date; the
    amount to pay under its header."""
    d = Doc(path, "fr", rnd)
    number = invoice_number(rnd, "prefix")
    due = day + datetime.timedelta(days=30)
    d.letterhead("Imprimerie Lambert", "8 avenue Jean Jaurès", "31000 Toulouse", right=False)
    d.address(["Librairie du Centre", "5 rue Saint-Rome", "31000 Toulouse"], 690, x=330)
    d.text(60, 620, "FACTURE", 16, True)
    heads = ("N° FACTURE", "DATE", "N° CLIENT", "ÉCHÉANCE")
    vals = (number, long_date(day, "fr"), f"C{rnd.randint(1000, 9999)}", fr_date(due))
    step = (d.w - 110) / len(heads)
    for i, (h, v) in enumerate(zip(heads, vals)):
        d.text(60 + i * step + 3, 596, h, 8, True)
        d.text(60 + i * step + 3, 583, v, 9.5)
    y = d.items_table(545, ("Désignation", "Quantité", "Prix unitaire", "Montant"))
    y = d.totals_right(y, (("Total HT", d.m(d.net), False), ("TVA 20 %", d.m(d.vat), False)))
    d.totals_columns(y - 10, ("NET À PAYER (EUR)",), (d.m(d.gross),), x0=400)
    d.footer(["Imprimerie Lambert SAS · 8 avenue Jean Jaurès · 31000 Toulouse · TVA FR61987654321"])
    d.save()
    return number, day, d.gross, "380"


def en_us_box(path, rnd, day):
    """A US invoice: the number and a long date in a box top right, the customer's ID beside them,
    and the totals in a summary box on the right."""
    d = Doc(path, "en", rnd, size=LETTER, rate=rnd.choice([6, 7, 8]))
    number = invoice_number(rnd, "plain")
    d.text(50, d.h - 60, "INVOICE", 24, True)
    d.text(50, d.h - 82, "Lakeside Web Services LLC", 11, True)
    d.text(50, d.h - 95, "1200 Lake Drive, Madison, WI 53703", 9)
    box = [("Invoice #", number), ("Date", long_date(day, "en")), ("Customer ID", f"CUST-{rnd.randint(100, 999)}")]
    y = d.h - 60
    for label, value in box:
        d.text(400, y, label, 9, True)
        d.text(d.w - 50, y, value, 9, right=True)
        y -= 14
    d.c.rect(392, y + 8, d.w - 50 - 392 + 6, 14 * len(box) + 2, stroke=1, fill=0)
    d.text(50, d.h - 140, "BILL TO", 9, True)
    for i, t in enumerate(("Riverside School District", "45 River Road", "Dubuque, IA 52001")):
        d.text(50, d.h - 154 - 13 * i, t, 10)
    y = d.items_table(d.h - 230, ("DESCRIPTION", "QTY", "UNIT PRICE", "AMOUNT"))
    d.text(50, y - 10, "Thank you for your business!", 9)
    d.text(50, y - 24, "Make all checks payable to Lakeside Web Services LLC.", 8)
    bx = 380
    # The dollar sign glued to the amount or set apart in a column of its own (accounting style).
    apart = rnd.random() < 0.5
    last = rnd.choice(["TOTAL", "BALANCE DUE", "Total Due"])
    rows = (("Subtotal", d.net), (f"Sales Tax ({d.rate}%)", d.vat), (last, d.gross))
    yy = y
    for label, value in rows:
        d.text(bx + 6, yy, label, 9.5, label == last)
        if apart:
            d.text(bx + 100, yy, "$", 9.5, label == last)
            d.text(d.w - 56, yy, d.m(value), 9.5, label == last, right=True)
        else:
            d.text(d.w - 56, yy, "$" + d.m(value), 9.5, label == last, right=True)
        yy -= 16
    d.c.rect(bx, yy + 10, d.w - 50 - bx, 16 * len(rows) + 4, stroke=1, fill=0)
    d.save()
    return number, day, d.gross, "380"


def en_amount_due(path, rnd, day):
    """A statement-style header: account number, invoice number, a long date and the amount due,
    each a column header over its value."""
    d = Doc(path, "en", rnd, rate=20)
    number = invoice_number(rnd, "prefix").replace("AV", "INV").replace("RK", "INV")
    d.letterhead("Northwind Telecom Ltd", "1 Canal Street", "Manchester M1 3HE")
    d.address(["Harbour Hotel Ltd", "3 Harbour Road", "Brighton BN1 1AA"], 700)
    d.text(60, 620, "Your bill", 16, True)
    heads = ("Account Number", "Invoice Number", "Invoice Date", "Amount Due")
    vals = (str(rnd.randint(10000000, 99999999)), number, long_date(day, "en"), "£" + d.m(d.gross))
    step = (d.w - 110) / len(heads)
    for i, (h, v) in enumerate(zip(heads, vals)):
        d.text(60 + i * step, 596, h, 8.5, True)
        d.text(60 + i * step, 582, v, 10)
    y = d.items_table(545, ("Service", "Qty", "Price", "Amount"))
    d.totals_right(y, (("Subtotal", "£" + d.m(d.net), False), ("VAT at 20%", "£" + d.m(d.vat), False),
                       ("Invoice total", "£" + d.m(d.gross), True)))
    d.footer(["Northwind Telecom Ltd · Registered in England 01234567 · VAT No. GB123456789"])
    d.save()
    return number, day, d.gross, "380"


def en_credit(path, rnd, day):
    """A credit note with negative amounts, its number after "No:", a day-month date, and the
    original invoice's number and date beside it."""
    d = Doc(path, "en", rnd, credit=True, rate=20)
    number = f"CN-{rnd.randint(1000, 9999)}"
    old = day - datetime.timedelta(days=rnd.randint(5, 40))
    d.letterhead("Thames Office Supplies Ltd", "12 High Street", "London SW1A 1AA")
    d.address(["Seaview Guest House Ltd", "Attn: Jane Porter", "8 Marine Parade", "Brighton BN2 1TL"], 700)
    d.text(60, 620, "CREDIT NOTE", 16, True)
    y = 700
    for label, value in (("Credit Note No:", number), ("Date:", f"{day.day} {MONTHS['en'][day.month - 1]} {day.year}"),
                         ("Original Invoice:", f"INV-{rnd.randint(10000, 99999)}"),
                         ("Original invoice date:", f"{old.day} {MONTHS['en'][old.month - 1]} {old.year}"),
                         ("Customer No:", str(rnd.randint(1000, 9999)))):
        d.text(340, y, label, 9)
        d.text(465, y, value, 9)
        y -= 13
    y = d.items_table(580, ("Description", "Qty", "Unit price", "Amount"))
    d.totals_right(y, (("Net", "£" + d.m(d.net), False), ("VAT 20%", "£" + d.m(d.vat), False),
                       ("Total credit", "£" + d.m(d.gross), True)))
    d.footer(["Thames Office Supplies Ltd · VAT Reg No GB987654321"])
    d.save()
    return number, day, -d.gross, "381"


def en_heading_number(path, rnd, day):
    """The number and a long date inside the heading line: "Tax Invoice #10045 – June 5, 2025",
    with an order number labelled beside it."""
    d = Doc(path, "en", rnd, rate=20)
    number = invoice_number(rnd, "plain")
    d.letterhead("Greenleaf Catering Ltd", "44 Mill Lane", "Bristol BS1 4DJ")
    d.address(["Bristol Arts Centre", "Attn: Accounts Payable", "7 Quay Street", "Bristol BS1 5TT"], 700)
    d.text(350, 700, f"PO Number: {rnd.randint(100000, 999999)}", 9)
    d.text(350, 687, f"Customer No: {rnd.randint(1000, 9999)}", 9)
    d.text(60, 615, f"Tax Invoice #{number} – {long_date(day, 'en')}", 13, True)
    y = d.items_table(575, ("Item", "Qty", "Price", "Total"))
    d.totals_right(y, (("Subtotal", "£" + d.m(d.net), False), ("VAT (20%)", "£" + d.m(d.vat), False),
                       ("Balance due", "£" + d.m(d.gross), True)))
    d.footer(["Greenleaf Catering Ltd · 44 Mill Lane · Bristol BS1 4DJ · VAT GB555666777"])
    d.save()
    return number, day, d.gross, "380"


def de_beleg(path, rnd, day):
    """A receipt-style header: "Beleg-Nr." and "Belegdatum" in a box on the right, the buyer's order
    with its own number and date in the text, the amount to pay under "Zu zahlender Betrag"."""
    d = Doc(path, "de", rnd)
    number = f"{day.year}-{rnd.randint(100, 999)}"
    order = day - datetime.timedelta(days=rnd.randint(3, 20))
    d.letterhead("Gartenbau Lindner", "Am Mühlbach 9", "93047 Regensburg", right=False)
    d.address(["Wohnanlage Sonnenhof", "Verwaltung", "Donaustraße 12", "93059 Regensburg"], 690)
    y = 700
    for label, value in (("Beleg-Nr.", number), ("Belegdatum", de_date(day)), ("Kunde", str(rnd.randint(1000, 9999)))):
        d.text(380, y, label, 9)
        d.text(470, y, value, 9)
        y -= 13
    d.c.rect(374, y + 8, d.w - 50 - 374, 13 * 3 + 4, stroke=1, fill=0)
    d.text(60, 610, "Rechnung", 15, True)
    d.text(60, 592, f"Ihre Bestellung Nr. {rnd.randint(100, 999)} vom {de_date(order)}", 9.5)
    y = d.items_table(560, ("Leistung", "Menge", "Preis", "Betrag"))
    d.totals_right(y, (("Summe netto", d.m(d.net, " €"), False), ("19 % USt.", d.m(d.vat, " €"), False),
                       ("Zu zahlender Betrag", d.m(d.gross, " €"), True)))
    d.footer(["Gartenbau Lindner · Am Mühlbach 9 · 93047 Regensburg · St.-Nr. 244/123/45678"])
    d.save()
    return number, day, d.gross, "380"


def fr_facture_du(path, rnd, day):
    """"FACTURE N° … du 12 avril 2019" as the heading, the client's reference labelled, and the
    amount to pay below the total with all taxes."""
    d = Doc(path, "fr", rnd)
    number = f"{day.year}-{rnd.randint(1, 9999):04d}"
    d.letterhead("Menuiserie Dubois", "4 impasse des Chênes", "44000 Nantes")
    d.address(["Mairie de Rezé", "Service technique", "Place Jean-Baptiste Daviais", "44400 Rezé"], 700)
    d.text(60, 615, f"FACTURE N° {number} du {long_date(day, 'fr')}", 12, True)
    d.text(350, 700, f"Référence client : {rnd.randint(10000, 99999)}", 9)
    y = d.items_table(570, ("Désignation", "Qté", "P.U. HT", "Total HT"))
    d.totals_right(y, (("Total HT", d.m(d.net, " €"), False), ("TVA (20 %)", d.m(d.vat, " €"), False),
                       ("Total TTC", d.m(d.gross, " €"), False), ("Net à payer", d.m(d.gross, " €"), True)))
    d.footer(["Menuiserie Dubois EURL · SIRET 812 345 678 00021 · TVA FR55812345678"])
    d.save()
    return number, day, d.gross, "380"


def en_credit_memo(path, rnd, day):
    """A US credit memo: the number after "#" in the heading line, "Date Issued" with a long date,
    the amounts in parentheses as accountants print credits."""
    d = Doc(path, "en", rnd, size=LETTER, credit=True, rate=rnd.choice([5, 6]))
    number = f"CM-{rnd.randint(10000, 99999)}"
    d.text(50, d.h - 60, f"Credit Memo #{number}", 18, True)
    d.text(50, d.h - 80, "Pinecrest Supply Co.", 10, True)
    d.text(50, d.h - 92, "88 Forest Ave, Portland, OR 97205", 9)
    d.text(380, d.h - 60, "Date Issued:", 9, True)
    d.text(d.w - 50, d.h - 60, long_date(day, "en"), 9, right=True)
    d.text(380, d.h - 74, "Account #:", 9, True)
    d.text(d.w - 50, d.h - 74, str(rnd.randint(100000, 999999)), 9, right=True)
    d.text(50, d.h - 130, "CREDIT TO", 9, True)
    for i, t in enumerate(("Harbor View Dental", "12 Pier Road", "Astoria, OR 97103")):
        d.text(50, d.h - 144 - 13 * i, t, 10)

    def paren(c):
        return f"({money(abs(c), False)})" if c < 0 else money(c, False)

    y = d.h - 220
    d.text(50, y, "DESCRIPTION", 9, True)
    d.text(d.w - 50, y, "AMOUNT", 9, True, right=True)
    for name, qty, price, total in d.items:
        y -= 15
        d.text(50, y, f"{name} (returned, {qty} x {money(price, False)})", 9)
        d.text(d.w - 50, y, paren(total), 9, right=True)
    y -= 30
    for label, value in (("Subtotal", d.net), (f"Tax ({d.rate}%)", d.vat), ("Total Credit", d.gross)):
        d.text(380, y, label, 9.5, label == "Total Credit")
        d.text(d.w - 50, y, "$" + paren(value), 9.5, label == "Total Credit", right=True)
        y -= 15
    d.save()
    return number, day, -d.gross, "381"


def de_gutschrift_kopf(path, rnd, day):
    """A credit note whose heading carries number and date, amounts printed negative."""
    d = Doc(path, "de", rnd, credit=True)
    number = f"G-{day.year}-{rnd.randint(1, 99):02d}"
    d.letterhead("Reifen Schmidt GmbH", "Gewerbering 3", "70565 Stuttgart")
    d.address(["Autohaus Keller", "Hauptstraße 88", "71063 Sindelfingen"], 700,
              sender="Reifen Schmidt GmbH · Gewerbering 3 · 70565 Stuttgart")
    d.text(360, 700, f"Kundennummer: {rnd.randint(10000, 99999)}", 9)
    d.text(360, 687, f"Ihre Reklamation vom {de_date(day - datetime.timedelta(days=rnd.randint(5, 30)))}", 9)
    d.text(60, 615, f"Gutschrift Nr. {number} vom {de_date(day)}", 13, True)
    y = d.items_table(575, ("Artikel", "Menge", "Einzelpreis", "Gesamt"))
    d.totals_right(y, (("Nettobetrag", d.m(d.net, " €"), False), ("MwSt. 19 %", d.m(d.vat, " €"), False),
                       ("Gutschriftsbetrag", d.m(d.gross, " €"), True)))
    d.footer(["Reifen Schmidt GmbH · USt-IdNr. DE147258369 · IBAN DE21 6005 0101 0001 2345 67"])
    d.save()
    return number, day, -d.gross, "381"


def en_gb_tax_point(path, rnd, day):
    """A British invoice with a tax point before the invoice date and the total in its currency."""
    d = Doc(path, "en", rnd, rate=20)
    number = f"{day.year}/{rnd.randint(100, 999)}"
    point = day - datetime.timedelta(days=rnd.randint(1, 5))
    d.letterhead("Clyde Joinery Ltd", "7 Dock Street", "Glasgow G1 5RL")
    d.address(["The Merchant Hotel", "22 Ingram Street", "Glasgow G1 1HA"], 700)
    d.text(60, 620, "INVOICE", 16, True)
    y = 700
    for label, value in (("Invoice no:", number), ("Tax point:", point.strftime("%d/%m/%Y")),
                         ("Invoice date:", day.strftime("%d/%m/%Y")), ("Your ref:", f"PO{rnd.randint(1000, 9999)}")):
        d.text(350, y, label, 9)
        d.text(440, y, value, 9)
        y -= 13
    y = d.items_table(580, ("Description", "Qty", "Rate", "Amount"))
    d.totals_right(y, (("Net", d.m(d.net), False), ("VAT @ 20%", d.m(d.vat), False),
                       ("Total (GBP)", d.m(d.gross), True)))
    d.footer(["Clyde Joinery Ltd · Registered in Scotland SC123456 · VAT Reg. GB 123 4567 89"])
    d.save()
    return number, day, d.gross, "380"


def nl_factuur(path, rnd, day):
    """A Dutch invoice: labels in a column, a long Dutch date, the total including VAT."""
    d = Doc(path, "nl", rnd)
    number = f"F{day.year}{rnd.randint(1000, 9999)}"
    d.letterhead("Installatiebedrijf De Vries B.V.", "Industrieweg 21", "3542 AD Utrecht")
    d.address(["Woningcorporatie Het Plein", "t.a.v. de administratie", "Oudegracht 100", "3511 AX Utrecht"], 700)
    d.text(60, 620, "FACTUUR", 16, True)
    y = 700
    for label, value in (("Factuurnummer:", number), ("Factuurdatum:", f"{day.day} {MONTHS['nl'][day.month - 1]} {day.year}"),
                         ("Klantnummer:", str(rnd.randint(10000, 99999))),
                         ("Vervaldatum:", (day + datetime.timedelta(days=30)).strftime("%d-%m-%Y"))):
        d.text(340, y, label, 9)
        d.text(440, y, value, 9)
        y -= 13
    y = d.items_table(580, ("Omschrijving", "Aantal", "Prijs", "Bedrag"))
    d.totals_right(y, (("Subtotaal", "€ " + d.m(d.net), False), ("BTW 21%", "€ " + d.m(d.vat), False),
                       ("Totaal incl. BTW", "€ " + d.m(d.gross), True)))
    d.footer(["Installatiebedrijf De Vries B.V. · KvK 12345678 · BTW NL001234567B01 · IBAN NL91 ABNA 0417 1643 00"])
    d.save()
    return number, day, d.gross, "380"


def en_hosting_paid(path, rnd, day):
    """A hosting provider's receipt: number and dates labelled on the left, the total with its
    currency code, the payment received and nothing left due."""
    d = Doc(path, "en", rnd, rate=19)
    number = f"INV-{day.year}-{rnd.randint(100000, 999999)}"
    d.text(50, d.h - 60, "Cloudnest Hosting GmbH", 14, True)
    d.text(50, d.h - 74, "Speicherstraße 8, 60327 Frankfurt am Main, Germany", 8.5)
    d.text(50, d.h - 120, f"Invoice #{number}", 13, True)
    y = d.h - 140
    for label, value in (("Invoice Date:", long_date(day, "en")), ("Due Date:", long_date(day, "en")),
                         ("Customer ID:", str(rnd.randint(100000, 999999)))):
        d.text(50, y, label, 9)
        d.text(140, y, value, 9)
        y -= 13
    d.text(350, d.h - 140, "Invoiced To", 9, True)
    for i, t in enumerate(("Hartmann Design", "Kirchgasse 4", "69117 Heidelberg", "Germany")):
        d.text(350, d.h - 154 - 13 * i, t, 9.5)
    y = d.items_table(d.h - 240, ("Description", "Qty", "Price", "Total"), " EUR")
    d.totals_right(y, (("Sub Total", d.m(d.net, " EUR"), False), ("19.00% VAT", d.m(d.vat, " EUR"), False),
                       ("Total", d.m(d.gross, " EUR"), True), ("Credit", "0.00 EUR", False),
                       ("Payment received", d.m(d.gross, " EUR"), False), ("Balance", "0.00 EUR", True)))
    d.footer(["Cloudnest Hosting GmbH · VAT ID DE298765432 · Amtsgericht Frankfurt HRB 112233"])
    d.save()
    return number, day, d.gross, "380"


def de_mobilfunk(path, rnd, day):
    """A telecom bill: the bill's number and date in a box with the customer account and the
    billing period, the amount to be debited as the total."""
    d = Doc(path, "de", rnd)
    number = str(rnd.randint(100000000000, 999999999999))
    start = day.replace(day=1) - datetime.timedelta(days=1)
    start = start.replace(day=1)
    d.letterhead("Funkwelle Mobil GmbH", "Postfach 10 20 30", "40001 Düsseldorf", right=False)
    d.address(["Herrn Jonas Becker", "Lindenallee 17", "50968 Köln"], 690, x=60,
              sender="Funkwelle Mobil GmbH · Postfach 10 20 30 · 40001 Düsseldorf")
    y = 700
    for label, value in (("Kundenkonto", str(rnd.randint(10000000, 99999999))), ("Rechnungsnummer", number),
                         ("Rechnungsdatum", de_date(day)),
                         ("Abrechnungszeitraum", f"{de_date(start)} – {de_date(day.replace(day=1) - datetime.timedelta(days=1))}")):
        d.text(340, y, label, 8.5)
        d.text(445, y, value, 8.5)
        y -= 12
    d.text(60, 600, "Ihre Rechnung", 15, True)
    y = d.items_table(560, ("Leistung", "Anzahl", "Preis", "Betrag"))
    d.totals_right(y, (("Summe netto", d.m(d.net, " €"), False), ("Umsatzsteuer 19 %", d.m(d.vat, " €"), False),
                       ("Summe brutto", d.m(d.gross, " €"), True)))
    d.text(60, 300, f"Der Betrag von {d.m(d.gross, ' €')} wird am {de_date(day + datetime.timedelta(days=10))} "
                    "von Ihrem Konto abgebucht.", 9)
    d.footer(["Funkwelle Mobil GmbH · Sitz Düsseldorf · HRB 55667 · USt-IdNr. DE811223344"])
    d.save()
    return number, day, d.gross, "380"


def en_retail(path, rnd, day):
    """A retailer's tax invoice: the order number before the invoice number, one date for invoice
    and delivery, and the total payable in its own line."""
    d = Doc(path, "en", rnd, rate=19)
    number = f"DE{day.year % 100}-{rnd.randint(1000000, 9999999)}"
    d.text(50, d.h - 55, "Tax Invoice", 18, True)
    d.text(d.w - 50, d.h - 55, "Northstar Retail EU S.à r.l.", 10, True, right=True)
    d.text(d.w - 50, d.h - 67, "5 Rue Plaetis, L-2338 Luxembourg", 8, right=True)
    y = d.h - 100
    for label, value in (("Order number", f"{rnd.randint(100, 999)}-{rnd.randint(1000000, 9999999)}"),
                         ("Invoice number", number),
                         ("Invoice date / Delivery date", f"{day.day} {MONTHS['en'][day.month - 1]} {day.year}"),
                         ("Total payable", "€" + d.m(d.gross))):
        d.text(330, y, label, 8.5, True)
        d.text(d.w - 50, y, value, 8.5, right=True)
        y -= 12
    d.text(50, d.h - 100, "Billing address", 8.5, True)
    for i, t in enumerate(("Lena Fischer", "Gartenstraße 5", "10115 Berlin", "Germany")):
        d.text(50, d.h - 113 - 12 * i, t, 9)
    y = d.items_table(d.h - 210, ("Description", "Qty", "Unit price (excl. VAT)", "Item subtotal"))
    d.totals_right(y, (("Total (excl. VAT)", "€" + d.m(d.net), False), ("VAT 19%", "€" + d.m(d.vat), False),
                       ("Total", "€" + d.m(d.gross), True)))
    d.save()
    return number, day, d.gross, "380"


def fr_voyage(path, rnd, day):
    """A travel agency's invoice: a booking reference beside the invoice number, the issue date
    after "Date d'émission", an inline total with all taxes."""
    d = Doc(path, "fr", rnd, rate=10)
    number = f"{day.year}FR{rnd.randint(10000000, 99999999)}"
    d.letterhead("Voyages Horizon SAS", "22 boulevard Haussmann", "75009 Paris")
    d.address(["M. Paul Girard", "7 allée des Pins", "33000 Bordeaux"], 700)
    d.text(60, 620, "FACTURE", 16, True)
    y = 600
    for t in (f"Référence dossier : {''.join(rnd.choice('ABCDEFGHJKLMNPRSTUVWXYZ') for _ in range(6))}",
              f"N° de facture : {number}", f"Date d'émission : {fr_date(day)}",
              f"Date du voyage : {fr_date(day + datetime.timedelta(days=rnd.randint(10, 60)))}"):
        d.text(60, y, t, 9.5)
        y -= 13
    y = d.items_table(y - 20, ("Prestation", "Voyageurs", "Prix unitaire", "Montant"))
    d.text(330, y, f"Montant total TTC : {d.m(d.gross, ' €')}", 10, True)
    d.text(330, y - 14, f"dont TVA 10 % : {d.m(d.vat, ' €')}", 9)
    d.footer(["Voyages Horizon SAS · Immatriculation Atout France IM075100123 · TVA FR12345678901"])
    d.save()
    return number, day, d.gross, "380"


def de_hotel(path, rnd, day):
    """A hotel bill: arrival and departure dates beside the bill's date, the total, the payment
    already made and nothing left to pay."""
    d = Doc(path, "de", rnd, rate=7)
    number = f"{day.year}-{rnd.randint(10000, 99999)}"
    arrive = day - datetime.timedelta(days=rnd.randint(1, 5))
    d.letterhead("Hotel Seeblick", "Uferpromenade 3", "88131 Lindau")
    d.address(["Firma Wagner & Söhne", "Herrn Tobias Wagner", "Marktstraße 44", "89073 Ulm"], 700)
    y = 700
    for label, value in (("Rechnung Nr.", number), ("Datum", de_date(day)), ("Zimmer", str(rnd.randint(100, 420))),
                         ("Anreise", de_date(arrive)), ("Abreise", de_date(day))):
        d.text(360, y, label, 9)
        d.text(450, y, value, 9)
        y -= 13
    d.text(60, 600, "Rechnung", 15, True)
    y = d.items_table(565, ("Leistung", "Anzahl", "Einzelpreis", "Gesamt"))
    d.totals_right(y, (("Nettobetrag", d.m(d.net, " €"), False), ("MwSt. 7 %", d.m(d.vat, " €"), False),
                       ("Gesamtbetrag", d.m(d.gross, " €"), True), ("Bereits bezahlt (EC-Karte)", d.m(d.gross, " €"), False),
                       ("Offener Betrag", "0,00 €", True)))
    d.footer(["Hotel Seeblick GmbH · Uferpromenade 3 · 88131 Lindau · USt-IdNr. DE287654321"])
    d.save()
    return number, day, d.gross, "380"


LAYOUTS = [de_handelsrechnung, de_ort_datum, de_korrektur, de_kopfzeile, de_nr_unter_titel, fr_numero_colle,
           fr_avoir, fr_grille, en_us_box, en_amount_due, en_credit, en_heading_number, de_beleg, fr_facture_du,
           en_credit_memo, de_gutschrift_kopf, en_gb_tax_point, nl_factuur, en_hosting_paid, de_mobilfunk,
           en_retail, fr_voyage, de_hotel]


def main():
    folder = sys.argv[1]
    variants = 4
    scans = "--scans" in sys.argv[2:]
    for a in sys.argv[2:]:
        if a.startswith("--variants="):
            variants = int(a.split("=", 1)[1])
    os.makedirs(folder, exist_ok=True)
    rows = []
    for li, layout in enumerate(LAYOUTS):
        name = layout.__name__.replace("_", "-")
        for v in range(variants):
            rnd = random.Random(7919 * li + v)
            day = datetime.date(2018, 1, 1) + datetime.timedelta(days=rnd.randint(0, 2900))
            file = f"{name}-{v + 1}.pdf"
            number, issue, gross, kind = layout(os.path.join(folder, file), rnd, day)
            total = f"{'-' if gross < 0 else ''}{abs(gross) // 100}.{abs(gross) % 100:02d}"
            rows.append([file, name, number, issue.isoformat(), total, kind])
            if scans and v == 0:
                from capture_layouts import scan
                rows.append([scan(folder, file, li), name + " (scan)", number, issue.isoformat(), total, kind])
    with open(os.path.join(folder, "cases.tsv"), "w", encoding="utf-8") as out:
        for r in rows:
            out.write("\t".join(r) + "\n")


if __name__ == "__main__":
    main()
