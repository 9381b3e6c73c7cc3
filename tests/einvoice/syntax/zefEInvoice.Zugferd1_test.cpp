// First-version ZUGFeRD: files built from the renaming table read to the same model as
// their CII twins.
#include "einvoice/syntax/zefEInvoice.Zugferd1.h"

#include <gtest/gtest.h>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"

namespace {

// One body in both versions: {H}/{L} mark the names that differ between them.
const char* kBody = R"(
<R:{DocCtx}><ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>urn:ferd:CrossIndustryDocument:invoice:1p0:comfort</ram:ID></ram:GuidelineSpecifiedDocumentContextParameter></R:{DocCtx}>
<R:{Doc}><ram:ID>Z1-1</ram:ID><ram:TypeCode>380</ram:TypeCode>
  <ram:IssueDateTime><udt:DateTimeString format="102">20130305</udt:DateTimeString></ram:IssueDateTime></R:{Doc}>
<R:{Tx}>
  <ram:{Agr}>
    <ram:SellerTradeParty><ram:ID>K-1</ram:ID><ram:Name>Lieferant GmbH</ram:Name>
      <ram:SpecifiedTaxRegistration><ram:ID schemeID="VA">DE123456789</ram:ID></ram:SpecifiedTaxRegistration></ram:SellerTradeParty>
    <ram:BuyerTradeParty><ram:Name>Kunde AG</ram:Name></ram:BuyerTradeParty>
    <ram:BuyerOrderReferencedDocument><ram:{RefId}>PO-1</ram:{RefId}></ram:BuyerOrderReferencedDocument>
    <ram:ContractReferencedDocument><ram:{RefId}>V-1</ram:{RefId}></ram:ContractReferencedDocument>
    <ram:CustomerOrderReferencedDocument><ram:{RefId}>C-1</ram:{RefId}></ram:CustomerOrderReferencedDocument>
  </ram:{Agr}>
  <ram:{Del}>
    <ram:{Despatch}><ram:{RefId}>LS-1</ram:{RefId}></ram:{Despatch}>
  </ram:{Del}>
  <ram:{Set}>
    <ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>
    <ram:ApplicableTradeTax><ram:CalculatedAmount>19.00</ram:CalculatedAmount><ram:TypeCode>VAT</ram:TypeCode>
      <ram:BasisAmount>100.00</ram:BasisAmount><ram:CategoryCode>S</ram:CategoryCode><ram:{Pct}>19</ram:{Pct}></ram:ApplicableTradeTax>
    <ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>true</udt:Indicator></ram:ChargeIndicator>
      <ram:ActualAmount>5.00</ram:ActualAmount><ram:Reason>Fracht</ram:Reason>
      <ram:CategoryTradeTax><ram:TypeCode>VAT</ram:TypeCode><ram:CategoryCode>S</ram:CategoryCode><ram:{Pct}>19</ram:{Pct}></ram:CategoryTradeTax>
    </ram:SpecifiedTradeAllowanceCharge>
    <ram:{HSum}><ram:LineTotalAmount>95.00</ram:LineTotalAmount><ram:TaxBasisTotalAmount>100.00</ram:TaxBasisTotalAmount>
      <ram:TaxTotalAmount currencyID="EUR">19.00</ram:TaxTotalAmount><ram:GrandTotalAmount>119.00</ram:GrandTotalAmount>
      <ram:DuePayableAmount>119.00</ram:DuePayableAmount></ram:{HSum}>
    <ram:InvoiceReferencedDocument><ram:{RefId}>R-0</ram:{RefId}></ram:InvoiceReferencedDocument>
  </ram:{Set}>
  <ram:IncludedSupplyChainTradeLineItem>
    <ram:AssociatedDocumentLineDocument><ram:LineID>1</ram:LineID></ram:AssociatedDocumentLineDocument>
    <ram:{LAgr}><ram:NetPriceProductTradePrice><ram:ChargeAmount>9.5</ram:ChargeAmount></ram:NetPriceProductTradePrice></ram:{LAgr}>
    <ram:{LDel}><ram:BilledQuantity unitCode="C62">10</ram:BilledQuantity></ram:{LDel}>
    <ram:{LSet}><ram:ApplicableTradeTax><ram:TypeCode>VAT</ram:TypeCode><ram:CategoryCode>S</ram:CategoryCode><ram:{Pct}>19</ram:{Pct}></ram:ApplicableTradeTax>
      <ram:{LSum}><ram:LineTotalAmount>95.00</ram:LineTotalAmount></ram:{LSum}></ram:{LSet}>
    <ram:SpecifiedTradeProduct><ram:Name>Ware</ram:Name></ram:SpecifiedTradeProduct>
  </ram:IncludedSupplyChainTradeLineItem>
</R:{Tx}>)";

