#!/usr/bin/python3
"""Prints business terms of UBL invoices and credit notes by XPath (lxml), one per line:
kind key value. kind: s text, d decimal. Lines are keyed by their ID, in the reading order
(InvoiceLine before CreditNoteLine). Usage: ubl_terms.py FILE...  (each block begins with "# FILE")."""
import re
import sys
from lxml import etree

NS = {
    "cac": "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2",
    "cbc": "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2",
}
R = "/*[local-name()='Invoice' or local-name()='CreditNote']"


def first(node, xp):
    r = node.xpath(xp, namespaces=NS)
    if not r:
        return ""
    return r[0] if isinstance(r[0], str) else (r[0].text or "")


def joined(node, xp):
    return "|".join((x if isinstance(x, str) else (x.text or "")) for x in node.xpath(xp, namespaces=NS))


def main():
    for f in sys.argv[1:]:
        doc = etree.parse(f)
        out = [("#", f, "")]
        s = lambda k, xp: out.append(("s", k, first(doc, xp)))
        d = lambda k, xp: out.append(("d", k, first(doc, xp)))
        s("BT-1", R + "/cbc:ID")
        s("BT-2", R + "/cbc:IssueDate")
        s("BT-3", R + "/cbc:InvoiceTypeCode|" + R + "/cbc:CreditNoteTypeCode")
        due = first(doc, R + "/cbc:DueDate") or first(doc, R + "/cac:PaymentMeans/cbc:PaymentDueDate")
        out.append(("s", "BT-9", due))
        s("BT-5", R + "/cbc:DocumentCurrencyCode")
        s("BT-6", R + "/cbc:TaxCurrencyCode")
        s("BT-24", R + "/cbc:CustomizationID")
        po = first(doc, R + "/cac:OrderReference/cbc:ID")
        out.append(("s", "BT-13", "" if po == "NA" else po))
        s("BT-14", R + "/cac:OrderReference/cbc:SalesOrderID")
        s("BT-27", R + "/cac:AccountingSupplierParty/cac:Party/cac:PartyLegalEntity/cbc:RegistrationName")
        out.append(("s", "BT-29", joined(doc, R + "/cac:AccountingSupplierParty/cac:Party/cac:PartyIdentification/cbc:ID"
                                       "[translate(@schemeID,'sepa','SEPA')!='SEPA' or not(@schemeID)]")))
        out.append(("s", "BT-90", first(doc, R + "/cac:PayeeParty/cac:PartyIdentification/cbc:ID"
                                       "[translate(@schemeID,'sepa','SEPA')='SEPA']")
                    or first(doc, R + "/cac:AccountingSupplierParty/cac:Party/cac:PartyIdentification/cbc:ID"
                             "[translate(@schemeID,'sepa','SEPA')='SEPA']")))
        s("BT-44", R + "/cac:AccountingCustomerParty/cac:Party/cac:PartyLegalEntity/cbc:RegistrationName")
        out.append(("s", "BT-46", joined(doc, R + "/cac:AccountingCustomerParty/cac:Party/cac:PartyIdentification/cbc:ID")))
        s("BT-81", R + "/cac:PaymentMeans[last()]/cbc:PaymentMeansCode")
        out.append(("s", "BT-84", joined(doc, R + "/cac:PaymentMeans/cac:PayeeFinancialAccount/cbc:ID")))
        docs = doc.xpath(R + "/cac:AdditionalDocumentReference", namespaces=NS)
        ids, data = [], []
        for a in docs:
            code = first(a, "cbc:DocumentTypeCode")
            if code == "130" or (code == "50" and doc.getroot().tag.endswith("CreditNote")):
                continue
            ids.append(first(a, "cbc:ID"))
            data.append(re.sub(r"[\s]", "", first(a, "cac:Attachment/cbc:EmbeddedDocumentBinaryObject")))
        out.append(("s", "BT-122", "|".join(ids)))
        out.append(("s", "BT-125", "|".join(data)))
        sub = "[not(cac:TaxSubtotal) and cbc:TaxAmount/@currencyID=" + R + "/cbc:TaxCurrencyCode and cbc:TaxAmount/@currencyID!=" + R + "/cbc:DocumentCurrencyCode]"
        d("BT-111", R + "/cac:TaxTotal" + sub + "/cbc:TaxAmount")
        d("BT-110", R + "/cac:TaxTotal[not(" + sub[1:-1] + ")][last()]/cbc:TaxAmount")
        m = R + "/cac:LegalMonetaryTotal/cbc:"
        for k, n in (("BT-106", "LineExtensionAmount"), ("BT-109", "TaxExclusiveAmount"), ("BT-112", "TaxInclusiveAmount"),
                     ("BT-113", "PrepaidAmount"), ("BT-115", "PayableAmount")):
            d(k, m + n)
        lines = doc.xpath(R + "/cac:InvoiceLine|" + R + "/cac:CreditNoteLine", namespaces=NS)
        lines.sort(key=lambda e: 0 if etree.QName(e).localname == "InvoiceLine" else 1)
        out.append(("s", "lines", "|".join(first(l, "cbc:ID") for l in lines)))
        for l in lines:
            k = "L" + first(l, "cbc:ID") + "/"
            out.append(("d", k + "BT-129", first(l, "cbc:InvoicedQuantity|cbc:CreditedQuantity")))
            out.append(("s", k + "BT-130", first(l, "cbc:InvoicedQuantity/@unitCode|cbc:CreditedQuantity/@unitCode")))
            out.append(("d", k + "BT-131", first(l, "cbc:LineExtensionAmount")))
            out.append(("d", k + "BT-146", first(l, "cac:Price/cbc:PriceAmount")))
            out.append(("d", k + "BT-147", first(l, "cac:Price/cac:AllowanceCharge/cbc:Amount")))
            out.append(("s", k + "BT-153", first(l, "cac:Item/cbc:Name")))
            out.append(("s", k + "sub", joined(l, "cac:SubInvoiceLine/cbc:ID|cac:SubCreditNoteLine/cbc:ID")))
        for row in out:
            print(*row)


main()
