// Fragments in the style of the official unit tests (a UBL invoice or credit note holding only
// some of the elements the rules look at, with valid, empty and malformed values, several
// VAT categories and totals that add up or do not), judged by our validator and by the
// official UBL artefact under Saxon-HE: both must fire the same rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <tuple>
#include <unistd.h>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/syntax/zefEInvoice.Ubl.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "einvoice/validate/zefEInvoice.ValidateSyntax.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "tests/common/TestSupport.h"
#include "tests/einvoice/CiiTestInvoice.h"
#include "tests/einvoice/EInvoiceTestSupport.h"

namespace zefEInvoice_ValidateFragments_test {

using namespace zef::test;
using TIds = std::set<std::string>;

// The four tests that run Saxon name these paths in ZEF_REQUIRE_FILES.
// EverySyntaxRuleOfBothArtefactsIsJudged asks for the stylesheets with FileExists instead, and
// without them still checks our own table.
const std::string kArtefacts = "/work/shared/data/einvoice/en16931-validation";
const std::string kSaxon = "/usr/share/java/Saxon-HE.jar";
// Handed to TestSeed, whose result seeds the generator and stands in every failure message. A
// disagreement is repeated by running with the seed it printed.
constexpr uint64_t kSeed = 16931;
// Fragments per run of CompareWithArtefact. The files are numbered with three digits ("f000.xml"
// to "f399.xml"), and the same index finds the fragment, its report and its text in memory again.
constexpr int kCases = 400;

// Rules where the two may disagree, with the reason.
const std::map<std::string, std::string>& KnownDifferences() {
  // Only the keys take effect: a rule listed here is passed over in both directions and on every
  // fragment, so an entry also hides any later mistake of ours in that rule. The text beside it is
  // for the reader and is not evaluated.
  static const std::map<std::string, std::string> k = {
      // Rule text: a split-payment invoice "shall be a domestic Italian invoice"; ours asks for
      // the seller's and the buyer's country IT. The artefact's verdicts on these fragments do
      // not follow from the two countries at all.
      {"BR-B-01", "domestic Italian invoice"},
      // The artefact never reports a VAT total (BT-110) of more than two decimals; the rule
      // allows two at most, and we report it.
      {"BR-DEC-13", "VAT total decimals"},
  };
  return k;
}

// One stream of random numbers from one seed. Every draw moves the stream on, so adding, removing
// or reordering a single call changes all fragments generated after it, and an old seed then no
// longer leads to the old case.
class TGen {
 public:
  explicit TGen(uint64_t ASeed) : FRng(ASeed) {}
  // The remainder runs from 0 to 99, so 0 is never true and 100 is true every time. A draw is used
  // up even then, which keeps the stream in step whatever the percentage is.
  bool Coin(int APercent) { return int(FRng() % 100) < APercent; }
  // Both ends are included and ATo must not lie below AFrom. Int(-5, 100) takes the remainder by
  // 106, 0 to 105, and so gives -5 to 100.
  int Int(int AFrom, int ATo) { return AFrom + int(FRng() % uint64_t(ATo - AFrom + 1)); }
  // The list must not be empty, since the index is a remainder by its size. A value listed twice
  // is drawn twice as often: {"DE", "DE", "IT", "XX", ""} gives DE in two of five draws. The
  // result refers into the list and lives no longer than it does.
  template <typename T>
  const T& Pick(const std::vector<T>& AList) {
    return AList[FRng() % AList.size()];
  }
  // Returns a copy, unlike Pick, because the vector it draws from ends with this call.
  std::string PickS(std::initializer_list<const char*> AList) {
    std::vector<std::string> v(AList.begin(), AList.end());
    return Pick(v);
  }

