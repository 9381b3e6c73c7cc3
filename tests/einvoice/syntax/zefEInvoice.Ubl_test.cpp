// UBL writer and reader: xmllint judges every document against the OASIS schemas, lxml pulls
// the business terms, the CII path gives the same model, and hostile input stays bounded.
#include "einvoice/syntax/zefEInvoice.Ubl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "tests/einvoice/CiiTestInvoice.h"
#include "tests/einvoice/EInvoiceTestSupport.h"
#include "tests/einvoice/TermsOracle.h"

namespace zefEInvoice_Ubl_test {

namespace {

using zef::test::Day;
using zef::test::Dec;
using zef::test::MakeFullInvoice;
using zef::test::RunProgram;

// Ends in a slash, so file names are appended directly.
const std::string kFixtures = std::string(ZEF_SOURCE_DIR) + "/tests/fixtures/einvoice/";

// Each one is set as GuidelineId in the schema test, so that the output is validated under every
// identifier.
const char* const kProfiles[] = {
    "urn:cen.eu:en16931:2017",
    "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0",
    "urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0",
};

// The flag alone picks the root element; the invoice's type code does not influence it.
std::string Write(const TeiInvoice& inv, bool credit) { return EiWriteUbl(inv, credit)->SaveToString(true); }
// The parsed document is a temporary that is gone after this statement, so the returned model must
// own everything it keeps.
std::unique_ptr<TeiInvoice> Read(const std::string& xml) { return EiReadUbl(*TeiXmlDocument::ParseString(xml)); }

// Returns the first direct child with that local name, whatever its namespace. A null node gives
// null, so calls can be nested along a path and only the end result needs a check.
const TeiXmlNode* Child(const TeiXmlNode* n, const std::string& name) {
  for (int32_t i = 0; n && i < n->Count(); ++i)
    if (n->GetChild(i)->LocalName() == name) return n->GetChild(i);
  return nullptr;
}

// Names come in document order with repeats kept, so the result serves checks of order as well as
// of number. The node must not be null.
std::vector<std::string> ChildNames(const TeiXmlNode* n) {
  std::vector<std::string> r;
  for (int32_t i = 0; i < n->Count(); ++i) r.push_back(n->GetChild(i)->LocalName());
  return r;
}

// Gives the first position of a repeated name and -1 for an absent one, which is what the tests
// for missing elements compare with.
int32_t IndexOf(const std::vector<std::string>& v, const std::string& s) {
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == s) return static_cast<int32_t>(i);
  return -1;
}

// Counts plain text, so a bare name matches in start and end tags alike. Tests that expect a count
// therefore search for a whole element or a tag with its closing bracket: "<cac:PaymentMeans>"
// does not match PaymentMeansCode.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Returns the number of levels, counted from the top: an empty list gives 0, and one line with one
// sub-line gives 2. Every line visited is added to total, which the caller must set to zero first.
int32_t MaxDepth(const std::vector<std::unique_ptr<TeiInvoiceLine>>& lines, int32_t depth, size_t& total) {
  int32_t m = lines.empty() ? 0 : depth + 1;
  for (const auto& l : lines) {
    ++total;
    m = std::max(m, MaxDepth(l->SubLines, depth + 1, total));
  }
  return m;
}

TEST(UblWriter, EveryKindAndProfileValidatesAgainstTheSchema) {
  ZEF_REQUIRE(zef::test::HaveProgram("xmllint"), "xmllint");
  zef::test::TTempDir dir;
  const std::string xsd = std::string(ZEF_SOURCE_DIR) + "/einvoice/schemas/ubl-2.5/maindoc/";
  // The documents are collected in two argument lists, one for each schema, so that xmllint starts
  // only twice for the whole test.
  std::vector<std::string> invoices{"xmllint", "--noout", "--schema", xsd + "UBL-Invoice-2.5.xsd"};
  std::vector<std::string> credits{"xmllint", "--noout", "--schema", xsd + "UBL-CreditNote-2.5.xsd"};
  TeiInvoice empty;  // what the schema demands: a number, a date and one line
  empty.Id = "1";
  empty.IssueDate = Day("2024-03-01");
  empty.AddLine()->Id = "1";
  // An explicit zero, because an unset decimal has no value to write.
  empty.Lines()[0]->NetAmount = Dec("0");
  // Numbers the files across all loops so that none overwrites another. Three profiles, with and
  // without sub-lines, as invoice and credit note, make twelve documents, six for each schema.
  int n = 0;
  for (const char* profile : kProfiles)
    for (bool subs : {false, true}) {
      auto inv = MakeFullInvoice(subs);
      inv->GuidelineId = profile;
      inv->ThirdPartyPayments.push_back({"Anzahlung", Dec("50"), "Bar"});
      for (bool credit : {false, true}) {
        const std::string f = dir.File("doc" + std::to_string(n++) + ".xml");
        zef::test::WriteText(f, Write(*inv, credit));
        (credit ? credits : invoices).push_back(f);
      }
    }
  for (bool credit : {false, true}) {
    const std::string f = dir.File("empty" + std::to_string(credit) + ".xml");
    zef::test::WriteText(f, Write(empty, credit));
    (credit ? credits : invoices).push_back(f);
  }
  for (const auto* argv : {&invoices, &credits}) {
    const auto r = RunProgram(*argv);
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
  }
}

TEST(UblWriter, WriteReadWriteIsStable) {
  const auto inv = MakeFullInvoice(true);
  inv->ThirdPartyPayments.push_back({"Anzahlung", Dec("50"), "Bar"});
  for (bool credit : {false, true}) {
    // If a field that the writer puts out were lost or altered on reading, the second text would
    // differ from this one. Fields the writer leaves out are not covered by this comparison.
    const std::string first = Write(*inv, credit);
    EXPECT_EQ(Write(*Read(first), credit), first) << credit;
  }
}

TEST(UblWriter, InvoiceAndCreditNoteDiffer) {
  auto inv = MakeFullInvoice(true);
  inv->TypeCode = "381";
  // EiInvoiceToUbl takes the kind from the type code, here 381, where EiWriteUbl is told by its
  // flag.
  const auto cn = EiInvoiceToUbl(*inv);
  const TeiXmlNode* r = cn->Root();
  EXPECT_EQ(r->LocalName(), "CreditNote");
  EXPECT_EQ(r->NamespaceURI(), kEiUblCreditNote);
  const auto names = ChildNames(r);
  EXPECT_LT(IndexOf(names, "TaxPointDate"), IndexOf(names, "CreditNoteTypeCode"));
  // The three elements checked here are absent from a credit note. Its due date moves into
  // PaymentMeans and its project into a document reference with type code 50, as the text checks
  // below show.
  EXPECT_EQ(IndexOf(names, "DueDate"), -1);
  EXPECT_EQ(IndexOf(names, "PrepaidPayment"), -1);
  EXPECT_EQ(IndexOf(names, "ProjectReference"), -1);
  // The originator reference comes after the additional documents here but before the contract in
  // an invoice, so the two kinds cannot share one fixed order.
  EXPECT_GT(IndexOf(names, "OriginatorDocumentReference"), IndexOf(names, "AdditionalDocumentReference"));
  const std::string xml = cn->SaveToString(true);
  EXPECT_EQ(Count(xml, "<cbc:PaymentDueDate>2024-02-15</cbc:PaymentDueDate>"), 2u);  // both transfers
  // The search text includes the line break and the four blanks of indentation, so it depends on
  // the formatted output of SaveToString(true).
  EXPECT_NE(xml.find("<cbc:ID>PRJ-1</cbc:ID>\n    <cbc:DocumentTypeCode>50</cbc:DocumentTypeCode>"), std::string::npos);
  EXPECT_NE(xml.find("<cac:SubCreditNoteLine>"), std::string::npos);
  EXPECT_NE(xml.find("<cbc:CreditedQuantity unitCode=\"HUR\">2.5</cbc:CreditedQuantity>"), std::string::npos);
  // Finds SubInvoiceLine too, so no line at any level may keep its invoice name.
  EXPECT_EQ(xml.find("InvoiceLine"), std::string::npos);

  inv->TypeCode = "380";
  // The flag overrides the type code for the root and the element names, but the code itself is
  // written as it stands: a CreditNote with 380.
  const auto forced = EiWriteUbl(*inv, true);
  EXPECT_EQ(forced->Root()->LocalName(), "CreditNote");
  EXPECT_EQ(Child(forced->Root(), "CreditNoteTypeCode")->Text(), "380");
  const auto plain = EiInvoiceToUbl(*inv);
  const auto inames = ChildNames(plain->Root());
  EXPECT_EQ(inames[0], "CustomizationID");
  EXPECT_GT(IndexOf(inames, "TaxPointDate"), IndexOf(inames, "Note"));
  EXPECT_LT(IndexOf(inames, "OriginatorDocumentReference"), IndexOf(inames, "ContractDocumentReference"));
  EXPECT_NE(IndexOf(inames, "DueDate"), -1);
  const std::string ixml = plain->SaveToString(true);
  // Sub-lines nest: a sub-line of a sub-line sits inside a sub-line.
  EXPECT_NE(ixml.find("<cac:SubInvoiceLine>\n        <cbc:ID>2.1.1</cbc:ID>"), std::string::npos);
  EXPECT_EQ(ixml.find("PaymentDueDate"), std::string::npos);
  EXPECT_TRUE(ixml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Invoice xmlns=\"" +
                               std::string(kEiUblInvoice) + "\" xmlns:cac="))
      << ixml.substr(0, 200);
}

