// CII writer, profiles and reader: xmllint judges every document against the D16B schema,
// lxml pulls the business terms of read files, and every scope survives write-read-write.
#include "einvoice/syntax/zefEInvoice.Cii.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "tests/einvoice/CiiTestInvoice.h"
#include "tests/einvoice/EInvoiceTestSupport.h"

namespace {

using zef::test::Day;
using zef::test::Dec;
using zef::test::MakeFullInvoice;
using zef::test::RunProgram;

// The schema test and the round-trip test loop over this list, so a new scope is covered by them
// only once it is added here.
const TeiCiiScope kScopes[] = {csFull, csMinimum, csBasicWL, csBasic, csEN16931, csExtended};

std::string Save(TeiXmlDocument& doc) { return doc.SaveToString(true); }

// The document written is a temporary that lives until Save has returned its text. With the
// default for notes, the messages are not collected.
std::string WriteText(const TeiInvoice& inv, TeiCiiScope scope, std::vector<std::string>* notes = nullptr) {
  return Save(*EiWriteCii(inv, scope, notes));
}

std::unique_ptr<TeiInvoice> ReadText(const std::string& xml) {
  return EiReadCii(*TeiXmlDocument::ParseString(xml));
}

// Texts of every element reached by the local names of a path (namespaces ignored).
std::vector<std::string> Texts(const TeiXmlNode* root, const std::string& path) {
  // Holds the nodes reached so far. The path starts at the children of the root, so the root's own
  // name must not be part of it. Each segment replaces the list by all matching children, in
  // document order: two A with one B each give two texts for "A/B". A segment without a match
  // leaves the list empty, so comparing with V{} proves an element absent only if the path is
  // spelled right.
  std::vector<const TeiXmlNode*> cur{root};
  std::stringstream ss(path);
  std::string name;
  while (std::getline(ss, name, '/')) {
    std::vector<const TeiXmlNode*> next;
    for (const TeiXmlNode* n : cur)
      for (int32_t i = 0; i < n->Count(); ++i)
        if (n->GetChild(i)->LocalName() == name) next.push_back(n->GetChild(i));
    cur = std::move(next);
  }
  std::vector<std::string> r;
  for (const TeiXmlNode* n : cur) r.push_back(n->Text());
  return r;
}

using V = std::vector<std::string>;

// These paths start below the root and end in a slash, so a local name can be appended directly.
// Tests that need the full path put the root's name in front.
const std::string kSet = "SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/";
const std::string kSum = kSet + "SpecifiedTradeSettlementHeaderMonetarySummation/";
const std::string kLine = "SupplyChainTradeTransaction/IncludedSupplyChainTradeLineItem/";

TEST(CiiScope, OfSpecification) {
  // Upper case reads like lower case. The entry that holds both "extended" and "basic" gives
  // csBasic, so the mere presence of "extended" does not decide. The XRechnung identifier contains
  // the EN 16931 one but still gives csFull, as does an empty text.
  const std::pair<const char*, TeiCiiScope> cases[] = {
      {"urn:factur-x.eu:1p0:minimum", csMinimum},
      {"urn:factur-x.eu:1p0:basicwl", csBasicWL},
      {"urn:cen.eu:en16931:2017#compliant#urn:factur-x.eu:1p0:basic", csBasic},
      {"urn:cen.eu:en16931:2017", csEN16931},
      {"URN:CEN.EU:EN16931:2017", csEN16931},
      {"urn:cen.eu:en16931:2017#conformant#urn:factur-x.eu:1p0:extended", csExtended},
      {"urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0", csFull},
      {"x:extended:basic", csBasic},
      {"", csFull},
  };
  for (const auto& [spec, scope] : cases) EXPECT_EQ(EiCiiScopeOf(spec), scope) << spec;
}

TEST(CiiProfiles, WhitelistLevels) {
  const std::string root = "CrossIndustryInvoice";
  const std::string seller = root + "/SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/SellerTradeParty";
  // First profile that admits the path; every larger profile admits it too.
  const std::pair<std::string, int> cases[] = {
      {root, cpMinimum},
      {seller + "/PostalTradeAddress/CountryID", cpMinimum},
      {seller + "/PostalTradeAddress/CityName", cpBasicWL},
      {root + "/" + kSet + "ApplicableTradeTax/TaxPointDate", cpEN16931},
      {root + "/" + kLine + "SpecifiedTradeProduct/Name", cpBasic},
      {root + "/" + kLine + "SpecifiedTradeProduct/Description", cpEN16931},
      {root + "/" + kLine + "AssociatedDocumentLineDocument/ParentLineID", cpExtended},
      {root + "/" + kSet + "InvoicerTradeParty/Name", cpExtended},
      {root + "/Unknown", 99},
      {"crossindustryinvoice", 99},
  };
  // The inner loop and the comparison p >= level rely on the profile values being consecutive and
  // rising from cpMinimum to cpExtended.
  for (const auto& [path, level] : cases)
    for (int p = cpMinimum; p <= cpExtended; ++p)
      EXPECT_EQ(EiCiiProfileAllows(static_cast<TeiCiiProfile>(p), path), p >= level) << path << " " << p;
}

// Every scope of the full invoice (with and without sub-lines) and an empty invoice
// validate against the D16B schema in one xmllint run.
TEST(CiiWriter, EveryScopeValidatesAgainstTheSchema) {
  ZEF_REQUIRE(zef::test::HaveProgram("xmllint"), "xmllint");
  zef::test::TTempDir dir;
  // All files are appended to one command line, so a single exit code covers them: twelve from the
  // full invoice (two variants in six scopes) and six from the empty one.
  std::vector<std::string> argv{"xmllint", "--noout", "--schema",
                                std::string(ZEF_SOURCE_DIR) + "/einvoice/schemas/cii-d16b/CrossIndustryInvoice_100pD16B.xsd"};
  TeiInvoice empty;  // only the document number and date that the schema demands
  empty.Id = "1";
  empty.IssueDate = Day("2024-03-01");
  for (bool subs : {false, true}) {
    const auto inv = MakeFullInvoice(subs);
    for (TeiCiiScope s : kScopes) {
      const std::string f = dir.File("inv" + std::to_string(subs) + std::to_string(s) + ".xml");
      // The outer call is the support function that writes a file; the inner one is the helper
      // above that turns an invoice into text.
      zef::test::WriteText(f, WriteText(*inv, s));
      argv.push_back(f);
    }
  }
  for (TeiCiiScope s : kScopes) {
    const std::string f = dir.File("empty" + std::to_string(s) + ".xml");
    zef::test::WriteText(f, WriteText(empty, s));
    argv.push_back(f);
  }
  const auto r = RunProgram(argv);
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
}

TEST(CiiWriter, WriteReadWriteIsStableInEveryScope) {
  const auto inv = MakeFullInvoice(true);
  for (TeiCiiScope s : kScopes) {
    const std::string first = WriteText(*inv, s);
    const auto back = ReadText(first);
    // The second text is compared with the first, not the model with the original invoice, because
    // a scope may leave out terms on the first write. What was written once has to survive
    // reading, so a value the reader loses or changes shows up here.
    EXPECT_EQ(WriteText(*back, s), first) << "scope " << int(s);
  }
}

TEST(CiiWriter, PrefixesAndValueForms) {
  const auto inv = MakeFullInvoice(false);
  const std::string xml = WriteText(*inv, csFull);
  const size_t rsm = xml.find("xmlns:rsm="), qdt = xml.find("xmlns:qdt="), ram = xml.find("xmlns:ram="),
               udt = xml.find("xmlns:udt=");
  // Checking only udt is enough. npos is the largest value of size_t, so if one of the other
  // prefixes were missing, the chain of comparisons below would fail.
  ASSERT_NE(udt, std::string::npos);
  EXPECT_TRUE(rsm < qdt && qdt < ram && ram < udt);
  EXPECT_NE(xml.find("<rsm:CrossIndustryInvoice"), std::string::npos);
  EXPECT_NE(xml.find("<qdt:DateTimeString format=\"102\">20231201</qdt:DateTimeString>"), std::string::npos);
  EXPECT_NE(xml.find("<udt:DateString format=\"102\">20240114</udt:DateString>"), std::string::npos);

  // The saved text is parsed again, so the checks below see what a receiver would read and not the
  // tree in memory.
  const auto doc = TeiXmlDocument::ParseString(xml);
  const TeiXmlNode* r = doc->Root();
  EXPECT_EQ(Texts(r, kSum + "DuePayableAmount"), V{"495.004"});       // never rounded
  // The extra parentheses are needed once a list has more than one element: the preprocessor does
  // not treat braces as grouping and would split the macro's arguments at the comma.
  EXPECT_EQ(Texts(r, kSum + "TaxTotalAmount"), (V{"95.00", "103.55"}));
  EXPECT_EQ(Texts(r, kLine + "SpecifiedLineTradeAgreement/GrossPriceProductTradePrice/ChargeAmount"),
            (V{"110.5", "110.5"}));
  EXPECT_EQ(Texts(r, kLine + "SpecifiedLineTradeAgreement/NetPriceProductTradePrice/ChargeAmount"), (V{"100", "100"}));
  EXPECT_EQ(Texts(r, kSet + "ApplicableTradeTax/DueDateTypeCode"), (V{"72", "5"}));
  // The two transfers differ in the form of their account: an IBAN goes to IBANID, while 12345 is
  // not one and goes to ProprietaryID.
  EXPECT_EQ(Texts(r, kSet + "SpecifiedTradeSettlementPaymentMeans/PayeePartyCreditorFinancialAccount/IBANID"),
            V{"DE02120300000000202051"});
  EXPECT_EQ(Texts(r, kSet + "SpecifiedTradeSettlementPaymentMeans/PayeePartyCreditorFinancialAccount/ProprietaryID"),
            V{"12345"});
  // The card and the debtor account repeat in each block.
  EXPECT_EQ(Texts(r, kSet + "SpecifiedTradeSettlementPaymentMeans/PayerPartyDebtorFinancialAccount/IBANID").size(), 2u);
  // Takes the first attachment without a size check, so it relies on the test invoice having at
  // least one with content.
  const std::string att = Texts(r, "SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/"
                                   "AdditionalReferencedDocument/AttachmentBinaryObject")[0];
  EXPECT_EQ(att, Base64Encode(inv->AdditionalDocuments[0]->Content));
  EXPECT_EQ(Texts(r, "SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/AdditionalReferencedDocument/TypeCode"),
            (V{"916", "916", "50", "130"}));
  EXPECT_EQ(Texts(r, "SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/AdditionalReferencedDocument/URIID"),
            V{"https://example.com/anl2"});
}

TEST(CiiWriter, EdgeValues) {
  TeiInvoice inv;
  // The line stays without price, amounts and product data, to show what the writer puts out when
  // values are missing.
  inv.AddLine();
  inv.VatPointDateCode = "432";
  // Neither of the two entries gets a due date code of its own, so both take the invoice's 432,
  // which CII expresses as 72.
  inv.AddVat();
  inv.AddVat();
  inv.ProjectReference = "P1";
  for (const char* id : {"A", "B", "C"}) inv.PrecedingInvoices.push_back({id, 0});
  // Starts like an IBAN but is too short for one, so it is expected under ProprietaryID further
  // down.
  TeiCreditTransfer t14{"DE021203000000", "", ""};  // 14 characters
  inv.Payment->MeansCode = "58";
  inv.Payment->CreditTransfers = {t14};
  inv.ThirdPartyPayments.push_back({"X", Dec("1"), "d"});
  inv.Lines()[0]->Quantity = Dec("12.3450");
  V notes;
  const auto doc = EiWriteCii(inv, csFull, &notes);
  const TeiXmlNode* r = doc->Root();
  // A missing net price is written as "0", without decimals, whereas missing sums appear as
  // "0.00".
  EXPECT_EQ(Texts(r, kLine + "SpecifiedLineTradeAgreement/NetPriceProductTradePrice/ChargeAmount"), V{"0"});
  // The trailing zero of 12.3450 is dropped; quantities are not padded to a fixed number of
  // decimals.
  EXPECT_EQ(Texts(r, kLine + "SpecifiedLineTradeDelivery/BilledQuantity"), V{"12.345"});
  // Nothing is found directly below the line, because the sum sits one level deeper, inside
  // SpecifiedLineTradeSettlement, as the next check shows.
  EXPECT_EQ(Texts(r, kLine + "SpecifiedTradeSettlementLineMonetarySummation/LineTotalAmount"), V{});
  EXPECT_EQ(Texts(r, kLine + "SpecifiedLineTradeSettlement/SpecifiedTradeSettlementLineMonetarySummation/LineTotalAmount"),
            V{"0.00"});
  for (const char* total : {"TaxBasisTotalAmount", "GrandTotalAmount", "DuePayableAmount", "LineTotalAmount"})
    EXPECT_EQ(Texts(r, kSum + total), V{"0.00"}) << total;
  // Unlike the other totals, a missing tax total leaves out the element instead of writing 0.00.
  EXPECT_EQ(Texts(r, kSum + "TaxTotalAmount"), V{});
  EXPECT_EQ(Texts(r, kSet + "ApplicableTradeTax/DueDateTypeCode"), (V{"72", "72"}));
  EXPECT_EQ(Texts(r, kSet + "InvoiceReferencedDocument/IssuerAssignedID"), V{"A"});
  EXPECT_EQ(Texts(r, kSet + "SpecifiedTradeSettlementPaymentMeans/PayeePartyCreditorFinancialAccount/ProprietaryID"),
            V{"DE021203000000"});
  EXPECT_EQ(Texts(r, "SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/SpecifiedProcuringProject/Name"),
            V{"Project reference"});
  // The whole list is compared, so both the wording and the order of the messages are fixed. Two
  // preceding invoices, B and C, are dropped, but only one message is given for them.
  EXPECT_EQ(notes, (V{"Drittzahlungen (BG-DEX-09) gibt es nur in XRechnung UBL; sie wurden weggelassen.",
                      "CII erlaubt nur eine vorherige Rechnung (BG-3); weitere wurden weggelassen."}));
  // nullptr collects nothing and changes nothing.
  EXPECT_EQ(WriteText(inv, csFull, nullptr), Save(*EiWriteCii(inv, csFull, &notes)));
}

TEST(CiiWriter, SubLinesOnlyInExtended) {
  // Three top-level lines, of which the second carries a tree: 2.1 with 2.1.1 below it, and 2.2.
  const auto inv = MakeFullInvoice(true, 3);
  for (TeiCiiScope s : {csFull, csBasic, csEN16931}) {
    V notes;
    const auto doc = EiWriteCii(*inv, s, &notes);
    EXPECT_EQ(Texts(doc->Root(), kLine + "AssociatedDocumentLineDocument/LineID"), (V{"1", "2", "3"}));
    EXPECT_EQ(Texts(doc->Root(), kLine + "AssociatedDocumentLineDocument/ParentLineID"), V{});
    ASSERT_FALSE(notes.empty());
    // The message names the top-level line that loses its sub-lines; the line itself is still
    // written, as the ids 1, 2, 3 show.
    EXPECT_EQ(notes[0], "Unterpositionen (Position 2) sind in CII nur im Profil EXTENDED möglich und wurden weggelassen.");
  }
  V notes;
  const std::string xml = WriteText(*inv, csExtended, &notes);
  EXPECT_EQ(notes, V{});
  const auto doc = TeiXmlDocument::ParseString(xml);
  const std::string ld = kLine + "AssociatedDocumentLineDocument/";
  // The tree is written flat and depth first, each parent before its children. The reader needs
  // this order, since it attaches a line only to a parent that came earlier.
  EXPECT_EQ(Texts(doc->Root(), ld + "LineID"), (V{"1", "2", "2.1", "2.1.1", "2.2", "3"}));
  EXPECT_EQ(Texts(doc->Root(), ld + "ParentLineID"), (V{"2", "2.1", "2"}));
  // Four codes for six lines: 1 and 3 stand outside any group and have none. 2 and 2.1 have
  // sub-lines and are GROUP; 2.1.1 and 2.2 are leaves and are DETAIL.
  EXPECT_EQ(Texts(doc->Root(), ld + "LineStatusReasonCode"), (V{"GROUP", "GROUP", "DETAIL", "DETAIL"}));

  const auto back = EiReadCii(*doc);
  ASSERT_EQ(back->Lines().size(), 3u);
  const TeiInvoiceLine& g = *back->Lines()[1];
  EXPECT_EQ(g.LineStatusCode, "GROUP");
  ASSERT_EQ(g.SubLines.size(), 2u);
  EXPECT_EQ(g.SubLines[0]->LineStatusCode, "GROUP");
  EXPECT_EQ(g.SubLines[1]->LineStatusCode, "DETAIL");
  ASSERT_EQ(g.SubLines[0]->SubLines.size(), 1u);
  EXPECT_EQ(g.SubLines[0]->SubLines[0]->Id, "2.1.1");
}

TEST(CiiProfiles, FilterMessagesPerProfile) {
  const auto inv = MakeFullInvoice(false);
  const std::string p = "Im Profil nicht vorgesehen, weggelassen: CrossIndustryInvoice/";
  const std::string addr = p + "SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/SellerTradeParty/PostalTradeAddress/";
  const std::string tpd = p + kSet + "ApplicableTradeTax/TaxPointDate";
  const std::string lp = p + kLine + "SpecifiedTradeProduct/";
  const std::string ls = p + kLine + "SpecifiedLineTradeSettlement/";
  // Whole lists are compared, so order counts. Siblings are reported from last to first, as in the
  // address, where CountrySubDivisionName comes before CityName and PostcodeCode comes last.
  const std::pair<TeiCiiScope, V> cases[] = {
      {csMinimum, {addr + "CountrySubDivisionName", addr + "CityName", addr + "LineThree", addr + "LineTwo",
                   addr + "LineOne", addr + "PostcodeCode"}},
      {csBasicWL, {tpd}},
      // Both lines carry the EN 16931 elements; each path is named once.
      {csBasic, {tpd, ls + "ReceivableSpecifiedTradeAccountingAccount", ls + "AdditionalReferencedDocument",
                 p + kLine + "SpecifiedLineTradeAgreement/BuyerOrderReferencedDocument", lp + "OriginTradeCountry",
                 lp + "DesignatedProductClassification", lp + "ApplicableProductCharacteristic", lp + "Description",
                 lp + "BuyerAssignedID", lp + "SellerAssignedID"}},
      {csEN16931, {}},
      {csExtended, {}},
  };
  for (const auto& [scope, expected] : cases) {
    V notes;
    const auto doc = EiWriteCii(*inv, scope, &notes);
    EXPECT_EQ(notes, expected) << "scope " << int(scope);
    // Lines, notes, the buyer's address and the tax breakdown are absent from this scope as well,
    // but no message above mentions them, so their absence is checked separately. The seller's
    // country has to remain.
    if (scope == csMinimum) {
      const TeiXmlNode* r = doc->Root();
      EXPECT_EQ(Texts(r, kLine + "AssociatedDocumentLineDocument/LineID"), V{});
      EXPECT_EQ(Texts(r, "ExchangedDocument/IncludedNote/Content"), V{});
      EXPECT_EQ(Texts(r, "SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/BuyerTradeParty/PostalTradeAddress/CountryID"), V{});
      EXPECT_EQ(Texts(r, "SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/SellerTradeParty/PostalTradeAddress/CountryID"), V{"DE"});
      EXPECT_EQ(Texts(r, kSet + "ApplicableTradeTax/CategoryCode"), V{});
    }
  }
  // Without a list elements are removed all the same.
  const auto silent = EiWriteCii(*inv, csMinimum, nullptr);
  EXPECT_EQ(Texts(silent->Root(), "SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/SellerTradeParty/PostalTradeAddress/CityName"), V{});
}


TEST(CiiProfiles, FilterOnAHandMadeTree) {
  TeiXmlDocument doc;
  // The namespaces here are made up, because the filter builds its paths from local names alone.
  TeiXmlNode* root = doc.CreateRoot("urn:any", "CrossIndustryInvoice");
  TeiXmlNode* ed = root->Add("urn:x", "ExchangedDocument");
  ed->AddText("urn:x", "ID", "1");
  ed->Add("urn:x", "Empty");                                  // no text, no children: silent
  ed->AddText("urn:x", "Extra", "x");
  root->Add("urn:x", "Foreign")->Add("urn:x", "Child");       // children only: reported
  ed->AddText("urn:x", "Extra", "y");                         // the same path again: once
  // The list starts with the message for Foreign, so the test shows that duplicates are checked
  // against what the caller passes in, not just against messages from the same run.
  V notes{"Im Profil nicht vorgesehen, weggelassen: CrossIndustryInvoice/Foreign"};  // already listed
  EiCiiApplyProfile(root, cpMinimum, &notes);
  EXPECT_EQ(notes, (V{"Im Profil nicht vorgesehen, weggelassen: CrossIndustryInvoice/Foreign",
                      "Im Profil nicht vorgesehen, weggelassen: CrossIndustryInvoice/ExchangedDocument/Extra"}));
  // Only ExchangedDocument is left below the root, so the pointer ed is still valid. Its single
  // child shows that Empty was removed too, although no message was given for it.
  ASSERT_EQ(root->Count(), 1);
  ASSERT_EQ(ed->Count(), 1);
  EXPECT_EQ(ed->GetChild(0)->LocalName(), "ID");
  EiCiiApplyProfile(nullptr, cpMinimum, &notes);  // nothing to do
}

}  // namespace
