// The official EN 16931 unit tests (VEFA test sets: each test holds a minimal invoice fragment
// and the rules it must fire or must not fire), run through our validator. The sets are split
// in two halves by the MD5 of the file name; both halves are reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/model/zefEInvoice.Decimal.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "tests/common/TestSupport.h"
#include "tests/einvoice/EInvoiceTestSupport.h"

namespace zefEInvoice_ValidateUnitTests_test {

using namespace zef::test;

// Root folder that RunAll walks with all its subfolders. The total of 225 in OfficialUnitTestsHold
// belongs to this content and has to change together with it.
const std::string kUnitTests = "/work/shared/data/einvoice/en16931-unit-dev";

// One rule named in one test's assert. A test that names three rules yields three of these, each
// counted and reported by itself.
struct TExpectation {
  std::string File;  // folder/name
  int Test = 0;      // 1-based position of the test in its set
  // Trimmed id, compared for equality with the RuleId of the findings.
  std::string Rule;
  char Kind = 's';  // 's' must not fire, 'e' must fire as error, 'w' must fire as warning
  // Text from the test set, used only in the message for a miss.
  std::string Description;
};

// Expectations we knowingly miss, "folder/file#test:rule" with the reason.
const std::map<std::string, std::string>& KnownMisses() {
  // Only the keys are looked up; the reason is there for the reader. A listed miss still counts
  // towards the total and not as met, it just raises no failure. While the map is empty, each miss
  // fails the test.
  static const std::map<std::string, std::string> k = {};
  return k;
}

// Takes the first hex digit of the digest and calls even ones half A: a digest starting 3f gives 3
// and lands in B, one starting a1 gives 10 and lands in A. RunAll passes the bare file name, so
// files of the same name in different folders share a half.
bool HalfA(const std::string& AName) {
  const TBytes d = MD5(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(AName.data()), AName.size()));
  return (d[0] >> 4) % 2 == 0;
}

// Finds the first AOpen at or after AFrom and the next AClose behind it. AEnd is set just past
// AClose, ready to be the next start: for "<a>x</a>" the result is "x" and AEnd is 8. If either
// mark is missing AEnd is npos; callers must test that, because an empty result can also mean an
// empty element.
std::string Between(const std::string& S, size_t AFrom, const std::string& AOpen, const std::string& AClose,
                    size_t& AEnd) {
  const size_t b = S.find(AOpen, AFrom);
  // The comma operator sets AEnd first and then returns the empty string.
  if (b == std::string::npos) return AEnd = std::string::npos, std::string();
  const size_t e = S.find(AClose, b + AOpen.size());
  if (e == std::string::npos) return AEnd = std::string::npos, std::string();
  AEnd = e + AClose.size();
  return S.substr(b + AOpen.size(), e - b - AOpen.size());
}

// The fragment is copied into each case, so RunAll loads and validates it anew for every
// expectation of the same test.
struct TCase {
  TExpectation Expect;
  std::string Fragment;
};

// The tests of one set: the text between <test> and </test> without its <assert> is the fragment.
std::vector<TCase> ReadSet(const std::string& APath, const std::string& AName) {
  std::vector<TCase> out;
  const std::string text = ReadText(APath);
  // The search for "<test" below would also match a longer tag name that starts this way, so
  // reading begins behind the scope. A file without any "</assert>" leaves pos at npos, and the
  // result is empty.
  size_t pos = text.find("</assert>");  // the set's scope
  int number = 0;
  for (size_t end = 0;; pos = end) {
    // "<test>" or "<test id=...>"
    const size_t open = text.find("<test", pos);
    if (open == std::string::npos) break;
    const size_t bodyStart = text.find('>', open);
    const size_t close = text.find("</test>", open);
    // A test that is cut off ends the reading; the cases collected so far are still returned.
    if (bodyStart == std::string::npos || close == std::string::npos) break;
    const std::string body = text.substr(bodyStart + 1, close - bodyStart - 1);
    // Moves past the 7 characters of "</test>". This is set before the continue below, so a test
    // that is skipped cannot be read again endlessly.
    end = close + 7;
    // Counted before the assert is looked for, so a test without one still takes up a number and
    // the positions match those in the file.
    ++number;
    size_t assertEnd = 0;
    const std::string assertion = Between(body, 0, "<assert>", "</assert>", assertEnd);
    if (assertEnd == std::string::npos) continue;
    size_t e = 0;
    const std::string description = Between(assertion, 0, "<description>", "</description>", e);
    // Only what follows "</assert>" is the fragment; text ahead of the assert is dropped.
    const std::string fragment = body.substr(assertEnd);
    // The first letter of the tag becomes the Kind. Cases therefore come out grouped by kind, not
    // in the order in which the assert lists them.
    for (const char* kind : {"success", "error", "warning"}) {
      const std::string open = std::string("<") + kind + ">", close = std::string("</") + kind + ">";
      for (size_t p = 0;;) {
        // p is both start and end: AFrom is taken by value, so writing the new position through
        // AEnd cannot disturb the running search. Each round starts behind the previous closing
        // tag until none is left.
        const std::string rule = Between(assertion, p, open, close, p);
        if (p == std::string::npos) break;
        out.push_back({{AName, number, std::string(Trim(rule)), kind[0], description}, fragment});
      }
    }
  }
  return out;
}