TEST(UblWriter, ValueForms) {
  // Nearly everything stays unset, so the counts below show which elements the writer supplies by
  // itself and which it leaves out.
  TeiInvoice I;
  I.SalesOrderReference = "SO-1";
  I.Payment->MeansCode = "58";
  I.Payment->MeansText = "SEPA";
  I.Payment->CreditorId = "DE98ZZZ09999999999";
  // Amounts get at least two decimals but lose none: 12.5 is written as 12.50 and 12.125 stays.
  // Prices drop trailing zeros instead, so 10.00 becomes 10 and the discount 1.50 becomes 1.5.
  TeiInvoiceLine* a = I.AddLine();
  a->NetAmount = Dec("12.5");
  a->NetPrice = Dec("10.00");
  a->PriceDiscount = Dec("1.50");
  TeiInvoiceLine* b = I.AddLine();
  b->NetAmount = Dec("12.125");
  TeiDocumentReference* d = I.AddDocument();
  d->Id = "D";
  d->TypeCode = "916";
  d->Content.assign(100, 0xAB);
  std::string xml = Write(I, false);
  // Each row gives a text and how often it must occur. Zero marks elements that have to be left
  // out when their value is unset, whereas the tax, line and payable totals appear as 0.00.
  const std::pair<const char*, size_t> present[] = {
      {"<cbc:ID>NA</cbc:ID>", 1},
      {"<cbc:SalesOrderID>SO-1</cbc:SalesOrderID>", 1},
      {"<cbc:TaxAmount currencyID=\"EUR\">0.00</cbc:TaxAmount>", 1},
      {"<cbc:LineExtensionAmount currencyID=\"EUR\">0.00</cbc:LineExtensionAmount>", 1},
      {"<cbc:PayableAmount currencyID=\"EUR\">0.00</cbc:PayableAmount>", 1},
      {"<cbc:LineExtensionAmount currencyID=\"EUR\">12.50</cbc:LineExtensionAmount>", 1},
      {"<cbc:LineExtensionAmount currencyID=\"EUR\">12.125</cbc:LineExtensionAmount>", 1},
      {"<cbc:PriceAmount currencyID=\"EUR\">10</cbc:PriceAmount>", 1},
      {"<cbc:Amount currencyID=\"EUR\">1.5</cbc:Amount>", 1},
      {"AllowanceTotalAmount", 0},
      {"ChargeTotalAmount", 0},
      {"PrepaidAmount", 0},
      {"PayableRoundingAmount", 0},
      {"BaseAmount", 0},
      {"DocumentTypeCode", 0},
      {"<cac:PaymentMeans>", 1},
      {"PayeeFinancialAccount", 0},
      {"<cbc:ID schemeID=\"SEPA\">DE98ZZZ09999999999</cbc:ID>", 1},
  };
  for (const auto& [what, n] : present) EXPECT_EQ(Count(xml, what), n) << what;
  const auto doc = TeiXmlDocument::ParseString(xml);
  const TeiXmlNode* bin = nullptr;
  // Runs at most once, since the step sets n to null, and is skipped when there is no such
  // reference; bin then stays null for the assertion below.
  for (const TeiXmlNode* n = Child(doc->Root(), "AdditionalDocumentReference"); n; n = nullptr)
    bin = Child(Child(n, "Attachment"), "EmbeddedDocumentBinaryObject");
  ASSERT_NE(bin, nullptr);
  // Base64 turns every three bytes into four characters and pads the last group: 100 bytes make 34
  // groups, hence 136.
  EXPECT_EQ(bin->Text().size(), 136u);
  // Both attributes must be present although the document sets neither a media type nor a file
  // name.
  EXPECT_TRUE(bin->HasAttr("mimeCode") && bin->HasAttr("filename"));
  // The creditor identifier sits on the seller without a payee and on the payee with one.
  const TeiXmlNode* seller = Child(Child(doc->Root(), "AccountingSupplierParty"), "Party");
  EXPECT_NE(Child(seller, "PartyIdentification"), nullptr);
  // An empty buyer still gets its party with an empty legal entity.
  const TeiXmlNode* buyer = Child(Child(doc->Root(), "AccountingCustomerParty"), "Party");
  ASSERT_NE(buyer, nullptr);
  EXPECT_EQ(ChildNames(buyer), std::vector<std::string>{"PartyLegalEntity"});

  // Naming the payee moves the creditor identifier from the seller to it. The payee then has two
  // identifications, its first own one and the creditor's; P2 and P3 are dropped.
  I.Payee->Name = "Factor";
  I.Payee->Identifiers = {TeiId::Create("P1", ""), TeiId::Create("P2", ""), TeiId::Create("P3", "")};
  // Each transfer gets a PaymentMeans of its own, but the text "SEPA" is written on just one of
  // them.
  I.Payment->CreditTransfers = {{"IBAN1", "", ""}, {"IBAN2", "", ""}};
  xml = Write(I, false);
  const auto doc2 = TeiXmlDocument::ParseString(xml);
  EXPECT_EQ(Child(Child(Child(doc2->Root(), "AccountingSupplierParty"), "Party"), "PartyIdentification"), nullptr);
  const auto payee = ChildNames(Child(doc2->Root(), "PayeeParty"));
  EXPECT_EQ(payee, (std::vector<std::string>{"PartyIdentification", "PartyIdentification", "PartyName"}));
  EXPECT_EQ(Count(xml, "P2"), 0u);
  EXPECT_EQ(Count(xml, "<cac:PaymentMeans>"), 2u);
  EXPECT_EQ(Count(xml, "name=\"SEPA\""), 1u);
}

