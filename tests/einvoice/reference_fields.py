#!/usr/bin/python3
"""Prints the reference texts of the 13 tallied header fields of CII and UBL files by XPath (lxml).

Output per file: "# FILE", then "s KEY VALUE" rows (KEY the field name).
Usage: reference_fields.py FILE..."""
import sys
from decimal import Decimal, ROUND_HALF_UP
from lxml import etree

NS = {
    "rsm": "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100",
    "ram": "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100",
    "udt": "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100",
    "cbc": "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2",
    "cac": "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2",
}


def texts(node, xp):
    return [(r if isinstance(r, str) else (r.text or "")) for r in node.xpath(xp, namespaces=NS)]


def first(node, xp):
    t = texts(node, xp)
    return t[0] if t else ""


def trim(s):
    return s.strip("".join(chr(c) for c in range(33)))


def amount(s):
    s = trim(s)
    if not s:
        return ""
    return str(Decimal(s).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP))


def iso(s):
    s = trim(s)
    if len(s) == 8 and s.isdigit():
        return s[:4] + "-" + s[4:6] + "-" + s[6:]
    return s[:10]


def in_currency(node, xp, currency):
    nodes = node.xpath(xp, namespaces=NS)
    for n in nodes:
        if n.get("currencyID") == currency:
            return n.text or ""
    return (nodes[0].text or "") if nodes else ""


def cii(root):
    T = "/rsm:CrossIndustryInvoice/rsm:SupplyChainTradeTransaction"
    A, S = T + "/ram:ApplicableHeaderTradeAgreement", T + "/ram:ApplicableHeaderTradeSettlement"
    E = "/rsm:CrossIndustryInvoice/rsm:ExchangedDocument"
    cur = trim(first(root, S + "/ram:InvoiceCurrencyCode"))
    M = S + "/ram:SpecifiedTradeSettlementHeaderMonetarySummation"
    ibans = []
    for acc in root.xpath(S + "/ram:SpecifiedTradeSettlementPaymentMeans/ram:PayeePartyCreditorFinancialAccount", namespaces=NS):
        ibans.append(first(acc, "ram:IBANID") or first(acc, "ram:ProprietaryID"))
    due = ""
    for d in texts(root, S + "/ram:SpecifiedTradePaymentTerms/ram:DueDateDateTime/*"):
        if trim(d):
            due = iso(d)
            break
    return {
        "documentType": trim(first(root, E + "/ram:TypeCode")),
        "number": trim(first(root, E + "/ram:ID")),
        "issueDate": iso(first(root, E + "/ram:IssueDateTime/*")),
        "dueDate": due,
        "currency": cur.upper(),
        "sellerName": trim(first(root, A + "/ram:SellerTradeParty/ram:Name")),
        "buyerName": trim(first(root, A + "/ram:BuyerTradeParty/ram:Name")),
        "sellerVatId": trim(first(root, A + "/ram:SellerTradeParty/ram:SpecifiedTaxRegistration/ram:ID[@schemeID='VA']")).replace(" ", "").upper(),
        "iban": "|".join(i.replace(" ", "").upper() for i in ibans if trim(i)),
        "netTotal": amount(first(root, M + "/ram:TaxBasisTotalAmount")),
        "taxTotal": amount(in_currency(root, M + "/ram:TaxTotalAmount", cur)),
        "grossTotal": amount(first(root, M + "/ram:GrandTotalAmount")),
        "payable": amount(first(root, M + "/ram:DuePayableAmount")),
    }


def ubl(root):
    cur = trim(first(root, "/*/cbc:DocumentCurrencyCode"))
    seller = "/*/cac:AccountingSupplierParty/cac:Party"
    buyer = "/*/cac:AccountingCustomerParty/cac:Party"
    ibans = texts(root, "/*/cac:PaymentMeans/cac:PayeeFinancialAccount/cbc:ID")
    due = first(root, "/*/cbc:DueDate") or first(root, "/*/cac:PaymentMeans/cbc:PaymentDueDate")
    return {
        "documentType": trim(first(root, "/*/cbc:InvoiceTypeCode") or first(root, "/*/cbc:CreditNoteTypeCode")),
        "number": trim(first(root, "/*/cbc:ID")),
        "issueDate": iso(first(root, "/*/cbc:IssueDate")),
        "dueDate": iso(due) if trim(due) else "",
        "currency": cur.upper(),
        "sellerName": trim(first(root, seller + "/cac:PartyLegalEntity/cbc:RegistrationName")),
        "buyerName": trim(first(root, buyer + "/cac:PartyLegalEntity/cbc:RegistrationName")),
        "sellerVatId": trim(first(root, seller + "/cac:PartyTaxScheme[cac:TaxScheme/cbc:ID='VAT']/cbc:CompanyID")).replace(" ", "").upper(),
        "iban": "|".join(i.replace(" ", "").upper() for i in ibans if trim(i)),
        "netTotal": amount(first(root, "/*/cac:LegalMonetaryTotal/cbc:TaxExclusiveAmount")),
        "taxTotal": amount(in_currency(root, "/*/cac:TaxTotal/cbc:TaxAmount", cur)),
        "grossTotal": amount(first(root, "/*/cac:LegalMonetaryTotal/cbc:TaxInclusiveAmount")),
        "payable": amount(first(root, "/*/cac:LegalMonetaryTotal/cbc:PayableAmount")),
    }


for path in sys.argv[1:]:
    root = etree.parse(path).getroot()
    print("# " + path)
    fields = cii(root) if root.tag.endswith("CrossIndustryInvoice") else ubl(root)
    for key, value in fields.items():
        print("s %s %s" % (key, value))