// Runs every expectation; returns the misses, counts per half in AHalves ("A"/"B": met, total).
std::vector<std::string> RunAll(std::map<std::string, std::pair<int, int>>& AHalves) {
  std::vector<std::string> misses;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(kUnitTests))
    if (e.is_regular_file() && e.path().extension() == ".xml") files.push_back(e.path());
  // Directory iteration has no specified order; sorting keeps the order of the reported misses the
  // same from run to run.
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    const std::string base = path.filename().string();
    // Folder plus file name, the form used in the keys of KnownMisses. Deeper parent folders are
    // left out.
    const std::string name = path.parent_path().filename().string() + "/" + base;
    const std::string half = HalfA(base) ? "A" : "B";
    for (const TCase& c : ReadSet(path.string(), name)) {
      bool errorFired = false, warningFired = false;
      std::string failure;
      // A fragment that cannot be loaded or validated must not end the whole run. The exception's
      // text is kept, and the expectation counts as missed, even one that only says a rule must
      // not fire.
      try {
        const auto inv = EiLoadInvoice(ToBytes(c.Fragment));
        const auto result = EiValidate(*inv);
        for (const TeiFinding& f : result->Findings())
          if (f.RuleId == c.Expect.Rule) {
            // A rule can report several findings for one fragment, so both severities are
            // collected before anything is decided.
            if (f.Severity == svError) errorFired = true;
            if (f.Severity == svWarning) warningFired = true;
          }
      } catch (const std::exception& ex) {
        failure = ex.what();
      }
      // An error alone decides 's' and 'e'. A rule that gives only a warning therefore meets 's',
      // misses 'e' and meets 'w'; one that gives both an error and a warning meets 'e' only.
      bool met = failure.empty();
      if (met && c.Expect.Kind == 's') met = !errorFired;
      if (met && c.Expect.Kind == 'e') met = errorFired;
      if (met && c.Expect.Kind == 'w') met = warningFired && !errorFired;
      // The first access creates the pair with both counts at zero.
      auto& [ok, total] = AHalves[half];
      ++total;
      if (met) {
        ++ok;
        continue;
      }
      // For the third test of a file the key reads like "folder/file.xml#3:BR-01".
      const std::string key = name + "#" + std::to_string(c.Expect.Test) + ":" + c.Expect.Rule;
      if (!KnownMisses().count(key))
        misses.push_back(half + " " + key + " (" + c.Expect.Kind + ") " + c.Expect.Description +
                         (failure.empty() ? "" : " – " + failure));
    }
  }
  return misses;
}

// Every expectation of the official unit tests holds, apart from the commented list; a tolerated
// warning of ours (a difference below 1.00) does not count as the rule firing.
TEST(ValidateUnitTests, OfficialUnitTestsHold) {
  ZEF_REQUIRE_FILES(kUnitTests);
  std::map<std::string, std::pair<int, int>> halves;
  const auto misses = RunAll(halves);
  for (const auto& [half, counts] : halves)
    std::printf("half %s: %d of %d expectations met\n", half.c_str(), counts.first, counts.second);
  for (const std::string& m : misses) ADD_FAILURE() << m;
  // A changed path filter or a parsing slip that drops tests would otherwise pass unnoticed, since
  // expectations that are never read cannot miss. Indexing also creates a half that had no file,
  // with zero counts.
  EXPECT_EQ(halves["A"].second + halves["B"].second, 225);
}


