// Our EN 16931 verdicts beside the official validation artefacts (compiled Schematron run by
// Saxon-HE): the same invoices, written as CII and as UBL, must name the same business rules,
// for every rule our validator implements.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/model/zefEInvoice.CodeLists.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Ubl.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "tests/einvoice/CiiTestInvoice.h"
#include "tests/einvoice/EInvoiceTestSupport.h"
#include "tests/einvoice/RuleTestInvoice.h"

namespace zefEInvoice_ValidateArtefacts_test {

using namespace zef::test;

const std::string kArtefacts = "/work/shared/data/einvoice/en16931-validation";
const std::string kSaxon = "/usr/share/java/Saxon-HE.jar";
constexpr char kEn16931[] = "urn:cen.eu:en16931:2017";

using TIds = std::set<std::string>;

// Where the two may disagree, each with its reason: the two bindings of the artefacts differ,
// an artefact's test misses its rule's text, or our rules are worded otherwise (both texts
// quoted). Key: case name and syntax ("*" for both); value: the rule ids that may differ.
const std::map<std::string, TIds>& KnownDifferences() {
  static const std::map<std::string, TIds> k = {
      // The UBL artefact also fails a breakdown entry that no line or allowance uses; the rule
      // (and the CII artefact) asks only that a category in use has its entry.
      {"no-line-category.ubl", {"BR-S-01"}},
      {"no-lines.ubl", {"BR-S-01"}},
      // The other way round for E: the CII artefact fails the full invoice's breakdown entry E
      // that no line uses, the UBL artefact and we do not ("A code used only in the
      // breakdown ... rule 01 holds").
      {"full.cii", {"BR-E-01"}},
      // The UBL artefact's BR-17 also fails a payee that shares the seller's name or an
      // identifier (the full invoice's payee has the seller's GLN); the rule asks for the
      // payee's name, which is there.
      {"full.ubl", {"BR-17"}},
      {"full-calculated.ubl", {"BR-17"}},
      // The CII binding's country list predates South Sudan and keeps the Netherlands
      // Antilles (see CodeListsAreThoseOfTheRelease); ours is today's, like the UBL binding's.
      // UBL carries the creditor identifier BT-90 as a seller's or payee's identifier with
      // scheme SEPA, which its artefact lets pass; CII has an element of its own for BT-90, so
      // its artefact rejects SEPA as a GlobalID scheme, which our CII writer still writes.
      {"sepa-seller-id.cii", {"BR-CL-10"}},
      {"sepa-payee-id.cii", {"BR-CL-10"}},
      {"country-south-sudan.cii", {"BR-CL-14"}},
      {"country-netherlands-antilles.cii", {"BR-CL-14"}},
      // The UBL artefact excuses a wrong VAT total when there is no breakdown at all; the CII
      // artefact and our BR-CO-14 compare it with the sum of no entries, zero.
      {"no-vat-breakdown.ubl", {"BR-CO-14"}},
      {"category-S-no-breakdown.ubl", {"BR-CO-14"}},
      {"category-L-no-breakdown.ubl", {"BR-CO-14"}},
      {"category-M-no-breakdown.ubl", {"BR-CO-14"}},
      // The UBL artefact checks the country only inside an address element, which is not
      // written when the address is empty; the CII artefact and we check it always.
      {"no-seller-address.ubl", {"BR-09"}},
      {"no-buyer-address.ubl", {"BR-11"}},
      {"tax-representative-no-address.ubl", {"BR-20"}},
      // The CII artefact checks a credit transfer's account only where an account element
      // exists; without an account id none is written, so only the UBL artefact sees it.
      {"transfer-no-account.cii", {"BR-61"}},
      // The CII artefact's BR-DEC-15 also fails when the VAT total in the tax currency is
      // missing altogether (BR-53 says that); the UBL artefact and we check only its decimals.
      {"tax-currency-no-total.cii", {"BR-DEC-15"}},
      // The UBL artefact computes with a missing price, rate or taxable amount and fails the
      // rules on it (BR-26, BR-48, BR-45 already report the gap); we skip a rule whose operand
      // is missing. The missing rate counts as zero for our BR-S-08 ("its Rate with empty
      // counting as zero"), while the artefacts' "every $rate in Percent" holds vacuously.
      {"no-line-price.ubl", {"BR-27"}},
      {"vat-no-base.ubl", {"BR-CO-17", "BR-S-08", "BR-S-09"}},
      {"vat-no-rate.*", {"BR-CO-17", "BR-S-08", "BR-S-09"}},
      {"category-O-tax.ubl", {"BR-CO-17"}},
      // The CII artefact files a breakdown category under BR-CL-18 (all ApplicableTradeTax)
      // and an allowance's under BR-CL-17 (CategoryTradeTax); the UBL artefact files both under
      // BR-CL-17 (TaxCategory). Our table: "BR-CL-17 | Category | clVatCategories | BT-118" and
      // "BR-CL-18 | VatCategory | clVatCategories | BT-102 for a charge, BT-95 for an allowance".
      {"wrong-vat-category.cii", {"BR-CL-17"}},
      {"wrong-allowance-category.*", {"BR-CL-17", "BR-CL-18"}},
      // Our BR-CO-10 runs "only when LineTotal is present and the invoice has at least one
      // line"; the artefacts compare it with the sum of no lines as well (BR-16 reports those).
      {"no-lines.*", {"BR-CO-10"}},
      // BR-51, artefacts: "the first 6 digits and last 4 digits are the maximum number of
      // digits to be shown", tested as at most 10 characters. Ours: "Bei Kartenzahlung müssen
      // die letzten 4–6 Ziffern angegeben sein", an error below 4.
      {"card-short-number.*", {"BR-51"}},
      // A full card number: the CII artefact flags BR-51 "fatal", the UBL artefact "warning",
      // and ours warns ("höchstens die ersten 6 und letzten 4 Ziffern").
      {"card-full-number.cii", {"BR-51"}},
      // Split payment. Artefacts: BR-B-01 "An Invoice where the VAT category code ... is
      // 'Split payment' shall be a domestic Italian invoice", BR-B-02 "... shall not contain an
      // invoice line ... where the VAT category code is 'Standard rated'". Ours compose rules
      // 01 and 02 of every category for B as well ("Category B therefore gets only 01, 02, 03,
      // 04, 08 and BR-B-02"): BR-B-01 is the missing breakdown, BR-B-02 both the missing VAT
      // identifiers and the mix with S; the Italian-domestic test is not ours.
      {"split-payment-abroad.*", {"BR-B-01"}},
      {"category-B-no-breakdown.*", {"BR-B-01", "BR-CO-14"}},
      {"category-B-ids.*", {"BR-B-02"}},
      // The CII artefact's BR-O-01 checks only that a breakdown entry O has a line or
      // allowance of O, not the other way; the rule and the UBL artefact check both.
      {"category-O-no-breakdown.cii", {"BR-O-01"}},
      // Covered sums: ours compare rates for every category but O (step 5: "whose VatRate
      // ... equals R ... For C = O the rates are not compared"); the artefacts compare rates
      // only for S, L and M and sum Z, E, AE, K and G whatever the rate, so a line at a wrong
      // rate (rule 05) also misses from our sum.
      {"category-Z-rates.*", {"BR-Z-08"}},
      {"category-E-rates.*", {"BR-E-08"}},
      {"category-AE-rates.*", {"BR-AE-08"}},
      {"category-K-rates.*", {"BR-IC-08"}},
      {"category-G-rates.*", {"BR-G-08"}},
      // The CII artefact never fails BR-AF-08/09 and BR-AG-08/09: it reads the rate from the
      // settlement ("../ram:RateApplicablePercent", always empty) and tests 09 as "true()";
      // its L and M rule also shadows BR-CO-17 for those entries.
      {"category-L-rates.cii", {"BR-AF-08"}},
      {"category-L-base.cii", {"BR-AF-08"}},
      {"category-L-tax.cii", {"BR-AF-09", "BR-CO-17"}},
      {"category-M-rates.cii", {"BR-AG-08"}},
      {"category-M-base.cii", {"BR-AG-08"}},
      {"category-M-tax.cii", {"BR-AG-09", "BR-CO-17"}},
      // The artefacts fail a calculation rule whose operand is missing; ours run "only when"
      // the total is present, and the missing total has its own rule (BR-12 to BR-15, BR-46).
      {"drop-line-total.*", {"BR-CO-10"}},
      {"drop-tax-exclusive.*", {"BR-CO-13"}},
      {"drop-tax-inclusive.*", {"BR-CO-15"}},
      {"drop-payable.*", {"BR-CO-16"}},
      {"drop-vat-amount.*", {"BR-CO-17"}},
      // The Schematron does not check calendar dates (the schema's business); our reader reads
      // an impossible date as none, so BR-03 reports the missing issue date.
      {"impossible-issue-date.*", {"BR-03"}},
      // A taxable amount 0.001 off its covered sum: the CII artefact compares the rounded sums
      // exactly, the UBL artefact tolerates less than 1, and our BR-S-08 warns ("for S, L, M
      // compared with tolerance").
      {"three-decimals-totals.cii", {"BR-S-08"}},
      // The UBL artefact's BR-DEC-13 never fails: it looks for the document currency below
      // the amount ("TaxAmount[@currencyID = cbc:DocumentCurrencyCode]").
      {"three-decimals-totals.ubl", {"BR-DEC-13"}},
  };
  return k;
}

// The rule ids of the artefacts' assertions.
TIds ArtefactRules(const std::string& AXslt) {
  TIds r;
  const std::string text = ReadText(AXslt);
  static const std::regex re("<xsl:attribute name=\"id\">(BR-[A-Z0-9-]+)</xsl:attribute>");
  for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) r.insert((*it)[1]);
  return r;
}