// Swaps each {key} for its name, pair by pair. The braces belong to the search text, so "{Agr}"
// does not hit inside "{LAgr}" and the order of the pairs does not matter. A placeholder without a
// pair stays in the text and leaves an element name that is not valid XML, so a new placeholder in
// the body needs an entry in both callers.
std::string Fill(std::string s, const std::vector<std::pair<std::string, std::string>>& names) {
  // The search restarts at the front after each replacement, so a value must not contain its own
  // placeholder or the loop would not end. The 2 counts the braces: for "Pct", 5 characters are
  // replaced.
  for (const auto& [key, value] : names)
    for (size_t p; (p = s.find("{" + key + "}")) != std::string::npos;) s.replace(p, key.size() + 2, value);
  return s;
}

// HSum and LSum get the same name here, while the twin has two. The reader therefore has to tell
// header from line sums by where they stand. RefId likewise becomes plain "ID", the name that
// parties and the document itself also use.
std::string Zugferd1() {
  // The first literal is wrapped in std::string because two character pointers cannot be joined
  // with +.
  return Fill(std::string("<R:CrossIndustryDocument xmlns:R='urn:ferd:CrossIndustryDocument:invoice:1p0' "
                          "xmlns:ram='urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:12' "
                          "xmlns:udt='urn:un:unece:uncefact:data:standard:UnqualifiedDataType:15'>") +
                  kBody + "</R:CrossIndustryDocument>",
              {{"DocCtx", "SpecifiedExchangedDocumentContext"}, {"Doc", "HeaderExchangedDocument"},
               {"Tx", "SpecifiedSupplyChainTradeTransaction"}, {"Agr", "ApplicableSupplyChainTradeAgreement"},
               {"Del", "ApplicableSupplyChainTradeDelivery"}, {"Set", "ApplicableSupplyChainTradeSettlement"},
               {"LAgr", "SpecifiedSupplyChainTradeAgreement"}, {"LDel", "SpecifiedSupplyChainTradeDelivery"},
               {"LSet", "SpecifiedSupplyChainTradeSettlement"}, {"HSum", "SpecifiedTradeSettlementMonetarySummation"},
               {"LSum", "SpecifiedTradeSettlementMonetarySummation"}, {"Pct", "ApplicablePercent"},
               {"Despatch", "DeliveryNoteReferencedDocument"}, {"RefId", "ID"}});
}

// Has to supply the same keys as Zugferd1(). Values, and even the guideline ID, come from the
// shared body, so the two documents differ only in element names and namespaces.
std::string CiiTwin() {
  return Fill(std::string("<R:CrossIndustryInvoice xmlns:R='urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100' "
                          "xmlns:ram='urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100' "
                          "xmlns:udt='urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100'>") +
                  kBody + "</R:CrossIndustryInvoice>",
              {{"DocCtx", "ExchangedDocumentContext"}, {"Doc", "ExchangedDocument"},
               {"Tx", "SupplyChainTradeTransaction"}, {"Agr", "ApplicableHeaderTradeAgreement"},
               {"Del", "ApplicableHeaderTradeDelivery"}, {"Set", "ApplicableHeaderTradeSettlement"},
               {"LAgr", "SpecifiedLineTradeAgreement"}, {"LDel", "SpecifiedLineTradeDelivery"},
               {"LSet", "SpecifiedLineTradeSettlement"}, {"HSum", "SpecifiedTradeSettlementHeaderMonetarySummation"},
               {"LSum", "SpecifiedTradeSettlementLineMonetarySummation"}, {"Pct", "RateApplicablePercent"},
               {"Despatch", "DespatchAdviceReferencedDocument"}, {"RefId", "IssuerAssignedID"}});
}