 private:
  std::mt19937_64 FRng;
};

// Nothing is escaped, so AText may itself be finished XML and nesting is done by nesting the
// calls. AAttrs follows the name directly and has to bring its own leading space. An empty AText
// still writes the element: "present but empty" is another case for the rules than "absent", which
// the callers get by not calling this at all.
std::string El(const std::string& AName, const std::string& AText, const std::string& AAttrs = "") {
  return "<" + AName + AAttrs + ">" + AText + "</" + AName + ">";
}

// Cents as a decimal text, sometimes with a third decimal or none.
std::string Amount(TGen& G, int64_t ACents) {
  char buf[48];
  // The sign is taken off first because the division by 100 would lose it for small amounts: -50
  // has 0 whole units and would print as "0.50" rather than "-0.50".
  const bool neg = ACents < 0;
  const int64_t a = neg ? -ACents : ACents;
  // The extra digit turns 1234 into "12.345", half a cent more than the sums are built from, so it
  // tries the rules on decimals and, at times, those on totals. The form without decimals needs a
  // whole amount: 500 becomes "5", while 550 stays "5.50".
  if (G.Coin(4)) std::snprintf(buf, sizeof buf, "%s%lld.%02lld5", neg ? "-" : "", (long long)(a / 100), (long long)(a % 100));
  else if (G.Coin(10) && a % 100 == 0) std::snprintf(buf, sizeof buf, "%s%lld", neg ? "-" : "", (long long)(a / 100));
  else std::snprintf(buf, sizeof buf, "%s%lld.%02lld", neg ? "-" : "", (long long)(a / 100), (long long)(a % 100));
  return buf;
}

// The category as it is written into the fragment. An empty Code leaves the code element out.
// Fragment and CiiFragment also clear it when a line or allowance gets no tax category at all,
// which keeps that item out of the breakdown.
struct TCat {
  std::string Code;
  int Rate = -1;  // percent; -1: none written
};

// AReasons is set only for the breakdown entries; lines and allowances carry no exemption reason.
// The scheme is VAT in every case, so what varies here is the code, the rate and the two reasons,
// and each of them may be missing.
std::string TaxCategory(TGen& G, const std::string& AName, const TCat& C, bool AReasons) {
  std::string s;
  if (!C.Code.empty()) s += El("cbc:ID", C.Code);
  if (C.Rate >= 0) s += El("cbc:Percent", std::to_string(C.Rate));
  if (AReasons && G.Coin(30)) s += El("cbc:TaxExemptionReasonCode", G.PickS({"vatex-eu-132-1a", "VATEX-EU-AE", "VATEX-EU-IC", "FOO"}));
  if (AReasons && G.Coin(30)) s += El("cbc:TaxExemptionReason", "Exempt");
  s += El("cac:TaxScheme", El("cbc:ID", "VAT"));
  return El(AName, s);
}

// S makes up three of the seventeen entries, so ordinary invoices stay common. "XX", "", "AA", "H"
// and the lower-case "s" are there for the rules on the code list and for comparisons that must
// tell "s" from "S".
TCat RandomCategory(TGen& G) {
  static const std::vector<std::string> codes = {"S", "S", "S", "Z", "E", "AE", "K", "G", "O",
                                                 "L", "M", "B", "XX", "", "AA", "H", "s"};
  TCat c{G.Pick(codes), -1};
  const bool rated = c.Code == "S" || c.Code == "L" || c.Code == "M";
  // In 85 of 100 cases a rate is written. S, L and M mostly get 19 or 7 but sometimes 0, the
  // others mostly 0 but sometimes 19, so rules that tie a category to its rate are met and broken
  // alike.
  if (G.Coin(85)) c.Rate = rated ? (G.Coin(10) ? 0 : G.Coin(50) ? 19 : 7) : (G.Coin(80) ? 0 : 19);
  // O mostly goes without a rate: one is left in about 26 of 100 cases (85 percent written, 30
  // percent of those kept), and those are the fragments in which a rate stands beside O.
  if (c.Code == "O" && G.Coin(70)) c.Rate = -1;
  return c;
}

// Seller and buyer share this shape; the one difference is the number of tax registrations. Each
// part is drawn on its own, so a party may come out as an empty cac:Party, which meets the rules
// on missing names, addresses and identifiers.
std::string Party(TGen& G, bool ASupplier, bool ACustomer) {
  std::string p;
  if (G.Coin(40)) {
    std::string attrs = G.Coin(80) ? " schemeID=\"" + G.PickS({"0088", "9930", "XXXX"}) + "\"" : "";
    p += El("cbc:EndpointID", "4000001000005", attrs);
  }
  if (G.Coin(40)) {
    std::string attrs = G.Coin(70) ? " schemeID=\"" + G.PickS({"0088", "SEPA", "ZZZ"}) + "\"" : "";
    p += El("cac:PartyIdentification", El("cbc:ID", G.Coin(90) ? "4000001000005" : "", attrs));
  }
  if (G.Coin(40)) p += El("cac:PartyName", El("cbc:Name", G.Coin(85) ? "Firma" : ""));
  if (G.Coin(65)) {
    std::string a;
    if (G.Coin(40)) a += El("cbc:CityName", "Berlin");
    if (G.Coin(75)) a += El("cac:Country", El("cbc:IdentificationCode", G.PickS({"DE", "DE", "IT", "XX", ""})));
    p += El("cac:PostalAddress", a);
  }
  // Up to three registrations for the supplier, one at most for the customer. The first is a VAT
  // one in 80 of 100 cases and the later ones in 30, so a supplier may have several VAT numbers,
  // only a tax number, or both.
  const int schemes = G.Coin(50) ? G.Int(1, ASupplier ? 3 : 1) : 0;
  for (int i = 0; i < schemes; ++i) {
    const bool vat = i == 0 ? G.Coin(80) : G.Coin(30);
    // The identifier is chosen together with its scheme. "123456789" stands under VAT without a
    // country prefix, for the rule that asks for one.
    p += El("cac:PartyTaxScheme", El("cbc:CompanyID", vat ? G.PickS({"DE123456789", "IT12345678901", "123456789"}) : "12/345/67890") +
                                      El("cac:TaxScheme", El("cbc:ID", vat ? "VAT" : "FC")));
  }
  if (G.Coin(70)) {
    std::string e;
    if (G.Coin(85)) e += El("cbc:RegistrationName", G.Coin(90) ? "Firma GmbH" : "");
    if (G.Coin(30)) e += El("cbc:CompanyID", "HRB 1", G.Coin(50) ? " schemeID=\"" + G.PickS({"0002", "ZZZ"}) + "\"" : "");
    p += El("cac:PartyLegalEntity", e);
  }
  (void)ACustomer;
  return El("cac:Party", p);
}

struct TDoc {
  std::string Xml;
};

// Writes the parts of an invoice or credit note at random, each present, missing, empty or wrong.
// The money is drawn first as whole cents, lines and document allowances alike; the breakdown and
// the totals are computed from those cents and only then disturbed now and then. Without that most
// totals would be wrong and the rules on sums would hardly ever be seen to pass.
std::string Fragment(TGen& G) {
  const bool credit = G.Coin(50);
  const std::string lineName = credit ? "cac:CreditNoteLine" : "cac:InvoiceLine";
  const std::string qtyName = credit ? "cbc:CreditedQuantity" : "cbc:InvoicedQuantity";
  std::string x;
  if (G.Coin(60)) x += El("cbc:CustomizationID", G.Coin(90) ? "urn:cen.eu:en16931:2017" : "");
  if (G.Coin(60)) x += El("cbc:ID", G.Coin(90) ? "R-1" : "");
  if (G.Coin(60)) x += El("cbc:IssueDate", G.PickS({"2024-01-31", "2024-01-31", "", "123"}));
  // An invoice has its due date here; a credit note gets it in its payment means below, as
  // cbc:PaymentDueDate.
  if (!credit && G.Coin(25)) x += El("cbc:DueDate", "2024-02-28");
  if (G.Coin(60)) x += El(credit ? "cbc:CreditNoteTypeCode" : "cbc:InvoiceTypeCode", G.PickS({"380", "381", "999", ""}));
  if (G.Coin(20)) x += El("cbc:Note", G.PickS({"#AAI#Text", "#ZZZ#Text", "Text", "#QQQ#Text"}));
  if (G.Coin(15)) x += El("cbc:TaxPointDate", "2024-01-31");
  if (G.Coin(65)) x += El("cbc:DocumentCurrencyCode", G.PickS({"EUR", "EUR", "EUR", "XEU", ""}));
  // Kept for later: with a tax currency a second TaxTotal in DKK follows in 60 of 100 cases, so
  // the currency turns up both with its total and without. The code may be QQQ while that total
  // says DKK.
  const bool taxCurrency = G.Coin(15);
  if (taxCurrency) x += El("cbc:TaxCurrencyCode", G.PickS({"DKK", "QQQ"}));
  if (G.Coin(20)) {
    std::string p;
    if (G.Coin(60)) p += El("cbc:StartDate", "2024-01-01");
    // The second date lies before the start date above, so a period with both ends may run
    // backwards.
    if (G.Coin(60)) p += El("cbc:EndDate", G.PickS({"2024-01-31", "2023-12-01"}));
    if (G.Coin(25)) p += El("cbc:DescriptionCode", G.PickS({"35", "3", "99"}));
    x += El("cac:InvoicePeriod", p);
  }
  if (G.Coin(15))
    x += El("cac:BillingReference", G.Coin(70) ? El("cac:InvoiceDocumentReference", El("cbc:ID", G.Coin(80) ? "R-0" : "")) : "");
  if (G.Coin(20)) {
    std::string d = El("cbc:ID", G.Coin(85) ? "D-1" : "", G.Coin(30) ? " schemeID=\"" + G.PickS({"AAA", "ZZZZ"}) + "\"" : "");
    if (G.Coin(40)) d += El("cbc:DocumentTypeCode", "130");
    if (G.Coin(30))
      d += El("cac:Attachment", El("cbc:EmbeddedDocumentBinaryObject", "QUJD",
                                   " mimeCode=\"" + G.PickS({"application/pdf", "text/foo"}) + "\" filename=\"a.pdf\""));
    x += El("cac:AdditionalDocumentReference", d);
  }
  if (G.Coin(75)) x += El("cac:AccountingSupplierParty", Party(G, true, false));
  if (G.Coin(70)) x += El("cac:AccountingCustomerParty", Party(G, false, true));
  if (G.Coin(15)) {
    std::string p;
    if (G.Coin(70)) p += El("cac:PartyName", El("cbc:Name", G.Coin(85) ? "Empfänger" : ""));
    if (G.Coin(40)) p += El("cac:PartyIdentification", El("cbc:ID", "X", " schemeID=\"" + G.PickS({"SEPA", "0088", "ZZZ"}) + "\""));
    x += El("cac:PayeeParty", p);
  }
  if (G.Coin(15)) {
    std::string p;
    if (G.Coin(70)) p += El("cac:PartyName", El("cbc:Name", "Vertreter"));
    if (G.Coin(70)) p += El("cac:PostalAddress", G.Coin(70) ? El("cac:Country", El("cbc:IdentificationCode", "DE")) : "");
    if (G.Coin(70))
      p += El("cac:PartyTaxScheme", (G.Coin(85) ? El("cbc:CompanyID", G.PickS({"DE123456789", "123"})) : "") +
                                        El("cac:TaxScheme", El("cbc:ID", G.PickS({"VAT", "VAT", "FC"}))));
    x += El("cac:TaxRepresentativeParty", p);
  }
  if (G.Coin(20)) {
    std::string d;
    if (G.Coin(50)) d += El("cbc:ActualDeliveryDate", "2024-01-15");
    if (G.Coin(60)) {
      std::string l;
      if (G.Coin(40)) l += El("cbc:ID", "4000001000005", G.Coin(70) ? " schemeID=\"" + G.PickS({"0088", "ZZZ"}) + "\"" : "");
      if (G.Coin(70)) l += El("cac:Address", G.Coin(60) ? El("cac:Country", El("cbc:IdentificationCode", G.PickS({"FR", "XX"}))) : El("cbc:CityName", "Paris"));
      d += El("cac:DeliveryLocation", l);
    }
    x += El("cac:Delivery", d);
  }
  const int means = G.Coin(35) ? G.Int(1, 2) : 0;
  for (int i = 0; i < means; ++i) {
    std::string m;
    // An empty code here means no PaymentMeansCode element, not an empty one. The other parts of
    // the means are drawn regardless, so an account or a card may stand beside a missing, unknown
    // or unsuitable code.
    const std::string code = G.PickS({"30", "58", "48", "59", "ZZZ", "", "999"});
    if (!code.empty()) m += El("cbc:PaymentMeansCode", code);
    if (credit && G.Coin(20)) m += El("cbc:PaymentDueDate", "2024-02-28");
    if (G.Coin(30)) m += El("cbc:PaymentID", G.PickS({"P1", "P2"}));
    // The lengths lie around ten digits. The last number has ten digits but twelve characters with
    // its blanks, so a limit of ten passes it when the text is trimmed first and fails it when
    // not.
    if (G.Coin(25)) m += El("cac:CardAccount", El("cbc:PrimaryAccountNumberID", G.PickS({"1234", "123456789012", "12", "1234567890", "12345678901", " 1234567890 "})) + El("cbc:NetworkID", "VISA"));
    if (G.Coin(50)) m += El("cac:PayeeFinancialAccount", G.Coin(80) ? El("cbc:ID", G.Coin(85) ? "DE75512108001245126199" : "") : El("cbc:Name", "Konto"));
    x += El("cac:PaymentMeans", m);
  }
  if (G.Coin(20)) x += El("cac:PaymentTerms", El("cbc:Note", "30 Tage"));

  // Lines and allowances first, in cents, so the totals can add up.
  struct TItem {
    // What the breakdown is built from, so it has to say what was really written for the item:
    // when the category element is left out, the code is cleared as well.
    TCat Cat;
    int64_t Cents;
    // Read for document allowances and charges only; lines set it to false.
    bool Charge;
  };
  std::vector<TItem> docAc, lines;
  const int acs = G.Coin(40) ? G.Int(1, 2) : 0;
  std::string acText;
  for (int i = 0; i < acs; ++i) {
    // Whole amounts from 1.00 to 50.00. The cents count towards the totals even if the amount
    // element is left out below; such a fragment then has a total that its visible allowances do
    // not explain.
    TItem it{RandomCategory(G), int64_t(G.Int(1, 50)) * 100, G.Coin(50)};
    std::string a = El("cbc:ChargeIndicator", it.Charge ? "true" : "false");
    if (G.Coin(50)) a += El("cbc:AllowanceChargeReasonCode", G.PickS({"95", "FC", "ZZZ"}));
    if (G.Coin(50)) a += El("cbc:AllowanceChargeReason", "Grund");
    if (G.Coin(85)) a += El("cbc:Amount", Amount(G, it.Cents), " currencyID=\"EUR\"");
    if (G.Coin(20)) a += El("cbc:BaseAmount", Amount(G, it.Cents * 10), " currencyID=\"EUR\"");
    if (G.Coin(85)) a += TaxCategory(G, "cac:TaxCategory", it.Cat, false);
    else it.Cat.Code.clear();
    acText += El("cac:AllowanceCharge", a);
    docAc.push_back(it);
  }
  const int nLines = G.Coin(75) ? G.Int(1, 3) : 0;
  std::string lineText;
  for (int i = 0; i < nLines; ++i) {
    // From -5.00 to 100.00, in 30 of 100 cases with 50 cents more, which makes -5.00 into -4.50.
    // The half units give the VAT amounts something to round.
    TItem it{RandomCategory(G), int64_t(G.Int(-5, 100)) * 100 + (G.Coin(30) ? 50 : 0), false};
    std::string l;
    if (G.Coin(90)) l += El("cbc:ID", G.Coin(90) ? std::to_string(i + 1) : "");
    if (G.Coin(90)) l += El(qtyName, "1", G.Coin(85) ? " unitCode=\"" + G.PickS({"C62", "C62", "XYZ", "Q9Q"}) + "\"" : "");
    if (G.Coin(90)) l += El("cbc:LineExtensionAmount", Amount(G, it.Cents), " currencyID=\"EUR\"");
    if (G.Coin(15)) {
      std::string p;
      if (G.Coin(70)) p += El("cbc:StartDate", "2024-01-10");
      if (G.Coin(70)) p += El("cbc:EndDate", G.PickS({"2024-01-20", "2024-01-01"}));
      l += El("cac:InvoicePeriod", p);
    }
    if (G.Coin(15)) {
      // A line's allowance or charge does not change the cents of the line: the line net amount
      // already stands after them, and the sums are formed from the net amounts alone.
      const bool charge = G.Coin(50);
      std::string a = El("cbc:ChargeIndicator", charge ? "true" : "false");
      if (G.Coin(50)) a += El("cbc:AllowanceChargeReasonCode", G.PickS({"95", "FC", "ZZZ"}));
      if (G.Coin(40)) a += El("cbc:AllowanceChargeReason", "Grund");
      if (G.Coin(80)) a += El("cbc:Amount", G.PickS({"1.00", "1.005"}), " currencyID=\"EUR\"");
      if (G.Coin(30)) a += El("cbc:BaseAmount", G.PickS({"10.00", "10.005"}), " currencyID=\"EUR\"");
      l += El("cac:AllowanceCharge", a);
    }
    std::string item;
    if (G.Coin(85)) item += El("cbc:Name", G.Coin(90) ? "Ware" : "");
    if (G.Coin(15)) item += El("cac:StandardItemIdentification", El("cbc:ID", "4000001000005", G.Coin(60) ? " schemeID=\"" + G.PickS({"0160", "ZZZ"}) + "\"" : ""));
    if (G.Coin(10)) item += El("cac:OriginCountry", El("cbc:IdentificationCode", G.PickS({"CN", "XX"})));
    if (G.Coin(15)) item += El("cac:CommodityClassification", El("cbc:ItemClassificationCode", "123", G.Coin(60) ? " listID=\"" + G.PickS({"STI", "ZZZ", "QQ"}) + "\"" : ""));
    if (G.Coin(85)) item += TaxCategory(G, "cac:ClassifiedTaxCategory", it.Cat, false);
    else it.Cat.Code.clear();
    if (G.Coin(10)) item += El("cac:AdditionalItemProperty", (G.Coin(70) ? El("cbc:Name", "Farbe") : "") + (G.Coin(70) ? El("cbc:Value", "rot") : ""));
    l += El("cac:Item", item);
    if (G.Coin(85)) {
      // The price is not tied to the line amount, although the quantity is 1. It is there for the
      // rules on a price of its own, such as the negative one.
      std::string p = El("cbc:PriceAmount", G.PickS({"10", "10", "-1", "0", "10.1234"}), " currencyID=\"EUR\"");
      if (G.Coin(15)) p += El("cbc:BaseQuantity", "1", " unitCode=\"" + G.PickS({"C62", "XYZ"}) + "\"");
      if (G.Coin(15)) p += El("cac:AllowanceCharge", El("cbc:ChargeIndicator", "false") + El("cbc:Amount", "1") + El("cbc:BaseAmount", G.PickS({"11", "-1", "11.125"})));
      l += El("cac:Price", p);
    }
    lineText += El(lineName, l);
    lines.push_back(it);
  }

  // The breakdown: per category and rate in use the true sums, sometimes off, sometimes an
  // entry more or less.
  std::map<std::pair<std::string, int>, int64_t> bases;
  for (const TItem& l : lines)
    if (!l.Cat.Code.empty()) bases[{l.Cat.Code, l.Cat.Rate}] += l.Cents;
  // Charges add to the base and allowances reduce it. A line of 100.00 and an allowance of 10.00,
  // both S at 19, leave a base of 9000 cents.
  for (const TItem& a : docAc)
    if (!a.Cat.Code.empty()) bases[{a.Cat.Code, a.Cat.Rate}] += a.Charge ? a.Cents : -a.Cents;
  // A category that no line may be using, with a base of 10.00. If the key is in use already, that
  // entry's base is off by 10.00 instead. The drawn code can be empty, and the entry is then
  // written without one.
  if (G.Coin(15)) bases[{RandomCategory(G).Code, 0}] += 1000;
  int64_t taxSum = 0;
  std::string subtotals;
  for (const auto& [key, base] : bases) {
    // The entry is skipped before its tax is added, so the VAT total still agrees with the entries
    // that remain. What is missing is the category, not the sum.
    if (G.Coin(10)) continue;
    const int rate = key.second < 0 ? 0 : key.second;
    // Rounds halves away from zero, since the division cuts towards zero. A base of 150 at 7 gives
    // 1050, plus 50 is 1100, so 11 cents for the exact 10.5. A base of -450 at 19 gives -8550,
    // minus 50 is -8600, so -86 for -85.5. Adding 50 to a negative product would give -85.
    int64_t tax = (base * rate + (base >= 0 ? 50 : -50)) / 100;
    int64_t b = base;
    // Off by a cent, by exactly 1.00, by just over 1.00, or by anything.
    static const std::vector<int> kOff = {1, 100, -100, 101, -101, 0};
    // The fixed offsets sit on both sides of 1.00, where a tolerance would begin or end; a random
    // offset alone would seldom land there.
    if (G.Coin(15)) tax += G.Coin(60) ? G.Pick(kOff) : G.Int(-150, 150);
    if (G.Coin(10)) b += G.Coin(60) ? G.Pick(kOff) : G.Int(-150, 150);
    // The disturbed tax is the one summed up. A wrong entry therefore breaks the rule on base
    // times rate but not the one that the VAT total equals the sum of its entries; that one is
    // tried by the offset on the total below.
    taxSum += tax;
    std::string s;
    if (G.Coin(92)) s += El("cbc:TaxableAmount", Amount(G, b), " currencyID=\"EUR\"");
    if (G.Coin(92)) s += El("cbc:TaxAmount", Amount(G, tax), " currencyID=\"EUR\"");
    TCat c{key.first, key.second};
    // The rate goes missing only in the text. The tax above was computed with it, so the entry
    // shows a tax without the rate that explains it.
    if (G.Coin(8)) c.Rate = -1;
    s += TaxCategory(G, "cac:TaxCategory", c, true);
    subtotals += El("cac:TaxSubtotal", s);
  }
  std::string taxTotal;
  if (G.Coin(85)) {
    // In 15 of 100 cases up to 2.00 off. When the whole TaxTotal is left out, its subtotals go
    // with it.
    const int64_t total = G.Coin(85) ? taxSum : taxSum + G.Int(-200, 200);
    taxTotal += El("cac:TaxTotal", El("cbc:TaxAmount", Amount(G, total), " currencyID=\"EUR\"") + subtotals);
  }
  if (taxCurrency && G.Coin(60)) taxTotal += El("cac:TaxTotal", El("cbc:TaxAmount", "10.00", " currencyID=\"DKK\""));

  int64_t lineSum = 0, allow = 0, charge = 0;
  for (const TItem& l : lines) lineSum += l.Cents;
  for (const TItem& a : docAc) (a.Charge ? charge : allow) += a.Cents;
  std::string mt;
  // Writes one total with a chance of AChance percent, and in 12 of 100 cases up to 3.00 off. Each
  // total is disturbed on its own, so one fragment may break a single sum rule or several at once.
  auto total = [&](const char* AName, int64_t ACents, int AChance) {
    if (G.Coin(AChance)) mt += El(AName, Amount(G, G.Coin(88) ? ACents : ACents + G.Int(-300, 300)), " currencyID=\"EUR\"");
  };
  // Built on the sum of the entries' tax and not on the VAT total as written. If that total was
  // moved above, the inclusive amount no longer equals exclusive amount plus VAT total.
  const int64_t exclusive = lineSum - allow + charge, inclusive = exclusive + taxSum;
  const int64_t prepaid = G.Coin(15) ? 1000 : 0, rounding = G.Coin(10) ? 1 : 0;
  total("cbc:LineExtensionAmount", lineSum, 85);
  total("cbc:TaxExclusiveAmount", exclusive, 85);
  total("cbc:TaxInclusiveAmount", inclusive, 85);
  // Written when there are allowances, and in a tenth of the other cases as a zero total, which is
  // a different fragment from one without the element. The charge total below does the same.
  if (allow || G.Coin(10)) total("cbc:AllowanceTotalAmount", allow, 80);
  if (charge || G.Coin(10)) total("cbc:ChargeTotalAmount", charge, 80);
  if (prepaid) total("cbc:PrepaidAmount", prepaid, 100);
  if (rounding) total("cbc:PayableRoundingAmount", rounding, 100);
  // What is owed: 119.00 including VAT, 10.00 prepaid and 0.01 rounding give 109.01.
  total("cbc:PayableAmount", inclusive - prepaid + rounding, 85);

  // Here the parts take their place in the UBL order: allowances, VAT total, monetary total,
  // lines. The texts were kept apart until now because the totals depend on lines that come after
  // them in the document.
  x += acText + taxTotal;
  if (G.Coin(85)) x += El("cac:LegalMonetaryTotal", mt);
  x += lineText;
  return UblDocument(credit, x) + "\n";
}

// Takes the start tag as plain text and gives the raw value between the double quotes, or an empty
// string if the attribute is missing. The blank in front of the name keeps "id" from being found
// at the end of a longer attribute name.
std::string Attribute(const std::string& ATag, const char* AName) {
  const std::string key = std::string(" ") + AName + "=\"";
  const size_t at = ATag.find(key);
  if (at == std::string::npos) return {};
  const size_t from = at + key.size();
  return ATag.substr(from, ATag.find('"', from) - from);
}

// The failed assertions of a report, "fatal" and "warning" apart.
void SvrlRules(const std::string& ASvrl, TIds& AFatal, TIds& AWarning) {
  size_t at = 0;
  while ((at = ASvrl.find("<svrl:failed-assert", at)) != std::string::npos) {
    const size_t end = ASvrl.find('>', at);
    // Whatever is not flagged "fatal" is taken for a warning, a missing flag included. Sets are
    // filled, so a rule that fails at ten places is one entry: the comparison asks which rules
    // fire, not how often.
    const std::string tag = ASvrl.substr(at, end - at);
    (Attribute(tag, "flag") == "fatal" ? AFatal : AWarning).insert(Attribute(tag, "id"));
    at = end;
  }
}

// Reads the ids from the text of the stylesheet, without running it. The pattern has to match the
// whole value, so "BR-CO-10" is taken while an id with lower-case letters is not.
TIds ArtefactRules(const std::string& AXslt) {
  TIds r;
  const std::string text = ReadText(AXslt);
  static const std::regex re("<xsl:attribute name=\"id\">([A-Z]+-[A-Z0-9-]+)</xsl:attribute>");
  for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) r.insert((*it)[1]);
  return r;
}