// The rule ids our validator can report for EN 16931: the literals of its source and the
// per-category rules it composes.
TIds OurRules() {
  TIds r;
  const std::string text = ReadText(std::string(ZEF_SOURCE_DIR) + "/einvoice/validate/zefEInvoice.Validate.cpp");
  static const std::regex re("\"(BR-[A-Z0-9]+(-[0-9]+)?)\"");
  for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) r.insert((*it)[1]);
  for (const char* family : {"S", "Z", "E", "AE", "IC", "G", "O", "AF", "AG", "B"})
    for (int n = 1; n <= 10; ++n) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "BR-%s-%02d", family, n);
      r.insert(buf);
    }
  r.insert({"BR-IC-11", "BR-IC-12"});
  return r;
}

std::string Attribute(const std::string& ATag, const char* AName) {
  const std::string key = std::string(" ") + AName + "=\"";
  const size_t at = ATag.find(key);
  if (at == std::string::npos) return {};
  const size_t from = at + key.size();
  return ATag.substr(from, ATag.find('"', from) - from);
}

// The fatal failed assertions of one SVRL report: the artefacts' verdict "invalid", which
// is what our errors say. Their warnings and our tolerated differences stay out.
TIds SvrlRules(const std::string& ASvrl) {
  TIds r;
  size_t at = 0;
  while ((at = ASvrl.find("<svrl:failed-assert", at)) != std::string::npos) {
    const size_t end = ASvrl.find('>', at);
    const std::string tag = ASvrl.substr(at, end - at);
    if (Attribute(tag, "flag") == "fatal") r.insert(Attribute(tag, "id"));
    at = end;
  }
  return r;
}

std::string Join(const TIds& AIds) {
  std::string s;
  for (const std::string& id : AIds) s += (s.empty() ? "" : " ") + id;
  return s;
}

// ---- the invoices ----

std::unique_ptr<TeiInvoice> Base() { return MakeRuleTestInvoice(kEn16931); }

// A second line and the breakdown for one more VAT category at the rate given.
void AddCategory(TeiInvoice& I, const char* ACategory, const char* ARate, const char* AReason) {
  TeiInvoiceLine* L = I.AddLine();
  L->Id = "2";
  L->Quantity = Dec("1");
  L->UnitCode = "C62";
  L->NetPrice = Dec("50.00");
  L->ItemName = "Zweiter Artikel";
  L->VatCategory = ACategory;
  if (ARate) L->VatRate = Dec(ARate);
  I.Calculate();
  if (AReason)
    for (auto& V : I.VatBreakdown)
      if (V->Category == ACategory) V->ExemptionReason = AReason;
}

// Only this category: the line of the base invoice moves into it.
void OnlyCategory(TeiInvoice& I, const char* ACategory, const char* ARate, const char* AReason) {
  TeiInvoiceLine& L = *I.Lines()[0];
  L.VatCategory = ACategory;
  L.VatRate = ARate ? Dec(ARate) : TeiDecimal();
  I.Calculate();
  if (AReason) I.VatBreakdown[0]->ExemptionReason = AReason;
}

void Intra(TeiInvoice& I) {
  I.Buyer->VatId = "FR61954506077";
  I.Buyer->Address->CountryCode = "FR";
  I.DeliverToAddress->CountryCode = "FR";
  OnlyCategory(I, "K", "0", "Innergemeinschaftliche Lieferung");
}

void AddAllowance(TeiInvoice& I, bool ACharge, const char* AAmount) {
  TeiAllowanceCharge* A = I.AddAllowanceCharge(ACharge);
  A->Amount = Dec(AAmount);
  A->VatCategory = "S";
  A->VatRate = Dec("19");
  A->Reason = ACharge ? "Fracht" : "Rabatt";
  I.Calculate();
}

using TEdit = std::function<void(std::string& AXml, bool ACii)>;

struct TCase {
  std::string Name;
  std::function<void(TeiInvoice&)> Mutate;
  // Faults the writer does not let through, made in the written text.
  TEdit Edit = nullptr;
  // Another invoice than the base one.
  std::function<std::unique_ptr<TeiInvoice>()> Make = nullptr;
};

// Removes the first element of that name after the anchor.
void DropAfter(std::string& AXml, const std::string& AAnchor, const std::string& AElement) {
  const size_t anchor = AXml.find(AAnchor);
  ASSERT_NE(anchor, std::string::npos) << AAnchor;
  const size_t from = AXml.find("<" + AElement, anchor);
  ASSERT_NE(from, std::string::npos) << AElement;
  const std::string close = "</" + AElement + ">";
  const size_t to = AXml.find(close, from);
  ASSERT_NE(to, std::string::npos) << AElement;
  AXml.erase(from, to + close.size() - from);
}