// The first differing line of two texts with its number, or "" when they are equal.
std::string FirstDifference(const std::string& a, const std::string& b) {
  // Both texts are read one line at a time in step. If one ends first, that counts as a difference
  // at that line, and its side of the message is empty.
  std::istringstream sa(a), sb(b);
  std::string la, lb;
  for (int n = 1;; ++n) {
    const bool ea = !std::getline(sa, la), eb = !std::getline(sb, lb);
    if (ea && eb) return "";
    if (ea != eb || la != lb) return std::to_string(n) + ": " + la + " | " + lb;
  }
}

// Both syntaxes carry these fields the same way: the CII path and the UBL path give one model.
TEST(UblReader, SameModelAsTheCiiPath) {
  for (bool subs : {false, true}) {
    // The steps below clear what one of the two syntaxes would lose, since such a field would show
    // up as a difference without any reader being wrong.
    auto inv = MakeFullInvoice(subs);
    // Only what both syntaxes carry; the payee keeps one identifier (UBL writes the first only).
    inv->ProjectName.clear();
    inv->PaymentTerms.clear();
    inv->ShipFrom = std::make_unique<TeiParty>();
    inv->Invoicer = std::make_unique<TeiParty>();
    inv->Invoicee = std::make_unique<TeiParty>();
    inv->Payee->Identifiers.resize(1);
    inv->TenderOrLotReference.clear();
    for (auto& v : inv->VatBreakdown) v->DueDateCode.clear();
    // Each path writes and reads the same invoice once, so both models have been through one full
    // round trip before they are compared.
    const auto viaCii = EiReadCii(*EiWriteCii(*inv, csExtended, nullptr));
    const auto viaUbl = Read(Write(*inv, false));
    // Compare through both writers: every field they carry must agree.
    EXPECT_EQ(FirstDifference(EiWriteCii(*viaUbl, csExtended, nullptr)->SaveToString(true),
                              EiWriteCii(*viaCii, csExtended, nullptr)->SaveToString(true)),
              "");
    // Comparing through the CII writer alone would not reveal a field that it does not write, so
    // the same two models also go through the UBL writer.
    EXPECT_EQ(FirstDifference(Write(*viaUbl, false), Write(*viaCii, false)), "");
  }
}