// The rule ids our validator can report for EN 16931 on UBL: the literals of its sources and
// the per-category rules it composes.
const TIds& OurRules() {
  static const TIds r = [] {
    TIds out;
    // Matches an id only if it is the whole string literal. An id that our sources put together in
    // some other way has to be added below by hand; otherwise it drops out of the comparison and a
    // disagreement about it goes unseen.
    static const std::regex re("\"((BR|UBL-SR|UBL-CR|UBL-DT)-[A-Z0-9]+(-[0-9]+)?)\"");
    for (const char* file : {"zefEInvoice.Validate.cpp", "zefEInvoice.ValidateUbl.cpp"}) {
      const std::string text = ReadText(std::string(ZEF_SOURCE_DIR) + "/einvoice/validate/" + file);
      for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) out.insert((*it)[1]);
    }
    // The per-category families, numbered 01 to 10. IC stands for category code K, AF for L and AG
    // for M. Naming a rule too many does no harm, because only ids that the artefact has as well
    // are compared.
    for (const char* family : {"S", "Z", "E", "AE", "IC", "G", "O", "AF", "AG"})
      for (int n = 1; n <= 10; ++n) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "BR-%s-%02d", family, n);
        out.insert(buf);
      }
    // The intra-community family is the one listed with rules beyond 10.
    out.insert({"BR-IC-11", "BR-IC-12"});
    for (const TeiSyntaxRuleInfo& i : EiSyntaxRules(sbUbl)) out.insert(i.Id);
    return out;
  }();
  return r;
}

// The ids come out in sorted order with a blank between them, so equal sets give equal text in the
// log.
std::string Join(const TIds& AIds) {
  std::string s;
  for (const std::string& id : AIds) s += (s.empty() ? "" : " ") + id;
  return s;
}

// ---- CII ----

// Rules where ours and the CII artefact may disagree, with the reason.
const std::map<std::string, std::string>& KnownCiiDifferences() {
  // Empty, so no CII rule is excused. An entry would work as in KnownDifferences: by its key, in
  // both directions.
  static const std::map<std::string, std::string> k = {};
  return k;
}

// Format 102 is the plain eight-digit date, 20240131 for 31 January 2024. AName is the element
// around it, and the value is written unchecked.
std::string Date102(const std::string& AName, const std::string& AValue) {
  return El(AName, El("udt:DateTimeString", AValue, " format=\"102\""));
}

// The tax element of a line or of a document allowance; the header's breakdown is written field by
// field in CiiFragment. The type is sometimes missing or GST, and the code sometimes has blanks
// around it, so the fragments show whether " S " is judged as "S".
std::string CiiTax(TGen& G, const std::string& AName, const TCat& C, bool AReasons) {
  std::string s;
  if (G.Coin(92)) s += El("ram:TypeCode", G.Coin(95) ? "VAT" : "GST");
  if (AReasons && G.Coin(25)) s += El("ram:ExemptionReason", "Exempt");
  if (!C.Code.empty()) s += El("ram:CategoryCode", G.Coin(4) ? " " + C.Code + " " : C.Code);
  if (AReasons && G.Coin(25))
    s += El("ram:ExemptionReasonCode", G.PickS({"vatex-eu-132-1a", "VATEX-EU-AE", "VATEX-EU-IC", "FOO"}));
  if (C.Rate >= 0) s += El("ram:RateApplicablePercent", std::to_string(C.Rate));
  return El(AName, s);
}

