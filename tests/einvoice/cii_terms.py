#!/usr/bin/python3
"""Prints business terms of CII files by XPath (lxml), one per line: kind key value.

kind: s text, d decimal, D date (yyyymmdd). Lines are keyed by their LineID.
Usage: cii_terms.py FILE...  (each file's block begins with "# FILE")."""
import sys
from lxml import etree

NS = {
    "rsm": "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100",
    "ram": "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100",
    "udt": "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100",
    "qdt": "urn:un:unece:uncefact:data:standard:QualifiedDataType:100",
}
T = "/rsm:CrossIndustryInvoice/rsm:SupplyChainTradeTransaction"
A, D, S = T + "/ram:ApplicableHeaderTradeAgreement", T + "/ram:ApplicableHeaderTradeDelivery", T + "/ram:ApplicableHeaderTradeSettlement"


def first(node, xp):
    r = node.xpath(xp, namespaces=NS)
    if not r:
        return ""
    return r[0] if isinstance(r[0], str) else (r[0].text or "")


def date(node, xp):
    r = node.xpath(xp + "/*[self::udt:DateTimeString or self::udt:DateString or self::qdt:DateTimeString]", namespaces=NS)
    t = (r[0].text or "") if r else ""
    return t[:10].replace("-", "")


def main():
    for f in sys.argv[1:]:
        doc = etree.parse(f)
        out = [("#", f, "")]
        s = lambda k, xp: out.append(("s", k, first(doc, xp)))
        d = lambda k, xp: out.append(("d", k, first(doc, xp)))
        s("BT-1", "/rsm:CrossIndustryInvoice/rsm:ExchangedDocument/ram:ID")
        s("BT-3", "/rsm:CrossIndustryInvoice/rsm:ExchangedDocument/ram:TypeCode")
        out.append(("D", "BT-2", date(doc, "/rsm:CrossIndustryInvoice/rsm:ExchangedDocument/ram:IssueDateTime")))
        s("BT-24", "/rsm:CrossIndustryInvoice/rsm:ExchangedDocumentContext/ram:GuidelineSpecifiedDocumentContextParameter/ram:ID")
        s("BT-5", S + "/ram:InvoiceCurrencyCode")
        s("BT-6", S + "/ram:TaxCurrencyCode")
        s("BT-10", A + "/ram:BuyerReference")
        s("BT-13", A + "/ram:BuyerOrderReferencedDocument/ram:IssuerAssignedID")
        s("BT-25", S + "/ram:InvoiceReferencedDocument/ram:IssuerAssignedID")
        s("BT-27", A + "/ram:SellerTradeParty/ram:Name")
        ids = doc.xpath(A + "/ram:SellerTradeParty/ram:ID", namespaces=NS) + doc.xpath(A + "/ram:SellerTradeParty/ram:GlobalID", namespaces=NS)
        out.append(("s", "BT-29", "|".join((e.text or "") for e in ids)))
        s("BT-31", A + "/ram:SellerTradeParty/ram:SpecifiedTaxRegistration/ram:ID[@schemeID='VA']")
        s("BT-32", A + "/ram:SellerTradeParty/ram:SpecifiedTaxRegistration/ram:ID[@schemeID='FC']")
        s("BT-44", A + "/ram:BuyerTradeParty/ram:Name")
        s("BT-71", D + "/ram:ShipToTradeParty/ram:GlobalID")
        out.append(("D", "BT-72", date(doc, D + "/ram:ActualDeliverySupplyChainEvent/ram:OccurrenceDateTime")))
        means = doc.xpath(S + "/ram:SpecifiedTradeSettlementPaymentMeans", namespaces=NS)
        out.append(("s", "BT-81", first(means[-1], "ram:TypeCode") if means else ""))
        out.append(("s", "BT-84", "|".join(first(m, "ram:PayeePartyCreditorFinancialAccount/ram:IBANID") or
                                            first(m, "ram:PayeePartyCreditorFinancialAccount/ram:ProprietaryID")
                                            for m in means if m.xpath("ram:PayeePartyCreditorFinancialAccount", namespaces=NS))))
        cur, tcur = first(doc, S + "/ram:InvoiceCurrencyCode"), first(doc, S + "/ram:TaxCurrencyCode")
        sm = S + "/ram:SpecifiedTradeSettlementHeaderMonetarySummation"
        d("BT-106", sm + "/ram:LineTotalAmount")
        d("BT-109", sm + "/ram:TaxBasisTotalAmount")
        d("BT-110", sm + "/ram:TaxTotalAmount[@currencyID='%s']" % cur)
        if tcur and tcur != cur:
            d("BT-111", sm + "/ram:TaxTotalAmount[@currencyID='%s']" % tcur)
        d("BT-112", sm + "/ram:GrandTotalAmount")
        d("BT-115", sm + "/ram:DuePayableAmount")
        for i, t in enumerate(doc.xpath(S + "/ram:ApplicableTradeTax", namespaces=NS)):
            out.append(("s", "BT-118[%d]" % i, first(t, "ram:CategoryCode")))
            out.append(("d", "BT-116[%d]" % i, first(t, "ram:BasisAmount")))
            out.append(("d", "BT-117[%d]" % i, first(t, "ram:CalculatedAmount")))
            out.append(("d", "BT-119[%d]" % i, first(t, "ram:RateApplicablePercent")))
        charges = doc.xpath(S + "/ram:SpecifiedTradeAllowanceCharge | " + S + "/ram:SpecifiedLogisticsServiceCharge", namespaces=NS)
        out.append(("s", "BG-20/21", str(len(charges))))
        for li in doc.xpath(T + "/ram:IncludedSupplyChainTradeLineItem", namespaces=NS):
            lid = first(li, "ram:AssociatedDocumentLineDocument/ram:LineID")
            out.append(("d", "BT-129[%s]" % lid, first(li, "ram:SpecifiedLineTradeDelivery/ram:BilledQuantity")))
            out.append(("s", "BT-130[%s]" % lid, first(li, "ram:SpecifiedLineTradeDelivery/ram:BilledQuantity/@unitCode")))
            out.append(("d", "BT-131[%s]" % lid, first(li, "ram:SpecifiedLineTradeSettlement/ram:SpecifiedTradeSettlementLineMonetarySummation/ram:LineTotalAmount")))
            out.append(("d", "BT-146[%s]" % lid, first(li, "ram:SpecifiedLineTradeAgreement/ram:NetPriceProductTradePrice/ram:ChargeAmount")))
            out.append(("s", "BT-153[%s]" % lid, first(li, "ram:SpecifiedTradeProduct/ram:Name")))
        for kind, key, value in out:
            print(kind, key, value.replace("\n", " "))


main()