// Flattens the model into business term names, each with a kind, 's' for text or 'd' for decimal,
// and its value as text. An unset decimal becomes an empty string, so it stays distinct from zero.
std::map<std::string, std::pair<char, std::string>> ModelTerms(const TeiInvoice& I) {
  std::map<std::string, std::pair<char, std::string>> m;
  auto s = [&](const std::string& k, const std::string& v) { m[k] = {'s', v}; };
  auto d = [&](const std::string& k, const TeiDecimal& v) { m[k] = {'d', v.HasValue() ? v.ToString() : ""}; };
  // Puts a bar between entries, but only once the result holds something: "a", "", "b" gives
  // "a||b", while "" followed by "x" gives just "x". The lists compared with it have to be joined
  // the same way.
  auto join = [](const auto& list, auto get) {
    std::string r;
    for (const auto& e : list) r += (r.empty() ? "" : "|") + get(e);
    return r;
  };
  s("BT-1", I.Id);
  s("BT-2", EiIsoDate(I.IssueDate));
  s("BT-3", I.TypeCode);
  s("BT-9", EiIsoDate(I.DueDate));
  s("BT-5", I.CurrencyCode);
  s("BT-6", I.TaxCurrencyCode);
  s("BT-24", I.GuidelineId);
  s("BT-13", I.PurchaseOrderReference);
  s("BT-14", I.SalesOrderReference);
  s("BT-27", I.Seller->Name);
  s("BT-29", join(I.Seller->Identifiers, [](const TeiId& i) { return i.Value; }));
  s("BT-90", I.Payment->CreditorId);
  s("BT-44", I.Buyer->Name);
  s("BT-46", join(I.Buyer->Identifiers, [](const TeiId& i) { return i.Value; }));
  s("BT-81", I.Payment->MeansCode);
  s("BT-84", join(I.Payment->CreditTransfers, [](const TeiCreditTransfer& t) { return t.AccountId; }));
  s("BT-122", join(I.AdditionalDocuments, [](const auto& r) { return r->Id; }));
  // The model holds the decoded bytes, so they are encoded again to get a text; a document without
  // content gives an empty entry.
  s("BT-125", join(I.AdditionalDocuments, [](const auto& r) { return r->Content.empty() ? "" : Base64Encode(r->Content); }));
  d("BT-111", I.TaxTotalInTaxCurrency);
  d("BT-110", I.TaxTotal);
  d("BT-106", I.LineTotal);
  d("BT-109", I.TaxExclusiveAmount);
  d("BT-112", I.TaxInclusiveAmount);
  d("BT-113", I.PrepaidAmount);
  d("BT-115", I.PayableAmount);
  s("lines", join(I.Lines(), [](const auto& l) { return l->Id; }));
  // The line number is part of the key, so two top-level lines with the same number would
  // overwrite each other. Of the sub-lines only the numbers are taken, not their values.
  for (const auto& l : I.Lines()) {
    const std::string k = "L" + l->Id + "/";
    d(k + "BT-129", l->Quantity);
    s(k + "BT-130", l->UnitCode);
    d(k + "BT-131", l->NetAmount);
    d(k + "BT-146", l->NetPrice);
    d(k + "BT-147", l->PriceDiscount);
    s(k + "BT-153", l->ItemName);
    s(k + "sub", join(l->SubLines, [](const auto& x) { return x->Id; }));
  }
  return m;
}