// Fragments of our own for what a model of the invoice cannot see: a date that is there but no
// date, elements the syntax repeats, a breakdown without amounts, a code in lower case.
TEST(ValidateUnitTests, FragmentsAreJudgedAsWritten) {
  auto Invoice = [](const std::string& ABody) {
    return UblDocument(false, ABody);
  };
  const std::string vat = "<cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme>";
  // One VAT registration of a party. Rows join several of them to test how often the element may
  // occur.
  auto Scheme = [&vat](const char* AId) {
    return std::string("<cac:PartyTaxScheme><cbc:CompanyID>") + AId + "</cbc:CompanyID>" + vat + "</cac:PartyTaxScheme>";
  };
  // AAmounts goes ahead of the category and AMore inside it, after its ID. With both empty, the
  // breakdown consists of a category and its tax scheme alone.
  auto Subtotal = [&vat](const std::string& AAmounts, const char* ACategory, const std::string& AMore) {
    return "<cac:TaxTotal><cac:TaxSubtotal>" + AAmounts + "<cac:TaxCategory><cbc:ID>" + ACategory + "</cbc:ID>" +
           AMore + vat + "</cac:TaxCategory></cac:TaxSubtotal></cac:TaxTotal>";
  };
  auto Buyer = [&](const std::string& AParty) {
    return "<cac:AccountingCustomerParty><cac:Party>" + AParty + "</cac:Party></cac:AccountingCustomerParty>";
  };
  const std::string eur = " currencyID=\"EUR\"";
  // The element name is a parameter so that rows can put invoice lines into a credit note and the
  // other way round.
  auto Line = [&](const char* AKind, const char* AAmount, const char* ACategory) {
    return std::string("<cac:") + AKind + "><cbc:LineExtensionAmount" + eur + ">" + AAmount +
           "</cbc:LineExtensionAmount><cac:Item><cac:ClassifiedTaxCategory><cbc:ID>" + ACategory + "</cbc:ID>" + vat +
           "</cac:ClassifiedTaxCategory></cac:Item></cac:" + AKind + ">";
  };
  // The tax is fixed at 0, which suits the category G rows that use this; only the base varies.
  auto Base = [&](const char* AAmount) {
    return "<cbc:TaxableAmount" + eur + ">" + AAmount + "</cbc:TaxableAmount><cbc:TaxAmount" + eur + ">0</cbc:TaxAmount>";
  };
  // Price 9 with a discount of 1. AMore carries the gross price, if there is one: 10 fits the
  // calculation, -10 is the negative case, and an empty text leaves it out.
  auto Discount = [&](const std::string& AMore) {
    return "<cac:InvoiceLine><cac:Price><cbc:PriceAmount" + eur + ">9</cbc:PriceAmount><cac:AllowanceCharge><cbc:ChargeIndicator>false</cbc:ChargeIndicator><cbc:Amount" +
           eur + ">1</cbc:Amount>" + AMore + "</cac:AllowanceCharge></cac:Price></cac:InvoiceLine>";
  };
  struct TRow {
    const char* What;
    std::string Body;
    const char* Rule;
    // Whether the rule must report an error; a warning counts as not firing.
    bool Fires;
    // Selects a credit note as the enclosing document. The default lets the other rows leave it
    // out.
    bool Credit = false;
  } rows[] = {
      {"an intra-community delivery date of no length", Subtotal("", "K", "") + "<cac:Delivery><cbc:ActualDeliveryDate/></cac:Delivery>",
       "BR-IC-11", true},
      {"an intra-community delivery date", Subtotal("", "K", "") + "<cac:Delivery><cbc:ActualDeliveryDate>2024-01-31</cbc:ActualDeliveryDate></cac:Delivery>",
       "BR-IC-11", false},
      {"an intra-community delivery country of one letter",
       Subtotal("", "K", "") + "<cac:Delivery><cac:DeliveryLocation><cac:Address><cac:Country><cbc:IdentificationCode>D</cbc:IdentificationCode>"
                               "</cac:Country></cac:Address></cac:DeliveryLocation></cac:Delivery>",
       "BR-IC-12", true},
      {"an intra-community delivery country",
       Subtotal("", "K", "") + "<cac:Delivery><cac:DeliveryLocation><cac:Address><cac:Country><cbc:IdentificationCode>DE</cbc:IdentificationCode>"
                               "</cac:Country></cac:Address></cac:DeliveryLocation></cac:Delivery>",
       "BR-IC-12", false},
      {"a credit note with invoice lines, base as their sum", Line("InvoiceLine", "100", "G") + Subtotal(Base("100"), "G", ""),
       "BR-G-08", false, true},
      {"a credit note with invoice lines, base apart from their sum", Line("InvoiceLine", "100", "G") + Subtotal(Base("90"), "G", ""),
       "BR-G-08", true, true},
      {"an invoice with credit-note lines, base as their sum", Line("CreditNoteLine", "100", "G") + Subtotal(Base("100"), "G", ""),
       "BR-G-08", false},
      {"one VAT registration of the buyer", Buyer(Scheme("DE123456789")), "UBL-SR-18", false},
      {"two VAT registrations of the buyer", Buyer(Scheme("DE123456789") + Scheme("DE987654321")), "UBL-SR-18", true},
      {"a price discount without gross price", Discount(""), "BR-28", false},
      {"a price discount of a negative gross price", Discount("<cbc:BaseAmount" + eur + ">-10</cbc:BaseAmount>"), "BR-28", true},
      {"a price discount of a gross price", Discount("<cbc:BaseAmount" + eur + ">10</cbc:BaseAmount>"), "BR-28", false},
      {"a malformed issue date is present", "<cbc:IssueDate>123</cbc:IssueDate>", "BR-03", false},
      {"no issue date", "", "BR-03", true},
      {"a fragment without totals asks for none", "", "BR-12", false},
      {"totals without the net sum", "<cac:LegalMonetaryTotal/>", "BR-12", true},
      {"two tax registrations of the seller",
       "<cac:AccountingSupplierParty><cac:Party>" + Scheme("DE123456789") + Scheme("DE987654321") +
           "</cac:Party></cac:AccountingSupplierParty>",
       "UBL-SR-42", false},
      {"three tax registrations of the seller",
       "<cac:AccountingSupplierParty><cac:Party>" + Scheme("DE123456789") + Scheme("DE987654321") + Scheme("DE1") +
           "</cac:Party></cac:AccountingSupplierParty>",
       "UBL-SR-42", true},
      {"two payment means codes",
       "<cac:PaymentMeans><cbc:PaymentMeansCode>30</cbc:PaymentMeansCode></cac:PaymentMeans>"
       "<cac:PaymentMeans><cbc:PaymentMeansCode>58</cbc:PaymentMeansCode></cac:PaymentMeans>",
       "UBL-SR-47", true},
      {"an intra-community breakdown without amounts", Subtotal("", "K", "<cbc:Percent>0</cbc:Percent>"), "BR-IC-09",
       true},
      {"a standard-rated breakdown without amounts", Subtotal("", "S", "<cbc:Percent>19</cbc:Percent>"), "BR-S-09",
       true},
      {"an exemption code in lower case",
       Subtotal("<cbc:TaxableAmount currencyID=\"EUR\">0</cbc:TaxableAmount><cbc:TaxAmount currencyID=\"EUR\">0</cbc:TaxAmount>",
                "E", "<cbc:Percent>0</cbc:Percent><cbc:TaxExemptionReasonCode>vatex-eu-132-1a</cbc:TaxExemptionReasonCode>"),
       "BR-CL-22", false},
      {"an unknown exemption code",
       Subtotal("", "E", "<cbc:TaxExemptionReasonCode>VATEX-EU-999</cbc:TaxExemptionReasonCode>"), "BR-CL-22", true},
      {"an amount of three decimals", "<cac:LegalMonetaryTotal><cbc:PayableAmount currencyID=\"EUR\">1.005</cbc:PayableAmount></cac:LegalMonetaryTotal>",
       "BR-DEC-18", true},
      {"an amount without currency", "<cac:LegalMonetaryTotal><cbc:PayableAmount>1.00</cbc:PayableAmount></cac:LegalMonetaryTotal>",
       "BR-CL-03", true},
  };
  for (const TRow& r : rows) {
    // Both branches build through UblDocument; its first argument decides between credit note and
    // invoice.
    const auto inv = EiLoadInvoice(ToBytes(r.Credit ? UblDocument(true, r.Body) : Invoice(r.Body)));
    const auto result = EiValidate(*inv);
    bool fired = false;
    // Only the rule named in the row is judged. The fragments lack most of what a full invoice
    // needs, so findings of other rules are expected here and ignored.
    for (const TeiFinding& f : result->Findings()) fired = fired || (f.RuleId == r.Rule && f.Severity == svError);
    EXPECT_EQ(fired, r.Fires) << r.What << ": " << r.Rule;
  }
}