// The CII counterpart of Party. Contacts and electronic addresses may come twice, for rules that
// allow one, and scheme attributes may be missing or unknown. Only the seller can get more than
// one tax registration.
std::string CiiParty(TGen& G, const std::string& AName, bool ASeller) {
  std::string p;
  if (G.Coin(25)) p += El("ram:ID", "S-1");
  if (G.Coin(30)) p += El("ram:GlobalID", "4000001000005", G.Coin(75) ? " schemeID=\"" + G.PickS({"0088", "0088", "XXXX"}) + "\"" : "");
  if (G.Coin(80)) p += El("ram:Name", G.Coin(90) ? "Firma GmbH" : "");
  if (G.Coin(30))
    p += El("ram:SpecifiedLegalOrganization", El("ram:ID", "HRB 1", G.Coin(50) ? " schemeID=\"" + G.PickS({"0002", "ZZZ"}) + "\"" : ""));
  const int contacts = G.Coin(20) ? G.Int(1, 2) : 0;
  for (int i = 0; i < contacts; ++i) p += El("ram:DefinedTradeContact", El("ram:PersonName", "Frau X"));
  if (G.Coin(70)) {
    std::string a;
    if (G.Coin(40)) a += El("ram:CityName", "Berlin");
    if (G.Coin(80)) a += El("ram:CountryID", G.PickS({"DE", "DE", "IT", "XX", ""}));
    p += El("ram:PostalTradeAddress", a);
  }
  const int uris = G.Coin(35) ? G.Int(1, 2) : 0;
  for (int i = 0; i < uris; ++i)
    p += El("ram:URIUniversalCommunication",
            El("ram:URIID", "a@b.de", G.Coin(80) ? " schemeID=\"" + G.PickS({"EM", "0088", "XXXX"}) + "\"" : ""));
  const int regs = G.Coin(55) ? G.Int(1, ASeller ? 3 : 1) : 0;
  for (int i = 0; i < regs; ++i) {
    const std::string scheme = G.PickS({"VA", "VA", "FC", "XX"});
    // The number follows the scheme, so a VA registration has a VAT number, once without its
    // country prefix, and the others a local tax number. The attribute that names the scheme may
    // still be missing.
    const std::string id = scheme == "VA" ? G.PickS({"DE123456789", "IT12345678901", "123456789"}) : "12/345/67890";
    p += El("ram:SpecifiedTaxRegistration", El("ram:ID", id, G.Coin(95) ? " schemeID=\"" + scheme + "\"" : ""));
  }
  return El(AName, p);
}

// Serves lines and the document level. A null ACat leaves the tax category out: lines pass null
// every time, the document level in 15 of 100 cases. The amount arrives as finished text, because
// the lines want fixed values and the document level its own cents.
std::string CiiAllowanceCharge(TGen& G, bool ACharge, const std::string& AAmount, const TCat* ACat) {
  std::string a;
  // Without its indicator the artefact stops with a type error rather than judging.
  a += El("ram:ChargeIndicator", El("udt:Indicator", ACharge ? "true" : "false"));
  if (G.Coin(20)) a += El("ram:BasisAmount", G.PickS({"100.00", "100.005"}));
  if (G.Coin(85)) a += El("ram:ActualAmount", AAmount);
  if (G.Coin(50)) a += El("ram:ReasonCode", G.PickS({"95", "FC", "ZZZ"}));
  if (G.Coin(50)) a += El("ram:Reason", "Grund");
  if (ACat) a += CiiTax(G, "ram:CategoryTradeTax", *ACat, false);
  return El("ram:SpecifiedTradeAllowanceCharge", a);
}

// Follows the plan of Fragment, cents first and sums after, but in the order of CII: the lines,
// then the agreement, the delivery and the settlement of the header. The settlement holds the
// currency, payment, breakdown and totals, so leaving it out in 8 of 100 cases takes all of them
// away at once.
std::string CiiFragment(TGen& G) {
  struct TItem {
    TCat Cat;
    int64_t Cents;
    bool Charge;
  };
  std::string x;
  if (G.Coin(65))
    x += El("rsm:ExchangedDocumentContext",
            G.Coin(90) ? El("ram:GuidelineSpecifiedDocumentContextParameter",
                            El("ram:ID", G.Coin(90) ? "urn:cen.eu:en16931:2017" : ""))
                       : "");
  if (G.Coin(70)) {
    std::string d;
    if (G.Coin(80)) d += El("ram:ID", G.Coin(90) ? "R-1" : "");
    if (G.Coin(80)) d += El("ram:TypeCode", G.PickS({"380", "381", "999", ""}));
    if (G.Coin(80)) {
      const std::string v = G.PickS({"20240131", "20240131", "", "123"});
      // Value and format are drawn apart, so a good date may stand under format 610 or under none,
      // and a malformed one under 102.
      d += El("ram:IssueDateTime", El("udt:DateTimeString", v, G.Coin(90) ? " format=\"" + G.PickS({"102", "102", "610"}) + "\"" : ""));
    }
    if (G.Coin(20)) d += El("ram:IncludedNote", El("ram:Content", "Text") + (G.Coin(70) ? El("ram:SubjectCode", G.PickS({"AAI", "ZZZ", "QQQ"})) : ""));
    x += El("rsm:ExchangedDocument", d);
  }
  std::string tx;
  // Lines first.
  std::vector<TItem> lines, docAc;
  const int nLines = G.Coin(75) ? G.Int(1, 3) : 0;
  for (int i = 0; i < nLines; ++i) {
    TItem it{RandomCategory(G), int64_t(G.Int(-5, 100)) * 100 + (G.Coin(30) ? 50 : 0), false};
    std::string l;
    if (G.Coin(90)) l += El("ram:AssociatedDocumentLineDocument", G.Coin(90) ? El("ram:LineID", G.Coin(90) ? std::to_string(i + 1) : "") : "");
    std::string prod;
    if (G.Coin(15)) prod += El("ram:GlobalID", "4000001000005", G.Coin(60) ? " schemeID=\"" + G.PickS({"0160", "ZZZ"}) + "\"" : "");
    if (G.Coin(85)) prod += El("ram:Name", G.Coin(90) ? "Ware" : "");
    if (G.Coin(10)) prod += El("ram:ApplicableProductCharacteristic", (G.Coin(70) ? El("ram:Description", "Farbe") : "") + (G.Coin(70) ? El("ram:Value", "rot") : ""));
    if (G.Coin(15)) prod += El("ram:DesignatedProductClassification", El("ram:ClassCode", "123", G.Coin(60) ? " listID=\"" + G.PickS({"STI", "ZZZ", "QQ"}) + "\"" : ""));
    if (G.Coin(10)) prod += El("ram:OriginTradeCountry", El("ram:ID", G.PickS({"CN", "XX"})));
    if (G.Coin(92)) l += El("ram:SpecifiedTradeProduct", prod);
    std::string agr;
    if (G.Coin(15)) agr += El("ram:GrossPriceProductTradePrice", El("ram:ChargeAmount", G.PickS({"11", "-1", "11.125"})));
    if (G.Coin(85)) {
      std::string p = El("ram:ChargeAmount", G.PickS({"10", "10", "-1", "0", "10.1234"}));
      if (G.Coin(15)) p += El("ram:BasisQuantity", "1", " unitCode=\"" + G.PickS({"C62", "XYZ"}) + "\"");
      agr += El("ram:NetPriceProductTradePrice", p);
    }
    if (G.Coin(90)) l += El("ram:SpecifiedLineTradeAgreement", agr);
    if (G.Coin(90))
      l += El("ram:SpecifiedLineTradeDelivery",
              G.Coin(90) ? El("ram:BilledQuantity", "1", G.Coin(85) ? " unitCode=\"" + G.PickS({"C62", "C62", "XYZ", "Q9Q"}) + "\"" : "") : "");
    std::string set;
    if (G.Coin(85)) set += CiiTax(G, "ram:ApplicableTradeTax", it.Cat, false);
    else it.Cat.Code.clear();
    if (G.Coin(12)) {
      std::string p;
      if (G.Coin(70)) p += Date102("ram:StartDateTime", "20240110");
      if (G.Coin(70)) p += Date102("ram:EndDateTime", G.PickS({"20240120", "20240101"}));
      set += El("ram:BillingSpecifiedPeriod", p);
    }
    if (G.Coin(15)) set += CiiAllowanceCharge(G, G.Coin(50), G.PickS({"1.00", "1.005"}), nullptr);
    if (G.Coin(90))
      set += El("ram:SpecifiedTradeSettlementLineMonetarySummation", El("ram:LineTotalAmount", Amount(G, it.Cents)));
    if (G.Coin(95)) l += El("ram:SpecifiedLineTradeSettlement", set);
    tx += El("ram:IncludedSupplyChainTradeLineItem", l);
    lines.push_back(it);
  }

  std::string agr;
  if (G.Coin(80)) agr += CiiParty(G, "ram:SellerTradeParty", true);
  if (G.Coin(75)) agr += CiiParty(G, "ram:BuyerTradeParty", false);
  if (G.Coin(15)) {
    std::string p;
    if (G.Coin(70)) p += El("ram:Name", "Vertreter");
    if (G.Coin(70)) p += El("ram:PostalTradeAddress", G.Coin(70) ? El("ram:CountryID", "DE") : "");
    if (G.Coin(70))
      p += El("ram:SpecifiedTaxRegistration", El("ram:ID", G.PickS({"DE123456789", "123"}), " schemeID=\"" + G.PickS({"VA", "VA", "FC"}) + "\""));
    agr += El("ram:SellerTaxRepresentativeTradeParty", p);
  }
  if (G.Coin(20)) {
    std::string d;
    if (G.Coin(85)) d += El("ram:IssuerAssignedID", G.Coin(85) ? "D-1" : "");
    // The type code decides what the reference is: 916 a supporting document, 130 an invoiced
    // object, 50 a tender or lot. The same content can thus fall under different rules.
    d += El("ram:TypeCode", G.PickS({"916", "130", "50"}));
    if (G.Coin(30)) d += El("ram:ReferenceTypeCode", G.PickS({"AAA", "ZZZZ"}));
    if (G.Coin(30)) d += El("ram:AttachmentBinaryObject", "QUJD", " mimeCode=\"" + G.PickS({"application/pdf", "text/foo"}) + "\" filename=\"a.pdf\"");
    agr += El("ram:AdditionalReferencedDocument", d);
  }
  if (G.Coin(90)) tx += El("ram:ApplicableHeaderTradeAgreement", agr);
  if (G.Coin(30)) {
    std::string d;
    if (G.Coin(60)) {
      std::string p;
      if (G.Coin(40)) p += El("ram:GlobalID", "4000001000005", G.Coin(70) ? " schemeID=\"" + G.PickS({"0088", "ZZZ"}) + "\"" : "");
      if (G.Coin(70)) p += El("ram:PostalTradeAddress", G.Coin(60) ? El("ram:CountryID", G.PickS({"FR", "XX"})) : El("ram:CityName", "Paris"));
      d += El("ram:ShipToTradeParty", p);
    }
    if (G.Coin(40)) d += El("ram:ActualDeliverySupplyChainEvent", Date102("ram:OccurrenceDateTime", "20240115"));
    tx += El("ram:ApplicableHeaderTradeDelivery", d);
  }

  std::string set;
  const int refs = G.Coin(20) ? G.Int(1, 2) : 0;
  for (int i = 0; i < refs; ++i) set += El("ram:PaymentReference", "P1");
  const bool taxCurrency = G.Coin(15);
  if (taxCurrency) set += El("ram:TaxCurrencyCode", G.PickS({"DKK", "QQQ"}));
  if (G.Coin(80)) set += El("ram:InvoiceCurrencyCode", G.PickS({"EUR", "EUR", "EUR", "XEU", ""}));
  if (G.Coin(12)) set += El("ram:PayeeTradeParty", G.Coin(70) ? El("ram:Name", G.Coin(85) ? "Empfänger" : "") : El("ram:ID", "X"));
  const int means = G.Coin(35) ? G.Int(1, 2) : 0;
  for (int i = 0; i < means; ++i) {
    std::string m;
    const std::string code = G.PickS({"30", "58", "48", "59", "ZZZ", "", "999"});
    if (!code.empty()) m += El("ram:TypeCode", code);
    if (G.Coin(25)) m += El("ram:Information", G.PickS({"Bar", "Karte"}));
    if (G.Coin(25)) m += El("ram:ApplicableTradeSettlementFinancialCard", El("ram:ID", G.PickS({"1234", "123456789012", "1234567890", "12345678901"})));
    if (G.Coin(50)) {
      std::string acct;
      if (G.Coin(60)) acct += El("ram:IBANID", G.Coin(85) ? "DE75512108001245126199" : "");
      if (G.Coin(25)) acct += El("ram:ProprietaryID", "12345");
      if (acct.empty()) acct = El("ram:AccountName", "Konto");
      m += El("ram:PayeePartyCreditorFinancialAccount", acct);
    }
    set += El("ram:SpecifiedTradeSettlementPaymentMeans", m);
  }

  // Document-level allowances and charges, then the breakdown that may or may not cover them.
  std::string acText;
  const int acs = G.Coin(40) ? G.Int(1, 2) : 0;
  for (int i = 0; i < acs; ++i) {
    TItem it{RandomCategory(G), int64_t(G.Int(1, 50)) * 100, G.Coin(50)};
    // Decided before the call so that text and cents agree: without a category the code is
    // cleared, and the loop below then adds the amount to no base, though it still counts in the
    // totals.
    const bool withCat = G.Coin(85);
    if (!withCat) it.Cat.Code.clear();
    acText += CiiAllowanceCharge(G, it.Charge, Amount(G, it.Cents), withCat ? &it.Cat : nullptr);
    docAc.push_back(it);
  }
  std::map<std::pair<std::string, int>, int64_t> bases;
  for (const TItem& l : lines)
    if (!l.Cat.Code.empty()) bases[{l.Cat.Code, l.Cat.Rate}] += l.Cents;
  for (const TItem& a : docAc)
    if (!a.Cat.Code.empty()) bases[{a.Cat.Code, a.Cat.Rate}] += a.Charge ? a.Cents : -a.Cents;
  // The same sums and disturbances as in Fragment, written as ram:ApplicableTradeTax. Offsets and
  // rounding should stay alike in both places, so that both syntaxes are tried at the same limits.
  if (G.Coin(15)) bases[{RandomCategory(G).Code, 0}] += 1000;
  int64_t taxSum = 0;
  std::string taxes;
  for (const auto& [key, base] : bases) {
    if (G.Coin(10)) continue;
    const int rate = key.second < 0 ? 0 : key.second;
    int64_t tax = (base * rate + (base >= 0 ? 50 : -50)) / 100;
    int64_t b = base;
    static const std::vector<int> kOff = {1, 100, -100, 101, -101, 0};
    if (G.Coin(15)) tax += G.Coin(60) ? G.Pick(kOff) : G.Int(-150, 150);
    if (G.Coin(10)) b += G.Coin(60) ? G.Pick(kOff) : G.Int(-150, 150);
    taxSum += tax;
    std::string t;
    if (G.Coin(92)) t += El("ram:CalculatedAmount", Amount(G, tax));
    if (G.Coin(92)) t += El("ram:TypeCode", G.Coin(95) ? "VAT" : "GST");
    if (G.Coin(20)) t += El("ram:ExemptionReason", "Exempt");
    if (G.Coin(92)) t += El("ram:BasisAmount", Amount(G, b));
    if (!key.first.empty()) t += El("ram:CategoryCode", G.Coin(4) ? " " + key.first + " " : key.first);
    if (G.Coin(20))
      t += El("ram:ExemptionReasonCode", G.PickS({"vatex-eu-132-1a", "VATEX-EU-AE", "VATEX-EU-IC", "FOO"}));
    // Up to two dates, for an element that may be repeated wrongly. The due date code below is
    // drawn on its own, so both may stand in one entry.
    const int pointDates = G.Coin(10) ? G.Int(1, 2) : 0;
    for (int i = 0; i < pointDates; ++i) t += El("ram:TaxPointDate", El("udt:DateString", "20240131", " format=\"102\""));
    if (G.Coin(15)) t += El("ram:DueDateTypeCode", G.PickS({"5", "29", "72", "35", "99"}));
    // An entry whose items have no rate leaves it out in half the cases and otherwise writes 0,
    // the rate its tax was computed with. Any rate that would be written is still dropped in 8 of
    // 100 cases.
    if (!(key.second < 0 && G.Coin(50)) && !G.Coin(8)) t += El("ram:RateApplicablePercent", std::to_string(rate));
    taxes += El("ram:ApplicableTradeTax", t);
  }
  set += taxes;
  if (G.Coin(20)) {
    std::string p;
    if (G.Coin(60)) p += Date102("ram:StartDateTime", "20240101");
    if (G.Coin(60)) p += Date102("ram:EndDateTime", G.PickS({"20240131", "20231201"}));
    set += El("ram:BillingSpecifiedPeriod", p);
  }
  set += acText;
  if (G.Coin(30)) {
    std::string t;
    if (G.Coin(60)) t += El("ram:Description", "30 Tage");
    if (G.Coin(50)) t += El("ram:DueDateDateTime", El("udt:DateTimeString", "20240228", " format=\"102\""));
    set += El("ram:SpecifiedTradePaymentTerms", t);
  }
  int64_t lineSum = 0, allow = 0, charge = 0;
  for (const TItem& l : lines) lineSum += l.Cents;
  for (const TItem& a : docAc) (a.Charge ? charge : allow) += a.Cents;
  std::string mt;
  auto total = [&](const char* AName, int64_t ACents, int AChance, const std::string& AAttrs = "") {
    if (!G.Coin(AChance)) return;
    // Once each: a second copy stops the artefact with a type error.
    mt += El(AName, Amount(G, G.Coin(88) ? ACents : ACents + G.Int(-300, 300)), AAttrs);
  };
  const int64_t exclusive = lineSum - allow + charge, inclusive = exclusive + taxSum;
  const int64_t prepaid = G.Coin(15) ? 1000 : 0, rounding = G.Coin(10) ? 1 : 0;
  total("ram:LineTotalAmount", lineSum, 85);
  if (charge || G.Coin(10)) total("ram:ChargeTotalAmount", charge, 80);
  if (allow || G.Coin(10)) total("ram:AllowanceTotalAmount", allow, 80);
  total("ram:TaxBasisTotalAmount", exclusive, 85);
  // The VAT total carries its currency in an attribute, which may differ from the invoice currency
  // or be missing. The value can be moved twice, here by up to 2.00 and in the lambda by up to
  // 3.00.
  total("ram:TaxTotalAmount", G.Coin(85) ? taxSum : taxSum + G.Int(-200, 200), 85,
        G.Coin(90) ? std::string(" currencyID=\"") + G.PickS({"EUR", "EUR", "EUR", "USD", "XEU"}) + "\"" : "");
  // Appended directly, not through the lambda: the total in the tax currency is a fixed 10.00 and
  // has no sum behind it.
  if (taxCurrency && G.Coin(60)) mt += El("ram:TaxTotalAmount", "10.00", " currencyID=\"DKK\"");
  if (rounding) total("ram:RoundingAmount", rounding, 100);
  total("ram:GrandTotalAmount", inclusive, 85);
  if (prepaid) total("ram:TotalPrepaidAmount", prepaid, 100);
  total("ram:DuePayableAmount", inclusive - prepaid + rounding, 85);
  if (G.Coin(88)) set += El("ram:SpecifiedTradeSettlementHeaderMonetarySummation", mt);
  if (G.Coin(15)) set += El("ram:InvoiceReferencedDocument", G.Coin(80) ? El("ram:IssuerAssignedID", "R-0") : El("ram:FormattedIssueDateTime", ""));
  if (G.Coin(92)) tx += El("ram:ApplicableHeaderTradeSettlement", set);
  if (G.Coin(95)) x += El("rsm:SupplyChainTradeTransaction", tx);
  // These four prefixes are the only ones bound here. An element with any other prefix would make
  // the fragment malformed, and the Saxon run would not end with the exit code 0 that
  // CompareWithArtefact asks for.
  return "<rsm:CrossIndustryInvoice xmlns:rsm=\"" + std::string(kEiCiiRsm) + "\" xmlns:ram=\"" + std::string(kEiCiiRam) +
         "\" xmlns:udt=\"" + std::string(kEiCiiUdt) + "\" xmlns:qdt=\"" + std::string(kEiCiiQdt) + "\">" + x +
         "</rsm:CrossIndustryInvoice>\n";
}