TEST(UblReader, BusinessTermsEqualLxml) {
  ZEF_REQUIRE_PYTHON_MODULE("lxml");
  zef::test::TTempDir dir;
  // A document from elsewhere comes first, followed by the writer's own invoice and credit note,
  // so the reader is not measured by its own writer alone.
  std::vector<std::string> files{kFixtures + "ubl/foreign-habits.xml"};
  const auto inv = MakeFullInvoice(true);
  for (bool credit : {false, true}) {
    files.push_back(dir.File("out" + std::to_string(credit) + ".xml"));
    EiWriteUbl(*inv, credit)->SaveToFile(files.back());
  }
  // The lambda reads the same files through EiReadUbl that the script reads through lxml, which
  // gives two independent readings to compare.
  zef::test::CompareTermsWithScript(
      "ubl_terms.py", files,
      [](const std::string& f) { return ModelTerms(*EiReadUbl(*TeiXmlDocument::LoadFromFile(f))); }, 90);
}

TEST(UblReader, ForeignHabits) {
  const auto I = EiReadUbl(*TeiXmlDocument::LoadFromFile(kFixtures + "ubl/foreign-habits.xml"));
  EXPECT_EQ(I->Notes[0].SubjectCode, "AAI");
  EXPECT_EQ(I->PurchaseOrderReference, "");
  EXPECT_EQ(I->DueDate, Day("2024-06-01"));  // the first PaymentMeans that carries one
  EXPECT_EQ(I->Payment->MeansText, "Überweisung");
  EXPECT_EQ(I->Payment->MeansCode, "30");
  EXPECT_EQ(I->InvoicedObject.Value, "OBJ-1");
  EXPECT_EQ(I->ProjectReference, "");  // code 50 in an invoice is a supporting document
  ASSERT_EQ(I->AdditionalDocuments.size(), 2u);
  EXPECT_EQ(std::string(I->AdditionalDocuments[0]->Content.begin(), I->AdditionalDocuments[0]->Content.end()),
            "Hello Welt");
  // The total in the tax currency and the one in the document currency must end up in separate
  // fields and not overwrite each other.
  EXPECT_EQ(I->TaxTotalInTaxCurrency, Dec("218.50"));
  EXPECT_EQ(I->TaxTotal, Dec("19.00"));
  EXPECT_EQ(I->Lines()[0]->PriceDiscount, Dec("2"));
  EXPECT_EQ(I->Lines()[0]->SubLines[0]->Id, "1.1");

  // The same tax-currency total without a tax currency code is the document's tax total; a
  // credit note takes code 50 as its project and the due date of its PaymentMeans.
  const std::string cn =
      "<CreditNote xmlns='" + std::string(kEiUblCreditNote) + "' " +
      "xmlns:cac='" + std::string(kEiUblCac) + "' xmlns:cbc='" + std::string(kEiUblCbc) + "'>" +
      "<cbc:CreditNoteTypeCode>381</cbc:CreditNoteTypeCode><cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>"
      "<cac:AdditionalDocumentReference><cbc:ID>P</cbc:ID><cbc:DocumentTypeCode>50</cbc:DocumentTypeCode>"
      "</cac:AdditionalDocumentReference>"
      "<cac:PaymentMeans><cbc:PaymentMeansCode>58</cbc:PaymentMeansCode>"
      "<cbc:PaymentDueDate>2024-02-03</cbc:PaymentDueDate></cac:PaymentMeans>"
      "<cac:TaxTotal><cbc:TaxAmount currencyID='SEK'>5</cbc:TaxAmount></cac:TaxTotal>"
      "<cac:InvoiceLine><cbc:ID>9</cbc:ID></cac:InvoiceLine></CreditNote>";
  const auto C = Read(cn);
  EXPECT_EQ(C->TypeCode, "381");
  EXPECT_EQ(C->ProjectReference, "P");
  EXPECT_TRUE(C->AdditionalDocuments.empty());
  EXPECT_EQ(C->DueDate, Day("2024-02-03"));
  EXPECT_EQ(C->TaxTotal, Dec("5"));
  EXPECT_FALSE(C->TaxTotalInTaxCurrency.HasValue());
  // The reader accepts an InvoiceLine inside a CreditNote instead of dropping the line.
  ASSERT_EQ(C->Lines().size(), 1u);
}