TEST(Zugferd1, ReadsLikeItsCiiTwin) {
  const auto z = TeiXmlDocument::ParseString(Zugferd1());
  const auto c = TeiXmlDocument::ParseString(CiiTwin());
  // Fatal on purpose: reading a document that fails this check raises EeiXmlError, as the last
  // test shows, and the rest would have nothing to compare.
  ASSERT_TRUE(EiIsZugferd1(z.get()));
  // The twin carries the same 1p0 guideline ID, so this holds only if the check does not go by the
  // guideline.
  EXPECT_FALSE(EiIsZugferd1(c.get()));
  // Taken before the read, so that a conversion renaming nodes in place would show up as changed
  // text.
  const std::string before = z->SaveToString(false);
  const auto fromZ = EiReadZugferd1(*z);
  const auto fromC = EiReadCii(*c);
  EXPECT_EQ(z->SaveToString(false), before);  // the given document stays as it was
  // Both models go through the same writer, so one text comparison covers whatever it emits. A
  // value lost in both reads would still compare equal, which is why single values are checked
  // below.
  EXPECT_EQ(EiWriteCii(*fromZ, csFull, nullptr)->SaveToString(true),
            EiWriteCii(*fromC, csFull, nullptr)->SaveToString(true));
  // Spot checks that the twin itself carries the renamed values.
  EXPECT_EQ(fromZ->PurchaseOrderReference, "PO-1");
  EXPECT_EQ(fromZ->ContractReference, "V-1");
  // Two renamings meet here: the element around the reference (DeliveryNote to DespatchAdvice) and
  // the ID within it.
  EXPECT_EQ(fromZ->DespatchAdviceReference, "LS-1");
  // at() throws on an empty list, so a lost reference fails the test instead of reading out of
  // bounds.
  EXPECT_EQ(fromZ->PrecedingInvoices.at(0).Id, "R-0");
  // The guideline is content, not a name, and comes through without being mapped to a newer one.
  EXPECT_EQ(fromZ->GuidelineId, "urn:ferd:CrossIndustryDocument:invoice:1p0:comfort");
  // The file says 119.00, so the comparison must not depend on trailing zeros.
  EXPECT_EQ(fromZ->PayableAmount, EiDecimalOf("119"));
  // The rate element is renamed in three places: the allowance or charge, the VAT breakdown and
  // the line. Each is checked on its own.
  EXPECT_EQ(fromZ->AllowanceCharges.at(0)->VatRate, EiDecimalOf("19"));
  EXPECT_EQ(fromZ->VatBreakdown.at(0)->Rate, EiDecimalOf("19"));
  // Guards the unchecked [0] accesses below.
  ASSERT_EQ(fromZ->Lines().size(), 1u);
  // 10 pieces at 9.5 give 95, read from the line sum whose name equals that of the header sum.
  EXPECT_EQ(fromZ->Lines()[0]->NetAmount, EiDecimalOf("95"));
  EXPECT_EQ(fromZ->Lines()[0]->VatRate, EiDecimalOf("19"));
  EXPECT_EQ(fromZ->Seller->Identifiers.at(0).Value, "K-1");
}

TEST(Zugferd1, ConvertedTree) {
  const auto z = TeiXmlDocument::ParseString(Zugferd1());
  const auto cii = EiZugferd1ToCii(*z);
  const TeiXmlNode* root = cii->Root();
  EXPECT_EQ(root->NamespaceURI(), std::string(kEiCiiRsm));
  EXPECT_TRUE(EiIsCii(cii.get()));
  // Each lookup asks for the CII namespace as well as the new name, so an element renamed but left
  // in its old namespace would not be found.
  const TeiXmlNode* agr = TeiXmlNode::Find(TeiXmlNode::Find(root, kEiCiiRsm, "SupplyChainTradeTransaction"), kEiCiiRam,
                                           "ApplicableHeaderTradeAgreement");
  // "CustomerOrderReferencedDocument" keeps its name; its ID is renamed; a party ID stays.
  EXPECT_EQ(TeiXmlNode::ChildText(TeiXmlNode::Find(agr, kEiCiiRam, "CustomerOrderReferencedDocument"), kEiCiiRam,
                                  "IssuerAssignedID"),
            "C-1");
  // Renaming every "ID" to "IssuerAssignedID" would pass the check above and fail here.
  EXPECT_EQ(TeiXmlNode::ChildText(TeiXmlNode::Find(agr, kEiCiiRam, "SellerTradeParty"), kEiCiiRam, "ID"), "K-1");
  // The root in any namespace passes; another root name fails.
  EXPECT_TRUE(EiIsZugferd1(TeiXmlDocument::ParseString("<x:CrossIndustryDocument xmlns:x='urn:x'/>").get()));
  // A root without any namespace is converted too, and its attributes survive.
  EXPECT_EQ(EiZugferd1ToCii(*TeiXmlDocument::ParseString("<CrossIndustryDocument a='1'/>"))->Root()->Attr("a"), "1");
  // A null document counts as not recognised.
  EXPECT_FALSE(EiIsZugferd1(nullptr));
  // One wrong name and one that differs only in case: the root name is matched case-sensitively.
  for (const char* xml : {"<CrossIndustryInvoice/>", "<crossindustrydocument/>"}) {
    try {
      EiReadZugferd1(*TeiXmlDocument::ParseString(xml));
      // Reached only when nothing was thrown. It names the input and lets the loop go on to the
      // next.
      ADD_FAILURE() << xml;
    } catch (const EeiXmlError& e) {
      // Pins the exact message, so rewording it in the reader means changing it here too.
      EXPECT_STREQ(e.what(), "Keine ZUGFeRD-1.0-Datei (CrossIndustryDocument)");
    }
  }
}

}  // namespace