// The counterpart of OurRules for CII. Literals are gathered from ValidateCii.cpp alone; an id
// written elsewhere takes part in the comparison only through the families below or the table of
// syntax rules.
const TIds& OurCiiRules() {
  static const TIds r = [] {
    TIds out;
    static const std::regex re("\"((BR|CII-SR|CII-DT)-[A-Z0-9]+(-[0-9]+)?)\"");
    const std::string text = ReadText(std::string(ZEF_SOURCE_DIR) + "/einvoice/validate/zefEInvoice.ValidateCii.cpp");
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) out.insert((*it)[1]);
    for (const char* family : {"S", "Z", "E", "AE", "IC", "G", "O", "AF", "AG"})
      for (int n = 1; n <= 10; ++n) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "BR-%s-%02d", family, n);
        out.insert(buf);
      }
    out.insert({"BR-IC-11", "BR-IC-12"});
    for (const TeiSyntaxRuleInfo& i : EiSyntaxRules(sbCii)) out.insert(i.Id);
    return out;
  }();
  return r;
}

// Generates the fragments of one seed, judges them by both and reports every disagreement.
void CompareWithArtefact(const std::string& AXslt, std::string (*AFragment)(TGen&), const TIds& AOurs,
                         const std::map<std::string, std::string>& AKnown) {
  const uint64_t seed = TestSeed(kSeed);
  // One generator runs through all cases, so case 57 depends on the 57 before it. To see a single
  // case again, the whole run is repeated with its seed.
  TGen gen(seed);
  TTempDir temp;
  // If set, this names a directory in which the fragments, the reports and the list of
  // disagreements are left for a closer look; otherwise a temporary one is used. The tests write
  // the same file names there, so a later test replaces what an earlier one left.
  const char* keep = std::getenv("ZEF_FRAGMENTS_KEEP");
  const std::string root = keep ? keep : temp.Path();
  std::filesystem::create_directories(root + "/in");
  std::filesystem::create_directories(root + "/out");
  std::vector<std::string> cases;
  for (int i = 0; i < kCases; ++i) {
    cases.push_back(AFragment(gen));
    char name[32];
    std::snprintf(name, sizeof name, "/in/f%03d.xml", i);
    WriteText(root + name, cases.back());
  }
  // One Java process judges the whole directory, which saves a start per fragment. Each report
  // gets the name of its input, and the loop below relies on that to bring the two together.
  const auto r = RunProgram({"java", "-Xss8m", "-cp", kSaxon, "net.sf.saxon.Transform", "-s:" + root + "/in",
                             "-o:" + root + "/out", "-xsl:" + AXslt});
  // One fragment that the stylesheet cannot finish fails the whole comparison here. The generators
  // therefore avoid such input, as their notes on the type error say.
  ASSERT_EQ(r.ExitCode, 0) << r.Output;

  // The artefact's rules that ours report too.
  TIds universe;
  for (const std::string& id : ArtefactRules(AXslt))
    if (AOurs.count(id)) universe.insert(id);
  std::string log;
  std::map<std::string, int> byRule;
  int disagreements = 0;
  for (int i = 0; i < kCases; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/out/f%03d.xml", i);
    TIds fatal, warning;
    SvrlRules(ReadText(root + name), fatal, warning);
    TIds mine, mineWarning;
    // Our validator gets the very text that was written for Saxon, through the same loading as any
    // invoice.
    const auto inv = EiLoadInvoice(ToBytes(cases[size_t(i)]));
    const auto result = EiValidate(*inv);
    for (const TeiFinding& f : result->Findings()) {
      if (!universe.count(f.RuleId)) continue;
      if (f.Severity == svError) mine.insert(f.RuleId);
      if (f.Severity == svWarning) mineWarning.insert(f.RuleId);
    }
    // Severity counts. Where the artefact says fatal, a mere warning of ours is a disagreement.
    // Where it only warns, an error of ours is listed under onlyOurs by the second loop, and the
    // third loop leaves it out so that it is not reported twice.
    TIds onlyOfficial, onlyOurs;
    for (const std::string& id : fatal)
      if (universe.count(id) && !mine.count(id) && !AKnown.count(id)) onlyOfficial.insert(id);
    for (const std::string& id : mine)
      if (!fatal.count(id) && !AKnown.count(id)) onlyOurs.insert(id);
    // The artefact's warnings: ours must warn too (a warning of ours where the artefact is
    // silent is a tolerated difference below 1.00).
    for (const std::string& id : warning)
      if (universe.count(id) && !mineWarning.count(id) && !mine.count(id) && !AKnown.count(id)) onlyOfficial.insert(id);
    if (onlyOfficial.empty() && onlyOurs.empty()) continue;
    ++disagreements;
    log += std::to_string(i) + " official [" + Join(onlyOfficial) + "] ours [" + Join(onlyOurs) + "]\n";
    for (const std::string& id : onlyOfficial) ++byRule[id + " official only"];
    for (const std::string& id : onlyOurs) ++byRule[id + " ours only"];
    // The first twenty disagreements are printed with their XML. The rest are still counted by
    // rule in the summary, which usually shows better than single cases where one cause lies
    // behind many.
    if (disagreements <= 20)
      ADD_FAILURE() << "seed " << seed << ", case " << i << ": official only [" << Join(onlyOfficial)
                    << "], ours only [" << Join(onlyOurs) << "]\n"
                    << cases[size_t(i)];
  }
  if (keep) WriteText(root + "/disagreements.txt", log);
  std::string summary;
  for (const auto& [k, n] : byRule) summary += k + ": " + std::to_string(n) + "\n";
  EXPECT_EQ(disagreements, 0) << "seed " << seed << "\n" << summary;
}