// CII fragments: each rule in its own context of the binding, as the official artefact reads it.
TEST(ValidateUnitTests, CiiFragmentsAreJudgedAsWritten) {
  // Builds the root with the three namespaces from the binding's own constants, so prefixes in the
  // fragments resolve to what the loader looks for. ADocument stands beside the transaction and
  // ATransaction inside it; either may be empty.
  auto Invoice = [](const std::string& ADocument, const std::string& ATransaction) {
    return "<rsm:CrossIndustryInvoice xmlns:rsm=\"" + std::string(kEiCiiRsm) + "\" xmlns:ram=\"" +
           std::string(kEiCiiRam) + "\" xmlns:udt=\"" + std::string(kEiCiiUdt) + "\">" + ADocument +
           "<rsm:SupplyChainTradeTransaction>" + ATransaction +
           "</rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>";
  };
  auto Settlement = [](const std::string& ABody) {
    return "<ram:ApplicableHeaderTradeSettlement>" + ABody + "</ram:ApplicableHeaderTradeSettlement>";
  };
  // The type code is fixed to VAT. The row on another tax scheme therefore writes its element out
  // in full instead of using this.
  auto Tax = [](const std::string& ABody) {
    return "<ram:ApplicableTradeTax><ram:TypeCode>VAT</ram:TypeCode>" + ABody + "</ram:ApplicableTradeTax>";
  };
  // Carries a line total but no price, and the row for BR-27 relies on that. ATax goes ahead of
  // the summation.
  auto Line = [](const std::string& AAmount, const std::string& ATax) {
    return "<ram:IncludedSupplyChainTradeLineItem><ram:SpecifiedLineTradeSettlement>" + ATax +
           "<ram:SpecifiedTradeSettlementLineMonetarySummation><ram:LineTotalAmount>" + AAmount +
           "</ram:LineTotalAmount></ram:SpecifiedTradeSettlementLineMonetarySummation>"
           "</ram:SpecifiedLineTradeSettlement></ram:IncludedSupplyChainTradeLineItem>";
  };
  // The format is a parameter because it decides presence: in the rows below "123" under format
  // 102 still counts as an issue date, while a value under 610 does not.
  auto Date = [](const char* AFormat, const char* AValue) {
    return std::string("<rsm:ExchangedDocument><ram:IssueDateTime><udt:DateTimeString format=\"") + AFormat + "\">" +
           AValue + "</udt:DateTimeString></ram:IssueDateTime></rsm:ExchangedDocument>";
  };
  // One payment means; the body brings the type code and, where a row needs it, the account or
  // card.
  auto Means = [](const std::string& ABody) {
    return "<ram:SpecifiedTradeSettlementPaymentMeans>" + ABody + "</ram:SpecifiedTradeSettlementPaymentMeans>";
  };
  // Category K at rate 0, used for both the line and the header entry, so that the row for
  // BR-IC-11 has K in both places.
  const std::string k = "<ram:CategoryCode>K</ram:CategoryCode><ram:RateApplicablePercent>0</ram:RateApplicablePercent>";
  // As in the UBL test, a row names one rule and says whether it must report an error. One
  // fragment may serve two rows: the bare category O entry must break BR-O-08 but leave BR-45
  // silent.
  struct TRow {
    const char* What;
    std::string Xml;
    const char* Rule;
    bool Fires;
  } rows[] = {
      {"a malformed issue date of format 102 is present", Invoice(Date("102", "123"), ""), "BR-03", false},
      {"an issue date of another format", Invoice(Date("610", "202401"), ""), "BR-03", true},
      {"a line without net price has no price of zero or more", Invoice("", Line("1.00", "")), "BR-27", true},
      {"the line amounts add up as the binding adds them", Invoice("", Line("23.005", "") +
           Settlement("<ram:SpecifiedTradeSettlementHeaderMonetarySummation><ram:LineTotalAmount>23.00"
                      "</ram:LineTotalAmount></ram:SpecifiedTradeSettlementHeaderMonetarySummation>")),
       "BR-CO-10", false},
      {"an entry of category O is judged by its category's rules alone",
       Invoice("", Settlement(Tax("<ram:CategoryCode>O</ram:CategoryCode>"))), "BR-45", false},
      {"an entry of category O without base", Invoice("", Settlement(Tax("<ram:CategoryCode>O</ram:CategoryCode>"))),
       "BR-O-08", true},
      {"an entry of another tax scheme has no VAT category",
       Invoice("", Settlement("<ram:ApplicableTradeTax><ram:TypeCode>GST</ram:TypeCode><ram:CategoryCode>S"
                              "</ram:CategoryCode></ram:ApplicableTradeTax>")),
       "BR-47", true},
      {"a credit transfer without account names none", Invoice("", Settlement(Means("<ram:TypeCode>30</ram:TypeCode>"))),
       "BR-61", false},
      {"a credit transfer to an account without identifier",
       Invoice("", Settlement(Means("<ram:TypeCode>30</ram:TypeCode><ram:PayeePartyCreditorFinancialAccount>"
                                    "<ram:AccountName>Konto</ram:AccountName></ram:PayeePartyCreditorFinancialAccount>"))),
       "BR-61", true},
      {"a full card number", Invoice("", Settlement(Means("<ram:TypeCode>48</ram:TypeCode><ram:ApplicableTradeSettlementFinancialCard>"
                                                          "<ram:ID>41111111111</ram:ID></ram:ApplicableTradeSettlementFinancialCard>"))),
       "BR-51", true},
      {"two different VAT point date codes",
       Invoice("", Settlement(Tax("<ram:DueDateTypeCode>5</ram:DueDateTypeCode>") +
                              Tax("<ram:DueDateTypeCode>29</ram:DueDateTypeCode>"))),
       "CII-SR-462", true},
      {"an intra-community supply without delivery date or period", Invoice("", Line("0", Tax(k)) + Settlement(Tax(k))),
       "BR-IC-11", true},
      {"a tax currency that is the invoice currency",
       Invoice("", Settlement("<ram:TaxCurrencyCode>EUR</ram:TaxCurrencyCode><ram:InvoiceCurrencyCode>EUR"
                              "</ram:InvoiceCurrencyCode><ram:SpecifiedTradeSettlementHeaderMonetarySummation>"
                              "<ram:TaxTotalAmount currencyID=\"EUR\">0</ram:TaxTotalAmount>"
                              "</ram:SpecifiedTradeSettlementHeaderMonetarySummation>")),
       "BR-53", true},
  };
  for (const TRow& r : rows) {
    const auto inv = EiLoadInvoice(ToBytes(r.Xml));
    const auto result = EiValidate(*inv);
    bool fired = false;
    // A row that expects no firing also holds if the rule merely warns, because severity is part
    // of the match.
    for (const TeiFinding& f : result->Findings()) fired = fired || (f.RuleId == r.Rule && f.Severity == svError);
    EXPECT_EQ(fired, r.Fires) << r.What << ": " << r.Rule;
  }
}


