#!/usr/bin/python3
"""Small printed invoices in other languages and layouts, for the capture's command-line test.

  foreign_invoices.py FOLDER

Writes one PDF per case and "cases.tsv" (file, number, ISO date, grand total, seller, buyer).
Layouts: labels with the value after them, labels in one column and values in the next, the
number in a heading beside its date; notations with decimal comma or point, no-break spaces.
"""
import os
import sys

from reportlab.lib.pagesizes import A4
from reportlab.pdfgen import canvas

CASES = [
    # name, language words, number label, number, date text, ISO date, decimal comma, layout
    dict(file="fr.pdf", number_label="Facture n°", number="FA-2024-117", date_label="Date", date="14/03/2024",
         iso="2024-03-14", comma=True, layout="inline", seller_id="SIRET : 123 456 789 00010", seller="Boulangerie Martin SARL", buyer="Café du Port",
         net="Total HT", vat="TVA 20 %", gross="Total TTC", lines=[("Pain de campagne", "12", "2,50")]),
    dict(file="nl.pdf", number_label="Factuurnummer", number="2024-0042", date_label="Factuurdatum",
         date="05-02-2024", iso="2024-02-05", comma=True, layout="columns", buyer_id="Klantnummer: 88231", seller="Bakkerij De Vries B.V.",
         buyer="Hotel Zeezicht", net="Subtotaal", vat="BTW 21%", gross="Totaal", lines=[("Brood", "30", "3,10")]),
    dict(file="it.pdf", number_label="Fattura n.", number="137/2024", date_label="Data", date="21/06/2024",
         iso="2024-06-21", comma=True, layout="inline", seller="Forno Rossi S.r.l.", buyer="Trattoria da Gino",
         net="Imponibile", vat="IVA 22%", gross="Totale documento", lines=[("Pane casereccio", "8", "4,75")]),
    dict(file="es.pdf", number_label="Factura nº", number="F-2024-0815", date_label="Fecha", date="30/09/2024",
         iso="2024-09-30", comma=True, layout="columns", seller="Panadería López S.L.", buyer="Bar El Puerto",
         net="Base imponible", vat="IVA 21%", gross="Total factura", lines=[("Barra de pan", "40", "1,20")]),
    dict(file="en.pdf", number_label="Invoice #", number="INV-20417", date_label="Invoice date", date="2024-11-08",
         iso="2024-11-08", comma=False, layout="inline", seller="Northwind Bakery Ltd", buyer="Harbour Hotel Ltd",
         net="Subtotal", vat="VAT 20%", gross="Total due", lines=[("Sourdough loaf", "25", "3.40")]),
    dict(file="de.pdf", number_label="heading", number="471103", date_label="", date="05.03.2018",
         iso="2018-03-05", comma=True, layout="heading", seller="Lieferant GmbH", buyer="Kunden AG Mitte",
         net="Nettobetrag", vat="USt 19 %", gross="Bruttobetrag", lines=[("Trennblätter A4", "20", "9,90")]),
]


def money(value, comma):
    text = f"{value:,.2f}"
    if comma:
        text = text.replace(",", "X").replace(".", ",").replace("X", ".")
    return text


def amount(text, comma):
    return float(text.replace(".", "").replace(",", ".")) if comma else float(text.replace(",", ""))


def write(folder, case):
    path = os.path.join(folder, case["file"])
    c = canvas.Canvas(path, pagesize=A4, invariant=1)
    # Each party's block opens with an identifier line, as generated layouts often print it.
    c.setFont("Helvetica", 9)
    c.drawString(50, 812, case.get("seller_id", "GLN 4000001123452"))
    c.setFont("Helvetica-Bold", 9)
    c.drawString(50, 800, case["seller"])
    c.setFont("Helvetica", 9)
    c.drawString(50, 788, "Rue 1 / Street 1")
    c.drawString(50, 776, "12345 City")
    c.drawString(50, 712, case.get("buyer_id", "Steuernummer : 201/113/40209"))
    c.drawString(50, 700, case["buyer"])
    c.drawString(50, 688, "Main Street 5")
    c.drawString(50, 676, "54321 Town")
    # Dates in the text must not decide the decimal notation.
    c.drawString(50, 640, "11.09.2018; 14.09.2018; 19.09.2018; 24.09.2018; 27.09.2018; 11.10.2018")
    nb = "\u00a0"
    if case["layout"] == "heading":
        c.setFont("Helvetica-Bold", 14)
        c.drawString(50, 620, nb.join(["Handelsrechnung", "Nr.", case["number"], "vom", case["date"]]))
        c.setFont("Helvetica", 9)
    elif case["layout"] == "columns":
        c.drawString(330, 700, case["number_label"] + ":")
        c.drawString(450, 700, case["number"])
        c.drawString(330, 688, case["date_label"] + ":")
        c.drawString(450, 688, case["date"])
    else:
        c.drawString(330, 700, f"{case['number_label']} {case['number']}")
        c.drawString(330, 688, f"{case['date_label']}: {case['date']}")
    y = 580
    net = 0.0
    for name, qty, price in case["lines"]:
        total = float(qty) * amount(price, case["comma"])
        net += total
        c.drawString(50, y, qty)
        c.drawString(100, y, name)
        c.drawRightString(420, y, price)
        c.drawRightString(530, y, money(total, case["comma"]))
        y -= 14
    rate = float(case["vat"].split()[-1].rstrip("%")) if case["vat"].split()[-1] != "%" else float(case["vat"].split()[-2])
    vat = round(net * rate / 100, 2)
    gross = round(net + vat, 2)
    for label, value in ((case["net"], net), (case["vat"], vat), (case["gross"], gross)):
        y -= 14
        c.drawString(330, y, label)
        c.drawRightString(530, y, money(value, case["comma"]))
    c.showPage()
    c.save()
    return gross


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "cases.tsv"), "w", encoding="utf-8") as out:
        for case in CASES:
            gross = write(folder, case)
            out.write("\t".join([case["file"], case["number"], case["iso"], f"{gross:.2f}", case["seller"],
                                 case["buyer"]]) + "\n")


if __name__ == "__main__":
    main()