TEST(ValidateFragments, SameRulesAsTheOfficialUblArtefact) {
  ZEF_REQUIRE_TOOLS("java");
  ZEF_REQUIRE_FILES(kSaxon, kArtefacts + "/EN16931-UBL-validation.xslt");
  // Stylesheet, generator, rule list and known differences have to belong to the same syntax. With
  // a list of the other one the common set shrinks, and the test would pass while comparing less.
  CompareWithArtefact(kArtefacts + "/EN16931-UBL-validation.xslt", Fragment, OurRules(), KnownDifferences());
}

TEST(ValidateFragments, SameRulesAsTheOfficialCiiArtefact) {
  ZEF_REQUIRE_TOOLS("java");
  ZEF_REQUIRE_FILES(kSaxon, kArtefacts + "/EN16931-CII-validation.xslt");
  CompareWithArtefact(kArtefacts + "/EN16931-CII-validation.xslt", CiiFragment, OurCiiRules(), KnownCiiDifferences());
}

// ---- Syntax rules, fragment by fragment ----

// Syntax rules where ours and the artefact may disagree on the generated fragments, with the
// reason.
const std::map<std::string, std::string>& KnownSyntaxDifferences() {
  // Empty: no syntax rule is excused in either direction.
  static const std::map<std::string, std::string> k = {};
  return k;
}

// A small element tree that prints as XML.
struct TEl {
  std::string Name, Text;
  std::vector<std::pair<std::string, std::string>> Attrs;
  std::vector<std::unique_ptr<TEl>> Kids;
  TEl* Parent = nullptr;
  // The result is owned by Kids and stays valid as long as this element does.
  TEl* Add(const std::string& AName) {
    Kids.push_back(std::make_unique<TEl>());
    Kids.back()->Name = AName;
    Kids.back()->Parent = this;
    return Kids.back().get();
  }
  std::string Xml() const {
    std::string s = "<" + Name;
    for (const auto& [k, v] : Attrs) s += " " + k + "=\"" + v + "\"";
    s += ">" + Text;
    for (const auto& k : Kids) s += k->Xml();
    return s + "</" + Name + ">";
  }
};

std::string Unescape(std::string AText) {
  // The ampersand comes last. Done first, it would turn "&amp;lt;" into "&lt;" and the next step
  // into "<", one level too far. After each replacement the search goes on behind the inserted
  // text.
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&apos;", "'"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
    for (size_t at = 0; (at = AText.find(from, at)) != std::string::npos; at += to.size()) AText.replace(at, from.size(), to);
  }
  return AText;
}

// The test text of every rule of the artefact, by id.
std::map<std::string, std::string> ArtefactTests(const std::string& AXslt) {
  std::map<std::string, std::string> r;
  const std::string text = ReadText(AXslt);
  // Expects the test as the first attribute and the id as the first child of the failed assert. If
  // a rule is written out in several places, the last one found is kept. A rule in any other shape
  // is missing from the map, and CompareSyntaxRules stops on that.
  static const std::regex re("<svrl:failed-assert test=\"([^\"]*)\">\\s*<xsl:attribute name=\"id\">([^<]*)</xsl:attribute>");
  for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) r[(*it)[2]] = Unescape((*it)[1]);
  return r;
}

// Empty parts are kept: "a//b" split on "/" gives "a", "" and "b". The result has at least one
// entry, even for an empty text, so callers may use its first and last without asking. ASep must
// not be empty, or the loop would not advance.
std::vector<std::string> SplitOn(const std::string& AText, const std::string& ASep) {
  std::vector<std::string> r;
  for (size_t at = 0;;) {
    const size_t next = AText.find(ASep, at);
    r.push_back(AText.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) return r;
    at = next + ASep.size();
  }
}

// Rule says for which rule the fragment was built and is used in messages only. The fragment
// itself is judged by all syntax rules.
struct TSyntaxCase {
  std::string Rule, Xml;
};