TEST(UblReader, RejectsOtherDocuments) {
  // Name and namespace must match as a pair: an Invoice without a namespace fails, and so does one
  // in the credit note's namespace.
  const std::string docs[] = {
      "<Invoice/>",
      "<Invoice xmlns='" + std::string(kEiUblCreditNote) + "'/>",
      "<CrossIndustryInvoice xmlns='urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100'/>",
  };
  for (const std::string& d : docs) {
    const auto doc = TeiXmlDocument::ParseString(d);
    EXPECT_FALSE(EiIsUbl(doc.get())) << d;
    // A plain EXPECT_THROW would not see the message. ADD_FAILURE is reached only when nothing was
    // thrown, and an exception of another type is not caught here.
    try {
      EiReadUbl(*doc);
      ADD_FAILURE() << d;
    } catch (const EeiXmlError& e) {
      EXPECT_STREQ(e.what(), "Kein UBL-Rechnungsdokument (Invoice/CreditNote)");
    }
  }
  // A null node is answered with false, so callers may ask before they know whether a document
  // exists.
  EXPECT_FALSE(EiIsUbl(nullptr));
}

// An invoice's start tag with the UBL namespaces.
std::string InvoiceHead() {
  return "<Invoice xmlns='" + std::string(kEiUblInvoice) + "' xmlns:cac='" + std::string(kEiUblCac) +
         "' xmlns:cbc='" + std::string(kEiUblCbc) + "'>";
}