// Drops an element of CII or of UBL, each after its anchor.
TEdit Drop(const char* ACiiAnchor, const char* ACii, const char* AUblAnchor, const char* AUbl) {
  return [=](std::string& AXml, bool ACiiSyntax) {
    if (ACiiSyntax)
      DropAfter(AXml, ACiiAnchor, ACii);
    else
      DropAfter(AXml, AUblAnchor, AUbl);
  };
}

void Replace(std::string& AXml, const std::string& AFrom, const std::string& ATo) {
  const size_t at = AXml.find(AFrom);
  ASSERT_NE(at, std::string::npos) << AFrom;
  AXml.replace(at, AFrom.size(), ATo);
}

const char kCiiTotals[] = "<ram:SpecifiedTradeSettlementHeaderMonetarySummation>";
const char kUblTotals[] = "<cac:LegalMonetaryTotal>";
auto Keep = [](TeiInvoice&) {};

struct TCategory {
  const char* Code;
  const char* Rate;     // nullptr: none (O)
  const char* BadRate;  // for lines, allowances and charges; nullptr: none
  const char* Reason;   // nullptr: none allowed
};

const TCategory kCategories[] = {
    {"S", "19", "0", nullptr},         {"Z", "0", "5", nullptr},     {"E", "0", "5", "Steuerfrei"},
    {"AE", "0", "5", "Reverse charge"}, {"K", "0", "5", "Innergemeinschaftlich"},
    {"G", "0", "5", "Ausfuhr"},        {"O", nullptr, "5", "Nicht steuerbar"},
    {"L", "7", "-1", nullptr},         {"M", "4", "-1", nullptr},     {"B", "22", nullptr, nullptr},
};

// The base invoice moved into one category, with an allowance and a charge of it; valid.
void SetupCategory(TeiInvoice& I, const TCategory& C) {
  const std::string c = C.Code;
  if (c == "AE") I.Buyer->VatId = "DE987654321";
  if (c == "K") {
    I.Buyer->VatId = "FR61954506077";
    I.Buyer->Address->CountryCode = "FR";
    I.DeliverToAddress->CountryCode = "FR";
  }
  if (c == "G") I.Buyer->Address->CountryCode = "US";
  if (c == "B") {
    I.Seller->VatId = "IT12345678901";
    I.Seller->Address->CountryCode = "IT";
    I.Buyer->Address->CountryCode = "IT";
    I.DeliverToAddress->CountryCode = "IT";
  }
  if (c == "O") {
    I.Seller->VatId.clear();
    I.Seller->LegalRegistration = TeiId::Create("HRB 1", "");
  }
  for (bool charge : {false, true}) {
    TeiAllowanceCharge* A = I.AddAllowanceCharge(charge);
    A->Amount = Dec(charge ? "4.50" : "2.00");
    A->Reason = charge ? "Fracht" : "Rabatt";
  }
  OnlyCategory(I, C.Code, C.Rate, C.Reason);
  for (auto& A : I.AllowanceCharges) {
    A->VatCategory = C.Code;
    A->VatRate = C.Rate ? Dec(C.Rate) : TeiDecimal();
  }
  I.Calculate();
}

// Each category's own rules 01 to 10: valid, then one fault each.
std::vector<TCase> CategoryCases() {
  std::vector<TCase> out;
  for (const TCategory& C : kCategories) {
    const std::string n = std::string("category-") + C.Code;
    auto With = [&C](std::function<void(TeiInvoice&)> AFault) {
      return [&C, AFault](TeiInvoice& I) {
        SetupCategory(I, C);
        AFault(I);
      };
    };
    out.push_back({n, With([](TeiInvoice&) {})});
    out.push_back({n + "-no-breakdown", With([](TeiInvoice& I) { I.VatBreakdown.clear(); })});
    out.push_back({n + "-ids", With([&C](TeiInvoice& I) {
                     if (std::string(C.Code) == "O") {
                       I.Seller->VatId = "DE123456789";
                     } else {
                       I.Seller->VatId.clear();
                       I.Buyer->VatId.clear();
                     }
                   })});
    out.push_back({n + "-rates", With([&C](TeiInvoice& I) {
                     const TeiDecimal bad = C.BadRate ? Dec(C.BadRate) : TeiDecimal();
                     I.Lines()[0]->VatRate = bad;
                     for (auto& A : I.AllowanceCharges) A->VatRate = bad;
                   })});
    out.push_back({n + "-base", With([](TeiInvoice& I) {
                     I.VatBreakdown[0]->TaxableAmount = I.VatBreakdown[0]->TaxableAmount + Dec("10");
                   })});
    out.push_back({n + "-tax", With([](TeiInvoice& I) {
                     I.VatBreakdown[0]->TaxAmount = I.VatBreakdown[0]->TaxAmount + Dec("3");
                     I.TaxTotal = I.VatBreakdown[0]->TaxAmount;
                     I.TaxInclusiveAmount = I.TaxExclusiveAmount + I.TaxTotal;
                     I.PayableAmount = I.TaxInclusiveAmount;
                   })});
    out.push_back({n + "-reason", With([&C](TeiInvoice& I) {
                     I.VatBreakdown[0]->ExemptionReason = C.Reason ? "" : "Grund";
                   })});
  }
  return out;
}