// Fragments for one rule: its context element alone, then with the paths its test names, one by
// one, all of them, twice, with and without their attributes, and texts from the test's
// literals.
void SyntaxFragments(TGen& G, TeiSyntaxBinding ABinding, const TeiSyntaxRuleInfo& ARule, const std::string& ATest,
                     std::vector<TSyntaxCase>& AOut) {
  const bool cii = ABinding == sbCii;
  // A path as the tests write it: an optional "../" or "/", then element names with prefix or
  // attributes, joined by "/". Names without a prefix, such as functions, do not match.
  static const std::regex pathRe("(\\.\\./|/)?(?:[a-z]+:[A-Za-z][A-Za-z0-9]*|@[A-Za-z]+)(?:/(?:[a-z]+:[A-Za-z][A-Za-z0-9]*|@[A-Za-z]+))*");
  static const std::regex litRe("'([^']*)'");
  std::vector<std::string> paths, literals;
  // Three steps clear away what pathRe would misread. Axis steps such as self::ram:ID are
  // conditions and not paths. Function names go, as "xs:decimal(" would otherwise pass for an
  // element. And "/(" becomes "/", so that the path in front stays joined to the first name inside
  // the parentheses.
  std::string stripped = std::regex_replace(ATest, std::regex("(self|ancestor)::[a-z]+:[A-Za-z]+"), "");
  stripped = std::regex_replace(stripped, std::regex("[a-z-]+\\("), "(");
  stripped = std::regex_replace(stripped, std::regex("/\\("), "/");
  // "a/b[c/d = 'x']/e": the path without its predicate, and the predicate's paths below "a/b".
  {
    static const std::regex predRe("((?:[a-z]+:[A-Za-z0-9]+/)*[a-z]+:[A-Za-z0-9]+)\\[([^\\[\\]]*)\\]");
    std::string flat = stripped;
    // Each round removes the innermost predicates, so three rounds reach three levels.
    // "a:b[c:d]/e:f" adds the path a:b/c:d and leaves a:b/e:f for the search below. Two predicates
    // in a row, "a:b[c:d][e:f]", need two rounds, as the second has its element in front of it
    // only after the first is gone.
    for (int round = 0; round < 3; ++round) {
      std::string next;
      std::smatch m;
      std::string rest = flat;
      bool any = false;
      while (std::regex_search(rest, m, predRe)) {
        any = true;
        const std::string prefix = m[1], inner = m[2];
        for (std::sregex_iterator it(inner.begin(), inner.end(), pathRe), end; it != end; ++it) {
          const std::string q = (*it)[0];
          // A path that starts at the root or climbs with ".." is not below the prefix and is not
          // joined to it.
          if (q.rfind("/", 0) != 0 && q.rfind("..", 0) != 0) paths.push_back(prefix + "/" + q);
        }
        // Must come before rest is replaced: the match points into rest, and its prefix and suffix
        // are lost once that string changes.
        next += std::string(m.prefix()) + prefix;
        rest = m.suffix();
      }
      flat = next + rest;
      if (!any) break;
    }
    stripped = flat;
  }
  for (std::sregex_iterator it(stripped.begin(), stripped.end(), pathRe), end; it != end; ++it) {
    // The leading slash is dropped. A path from the document element, such as
    // /rsm:CrossIndustryInvoice/rsm:ExchangedDocument, is recognised by its first name in place()
    // and set below the root again.
    std::string p = (*it)[0];
    if (p.rfind("/", 0) == 0 && p.rfind("//", 0) != 0 && (p.find("rsm:CrossIndustryInvoice") == 1)) p = p.substr(1);
    else if (p.rfind("/", 0) == 0) p = p.substr(1);
    paths.push_back(p);
  }
  // "(a|b)/c": each alternative with the rest.
  {
    static const std::regex unionRe("\\(\\s*([a-z]+:[A-Za-z]+(?:\\s*\\|\\s*[a-z]+:[A-Za-z]+)+)\\s*\\)((?:/[a-z@]+:?[A-Za-z]+)*)");
    for (std::sregex_iterator it(ATest.begin(), ATest.end(), unionRe), end; it != end; ++it)
      for (std::string alt : SplitOn(std::regex_replace(std::string((*it)[1]), std::regex("\\s"), ""), "|"))
        paths.push_back(alt + std::string((*it)[2]));
  }
  for (std::sregex_iterator it(ATest.begin(), ATest.end(), litRe), end; it != end; ++it) literals.push_back((*it)[1]);
  // Marks where the test's own literals end and the general ones, added next, begin. text() draws
  // from the first part in 70 of 100 cases and otherwise from the whole list, which the general
  // ones keep from being empty.
  const size_t own = literals.size();
  for (const char* v : {"false", "true", "VAT", "130", "916", "20240131", "x", "1.005", "10.00", "SEPA"}) literals.push_back(v);
  // Mostly the test's own literals, so that its comparisons come true as often as not.
  auto text = [&] { return own && G.Coin(70) ? literals[size_t(G.Int(0, int(own) - 1))] : G.Pick(literals); };

  // A context is a list of alternatives. Each is a path, followed by conditions behind "#". For
  // "//cac:AllowanceCharge#charge=true" the path is //cac:AllowanceCharge, and the condition asks
  // for a charge indicator with the text true.
  const std::vector<std::string> alts = SplitOn(ARule.Context, " | ");
  // Builds one fragment: draws an alternative, lays down its elements as the context, fulfils its
  // conditions, then places the given paths relative to it. As the alternative is drawn anew each
  // time, one rule's fragments spread over its contexts.
  auto build = [&](int AVariant, const std::vector<std::string>& APaths) {
    const std::string alt = alts[size_t(G.Int(0, int(alts.size()) - 1))];
    std::vector<std::string> parts = SplitOn(alt, "#");
    std::string path = parts[0];
    // A path that does not begin with "//" starts at the document, so its first step is the
    // document element. Any other may stand anywhere and needs a root chosen for it.
    const bool anchored = path.rfind("//", 0) != 0;
    while (!path.empty() && path[0] == '/') path.erase(0, 1);
    std::vector<std::string> steps = SplitOn(path, "/");
    std::string ends;
    for (size_t i = 1; i < parts.size(); ++i)
      if (parts[i].rfind("ends=", 0) == 0) ends = parts[i].substr(5);
    // A context such as "ram:*" with a condition on the end of the name needs a real name. The
    // table gives names for each ending; an ending that is not in it makes at() throw, so a new
    // one in the rule table has to be added here too.
    if (steps.back().find('*') != std::string::npos) {
      static const std::map<std::string, std::vector<std::string>> kNames = {
          {"ID", {"ID", "GlobalID", "IBANID", "URIID"}},
          {"DocumentContextParameter", {"GuidelineSpecifiedDocumentContextParameter", "BusinessProcessSpecifiedDocumentContextParameter"}},
          {"ReferencedDocument", {"AdditionalReferencedDocument", "InvoiceReferencedDocument", "BuyerOrderReferencedDocument", "ContractReferencedDocument"}},
          {"Amount", {"LineTotalAmount", "ChargeAmount", "BasisAmount", "TaxTotalAmount", "Amount", "PriceAmount"}},
          {"Quantity", {"BilledQuantity", "BasisQuantity"}},
          {"TradeTax", {"ApplicableTradeTax", "CategoryTradeTax"}},
          {"BinaryObject", {"EmbeddedDocumentBinaryObject", "AttachmentBinaryObject"}}};
      const std::string prefix = steps.back() == "*" ? (cii ? "ram" : "cbc") : steps.back().substr(0, steps.back().find(':'));
      steps.back() = prefix + ":" + G.Pick(kNames.at(ends));
    }
    TEl doc;
    TEl* top = nullptr;
    TEl* ctx = nullptr;
    const std::string root = cii ? "rsm:CrossIndustryInvoice" : (G.Coin(20) ? "cn:CreditNote" : "ubl:Invoice");
    size_t from = 0;
    if (anchored) {
      doc.Name = steps[0];
      from = 1;
    } else {
      doc.Name = root;
      // The path begins with the document element itself, which must not be nested in a second
      // one.
      if (steps[0] == "ubl:Invoice" || steps[0] == "cn:CreditNote" || steps[0] == root) {
        doc.Name = steps[0];
        from = 1;
      } else if (G.Coin(50)) {
        // Somewhere deeper, as in a real document.
        static const std::vector<std::string> kCiiParents = {
            "rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeSettlement",
            "rsm:SupplyChainTradeTransaction/ram:IncludedSupplyChainTradeLineItem/ram:SpecifiedLineTradeSettlement",
            "rsm:SupplyChainTradeTransaction/ram:IncludedSupplyChainTradeLineItem/ram:SpecifiedLineTradeAgreement/ram:GrossPriceProductTradePrice",
            "rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeAgreement/ram:SellerTradeParty"};
        static const std::vector<std::string> kUblParents = {"cac:InvoiceLine", "cac:InvoiceLine/cac:Price", "cac:AccountingSupplierParty/cac:Party",
                                                             "cac:PaymentMeans", "cac:Delivery"};
        top = &doc;
        for (const std::string& s : SplitOn(G.Pick(cii ? kCiiParents : kUblParents), "/")) top = top->Add(s);
      }
    }
    if (!top) top = &doc;
    ctx = top;
    for (size_t i = from; i < steps.size(); ++i) ctx = ctx->Add(steps[i]);
    if (steps.size() == from) ctx = &doc;
    // Fulfils the conditions, since without them the rule would not look at this element at all
    // and the fragment would prove nothing about it.
    for (size_t i = 1; i < parts.size(); ++i) {
      if (parts[i] == "format102") ctx->Attrs.push_back({"format", "102"});
      if (parts[i] == "charge=false") ctx->Add("cbc:ChargeIndicator")->Text = "false";
      if (parts[i] == "charge=true") ctx->Add("cbc:ChargeIndicator")->Text = "true";
    }
    // Variant 6 places every path twice below the same parents, with the test's own texts.
    const bool same = AVariant == 6;
    // Walks from the context along one path, reusing or creating elements, and ends with a text or
    // an attribute. Relative steps climb first; at the root they stay where they are.
    auto place = [&](const std::string& APath, bool AAttrs) {
      TEl* at = ctx;
      std::string p = APath;
      while (p.rfind("../", 0) == 0) {
        if (at->Parent) at = at->Parent;
        p = p.substr(3);
      }
      if (p.rfind(doc.Name + "/", 0) == 0) {
        at = &doc;
        p = p.substr(doc.Name.size() + 1);
      }
      const std::vector<std::string> steps = SplitOn(p, "/");
      for (size_t k = 0; k < steps.size(); ++k) {
        const std::string& s = steps[k];
        if (s.empty()) continue;
        // The last element of a path is always a new one, so that a path placed twice counts two.
        const bool leaf = k + 1 == steps.size() || (k + 2 == steps.size() && steps[k + 1][0] == '@');
        if (s[0] == '@') {
          // An attribute is not written twice on one element, as that would not be well-formed
          // XML. The first value stays.
          bool seen = false;
          for (const auto& a : at->Attrs) seen = seen || a.first == s.substr(1);
          if (AAttrs && !seen) at->Attrs.push_back({s.substr(1), text()});
          break;
        }
        TEl* next = nullptr;
        // Elements on the way are shared in 60 of 100 cases, and in variant 6 every time, so that
        // repeated leaves end up beside each other below one parent. Otherwise they get parents of
        // their own, and a rule that counts per parent sees one in each. Of several candidates the
        // last is taken.
        if (!leaf && (same || G.Coin(60)))
          for (auto& k : at->Kids)
            if (k->Name == s) next = k.get();
        at = next ? next : at->Add(s);
      }
      // Only a fresh, empty element gets a text, never the context itself. A fifth stay empty
      // except in variant 6, where all get the test's first literal if it has one, so that
      // repeated elements also have equal values.
      if (at != ctx && at->Kids.empty() && at->Text.empty() && (same || G.Coin(80)))
        at->Text = same && own ? literals[0] : text();
    };
    // 0 leaves the context bare, 1 places every path once with attributes, 2 every path twice with
    // attributes at random, 6 twice with equal texts. 3 to 5 take about half of the paths and then
    // one more for certain, so that they do not come out bare when there are paths.
    switch (AVariant) {
      case 0: break;
      case 1: for (const std::string& p : APaths) place(p, true); break;
      case 2: for (int k = 0; k < 2; ++k) for (const std::string& p : APaths) place(p, G.Coin(50)); break;
      case 6: for (int k = 0; k < 2; ++k) for (const std::string& p : APaths) place(p, true); break;
      default:
        for (const std::string& p : APaths)
          if (G.Coin(50)) place(p, G.Coin(60));
        if (!APaths.empty()) place(G.Pick(APaths), G.Coin(50));
    }
    std::string xml = doc.Xml();
    const std::string ns = cii ? " xmlns:rsm=\"" + std::string(kEiCiiRsm) + "\" xmlns:ram=\"" + std::string(kEiCiiRam) +
                                     "\" xmlns:udt=\"" + std::string(kEiCiiUdt) + "\" xmlns:qdt=\"" + std::string(kEiCiiQdt) + "\""
                               : " xmlns:ubl=\"" + std::string(kEiUblInvoice) + "\" xmlns:cn=\"" + std::string(kEiUblCreditNote) +
                                     "\" xmlns:cac=\"" + std::string(kEiUblCac) + "\" xmlns:cbc=\"" + std::string(kEiUblCbc) +
                                     "\" xmlns:ext=\"urn:oasis:names:specification:ubl:schema:xsd:CommonExtensionComponents-2\"";
    // Puts the declarations behind the name in the start tag: for "<ubl:Invoice>" at position 12,
    // just before the ">". All prefixes of the syntax are declared, whether the fragment uses them
    // or not.
    xml.insert(1 + doc.Name.size(), ns);
    AOut.push_back({ARule.Id, xml + "\n"});
  };
  // Seven variants with all paths, then one fragment for each path alone. A rule with five paths,
  // repeats included, thus gives twelve fragments.
  for (int v = 0; v < 7; ++v) build(v, paths);
  for (const std::string& p : paths) build(1, {p});
}

// True for the ids of the syntax rules of either artefact. The BR rules, which these bare
// fragments break in great number, are left to the tests with the fuller fragments.
bool IsSyntaxRule(const std::string& AId) {
  for (const char* p : {"CII-DT-", "CII-SR-", "UBL-DT-", "UBL-SR-", "UBL-CR-"})
    if (AId.rfind(p, 0) == 0) return true;
  return false;
}

void CompareSyntaxRules(TeiSyntaxBinding ABinding, const std::string& AXslt) {
  const uint64_t seed = TestSeed(kSeed);
  TGen gen(seed);
  const auto tests = ArtefactTests(AXslt);
  std::vector<TSyntaxCase> cases;
  for (const TeiSyntaxRuleInfo& r : EiSyntaxRules(ABinding)) {
    // Stops before Saxon is started: a rule without code, or one the stylesheet does not have,
    // makes the comparison pointless. The second check also keeps at() below from throwing.
    ASSERT_NE(r.Kind, '?') << r.Id << " is marked as written out but has no code";
    ASSERT_TRUE(tests.count(r.Id)) << r.Id;
    SyntaxFragments(gen, ABinding, r, tests.at(r.Id), cases);
  }
  TTempDir temp;
  const char* keep = std::getenv("ZEF_FRAGMENTS_KEEP");
  const std::string root = keep ? keep : temp.Path();
  // Old reports have to go when the directory is kept from an earlier run. A fragment without a
  // report is skipped below, and a stale file of the same name would be taken for its report.
  // Whatever else lies in these two subdirectories is deleted with them.
  std::filesystem::remove_all(root + "/in");
  std::filesystem::remove_all(root + "/out");
  std::filesystem::create_directories(root + "/in");
  std::filesystem::create_directories(root + "/out");
  for (size_t i = 0; i < cases.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/in/s%05zu.xml", i);
    WriteText(root + name, cases[i].Xml);
  }
  // A fragment the artefact stops on (a type error of its XPath) has no report and is left out.
  RunProgram({"java", "-Xss8m", "-cp", kSaxon, "net.sf.saxon.Transform", "-s:" + root + "/in", "-o:" + root + "/out",
              "-xsl:" + AXslt});
  const auto& known = KnownSyntaxDifferences();
  std::map<std::string, int> byRule;
  // Fragments without a usable report do not count as disagreements. judged makes up for that: if
  // Saxon failed altogether, no disagreement would be found, and only the check at the end that
  // more than nine tenths were judged would fail the test.
  int disagreements = 0, judged = 0;
  std::string log;
  for (size_t i = 0; i < cases.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/out/s%05zu.xml", i);
    if (!FileExists(root + name)) continue;
    const std::string svrl = ReadText(root + name);
    // A report without its closing tag was broken off. Its missing rules would look like rules
    // that only we report.
    if (svrl.find("</svrl:schematron-output>") == std::string::npos) continue;
    ++judged;
    TIds fatal, warning, mine, mineWarning;
    SvrlRules(svrl, fatal, warning);
    const auto inv = EiLoadInvoice(ToBytes(cases[i].Xml));
    const auto result = EiValidate(*inv);
    for (const TeiFinding& f : result->Findings())
      if (IsSyntaxRule(f.RuleId)) (f.Severity == svError ? mine : mineWarning).insert(f.RuleId);
    TIds onlyOfficial, onlyOurs;
    // Adds the syntax rules that are in A but not in B. It is applied to errors and warnings apart
    // and in both directions, so the severity must agree exactly: a rule fatal there and a warning
    // here appears in both lists.
    auto diff = [&](const TIds& A, const TIds& B, TIds& AOnly) {
      for (const std::string& id : A)
        if (IsSyntaxRule(id) && !B.count(id) && !known.count(id)) AOnly.insert(id);
    };
    diff(fatal, mine, onlyOfficial);
    diff(warning, mineWarning, onlyOfficial);
    diff(mine, fatal, onlyOurs);
    diff(mineWarning, warning, onlyOurs);
    if (onlyOfficial.empty() && onlyOurs.empty()) continue;
    ++disagreements;
    for (const std::string& id : onlyOfficial) ++byRule[id + " official only"];
    for (const std::string& id : onlyOurs) ++byRule[id + " ours only"];
    log += std::to_string(i) + " (" + cases[i].Rule + ") official [" + Join(onlyOfficial) + "] ours [" + Join(onlyOurs) + "]\n";
    if (disagreements <= 15)
      ADD_FAILURE() << "seed " << seed << ", fragment " << i << " for " << cases[i].Rule << ": official only ["
                    << Join(onlyOfficial) << "], ours only [" << Join(onlyOurs) << "]\n"
                    << cases[i].Xml;
  }
  if (keep) WriteText(root + "/disagreements.txt", log);
  std::string summary;
  for (const auto& [k, n] : byRule) summary += k + ": " + std::to_string(n) + "\n";
  // Nearly every fragment gets its report.
  EXPECT_GT(judged, int(cases.size()) * 9 / 10);
  EXPECT_EQ(disagreements, 0) << "seed " << seed << ", " << judged << " of " << cases.size() << " fragments judged\n"
                              << summary;
}