// Amounts whose sum overflows: the file still reads, and the validation raises as it does for a
// model whose sums overflow.
TEST(ValidateUnitTests, OverflowingSumsRaiseOnValidation) {
  // Each amount of 9·10^18 is still below the signed 64-bit limit of about 9.22·10^18; the two
  // together make 1.8·10^19. So no single value is out of range, only the sum.
  std::string lines;
  for (int i = 0; i < 2; ++i)
    lines += "<cac:InvoiceLine><cbc:LineExtensionAmount currencyID=\"EUR\">9000000000000000000</cbc:LineExtensionAmount>"
             "</cac:InvoiceLine>";
  const std::string xml =
      UblDocument(false, "<cac:LegalMonetaryTotal><cbc:LineExtensionAmount currencyID=\"EUR\">1</cbc:LineExtensionAmount>"
                         "</cac:LegalMonetaryTotal>" +
                             lines);
  // Declared outside the macro because the assignment happens in the block that ASSERT_NO_THROW
  // opens.
  std::unique_ptr<TeiInvoice> inv;
  // ASSERT rather than EXPECT: after a failed load the pointer would be null, and the next line
  // dereferences it.
  ASSERT_NO_THROW(inv = EiLoadInvoice(ToBytes(xml)));
  // The type of the exception matters: a general error from some other step would not satisfy
  // this.
  EXPECT_THROW(EiValidate(*inv), EeiDecimalError);
}

}  // namespace zefEInvoice_ValidateUnitTests_test