// The base invoice is valid; each mutation breaks (or, where named so, keeps) it in one way.
// Mutations act on the model before writing, so CII and UBL carry the same fault.
std::vector<TCase> Cases() {
  return {
      {"valid", [](TeiInvoice&) {}},
      // mandatory elements
      {"no-id", [](TeiInvoice& I) { I.Id.clear(); }},
      {"no-issue-date", [](TeiInvoice& I) { I.IssueDate = 0; }},
      {"no-currency", [](TeiInvoice& I) { I.CurrencyCode.clear(); }},
      {"no-seller-name", [](TeiInvoice& I) { I.Seller->Name.clear(); }},
      {"no-buyer-name", [](TeiInvoice& I) { I.Buyer->Name.clear(); }},
      {"no-seller-country", [](TeiInvoice& I) { I.Seller->Address->CountryCode.clear(); }},
      {"no-buyer-country", [](TeiInvoice& I) { I.Buyer->Address->CountryCode.clear(); }},
      {"no-line-name", [](TeiInvoice& I) { I.Lines()[0]->ItemName.clear(); }},
      {"no-line-quantity", [](TeiInvoice& I) { I.Lines()[0]->Quantity = TeiDecimal(); }},
      {"no-line-unit", [](TeiInvoice& I) { I.Lines()[0]->UnitCode.clear(); }},
      {"no-line-price", [](TeiInvoice& I) { I.Lines()[0]->NetPrice = TeiDecimal(); }},
      {"no-line-category", [](TeiInvoice& I) { I.Lines()[0]->VatCategory.clear(); }},
      {"no-payment-means", [](TeiInvoice& I) { I.Payment->MeansCode.clear(); }},
      {"transfer-no-account", [](TeiInvoice& I) { I.Payment->CreditTransfers[0].AccountId.clear(); }},
      {"no-due-date-no-terms", [](TeiInvoice& I) { I.DueDate = 0; }},
      {"no-seller-vat-id", [](TeiInvoice& I) { I.Seller->VatId.clear(); }},
      {"seller-vat-id-no-prefix", [](TeiInvoice& I) { I.Seller->VatId = "123456789"; }},
      {"payee-no-name",
       [](TeiInvoice& I) {
         I.Payee->Identifiers.push_back(TeiId::Create("P-1", ""));
       }},
      {"tax-representative-incomplete",
       [](TeiInvoice& I) {
         I.TaxRepresentative->Name = "Vertreter GmbH";
         I.TaxRepresentative->Address->City = "Wien";
       }},
      {"document-no-id",
       [](TeiInvoice& I) {
         TeiDocumentReference* D = I.AddDocument();
         D->Description = "Anlage";
         D->ExternalUri = "https://example.com/a";
       }},
      {"preceding-invoice-no-id", [](TeiInvoice& I) { I.PrecedingInvoices.push_back({"", EiParseDate("2024-01-01")}); }},
      {"electronic-address-no-scheme",
       [](TeiInvoice& I) {
         I.Seller->ElectronicAddress = TeiId::Create("seller@example.com", "");
         I.Buyer->ElectronicAddress = TeiId::Create("buyer@example.com", "");
       }},
      {"item-id-no-scheme", [](TeiInvoice& I) { I.Lines()[0]->StandardItemId = TeiId::Create("4012345000001", ""); }},
      {"attribute-no-value", [](TeiInvoice& I) { I.Lines()[0]->Attributes.push_back({"Farbe", ""}); }},
      {"tax-currency-no-total", [](TeiInvoice& I) { I.TaxCurrencyCode = "USD"; }},
      {"tax-point-date-and-code",
       [](TeiInvoice& I) {
         I.TaxPointDate = EiParseDate("2024-02-28");
         I.VatPointDateCode = "35";
       }},
      // sums
      {"line-total-off", [](TeiInvoice& I) { I.LineTotal = I.LineTotal + Dec("5"); }},
      {"tax-exclusive-off", [](TeiInvoice& I) { I.TaxExclusiveAmount = I.TaxExclusiveAmount + Dec("5"); }},
      {"tax-total-off", [](TeiInvoice& I) { I.TaxTotal = I.TaxTotal + Dec("5"); }},
      {"tax-inclusive-off", [](TeiInvoice& I) { I.TaxInclusiveAmount = I.TaxInclusiveAmount + Dec("5"); }},
      {"payable-off", [](TeiInvoice& I) { I.PayableAmount = I.PayableAmount + Dec("5"); }},
      {"payable-off-by-cents", [](TeiInvoice& I) { I.PayableAmount = I.PayableAmount + Dec("0.01"); }},
      {"vat-amount-off", [](TeiInvoice& I) { I.VatBreakdown[0]->TaxAmount = I.VatBreakdown[0]->TaxAmount + Dec("2"); }},
      {"vat-base-off", [](TeiInvoice& I) { I.VatBreakdown[0]->TaxableAmount = Dec("20.00"); }},
      {"allowance-total-off",
       [](TeiInvoice& I) {
         AddAllowance(I, false, "2.00");
         I.AllowanceTotal = Dec("3.00");
       }},
      {"charge-total-off",
       [](TeiInvoice& I) {
         AddAllowance(I, true, "2.00");
         I.ChargeTotal = Dec("1.00");
       }},
      {"allowance-and-charge", [](TeiInvoice& I) {
         AddAllowance(I, false, "2.00");
         AddAllowance(I, true, "4.50");
       }},
      {"allowance-no-reason",
       [](TeiInvoice& I) {
         AddAllowance(I, false, "2.00");
         I.AllowanceCharges[0]->Reason.clear();
       }},
      {"charge-no-reason",
       [](TeiInvoice& I) {
         AddAllowance(I, true, "2.00");
         I.AllowanceCharges[0]->Reason.clear();
       }},
      {"allowance-no-category",
       [](TeiInvoice& I) {
         AddAllowance(I, false, "2.00");
         I.AllowanceCharges[0]->VatCategory.clear();
       }},
      {"line-allowance-no-reason",
       [](TeiInvoice& I) {
         auto A = std::make_unique<TeiAllowanceCharge>();
         A->Amount = Dec("1.00");
         I.Lines()[0]->AllowanceCharges.push_back(std::move(A));
         I.Lines()[0]->NetAmount = TeiDecimal();
         I.Calculate();
       }},
      {"line-charge-no-reason",
       [](TeiInvoice& I) {
         auto A = std::make_unique<TeiAllowanceCharge>();
         A->IsCharge = true;
         A->Amount = Dec("1.00");
         I.Lines()[0]->AllowanceCharges.push_back(std::move(A));
         I.Lines()[0]->NetAmount = TeiDecimal();
         I.Calculate();
       }},
      {"no-vat-breakdown", [](TeiInvoice& I) { I.VatBreakdown.clear(); }},
      // decimals
      {"three-decimals-total",
       [](TeiInvoice& I) {
         I.LineTotal = Dec("29.970");
         I.TaxExclusiveAmount = Dec("29.971");
       }},
      {"three-decimals-line", [](TeiInvoice& I) { I.Lines()[0]->NetAmount = Dec("29.971"); }},
      {"three-decimals-vat", [](TeiInvoice& I) { I.VatBreakdown[0]->TaxAmount = Dec("5.694"); }},
      // codes
      {"wrong-type-code", [](TeiInvoice& I) { I.TypeCode = "999"; }},
      {"credit-note", [](TeiInvoice& I) { I.TypeCode = "381"; }},
      {"credit-note-sum-off",
       [](TeiInvoice& I) {
         I.TypeCode = "381";
         I.TaxTotal = I.TaxTotal + Dec("1");
       }},
      {"wrong-currency", [](TeiInvoice& I) { I.CurrencyCode = "EURO"; }},
      {"wrong-country", [](TeiInvoice& I) { I.Buyer->Address->CountryCode = "XX"; }},
      {"wrong-unit", [](TeiInvoice& I) { I.Lines()[0]->UnitCode = "XYZ"; }},
      {"wrong-payment-means", [](TeiInvoice& I) { I.Payment->MeansCode = "999"; }},
      {"wrong-vat-category",
       [](TeiInvoice& I) {
         I.Lines()[0]->VatCategory = "Q";
         I.VatBreakdown[0]->Category = "Q";
       }},
      {"wrong-note-subject", [](TeiInvoice& I) { I.AddNote("Hinweis", "XYZ"); }},
      {"wrong-vat-point-code", [](TeiInvoice& I) { I.VatPointDateCode = "99"; }},
      {"wrong-icd", [](TeiInvoice& I) { I.Seller->Identifiers.push_back(TeiId::Create("123", "9999")); }},
      {"sepa-seller-id", [](TeiInvoice& I) { I.Seller->Identifiers.push_back(TeiId::Create("DE98ZZZ09999999999", "SEPA")); }},
      {"sepa-payee-id",
       [](TeiInvoice& I) {
         I.Payee->Name = "Inkasso GmbH";
         I.Payee->Identifiers.push_back(TeiId::Create("DE98ZZZ09999999999", "SEPA"));
       }},
      {"sepa-buyer-id", [](TeiInvoice& I) { I.Buyer->Identifiers.push_back(TeiId::Create("DE98ZZZ09999999999", "SEPA")); }},
      {"sepa-legal-id", [](TeiInvoice& I) { I.Seller->LegalRegistration = TeiId::Create("DE98ZZZ09999999999", "SEPA"); }},
      {"sepa-item-id", [](TeiInvoice& I) { I.Lines()[0]->StandardItemId = TeiId::Create("1", "SEPA"); }},
      {"country-south-sudan", [](TeiInvoice& I) { I.Buyer->Address->CountryCode = "SS"; }},
      {"country-netherlands-antilles", [](TeiInvoice& I) { I.Buyer->Address->CountryCode = "AN"; }},
      {"wrong-eas", [](TeiInvoice& I) { I.Seller->ElectronicAddress = TeiId::Create("123", "XX"); }},
      {"eas-9958", [](TeiInvoice& I) { I.Seller->ElectronicAddress = TeiId::Create("DE123456789", "9958"); }},
      {"eas-9930", [](TeiInvoice& I) { I.Buyer->ElectronicAddress = TeiId::Create("DE123456789", "9930"); }},
      {"eas-em", [](TeiInvoice& I) { I.Buyer->ElectronicAddress = TeiId::Create("a@example.com", "EM"); }},
      {"wrong-item-classification", [](TeiInvoice& I) { I.Lines()[0]->Classifications.push_back(TeiId{"1", "QQ", ""}); }},
      {"wrong-origin-country", [](TeiInvoice& I) { I.Lines()[0]->OriginCountry = "XX"; }},
      {"wrong-allowance-reason",
       [](TeiInvoice& I) {
         AddAllowance(I, false, "2.00");
         I.AllowanceCharges[0]->ReasonCode = "999";
       }},
      {"wrong-charge-reason",
       [](TeiInvoice& I) {
         AddAllowance(I, true, "2.00");
         I.AllowanceCharges[0]->ReasonCode = "XYZ";
       }},
      {"wrong-mime-code",
       [](TeiInvoice& I) {
         TeiDocumentReference* D = I.AddDocument();
         D->Id = "ANL-1";
         D->Content = {'a', 'b'};
         D->MimeCode = "application/zip";
         D->FileName = "a.zip";
       }},
      {"wrong-exemption-code",
       [](TeiInvoice& I) {
         OnlyCategory(I, "E", "0", nullptr);
         I.VatBreakdown[0]->ExemptionCode = "VATEX-XX";
       }},
      // dates and quantities
      {"period-end-before-start",
       [](TeiInvoice& I) {
         I.PeriodStart = EiParseDate("2024-02-28");
         I.PeriodEnd = EiParseDate("2024-02-01");
       }},
      {"line-period-end-before-start",
       [](TeiInvoice& I) {
         I.Lines()[0]->PeriodStart = EiParseDate("2024-02-28");
         I.Lines()[0]->PeriodEnd = EiParseDate("2024-02-01");
       }},
      {"negative-quantity",
       [](TeiInvoice& I) {
         I.Lines()[0]->Quantity = Dec("-3");
         I.Lines()[0]->NetAmount = TeiDecimal();
         I.Calculate();
       }},
      {"negative-price",
       [](TeiInvoice& I) {
         I.Lines()[0]->NetPrice = Dec("-9.99");
         I.Lines()[0]->NetAmount = TeiDecimal();
         I.Calculate();
       }},
      {"negative-gross-price", [](TeiInvoice& I) { I.Lines()[0]->GrossPrice = Dec("-1"); }},
      // VAT categories
      {"standard-no-rate", [](TeiInvoice& I) { I.Lines()[0]->VatRate = Dec("0"); }},
      {"standard-with-reason", [](TeiInvoice& I) { I.VatBreakdown[0]->ExemptionReason = "Grund"; }},
      {"two-rates", [](TeiInvoice& I) { AddCategory(I, "S", "7", nullptr); }},
      {"zero-rated", [](TeiInvoice& I) { AddCategory(I, "Z", "0", nullptr); }},
      {"zero-rated-no-breakdown",
       [](TeiInvoice& I) {
         AddCategory(I, "Z", "0", nullptr);
         I.VatBreakdown.pop_back();
       }},
      {"zero-rated-with-tax", [](TeiInvoice& I) {
         AddCategory(I, "Z", "0", nullptr);
         I.VatBreakdown.back()->TaxAmount = Dec("1.00");
       }},
      {"exempt", [](TeiInvoice& I) { AddCategory(I, "E", "0", "Steuerfrei"); }},
      {"exempt-no-reason", [](TeiInvoice& I) { AddCategory(I, "E", "0", nullptr); }},
      {"exempt-no-breakdown",
       [](TeiInvoice& I) {
         AddCategory(I, "E", "0", "Steuerfrei");
         I.VatBreakdown.pop_back();
       }},
      {"exempt-rate", [](TeiInvoice& I) { AddCategory(I, "E", "5", "Steuerfrei"); }},
      {"exempt-no-seller-vat",
       [](TeiInvoice& I) {
         OnlyCategory(I, "E", "0", "Steuerfrei");
         I.Seller->VatId.clear();
       }},
      {"reverse-charge",
       [](TeiInvoice& I) {
         I.Buyer->VatId = "DE987654321";
         OnlyCategory(I, "AE", "0", "Reverse charge");
       }},
      {"reverse-charge-no-buyer-vat", [](TeiInvoice& I) { OnlyCategory(I, "AE", "0", "Reverse charge"); }},
      {"reverse-charge-no-breakdown",
       [](TeiInvoice& I) {
         I.Buyer->VatId = "DE987654321";
         AddCategory(I, "AE", "0", "Reverse charge");
         I.VatBreakdown.pop_back();
       }},
      {"intra-community", [](TeiInvoice& I) { Intra(I); }},
      {"intra-community-no-delivery-country",
       [](TeiInvoice& I) {
         Intra(I);
         I.DeliverToAddress->CountryCode.clear();
         I.DeliverToAddress->City.clear();
       }},
      {"intra-community-no-date",
       [](TeiInvoice& I) {
         Intra(I);
         I.ActualDeliveryDate = 0;
       }},
      {"intra-community-no-buyer-vat",
       [](TeiInvoice& I) {
         Intra(I);
         I.Buyer->VatId.clear();
       }},
      {"export",
       [](TeiInvoice& I) {
         I.Buyer->Address->CountryCode = "US";
         OnlyCategory(I, "G", "0", "Ausfuhr");
       }},
      {"export-rate",
       [](TeiInvoice& I) {
         I.Buyer->Address->CountryCode = "US";
         OnlyCategory(I, "G", "19", "Ausfuhr");
       }},
      {"export-no-reason", [](TeiInvoice& I) { OnlyCategory(I, "G", "0", nullptr); }},
      {"outside-scope",
       [](TeiInvoice& I) {
         I.Seller->VatId.clear();
         I.Seller->LegalRegistration = TeiId::Create("HRB 1", "");
         OnlyCategory(I, "O", nullptr, "Nicht steuerbar");
       }},
      {"outside-scope-with-vat-id", [](TeiInvoice& I) { OnlyCategory(I, "O", nullptr, "Nicht steuerbar"); }},
      {"outside-scope-mixed",
       [](TeiInvoice& I) { AddCategory(I, "O", nullptr, "Nicht steuerbar"); }},
      {"outside-scope-with-rate",
       [](TeiInvoice& I) {
         I.Seller->VatId.clear();
         I.Seller->LegalRegistration = TeiId::Create("HRB 1", "");
         OnlyCategory(I, "O", "0", "Nicht steuerbar");
       }},
      {"no-guideline-id", [](TeiInvoice& I) { I.GuidelineId.clear(); }},
      {"no-type-code", [](TeiInvoice& I) { I.TypeCode.clear(); }},
      {"no-seller-address", [](TeiInvoice& I) { *I.Seller->Address = TeiAddress{}; }},
      {"no-buyer-address", [](TeiInvoice& I) { *I.Buyer->Address = TeiAddress{}; }},
      {"no-line-total", [](TeiInvoice& I) { I.LineTotal = TeiDecimal(); }},
      {"no-tax-exclusive", [](TeiInvoice& I) { I.TaxExclusiveAmount = TeiDecimal(); }},
      {"no-tax-inclusive", [](TeiInvoice& I) { I.TaxInclusiveAmount = TeiDecimal(); }},
      {"no-payable", [](TeiInvoice& I) { I.PayableAmount = TeiDecimal(); }},
      {"no-lines", [](TeiInvoice& I) { I.Lines().clear(); }},
      {"tax-representative-no-name",
       [](TeiInvoice& I) {
         I.TaxRepresentative->VatId = "ATU12345678";
         *I.TaxRepresentative->Address = TeiAddress{"Ring 1", "", "", "Wien", "1010", "", "AT"};
       }},
      {"tax-representative-no-address",
       [](TeiInvoice& I) {
         I.TaxRepresentative->Name = "Vertreter GmbH";
         I.TaxRepresentative->VatId = "ATU12345678";
       }},
      {"no-line-id", [](TeiInvoice& I) { I.Lines()[0]->Id.clear(); }},
      {"no-line-net-amount", [](TeiInvoice& I) { I.Lines()[0]->NetAmount = TeiDecimal(); }},
      {"allowance-no-amount",
       [](TeiInvoice& I) {
         AddAllowance(I, false, "2.00");
         I.AllowanceCharges[0]->Amount = TeiDecimal();
       }},
      {"charge-no-amount",
       [](TeiInvoice& I) {
         AddAllowance(I, true, "2.00");
         I.AllowanceCharges[0]->Amount = TeiDecimal();
       }},
      {"charge-no-category",
       [](TeiInvoice& I) {
         AddAllowance(I, true, "2.00");
         I.AllowanceCharges[0]->VatCategory.clear();
       }},
      {"line-allowance-no-amount",
       [](TeiInvoice& I) {
         auto A = std::make_unique<TeiAllowanceCharge>();
         A->Reason = "Rabatt";
         I.Lines()[0]->AllowanceCharges.push_back(std::move(A));
       }},
      {"line-charge-no-amount",
       [](TeiInvoice& I) {
         auto A = std::make_unique<TeiAllowanceCharge>();
         A->IsCharge = true;
         A->Reason = "Fracht";
         I.Lines()[0]->AllowanceCharges.push_back(std::move(A));
       }},
      {"vat-no-base", [](TeiInvoice& I) { I.VatBreakdown[0]->TaxableAmount = TeiDecimal(); }},
      {"vat-no-amount", [](TeiInvoice& I) { I.VatBreakdown[0]->TaxAmount = TeiDecimal(); }},
      {"vat-no-category", [](TeiInvoice& I) { I.VatBreakdown[0]->Category.clear(); }},
      {"vat-no-rate", [](TeiInvoice& I) { I.VatBreakdown[0]->Rate = TeiDecimal(); }},
      {"card-short-number",
       [](TeiInvoice& I) {
         I.Payment->MeansCode = "48";
         I.Payment->CreditTransfers.clear();
         I.Payment->CardPan = "12";
       }},
      {"card", [](TeiInvoice& I) {
         I.Payment->MeansCode = "48";
         I.Payment->CreditTransfers.clear();
         I.Payment->CardPan = "1234";
       }},
      {"deliver-to-no-country", [](TeiInvoice& I) { I.DeliverToAddress->CountryCode.clear(); }},
      {"classification-no-scheme", [](TeiInvoice& I) { I.Lines()[0]->Classifications.push_back(TeiId{"1", "", ""}); }},
      {"wrong-tax-currency",
       [](TeiInvoice& I) {
         I.TaxCurrencyCode = "EURO";
         I.TaxTotalInTaxCurrency = I.TaxTotal;
       }},
      {"tax-currency",
       [](TeiInvoice& I) {
         I.TaxCurrencyCode = "USD";
         I.TaxTotalInTaxCurrency = Dec("6.20");
       }},
      {"wrong-object-scheme", [](TeiInvoice& I) { I.InvoicedObject = TeiId::Create("Z-1", "QQQ"); }},
      {"wrong-legal-scheme", [](TeiInvoice& I) { I.Seller->LegalRegistration = TeiId::Create("HRB 1", "9999"); }},
      {"wrong-item-scheme", [](TeiInvoice& I) { I.Lines()[0]->StandardItemId = TeiId::Create("1", "9999"); }},
      {"wrong-unit-code", [](TeiInvoice& I) { I.Lines()[0]->UnitCode = "ZZZZ"; }},
      {"wrong-location-scheme", [](TeiInvoice& I) { I.DeliverToLocation = TeiId::Create("1", "9999"); }},
      {"wrong-allowance-category",
       [](TeiInvoice& I) {
         AddAllowance(I, false, "2.00");
         I.AllowanceCharges[0]->VatCategory = "Q";
       }},
      {"three-decimals-allowance",
       [](TeiInvoice& I) {
         AddAllowance(I, false, "2.001");
         I.AllowanceCharges[0]->BaseAmount = Dec("10.001");
         I.AllowanceCharges[0]->Percentage = Dec("20");
         AddAllowance(I, true, "2.001");
         I.AllowanceCharges[1]->BaseAmount = Dec("10.001");
         I.AllowanceCharges[1]->Percentage = Dec("20");
       }},
      {"three-decimals-line-allowance",
       [](TeiInvoice& I) {
         for (bool charge : {false, true}) {
           auto A = std::make_unique<TeiAllowanceCharge>();
           A->IsCharge = charge;
           A->Amount = Dec("1.001");
           A->BaseAmount = Dec("10.001");
           A->Reason = "Grund";
           I.Lines()[0]->AllowanceCharges.push_back(std::move(A));
         }
       }},
      {"three-decimals-totals",
       [](TeiInvoice& I) {
         AddAllowance(I, false, "2.00");
         AddAllowance(I, true, "2.00");
         I.LineTotal = Dec("29.971");
         I.AllowanceTotal = Dec("2.001");
         I.ChargeTotal = Dec("2.001");
         I.TaxTotal = Dec("5.691");
         I.TaxInclusiveAmount = Dec("35.661");
         I.PrepaidAmount = Dec("1.001");
         I.RoundingAmount = Dec("0.001");
         I.PayableAmount = Dec("34.661");
         I.VatBreakdown[0]->TaxableAmount = Dec("29.971");
       }},
      {"drop-line-total", Keep, Drop(kCiiTotals, "ram:LineTotalAmount", kUblTotals, "cbc:LineExtensionAmount")},
      {"drop-tax-exclusive", Keep, Drop(kCiiTotals, "ram:TaxBasisTotalAmount", kUblTotals, "cbc:TaxExclusiveAmount")},
      {"drop-tax-inclusive", Keep, Drop(kCiiTotals, "ram:GrandTotalAmount", kUblTotals, "cbc:TaxInclusiveAmount")},
      {"drop-payable", Keep, Drop(kCiiTotals, "ram:DuePayableAmount", kUblTotals, "cbc:PayableAmount")},
      {"drop-vat-amount", Keep,
       Drop("<ram:ApplicableHeaderTradeSettlement>", "ram:CalculatedAmount", "<cac:TaxSubtotal>", "cbc:TaxAmount")},
      {"drop-payment-means-code", Keep,
       Drop("<ram:SpecifiedTradeSettlementPaymentMeans>", "ram:TypeCode", "<cac:PaymentMeans>", "cbc:PaymentMeansCode")},
      {"impossible-issue-date", Keep,
       [](std::string& AXml, bool ACii) {
         if (ACii)
           Replace(AXml, ">20240301<", ">20240230<");
         else
           Replace(AXml, ">2024-03-01<", ">2024-02-30<");
       }},
      {"empty-account-id", Keep,
       [](std::string& AXml, bool) { Replace(AXml, ">DE02120300000000202051<", "><"); }},
      {"card-full-number",
       [](TeiInvoice& I) {
         I.Payment->MeansCode = "48";
         I.Payment->CreditTransfers.clear();
         I.Payment->CardPan = "4111111111111111";
       }},
      {"split-payment-abroad",
       [](TeiInvoice& I) {
         OnlyCategory(I, "B", "22", nullptr);
       }},
      {"split-payment-with-standard",
       [](TeiInvoice& I) {
         I.Seller->Address->CountryCode = "IT";
         I.Buyer->Address->CountryCode = "IT";
         I.DeliverToAddress->CountryCode = "IT";
         AddCategory(I, "B", "22", nullptr);
       }},
      {"canary-islands", [](TeiInvoice& I) { OnlyCategory(I, "L", "7", nullptr); }},
      {"ceuta-melilla", [](TeiInvoice& I) { OnlyCategory(I, "M", "4", nullptr); }},
      {"canary-islands-negative-rate", [](TeiInvoice& I) { OnlyCategory(I, "L", "-1", nullptr); }},
      {"canary-islands-no-breakdown",
       [](TeiInvoice& I) {
         AddCategory(I, "L", "7", nullptr);
         I.VatBreakdown.pop_back();
       }},
  };
}