// Every syntax rule of both artefacts is in the table, and every one the table leaves to code
// has its code.
TEST(ValidateFragments, EverySyntaxRuleOfBothArtefactsIsJudged) {
  // Both directions are asked. Each entry of our table must have its code, and each syntax rule
  // found in the stylesheet must be in the table.
  for (const auto& [binding, xslt] : {std::pair{sbCii, kArtefacts + "/EN16931-CII-validation.xslt"},
                                      std::pair{sbUbl, kArtefacts + "/EN16931-UBL-validation.xslt"}}) {
    TIds ours;
    for (const TeiSyntaxRuleInfo& r : EiSyntaxRules(binding)) {
      EXPECT_NE(r.Kind, '?') << r.Id;
      ours.insert(r.Id);
    }
    // The number of distinct ids per syntax. It also catches an entry that is lost or listed twice
    // in place of another when no stylesheet is at hand, and has to be changed together with the
    // table.
    EXPECT_EQ(ours.size(), binding == sbCii ? 583u : 756u);
    if (!FileExists(xslt)) continue;
    for (const std::string& id : ArtefactRules(xslt))
      if (IsSyntaxRule(id) && id.rfind(binding == sbCii ? "CII-" : "UBL-", 0) == 0) EXPECT_TRUE(ours.count(id)) << id;
  }
}

// Contexts repeated by the ten thousand each ask the whole document once per document, not once
// per context: one finding each, and no quadratic walk.
TEST(ValidateFragments, RepeatedSyntaxContextsStayLinear) {
  constexpr int kCount = 20000;
  std::string ubl;
  // Each round adds an empty payee and a payment means with an identifier of its own. UBL-SR-19 is
  // then broken at every payee, 20000 times, while UBL-SR-44 asks about the identifiers of the
  // whole document and is to be reported once.
  for (int i = 0; i < kCount; ++i)
    ubl += "<cac:PayeeParty/><cac:PaymentMeans><cbc:PaymentID>" + std::to_string(i) + "</cbc:PaymentID></cac:PaymentMeans>";
  std::string cii;
  for (int i = 0; i < kCount; ++i)
    cii += "<ram:ApplicableHeaderTradeSettlement><ram:ApplicableTradeTax><ram:DueDateTypeCode>" + std::to_string(i) +
           "</ram:DueDateTypeCode></ram:ApplicableTradeTax></ram:ApplicableHeaderTradeSettlement>";
  cii = "<rsm:CrossIndustryInvoice xmlns:rsm=\"" + std::string(kEiCiiRsm) + "\" xmlns:ram=\"" + std::string(kEiCiiRam) +
        "\"><rsm:SupplyChainTradeTransaction>" + cii + "</rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>";
  // CPU time over all three documents together, parsing included. A walk over the whole document
  // for each of the 20000 contexts would mean work in the order of 20000 times 20000.
  const double start = CpuSeconds();
  for (const auto& [xml, rule, times] : {std::tuple{UblDocument(false, ubl), "UBL-SR-19", kCount},
                                         std::tuple{UblDocument(false, ubl), "UBL-SR-44", 1},
                                         std::tuple{cii, "CII-SR-462", kCount}}) {
    const auto result = EiValidate(*EiLoadInvoice(ToBytes(xml)));
    int n = 0;
    for (const TeiFinding& f : result->Findings()) n += f.RuleId == rule;
    EXPECT_EQ(n, times) << rule;
  }
  EXPECT_TRUE(NoHang(start));
}

// A finding names the element where the element's own path does: same-named siblings counted,
// also beside a sibling whose name is too long to share.
TEST(ValidateFragments, SyntaxFindingsNameTheirElementByItsPath) {
  // The line item is left open on purpose, so that codes can be put inside it; each use below
  // closes it.
  const std::string item = "<ram:IncludedSupplyChainTradeLineItem><ram:AssociatedDocumentLineDocument/>";
  const std::string code = "<ram:DescriptionCode>1</ram:DescriptionCode>";
  for (const bool longSibling : {false, true}) {
    // Three line items: the first without a description code, the second with one, the third with
    // two. Between the first and the second stand siblings of other names, which must not be
    // counted in the index.
    const std::string body = item + "</ram:IncludedSupplyChainTradeLineItem><ram:ApplicableHeaderTradeAgreement/>" +
                             (longSibling ? "<ram:" + std::string(600, 'L') + "/>" : std::string()) + item + code +
                             "</ram:IncludedSupplyChainTradeLineItem>" + item + code + code +
                             "</ram:IncludedSupplyChainTradeLineItem>";
    const auto doc = TeiXmlDocument::ParseString("<rsm:CrossIndustryInvoice xmlns:rsm=\"" + std::string(kEiCiiRsm) +
                                                 "\" xmlns:ram=\"" + std::string(kEiCiiRam) +
                                                 "\"><rsm:SupplyChainTradeTransaction>" + body +
                                                 "</rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>");
    std::vector<std::string> expected, found;
    // Takes the path the element itself reports as the measure. Only the items that have a code
    // count, so two paths are expected, and the third item adds one although it holds two codes.
    for (const TeiXmlNode* line : doc->Root()->GetChild(0)->FindAll(kEiCiiRam, "IncludedSupplyChainTradeLineItem"))
      if (const TeiXmlNode* c = line->Find(kEiCiiRam, "DescriptionCode")) expected.push_back(c->Path());
    std::vector<TeiFinding> out;
    EiJudgeSyntax(sbCii, doc->Root(), out);
    for (const TeiFinding& f : out)
      if (f.RuleId == "CII-SR-035") found.push_back(f.Location);
    ASSERT_EQ(expected.size(), 2u);
    // Fixes what Path() has to say. Without this, finding and expectation could agree on the same
    // wrong index.
    EXPECT_NE(expected[1].find("IncludedSupplyChainTradeLineItem[3]/DescriptionCode[1]"), std::string::npos);
    EXPECT_EQ(found, expected) << longSibling;
  }
}

// The syntax findings of the full test invoice in both syntaxes, a line each; empty where
// AUnshared asks for elements that keep their own names and they do not.
std::string SyntaxFindingsOfTheFullInvoice(bool AUnshared) {
  const auto inv = MakeFullInvoice(false);
  std::string r;
  for (const TeiSyntaxBinding b : {sbCii, sbUbl}) {
    const auto doc = TeiXmlDocument::ParseString(b == sbCii ? EiWriteCii(*inv, csEN16931, nullptr)->SaveToString(true)
                                                            : EiWriteUbl(*inv, false)->SaveToString(true));
    // A name id other than 0 means the name is still shared, so the case asked for did not come
    // about. The empty result tells the caller, where findings of shared elements would make the
    // comparison pass without testing anything.
    if (AUnshared && doc->Root()->NameId() != 0) return "";
    std::vector<TeiFinding> out;
    EiJudgeSyntax(b, doc->Root(), out);
    for (const TeiFinding& f : out) r += f.RuleId + " " + f.Location + "\n";
  }
  return r;
}

// Runs in the child process of the test below and gives its exit code: 0 when the findings are
// written, 2 when the names were still shared.
int WriteFindingsWithTheStoreFull(const std::string& APath) {
  // 70001 different names use up the bound before the invoice is read. The nodes are dropped at
  // once; it is their names that are to stay in the store. Filling has to come first, as names met
  // earlier would already be shared.
  for (int i = 0; i <= 70000; ++i) TeiXmlNode("urn:zef:fill", "n" + std::to_string(i));
  const std::string r = SyntaxFindingsOfTheFullInvoice(true);
  if (r.empty()) return 2;
  WriteText(APath, r);
  return 0;
}

// Elements past the bound of shared names are judged by their names as the others are: a
// fresh process fills the store first and writes its findings for this one to compare.
TEST(ValidateFragments, SyntaxRulesJudgeElementsOfUnsharedNamesAlike) {
  // In this style the child starts the test program anew and does not go on from a copy of this
  // process. Its store is thus free of names that other tests have left, and filling it there
  // leaves this process as it was.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = ::testing::TempDir() + "zef-unshared-findings-";
  // The argument is evaluated only in the child, where getppid() is the id of this process, so
  // both sides arrive at the same file name without passing it on. std::_Exit ends the child
  // without running destructors of static objects.
  EXPECT_EXIT(std::_Exit(WriteFindingsWithTheStoreFull(path + std::to_string(getppid()))),
              ::testing::ExitedWithCode(0), "");
  const std::string written = path + std::to_string(getpid());
  const std::string unshared = ReadText(written);
  std::remove(written.c_str());
  const std::string shared = SyntaxFindingsOfTheFullInvoice(false);
  // Makes sure that there are findings of both syntaxes to compare; two empty texts would be equal
  // as well.
  EXPECT_NE(shared.find("CII-SR-"), std::string::npos);
  EXPECT_NE(shared.find("UBL-SR-"), std::string::npos);
  EXPECT_EQ(unshared, shared);
}

TEST(ValidateFragments, SyntaxRulesAsTheOfficialCiiArtefact) {
  ZEF_REQUIRE_TOOLS("java");
  ZEF_REQUIRE_FILES(kSaxon, kArtefacts + "/EN16931-CII-validation.xslt");
  CompareSyntaxRules(sbCii, kArtefacts + "/EN16931-CII-validation.xslt");
}

TEST(ValidateFragments, SyntaxRulesAsTheOfficialUblArtefact) {
  ZEF_REQUIRE_TOOLS("java");
  ZEF_REQUIRE_FILES(kSaxon, kArtefacts + "/EN16931-UBL-validation.xslt");
  CompareSyntaxRules(sbUbl, kArtefacts + "/EN16931-UBL-validation.xslt");
}

}  // namespace zefEInvoice_ValidateFragments_test
