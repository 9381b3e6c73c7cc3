// CII reader: the business terms lxml pulls from our outputs and from files in other
// producers' habits equal the model read; edge cases and hostile input.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <sstream>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "tests/einvoice/CiiTestInvoice.h"
#include "tests/einvoice/EInvoiceTestSupport.h"
#include "tests/einvoice/TermsOracle.h"

namespace {

using zef::test::Day;
using zef::test::Dec;

// The trailing slash matters, because the tests append bare file names to this path.
const std::string kFixtures = std::string(ZEF_SOURCE_DIR) + "/tests/fixtures/einvoice/cii/";

// The parsed document is a temporary that dies at the end of this statement, so the invoice
// returned has to own its data and may not point into the XML tree.
std::unique_ptr<TeiInvoice> Read(const std::string& xml) { return EiReadCii(*TeiXmlDocument::ParseString(xml)); }

std::string Dt(TDate d) { return EiCompactDate(d); }

// The model's side of cii_terms.py: kind and value per key.
std::map<std::string, std::pair<char, std::string>> ModelTerms(const TeiInvoice& I) {
  // The character is the kind of value: 's' for text, 'd' for a decimal, 'D' for a date. Keys and
  // kinds have to match what the script prints for the same file.
  std::map<std::string, std::pair<char, std::string>> m;
  auto s = [&](const std::string& k, const std::string& v) { m[k] = {'s', v}; };
  // A decimal without a value becomes an empty text, so an amount that is missing stays distinct
  // from one that is zero.
  auto d = [&](const std::string& k, const TeiDecimal& v) { m[k] = {'d', v.HasValue() ? v.ToString() : ""}; };
  s("BT-1", I.Id);
  s("BT-3", I.TypeCode);
  m["BT-2"] = {'D', Dt(I.IssueDate)};
  s("BT-24", I.GuidelineId);
  s("BT-5", I.CurrencyCode);
  s("BT-6", I.TaxCurrencyCode);
  s("BT-10", I.BuyerReference);
  s("BT-13", I.PurchaseOrderReference);
  // Only the first preceding invoice is compared. The check for an empty list comes first because
  // indexing an empty vector is undefined.
  s("BT-25", I.PrecedingInvoices.empty() ? "" : I.PrecedingInvoices[0].Id);
  s("BT-27", I.Seller->Name);
  // Several identifiers share one key, joined by a bar in model order: A and B give "A|B", none
  // gives "". Their order is therefore part of the comparison. The accounts for BT-84 are joined
  // the same way.
  std::string ids;
  for (const TeiId& id : I.Seller->Identifiers) ids += (ids.empty() ? "" : "|") + id.Value;
  s("BT-29", ids);
  s("BT-31", I.Seller->VatId);
  s("BT-32", I.Seller->TaxRegistrationId);
  s("BT-44", I.Buyer->Name);
  s("BT-71", I.DeliverToLocation.Value);
  m["BT-72"] = {'D', Dt(I.ActualDeliveryDate)};
  s("BT-81", I.Payment->MeansCode);
  std::string ibans;
  for (const auto& t : I.Payment->CreditTransfers) ibans += (ibans.empty() ? "" : "|") + t.AccountId;
  s("BT-84", ibans);
  d("BT-106", I.LineTotal);
  d("BT-109", I.TaxExclusiveAmount);
  d("BT-110", I.TaxTotal);
  d("BT-111", I.TaxTotalInTaxCurrency);
  d("BT-112", I.TaxInclusiveAmount);
  d("BT-115", I.PayableAmount);
  // Breakdown entries are keyed by their position from zero, such as "BT-116[0]", so a change of
  // order shows up as a difference in values.
  for (size_t i = 0; i < I.VatBreakdown.size(); ++i) {
    const std::string n = "[" + std::to_string(i) + "]";
    s("BT-118" + n, I.VatBreakdown[i]->Category);
    d("BT-116" + n, I.VatBreakdown[i]->TaxableAmount);
    d("BT-117" + n, I.VatBreakdown[i]->TaxAmount);
    d("BT-119" + n, I.VatBreakdown[i]->Rate);
  }
  // Allowances and charges of the document are compared by their joint number only, not by
  // content.
  s("BG-20/21", std::to_string(I.AllowanceCharges.size()));
  // A std::function, because the lambda has to call itself for sub-lines. Keys carry the line id,
  // so two lines with the same id would overwrite each other in the map; compared files need
  // unique ids.
  std::function<void(const TeiInvoiceLine&)> line = [&](const TeiInvoiceLine& L) {
    const std::string n = "[" + L.Id + "]";
    d("BT-129" + n, L.Quantity);
    s("BT-130" + n, L.UnitCode);
    d("BT-131" + n, L.NetAmount);
    d("BT-146" + n, L.NetPrice);
    s("BT-153" + n, L.ItemName);
    // Sub-lines land in the same flat map, for example as "BT-129[2.1]". Nesting is not compared
    // here; the tests on parent lines cover it.
    for (const auto& sub : L.SubLines) line(*sub);
  };
  for (const auto& L : I.Lines()) line(*L);
  return m;
}

// Runs the lxml script over the files and compares every term with the model read.
void CompareWithLxml(const std::vector<std::string>& files) {
  zef::test::CompareTermsWithScript(
      "cii_terms.py", files,
      [](const std::string& f) { return ModelTerms(*EiReadCii(*TeiXmlDocument::LoadFromFile(f))); }, 40);
}

TEST(CiiReader, BusinessTermsEqualLxml) {
  ZEF_REQUIRE(zef::test::HavePythonModule("lxml"), "python3-lxml");
  zef::test::TTempDir dir;
  std::vector<std::string> files{kFixtures + "foreign-habits.xml"};
  const auto inv = zef::test::MakeFullInvoice(true);
  // The file name carries the number of the scope, so each output stays separate until the single
  // comparison at the end reads them all.
  for (TeiCiiScope s : {csFull, csEN16931, csExtended, csBasic}) {
    files.push_back(dir.File("out" + std::to_string(s) + ".xml"));
    EiWriteCii(*inv, s, nullptr)->SaveToFile(files.back());
  }
  CompareWithLxml(files);
}

TEST(CiiReader, ForeignHabits) {
  const auto I = EiReadCii(*TeiXmlDocument::LoadFromFile(kFixtures + "foreign-habits.xml"));
  EXPECT_EQ(I->IssueDate, Day("2024-03-05"));  // udt:DateString
  // ASSERT rather than EXPECT, here and before other indexed access: it ends the test when the
  // size is wrong, before an element that does not exist is touched.
  ASSERT_EQ(I->Lines().size(), 1u);
  ASSERT_EQ(I->Lines()[0]->SubLines.size(), 1u);
  // "TRUE" is a charge, "1" an allowance.
  EXPECT_TRUE(I->Lines()[0]->AllowanceCharges[0]->IsCharge);
  EXPECT_FALSE(I->Lines()[0]->SubLines[0]->AllowanceCharges[0]->IsCharge);
  EXPECT_EQ(I->Lines()[0]->PriceBaseQuantity, Dec("10"));
  EXPECT_EQ(I->Lines()[0]->StandardItemId.Scheme, "0160");
  // DueDateTypeCode 5, 5, 29: the invoice's code and only the differing one stays.
  EXPECT_EQ(I->VatPointDateCode, "3");
  // The first two entries carry 5, which the model holds as "3", the same as the invoice's code,
  // so their own code stays empty. The third carries 29, which becomes "35" and is kept.
  EXPECT_EQ(I->VatBreakdown[0]->DueDateCode, "");
  EXPECT_EQ(I->VatBreakdown[1]->DueDateCode, "");
  EXPECT_EQ(I->VatBreakdown[2]->DueDateCode, "35");
  EXPECT_EQ(I->TaxPointDate, Day("2024-03-02"));
  // Two payment means blocks: two transfers, the second type code.
  ASSERT_EQ(I->Payment->CreditTransfers.size(), 2u);
  EXPECT_EQ(I->Payment->CreditTransfers[0].ServiceProviderId, "BYLADEM1001");
  EXPECT_EQ(I->Payment->CreditTransfers[1].AccountName, "Konto 2");
  EXPECT_EQ(I->Payment->MeansText, "Überweisung");
  EXPECT_EQ(I->Seller->Contact->Name, "Buchhaltung");
  // The logistics charge is a document charge.
  ASSERT_EQ(I->AllowanceCharges.size(), 1u);
  EXPECT_TRUE(I->AllowanceCharges[0]->IsCharge);
  EXPECT_EQ(I->AllowanceCharges[0]->Reason, "Fracht");
  EXPECT_EQ(I->AllowanceCharges[0]->VatCategory, "Z");
  // First terms with a discount: a term entry that also fills text and due date.
  EXPECT_EQ(I->PaymentTermsText, "3 % Skonto binnen 8 Tagen");
  EXPECT_EQ(I->DueDate, Day("2024-04-05"));
  ASSERT_EQ(I->PaymentTerms.size(), 2u);
  EXPECT_EQ(I->PaymentTerms[0].DiscountDays, 8);
  EXPECT_EQ(I->PaymentTerms[0].DiscountPercent, Dec("3"));
  EXPECT_EQ(I->PaymentTerms[1].Description, "netto 30 Tage");
  EXPECT_EQ(I->Payment->MandateId, "");
  EXPECT_EQ(I->PrecedingInvoices[0].IssueDate, Day("2024-02-01"));  // qdt date
  // Base64 broken into lines decodes like the unbroken text.
  ASSERT_EQ(I->AdditionalDocuments.size(), 1u);
  std::string text(I->AdditionalDocuments[0]->Content.begin(), I->AdditionalDocuments[0]->Content.end());
  EXPECT_EQ(text, "Hallo Welt! Hallo Welt! Hallo Welt! Hallo Welt! Hallo Welt! Hallo Welt!");
  EXPECT_EQ(I->AdditionalDocuments[0]->FileName, "a.txt");
}

// Opens the root and the transaction but closes neither, so each user appends both end tags. Only
// the prefixes rsm and ram are declared; a fragment with another prefix would not be well-formed
// by namespace rules.
const char* kHead =
    "<rsm:CrossIndustryInvoice xmlns:rsm='urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100' "
    "xmlns:ram='urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100'>"
    "<rsm:SupplyChainTradeTransaction>";

// Builds one line element. An empty parent writes no ParentLineID at all instead of an empty one.
// Items are siblings in the XML, so any nesting in the model comes from the parent id alone.
std::string Item(const std::string& id, const std::string& parent) {
  return "<ram:IncludedSupplyChainTradeLineItem><ram:AssociatedDocumentLineDocument><ram:LineID>" + id +
         "</ram:LineID>" + (parent.empty() ? "" : "<ram:ParentLineID>" + parent + "</ram:ParentLineID>") +
         "</ram:AssociatedDocumentLineDocument></ram:IncludedSupplyChainTradeLineItem>";
}

// Prints the line tree as text: the id, its sub-lines in brackets, then a space. The space also
// follows the last line of a group, so 3 under 2 under 1 gives "1(2(3 ) ) ".
std::string Shape(const std::vector<std::unique_ptr<TeiInvoiceLine>>& lines) {
  std::string r;
  for (const auto& l : lines) r += l->Id + (l->SubLines.empty() ? "" : "(" + Shape(l->SubLines) + ")") + " ";
  return r;
}

TEST(CiiReader, ParentLineRules) {
  const std::pair<std::vector<std::pair<const char*, const char*>>, const char*> cases[] = {
      {{{"1", ""}, {"2", "1"}, {"3", "2"}}, "1(2(3 ) ) "},
      // A parent that comes later, none, or the line itself: top level.
      {{{"1", "2"}, {"2", ""}, {"3", "9"}}, "1 2 3 "},
      {{{"1", "1"}, {"2", ""}}, "1 2 "},
      {{{"1", ""}, {"1", "1"}}, "1 1 "},
      // Duplicate ids: a later sub-line goes to the second of them.
      {{{"1", ""}, {"1", ""}, {"2", "1"}}, "1 1(2 ) "},
  };
  for (const auto& [items, shape] : cases) {
    std::string xml = kHead;
    for (const auto& [id, parent] : items) xml += Item(id, parent);
    xml += "</rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>";
    EXPECT_EQ(Shape(Read(xml)->Lines()), shape) << xml;
  }
}

TEST(CiiReader, TaxTotalsByCurrency) {
  // Writes two tax totals, 1 in currency a and 2 in currency b. An empty tax leaves out the tax
  // currency element.
  auto doc = [](const char* tax, const char* a, const char* b) {
    return std::string(kHead) + "<ram:ApplicableHeaderTradeSettlement>" +
           (*tax ? std::string("<ram:TaxCurrencyCode>") + tax + "</ram:TaxCurrencyCode>" : "") +
           "<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode><ram:SpecifiedTradeSettlementHeaderMonetarySummation>"
           "<ram:TaxTotalAmount currencyID='" + a + "'>1</ram:TaxTotalAmount><ram:TaxTotalAmount currencyID='" + b +
           "'>2</ram:TaxTotalAmount></ram:SpecifiedTradeSettlementHeaderMonetarySummation>"
           "</ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>";
  };
  struct TCase {
    const char *tax, *a, *b, *total, *inTax, *taxCur;
  };
  // In the first case 1 is in the invoice currency EUR and becomes the tax total, while 2 in USD
  // becomes the total in tax currency.
  const TCase cases[] = {
      {"USD", "EUR", "USD", "1", "2", "USD"},
      {"EUR", "EUR", "EUR", "2", "", "EUR"},   // same currency: the later wins
      {"", "EUR", "CHF", "1", "2", "CHF"},     // no tax currency element: the total's own currency
  };
  for (const TCase& c : cases) {
    const auto I = Read(doc(c.tax, c.a, c.b));
    EXPECT_EQ(I->TaxTotal, EiDecimalOf(c.total)) << c.tax << c.a << c.b;
    EXPECT_EQ(I->TaxTotalInTaxCurrency, EiDecimalOf(c.inTax)) << c.tax << c.a << c.b;
    EXPECT_EQ(I->TaxCurrencyCode, c.taxCur);
  }
}

TEST(CiiReader, RootTestAndBareRoot) {
  // No namespace, a foreign namespace, and the right namespace with the wrong local name: both
  // parts of the root's name have to match. The prefix does not count, as the bare root further
  // down uses r.
  for (const char* xml : {"<CrossIndustryInvoice/>",
                          "<x:CrossIndustryInvoice xmlns:x='urn:other'/>",
                          "<rsm:Invoice xmlns:rsm='urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100'/>"}) {
    const auto doc = TeiXmlDocument::ParseString(xml);
    EXPECT_FALSE(EiIsCii(doc.get()));
    try {
      EiReadCii(*doc);
      // Reached only if the reader did not throw. It records the failure and lets the loop go on
      // to the next root.
      ADD_FAILURE() << xml;
    } catch (const EeiXmlError& e) {
      EXPECT_STREQ(e.what(), "Kein CII-Rechnungsdokument (CrossIndustryInvoice)");
    }
  }
  EXPECT_FALSE(EiIsCii(nullptr));
  // A document without a root is a different case from a null pointer, and the test for CII has to
  // answer false to both.
  TeiXmlDocument rootless;
  EXPECT_FALSE(EiIsCii(&rootless));
  // A bare root reads as an empty invoice; type code and currency do not keep their defaults.
  const auto I = Read("<r:CrossIndustryInvoice xmlns:r='urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100'/>");
  EXPECT_EQ(I->TypeCode, "");
  EXPECT_EQ(I->Id, "");
  EXPECT_TRUE(I->Lines().empty());
}

TEST(CiiReader, HostileParentChainIsCapped) {
  // 100,000 lines, each the child of the one before.
  std::string xml = kHead;
  // Reserves about 220 characters per line, so the text does not have to be copied again and again
  // while it grows.
  xml.reserve(100000 * 220);
  for (int i = 0; i < 100000; ++i) xml += Item(std::to_string(i), i ? std::to_string(i - 1) : "");
  xml += "</rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>";
  // The clock starts after the text is built, so only reading is measured.
  const double start = zef::test::CpuSeconds();
  const auto I = Read(xml);
  EXPECT_TRUE(zef::test::NoHang(start));
  // No line is lost; no chain is deeper than the cap.
  size_t count = 0;
  int32_t maxDepth = 0;
  // An explicit stack instead of recursion, so this walk does not depend on how deep the tree is.
  // Top-level lines count as depth 1.
  std::vector<std::pair<const TeiInvoiceLine*, int32_t>> stack;
  for (const auto& l : I->Lines()) stack.push_back({l.get(), 1});
  while (!stack.empty()) {
    // The binding copies the pair, which it must, because pop_back destroys the element on the
    // next line.
    auto [l, depth] = stack.back();
    stack.pop_back();
    ++count;
    maxDepth = std::max(maxDepth, depth);
    for (const auto& s : l->SubLines) stack.push_back({s.get(), depth + 1});
  }
  EXPECT_EQ(count, 100000u);
  EXPECT_EQ(maxDepth, kEiCiiMaxLineDepth);
  // The division rounds up: each time a chain reaches the cap, the next line starts a new one at
  // top level. With a cap of 30, for instance, 100,000 lines would give 3,334 top-level lines.
  EXPECT_EQ(I->Lines().size(), (100000u + kEiCiiMaxLineDepth - 1) / kEiCiiMaxLineDepth);
}

TEST(CiiReader, HostileBrokenBase64) {
  // Ten MiB of valid Base64 characters with a '*', which is not in the alphabet, at every 997th
  // index: more than 10,000 breaks spread over the whole text.
  std::string junk(10 * 1024 * 1024, 'A');
  for (size_t i = 997; i < junk.size(); i += 997) junk[i] = '*';
  const std::string xml = std::string(kHead) +
                          "<ram:ApplicableHeaderTradeAgreement><ram:AdditionalReferencedDocument><ram:IssuerAssignedID>X"
                          "</ram:IssuerAssignedID><ram:AttachmentBinaryObject mimeCode='a/b' filename='f'>" +
                          junk +
                          "</ram:AttachmentBinaryObject></ram:AdditionalReferencedDocument>"
                          "</ram:ApplicableHeaderTradeAgreement></rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>";
  const auto I = Read(xml);
  // Content that cannot be decoded costs only the content; the document entry and its file name
  // are still read.
  ASSERT_EQ(I->AdditionalDocuments.size(), 1u);
  EXPECT_TRUE(I->AdditionalDocuments[0]->Content.empty());
  EXPECT_EQ(I->AdditionalDocuments[0]->FileName, "f");
}

}  // namespace