struct TWritten {
  std::string Name;  // case and syntax
  std::string Xml;
};

std::vector<TWritten> WriteAll() {
  std::vector<TWritten> out;
  auto cases = Cases();
  for (TCase& c : CategoryCases()) cases.push_back(std::move(c));
  // The invoice that fills every field the writers carry, as it is and recalculated.
  auto full = [] { return MakeFullInvoice(false); };
  cases.push_back({"full", Keep, nullptr, full});
  cases.push_back({"full-calculated",
                   [](TeiInvoice& I) {
                     I.RoundingAmount = TeiDecimal();
                     I.Calculate();
                   },
                   nullptr, full});
  for (const TCase& c : cases) {
    auto inv = c.Make ? c.Make() : Base();
    if (!c.Make) {
      inv->DeliverToAddress->City = "Hamburg";
      inv->DeliverToAddress->CountryCode = "DE";
    }
    c.Mutate(*inv);
    TWritten cii{c.Name + ".cii", EiWriteCii(*inv, csEN16931, nullptr)->SaveToString(true)};
    TWritten ubl{c.Name + ".ubl", EiWriteUbl(*inv, EiIsCreditNoteCode(inv->TypeCode))->SaveToString(true)};
    if (c.Edit) {
      c.Edit(cii.Xml, true);
      c.Edit(ubl.Xml, false);
    }
    out.push_back(std::move(cii));
    out.push_back(std::move(ubl));
  }
  return out;
}