// Builds one line with a chain of sub-lines, each inside the one before, so a depth of 100 means
// 101 lines. All start tags come first and then all end tags, which yields the nesting without
// recursion.
std::string Nested(int depth) {
  std::string s = InvoiceHead() + "<cac:InvoiceLine>";
  for (int i = 0; i < depth; ++i) s += "<cac:SubInvoiceLine><cbc:ID>" + std::to_string(i) + "</cbc:ID>";
  for (int i = 0; i < depth; ++i) s += "</cac:SubInvoiceLine>";
  return s + "</cac:InvoiceLine></Invoice>";
}

TEST(UblHostile, DeepSubLinesAreFlattenedAtTheDeepestLevel) {
  // Deeper than the reader nests but within what the parser takes: every line is kept.
  const auto I = Read(Nested(100));
  // The depth is capped at kEiCiiMaxLineDepth, yet the total is still 1 + 100: lines below the cap
  // move up to the deepest allowed level and are not dropped.
  size_t total = 0;
  EXPECT_EQ(MaxDepth(I->Lines(), 0, total), kEiCiiMaxLineDepth);
  EXPECT_EQ(total, 101u);
  // The writer flattens a deeper model the same way; the read-back keeps all lines.
  TeiInvoice deep;
  TeiInvoiceLine* l = deep.AddLine();
  for (int i = 0; i < 1000; ++i) {
    l->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
    // The new line is held by a unique_ptr, so its address stays valid while the chain grows from
    // it.
    l = l->SubLines.back().get();
    l->Id = std::to_string(i);
  }
  const auto back = Read(Write(deep, false));
  total = 0;
  EXPECT_EQ(MaxDepth(back->Lines(), 0, total), kEiCiiMaxLineDepth);
  // The top line plus the 1000 added in the loop. A model this deep can be built in code but not
  // parsed, so here it is the writer that has to limit the nesting.
  EXPECT_EQ(total, 1001u);
  // 10,000 levels: the parser refuses the document; nothing overflows.
  EXPECT_THROW(Read(Nested(10000)), EeiXmlError);
}

TEST(UblHostile, BrokenBase64AndHugeTexts) {
  const std::string head = InvoiceHead();
  const auto I = Read(head +
                      "<cac:AdditionalDocumentReference><cbc:ID>X</cbc:ID><cac:Attachment>"
                      "<cbc:EmbeddedDocumentBinaryObject mimeCode='a/b' filename='f'>@@not*base64=</cbc:"
                      "EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference></Invoice>");
  // Content that cannot be decoded costs only the bytes. The reference itself and its file name
  // are kept, and the document is still read.
  ASSERT_EQ(I->AdditionalDocuments.size(), 1u);
  EXPECT_TRUE(I->AdditionalDocuments[0]->Content.empty());
  EXPECT_EQ(I->AdditionalDocuments[0]->FileName, "f");

  // A single text of 1,048,576 characters.
  const std::string big(1 << 20, 'x');
  // Taken before the read, so the limit checked at the end covers both reading and writing the
  // large text. It measures processor time, so waiting for other processes does not count.
  const double start = zef::test::CpuSeconds();
  const auto J = Read(head + "<cbc:CustomizationID>" + big + "</cbc:CustomizationID></Invoice>");
  // The text must arrive at full length, neither cut off nor refused.
  EXPECT_EQ(J->GuidelineId.size(), big.size());
  EXPECT_EQ(Write(*J, false).size() > big.size(), true);
  EXPECT_TRUE(zef::test::NoHang(start));
}

}  // namespace

}  // namespace zefEInvoice_Ubl_test