// Runs one artefact over every file of a folder in one JVM; the reports land beside under the
// same names.
void RunArtefact(const std::string& AXslt, const std::string& AIn, const std::string& AOut) {
  const auto r = RunProgram({"java", "-Xss8m", "-cp", kSaxon, "net.sf.saxon.Transform", "-s:" + AIn, "-o:" + AOut,
                             "-xsl:" + AXslt});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
}

TEST(ValidateArtefacts, SameRulesAsTheOfficialSchematron) {
  ZEF_REQUIRE_TOOLS("java");
  ZEF_REQUIRE_FILES(kSaxon, kArtefacts + "/EN16931-CII-validation.xslt", kArtefacts + "/EN16931-UBL-validation.xslt");
  const TIds ours = OurRules();
  const TIds ciiRules = ArtefactRules(kArtefacts + "/EN16931-CII-validation.xslt");
  const TIds ublRules = ArtefactRules(kArtefacts + "/EN16931-UBL-validation.xslt");

  // ZEF_ARTEFACTS_KEEP names a folder that keeps the invoices and reports for a look.
  TTempDir temp;
  const char* keep = std::getenv("ZEF_ARTEFACTS_KEEP");
  const std::string root = keep ? keep : temp.Path();
  auto File = [&root](const std::string& AName) { return root + "/" + AName; };
  const auto written = WriteAll();
  for (const std::string syntax : {"cii", "ubl"}) {
    std::filesystem::create_directories(File(syntax));
    std::filesystem::create_directories(File(syntax + "-svrl"));
  }
  for (const TWritten& w : written) {
    const std::string syntax = w.Name.substr(w.Name.size() - 3);
    WriteText(File(syntax + "/" + w.Name.substr(0, w.Name.size() - 4) + ".xml"), w.Xml);
  }
  RunArtefact(kArtefacts + "/EN16931-CII-validation.xslt", File("cii"), File("cii-svrl"));
  RunArtefact(kArtefacts + "/EN16931-UBL-validation.xslt", File("ubl"), File("ubl-svrl"));

  const auto& known = KnownDifferences();
  int disagreements = 0;
  TIds fired;
  for (const TWritten& w : written) {
    const std::string syntax = w.Name.substr(w.Name.size() - 3);
    const std::string base = w.Name.substr(0, w.Name.size() - 4);
    const TIds& universe = syntax == "cii" ? ciiRules : ublRules;
    TIds official;
    for (const std::string& id : SvrlRules(ReadText(File(syntax + "-svrl/" + base + ".xml"))))
      if (ours.count(id)) official.insert(id);
    TIds mine;
    auto inv = EiLoadInvoice(ToBytes(w.Xml));
    ASSERT_TRUE(inv) << w.Name;
    const auto result = EiValidate(*inv);
    // The rules that only the UBL document rules know are compared on fragments (ValidateFragments).
    for (const TeiFinding& f : result->Findings())
      if (f.Severity == svError && universe.count(f.RuleId) && ours.count(f.RuleId)) mine.insert(f.RuleId);
    fired.insert(official.begin(), official.end());
    TIds allowed;
    for (const std::string& key : {w.Name, base + ".*"})
      if (auto it = known.find(key); it != known.end()) allowed.insert(it->second.begin(), it->second.end());
    TIds onlyOfficial, onlyOurs;
    for (const std::string& id : official)
      if (!mine.count(id) && !allowed.count(id)) onlyOfficial.insert(id);
    for (const std::string& id : mine)
      if (!official.count(id) && !allowed.count(id)) onlyOurs.insert(id);
    if (!onlyOfficial.empty() || !onlyOurs.empty()) {
      ++disagreements;
      ADD_FAILURE() << w.Name << ": official only [" << Join(onlyOfficial) << "], ours only [" << Join(onlyOurs)
                    << "]; both [" << Join(official) << "]";
    }
  }
  EXPECT_EQ(disagreements, 0);
  // Every rule we share with the artefacts is broken by some invoice here.
  TIds unreached;
  for (const std::string& id : ours)
    if (ciiRules.count(id) && !fired.count(id)) unreached.insert(id);
  EXPECT_TRUE(unreached.empty()) << "no invoice breaks " << Join(unreached);
}

// The codes of each code-list rule in the artefacts' code-list Schematron: every blank-
// separated list the rule's test names, joined.
std::map<std::string, TIds> SchematronCodeLists(const std::string& APath) {
  std::map<std::string, TIds> out;
  const std::string text = ReadText(APath);
  static const std::regex assertRe("<assert\\s+test=\"([^\"]*)\"\\s+(?:flag=\"[^\"]*\"\\s+)?id=\"(BR-CL-[0-9]+)\"");
  static const std::regex listRe("contains\\(\\s*'( [^']*)'");
  for (std::sregex_iterator it(text.begin(), text.end(), assertRe), end; it != end; ++it) {
    const std::string test = (*it)[1];
    TIds& codes = out[(*it)[2]];
    for (std::sregex_iterator l(test.begin(), test.end(), listRe); l != end; ++l) {
      std::istringstream words((*l)[1]);
      for (std::string w; words >> w;) codes.insert(w);
    }
  }
  return out;
}

TIds OurCodes(TeiCodeList AList) {
  TIds r;
  std::istringstream words(EiCodeListText(AList));
  for (std::string w; words >> w;) r.insert(w);
  return r;
}

// Our lists are the lists of release 1.3.16, code for code, in both bindings; so an
// old code such as the withdrawn EAS 9958 is an error exactly where the artefacts say so.
TEST(ValidateArtefacts, CodeListsAreThoseOfTheRelease) {
  const std::string dir = "/work/shared/data/einvoice/codelists/";
  ZEF_REQUIRE_FILES(dir + "EN16931-CII-codes.sch", dir + "EN16931-UBL-codes.sch");
  struct Row {
    const char* Rule;
    TeiCodeList List;
  } rows[] = {
      {"BR-CL-01", clInvoiceTypes},  {"BR-CL-03", clCurrencies},         {"BR-CL-04", clCurrencies},
      {"BR-CL-05", clCurrencies},    {"BR-CL-07", clObjectSchemes},      {"BR-CL-08", clNoteSubjects},
      {"BR-CL-10", clIcd},           {"BR-CL-11", clIcd},                {"BR-CL-13", clItemClassifications},
      {"BR-CL-14", clCountries},     {"BR-CL-15", clCountries},          {"BR-CL-16", clPaymentMeans},
      {"BR-CL-17", clVatCategories}, {"BR-CL-18", clVatCategories},      {"BR-CL-19", clAllowanceReasons},
      {"BR-CL-20", clChargeReasons}, {"BR-CL-21", clIcd},                {"BR-CL-22", clVatex},
      {"BR-CL-23", clUnits},         {"BR-CL-25", clEas},                {"BR-CL-26", clIcd},
  };
  for (const char* binding : {"CII", "UBL"}) {
    const bool cii = std::string(binding) == "CII";
    const auto lists = SchematronCodeLists(dir + "EN16931-" + binding + "-codes.sch");
    TIds absent;
    for (const Row& row : rows) {
      auto it = lists.find(row.Rule);
      if (it == lists.end()) {
        absent.insert(row.Rule);
        continue;
      }
      TIds ours = OurCodes(row.List);
      // The CII binding's country list is an older ISO 3166-1: it still holds AN (Netherlands
      // Antilles, withdrawn 2010) and lacks SS (South Sudan, 2011). The UBL binding's is
      // today's, and so is ours.
      if (cii && row.List == clCountries) {
        ours.erase("SS");
        ours.insert("AN");
      }
      // The UBL binding's second list is the SEPA exemption of the seller and payee.
      TIds theirs = it->second;
      if (!cii && std::string(row.Rule) == "BR-CL-10") theirs.erase("SEPA");
      TIds missing, extra;
      for (const std::string& c : theirs)
        if (!ours.count(c)) missing.insert(c);
      for (const std::string& c : ours)
        if (!theirs.count(c)) extra.insert(c);
      EXPECT_TRUE(missing.empty() && extra.empty())
          << binding << " " << row.Rule << ": missing [" << Join(missing) << "], extra [" << Join(extra) << "]";
    }
    // The UBL binding does not check the note subject code.
    EXPECT_EQ(Join(absent), cii ? "" : "BR-CL-08");
    // The VAT point date code: UNTDID 2475 in CII, UNTDID 2005 in UBL.
    EXPECT_EQ(lists.at("BR-CL-06"), OurCodes(cii ? clVatPointDate2475 : clVatPointDate));
  }
  EXPECT_FALSE(EiInCodeList(clEas, "9958"));
  EXPECT_TRUE(EiInCodeList(clEas, "9930"));
}

// A ZUGFeRD 2.0 or 2.1 MINIMUM or BASIC WL file holds no lines and no VAT breakdown: read
// back from its CII it gets the booking-aid rules, never the EN 16931 ones it cannot meet.
TEST(ValidateArtefacts, BookingAidProfilesAreNoFullInvoices) {
  for (const char* spec : {"urn:zugferd.de:2p0:minimum", "urn:factur-x.eu:1p0:minimum", "urn:zugferd.de:2p0:basicwl",
                           "urn:factur-x.eu:1p0:basicwl"}) {
    auto inv = MakeRuleTestInvoice(spec);
    const std::string xml = EiWriteCii(*inv, EiCiiScopeOf(spec), nullptr)->SaveToString(false);
    auto back = EiLoadInvoice(ToBytes(xml));
    ASSERT_TRUE(back) << spec;
    EXPECT_EQ(back->GuidelineId, spec);
    const auto result = EiValidate(*back);
    EXPECT_TRUE(result->IsValid()) << spec << "\n" << result->Report();
    EXPECT_FALSE(result->RuleSets().Contains(rsEN16931)) << spec;
    // The same file claiming full EN 16931 misses what the profile leaves out.
    back->GuidelineId = kEn16931;
    EXPECT_FALSE(EiValidate(*back)->IsValid()) << spec;
  }
}

}  // namespace zefEInvoice_ValidateArtefacts_test
