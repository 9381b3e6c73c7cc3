// VAT category rules: one invoice per row, built in code, and the exact category findings
// it must give (id, severity, text, term and location through the finding's one-line form).
#include <gtest/gtest.h>

#include "tests/common/TestSupport.h"
#include <functional>
#include <regex>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/validate/zefEInvoice.Validate.h"

namespace zefEInvoice_ValidateVat_test {

namespace {

// For literals only. A missing rate is expressed by not setting the field or by assigning a
// default TeiDecimal, never through this.
TeiDecimal Dec(const char* s) { return TeiDecimal::Parse(s); }

// Lines of 100.00 each, given as category and rate ("" for no rate); breakdown, totals and the
// exemption reasons and parties that the categories need are filled in, so the invoice breaks
// no category rule until a row plants its fault.
std::unique_ptr<TeiInvoice> Invoice(std::initializer_list<std::pair<const char*, const char*>> ALines) {
  auto inv = std::make_unique<TeiInvoice>();
  TeiInvoice& I = *inv;
  // These header values cover what single categories ask for: both VAT ids for K, and the delivery
  // date and country for BR-IC-11 and BR-IC-12. Rows remove them one at a time.
  I.GuidelineId = "urn:cen.eu:en16931:2017";
  I.Seller->VatId = "DE123456789";
  I.Buyer->VatId = "ATU12345678";
  I.ActualDeliveryDate = EiParseDate("2024-03-01");
  I.DeliverToAddress->CountryCode = "AT";
  // Stays true only if each line is of category O; one other line switches it off.
  bool onlyO = true;
  for (auto [cat, rate] : ALines) {
    TeiInvoiceLine* L = I.AddLine();
    L->Quantity = Dec("1");
    L->NetPrice = Dec("100.00");
    L->VatCategory = cat;
    // An empty rate leaves VatRate at its default, which is what category O demands.
    if (*rate) L->VatRate = Dec(rate);
    onlyO = onlyO && std::string(cat) == "O";
  }
  // Must come after the last line and before the exemption reasons, because it fills the breakdown
  // that the next loop goes through. Rows that change a line afterwards do not recalculate unless
  // they say so, and that is how a breakdown and its lines are made to disagree.
  I.Calculate();
  for (const auto& V : I.VatBreakdown)
    if (V->Category == "E" || V->Category == "AE" || V->Category == "K" || V->Category == "G" || V->Category == "O")
      V->ExemptionReason = "befreit";
  // Category O allows no VAT ids, so a pure O invoice names its seller by tax number. A mix of O
  // and other categories keeps the ids, and a row that needs them gone has to clear them itself.
  if (onlyO) {
    I.Seller->VatId.clear();
    I.Buyer->VatId.clear();
    I.Seller->TaxRegistrationId = "201/123/45678";
  }
  return inv;
}

// Holds the published names of the categories: K appears as IC, L as AF and M as AG. The whole id
// must match, so totals rules such as BR-CO-10 and code list rules such as BR-CL-22 are filtered
// out.
const std::regex kCategoryRule(R"(BR-(S|Z|E|AE|IC|G|O|AF|AG|B)-\d\d)");

// Keeps the findings in the order in which the validator reports them and in full text, so a
// changed wording, location or order fails a row just as a missing finding does.
std::vector<std::string> CategoryFindings(const TeiInvoice& I) {
  std::vector<std::string> out;
  const auto result = EiValidateWith(I, {rsEN16931});
  for (const TeiFinding& f : result->Findings())
    if (std::regex_match(f.RuleId, kCategoryRule)) out.push_back(f.ToString());
  return out;
}

// The invoice is built by a function when Check reaches the row, so each row gets a fresh one that
// it may change freely. An empty expected list means that no category rule may report anything.
struct Row {
  const char* name;
  std::function<std::unique_ptr<TeiInvoice>()> make;
  std::vector<std::string> expected;
};

// EXPECT lets the remaining rows run after a failure; the row's name tells them apart.
void Check(const std::vector<Row>& rows) {
  for (const Row& r : rows) EXPECT_EQ(CategoryFindings(*r.make()), r.expected) << r.name;
}

TEST(VatCategoryRules, EveryCategoryCleanWhenComplete) {
  for (const char* cat : {"S", "Z", "E", "AE", "K", "G", "O", "L", "M", "B"}) {
    // S needs a rate above 0 and O must have none. The others take 0, which L, M and B accept as
    // well.
    const char* rate = std::string(cat) == "S" ? "19" : std::string(cat) == "O" ? "" : "0";
    EXPECT_EQ(CategoryFindings(*Invoice({{cat, rate}})), std::vector<std::string>{}) << cat;
  }
}

TEST(VatCategoryRules, BreakdownRatesAndIdentifiers) {
  Check({
      {"S without breakdown",
       [] {
         // Clearing the breakdown leaves the line without an entry. Only the missing entry is
         // reported; the rules on sums and tax have nothing to check.
         auto I = Invoice({{"S", "19"}});
         I->VatBreakdown.clear();
         return I;
       },
       {"[BR-S-01] Fehler: Kategorie S wird verwendet, aber es gibt keine USt-Aufschlüsselung dafür. (BG-23)"}},
      {"Z only in the breakdown",
       [] {
         // No line has category Z, so the entry's base of 5 is compared with a sum of 0. It comes
         // second, after the S entry that Invoice made, hence BG-23[2].
         auto I = Invoice({{"S", "19"}});
         TeiVatBreakdown* V = I->AddVat();
         V->Category = "Z";
         V->Rate = Dec("0");
         V->TaxableAmount = Dec("5");
         V->TaxAmount = Dec("0");
         return I;
       },
       {"[BR-Z-08] Fehler: Bemessungsgrundlage 5 für Kategorie Z ≠ Summe 0. (BT-116) – BG-23[2]"}},
      {"lower-case s gets no run", [] { return Invoice({{"s", "19"}}); }, {}},
      {"S at rate 0 on the second line: not covered by the 19 % entry",
       [] {
         // The breakdown was calculated as 200 at 19 %. With the second line moved to rate 0, the
         // entry covers only the first line, 100, so the line's rate and the entry's base are both
         // reported.
         auto I = Invoice({{"S", "19"}, {"S", "19"}});
         I->Lines()[1]->VatRate = Dec("0");
         return I;
       },
       {"[BR-S-05] Fehler: USt-Satz der Position muss bei Kategorie S größer als 0 sein. (BT-152) – BG-25[2]",
        "[BR-S-08] Fehler: Bemessungsgrundlage 200 für Kategorie S ≠ Summe 100. (BT-116) – BG-23[1]"}},
      {"Z at 7, not covered by the 0 % entry",
       [] {
         // The entry stays at rate 0, the line is now at 7. The line no longer matches it, so the
         // covered sum falls to 0.
         auto I = Invoice({{"Z", "0"}});
         I->Lines()[0]->VatRate = Dec("7");
         return I;
       },
       {"[BR-Z-05] Fehler: USt-Satz der Position muss bei Kategorie Z 0 sein. (BT-152) – BG-25[1]",
        "[BR-Z-08] Fehler: Bemessungsgrundlage 100 für Kategorie Z ≠ Summe 0. (BT-116) – BG-23[1]"}},
      {"O with a rate",
       [] {
         // A rate of 0 is still a given rate, so O rejects it. The base is not reported, because
         // the O entry covers its lines whatever their rate.
         auto I = Invoice({{"O", ""}});
         I->Lines()[0]->VatRate = Dec("0");
         return I;
       },
       {"[BR-O-05] Fehler: USt-Satz der Position muss bei Kategorie O nicht angegeben sein. (BT-152) – BG-25[1]"}},
      {"L without rate (published as AF)",
       [] {
         // A line without a rate does not match the entry at 7, so the missing rate also leaves
         // that entry with a covered sum of 0.
         auto I = Invoice({{"L", "7"}});
         I->Lines()[0]->VatRate = TeiDecimal();
         return I;
       },
       {"[BR-AF-05] Fehler: USt-Satz der Position muss bei Kategorie L 0 oder größer sein. (BT-152) – BG-25[1]",
        "[BR-AF-08] Fehler: Bemessungsgrundlage 100 für Kategorie L ≠ Summe 0. (BT-116) – BG-23[1]"}},
      {"M allowance at a negative rate (published as AG)",
       [] {
         auto I = Invoice({{"M", "3"}});
         // An amount of 0 keeps the sums unchanged, so that the negative rate is the only fault.
         TeiAllowanceCharge* A = I->AddAllowanceCharge(false);
         A->Amount = Dec("0");
         A->VatCategory = "M";
         A->VatRate = Dec("-3");
         return I;
       },
       {"[BR-AG-06] Fehler: USt-Satz des Zu-/Abschlags muss bei Kategorie M 0 oder größer sein. (BT-96)"}},
      {"AE: buyer with a legal registration instead of a VAT id",
       [] {
         // For AE a legal registration can stand in for the buyer's VAT id. The next row gives the
         // same buyer to K, where it cannot.
         auto I = Invoice({{"AE", "0"}});
         I->Buyer->VatId.clear();
         I->Buyer->LegalRegistration = TeiId::Create("HRB 1", "");
         return I;
       },
       {}},
      {"K: the same buyer fails (published as IC)",
       [] {
         auto I = Invoice({{"K", "0"}});
         I->Buyer->VatId.clear();
         I->Buyer->LegalRegistration = TeiId::Create("HRB 1", "");
         return I;
       },
       {"[BR-IC-02] Fehler: Für Kategorie K fehlen die nötigen USt-Kennungen. (BT-31) – BG-25[1]"}},
      {"G: only the seller side counts, the tax number does not",
       [] {
         // The buyer's id is cleared as well, yet only one finding is expected, for the seller.
         // The tax number set here does not help with G, though it does satisfy S in the row that
         // mixes O and S.
         auto I = Invoice({{"G", "0"}});
         I->Seller->VatId.clear();
         I->Seller->TaxRegistrationId = "201/123/45678";
         I->Buyer->VatId.clear();
         return I;
       },
       {"[BR-G-02] Fehler: Für Kategorie G fehlen die nötigen USt-Kennungen. (BT-31) – BG-25[1]"}},
      {"O with a buyer VAT id: per line, per allowance and per charge",
       [] {
         auto I = Invoice({{"O", ""}, {"O", ""}});
         I->Buyer->VatId = "ATU12345678";
         // The allowance comes first and the charge second, which gives BR-O-03 and BR-O-04. Their
         // amounts of 1 cancel out, 200 - 1 + 1, so the base of 200 stays right and no sum rule
         // joins in.
         for (bool charge : {false, true}) {
           TeiAllowanceCharge* A = I->AddAllowanceCharge(charge);
           A->Amount = Dec("1");
           A->VatCategory = "O";
         }
         I->VatBreakdown[0]->TaxableAmount = Dec("200");
         return I;
       },
       {"[BR-O-02] Fehler: Bei Kategorie O dürfen keine USt-IdNrn. angegeben sein. (BT-31) – BG-25[1]",
        "[BR-O-02] Fehler: Bei Kategorie O dürfen keine USt-IdNrn. angegeben sein. (BT-31) – BG-25[2]",
        "[BR-O-03] Fehler: Bei Kategorie O dürfen keine USt-IdNrn. angegeben sein. (BT-31)",
        "[BR-O-04] Fehler: Bei Kategorie O dürfen keine USt-IdNrn. angegeben sein. (BT-31)"}},
      {"O beside S: one BR-O-11",
       [] {
         // The S line makes Invoice keep the VAT ids, so they are cleared here; otherwise the id
         // rules for O would report too. The two O lines must still give a single finding.
         auto I = Invoice({{"O", ""}, {"S", "19"}, {"O", ""}});
         I->Seller->VatId.clear();
         I->Buyer->VatId.clear();
         I->Seller->TaxRegistrationId = "201/123/45678";
         // O needs a reason and S must not have one, so the loop sets the one and empties the
         // other.
         for (const auto& V : I->VatBreakdown) V->ExemptionReason = V->Category == "O" ? "nicht steuerbar" : "";
         return I;
       },
       {"[BR-O-11] Fehler: Rechnungen mit Kategorie O dürfen keine anderen USt-Kategorien enthalten. (BG-23)"}},
      {"K without delivery date; a line period does not count",
       [] {
         auto I = Invoice({{"K", "0"}});
         // 0 stands for no date. The period is set on the line to show that BR-IC-11 does not
         // accept it in place of a delivery date.
         I->ActualDeliveryDate = 0;
         I->Lines()[0]->PeriodStart = EiParseDate("2024-03-01");
         I->DeliverToAddress->CountryCode.clear();
         return I;
       },
       {"[BR-IC-11] Fehler: Bei innergemeinschaftlicher Lieferung muss Lieferdatum oder Abrechnungszeitraum "
        "angegeben sein. (BT-72)",
        "[BR-IC-12] Fehler: Bei innergemeinschaftlicher Lieferung muss das Lieferland angegeben sein. (BT-80)"}},
      {"B beside S",
       [] { return Invoice({{"B", "0"}, {"S", "19"}}); },
       {"[BR-B-02] Fehler: Kategorie B (Split Payment) darf nicht mit S kombiniert werden. (BT-151)"}},
      {"B alone: no rate, tax or exemption rule",
       [] {
         // 22 % of 100 would be 22, so a tax of 5 is plainly off, and an exemption code is added
         // on top. For B neither is judged.
         auto I = Invoice({{"B", "22"}});
         I->VatBreakdown[0]->TaxAmount = Dec("5");
         I->VatBreakdown[0]->ExemptionCode = "VATEX-EU-O";
         return I;
       },
       {}},
      {"B without any VAT id: 02 for the line, the same id as the split-payment rule",
       [] {
         // Two different checks report under BR-B-02; the text and the location on the line tell
         // this one from the combination with S.
         auto I = Invoice({{"B", "22"}});
         I->Seller->VatId.clear();
         return I;
       },
       {"[BR-B-02] Fehler: Für Kategorie B fehlen die nötigen USt-Kennungen. (BT-31) – BG-25[1]"}},
  });
}

TEST(VatCategoryRules, CoveredSumsTaxAndExemption) {
  Check({
      {"S 100.00 against lines of 100.40: tolerated",
       [] {
         // The base stays at 100 while the line moves to 100.40. The difference of 0.40 is below
         // 1.00, so S gives a warning and not an error.
         auto I = Invoice({{"S", "19"}});
         I->Lines()[0]->NetAmount = Dec("100.40");
         return I;
       },
       {"[BR-S-08] Warnung: Bemessungsgrundlage 100 für Kategorie S ≠ Summe 100.4. (Abweichung unter 1,00, "
        "toleriert) (BT-116) – BG-23[1]"}},
      {"S difference of exactly 1.00: error",
       [] {
         // The limit itself is outside the tolerance: 101.00 against 100 differs by exactly 1.00
         // and is an error.
         auto I = Invoice({{"S", "19"}});
         I->Lines()[0]->NetAmount = Dec("101.00");
         return I;
       },
       {"[BR-S-08] Fehler: Bemessungsgrundlage 100 für Kategorie S ≠ Summe 101. (BT-116) – BG-23[1]"}},
      {"Z: no tolerance",
       [] {
         // The same 0.40 that S only warns about is an error for Z.
         auto I = Invoice({{"Z", "0"}});
         I->Lines()[0]->NetAmount = Dec("100.40");
         return I;
       },
       {"[BR-Z-08] Fehler: Bemessungsgrundlage 100 für Kategorie Z ≠ Summe 100.4. (BT-116) – BG-23[1]"}},
      {"S tax 18.50 instead of 19",
       [] {
         // 19 % of 100 is 19, so 18.50 is short by 0.50 and falls within the tolerance.
         auto I = Invoice({{"S", "19"}});
         I->VatBreakdown[0]->TaxAmount = Dec("18.50");
         return I;
       },
       {"[BR-S-09] Warnung: Steuerbetrag für Kategorie S muss 19 sein. (Abweichung unter 1,00, toleriert) (BT-117) – "
        "BG-23[1]"}},
      {"S entries 19 and 19.00: the second is skipped entirely",
       [] {
         // The rates are compared as numbers, so 19.00 repeats 19. The second entry's base, tax
         // and reason are all wrong on purpose; any check of it would show up as a finding.
         auto I = Invoice({{"S", "19"}});
         TeiVatBreakdown* V = I->AddVat();
         V->Category = "S";
         V->Rate = Dec("19.00");
         V->TaxableAmount = Dec("999");
         V->TaxAmount = Dec("1");
         V->ExemptionReason = "x";
         return I;
       },
       {}},
      {"S at 19 and 7: each entry covers its own rate",
       [] {
         auto I = Invoice({{"S", "19"}, {"S", "7"}, {"S", "19"}});
         // The entry at 7 % comes second because entries follow the order of the lines. Its
         // expected tax is worked out from the stated base, not from the covered sum: 100.50 × 7 %
         // = 7.035, rounded to 7.04, against the 7 calculated before.
         I->VatBreakdown[1]->TaxableAmount = Dec("100.50");
         return I;
       },
       {"[BR-S-08] Warnung: Bemessungsgrundlage 100.5 für Kategorie S ≠ Summe 100. (Abweichung unter 1,00, "
        "toleriert) (BT-116) – BG-23[2]",
        "[BR-S-09] Warnung: Steuerbetrag für Kategorie S muss 7.04 sein. (Abweichung unter 1,00, toleriert) (BT-117) – "
        "BG-23[2]"}},
      {"O: lines at different (wrong) rates all count into the one entry",
       [] {
         auto I = Invoice({{"O", ""}, {"O", ""}});
         I->Lines()[1]->VatRate = Dec("5");
         I->Calculate();
         // After the second calculation the breakdown is cut to one entry, which is then given the
         // base of both lines, 200, and a reason. That BR-O-08 stays silent proves the line at
         // rate 5 was counted in.
         I->VatBreakdown.resize(1);
         I->VatBreakdown[0]->TaxableAmount = Dec("200");
         I->VatBreakdown[0]->ExemptionReason = "nicht steuerbar";
         return I;
       },
       {"[BR-O-05] Fehler: USt-Satz der Position muss bei Kategorie O nicht angegeben sein. (BT-152) – BG-25[2]"}},
      {"S allowance 10 subtracted, charge 10 added, other rates untouched",
       [] {
         auto I = Invoice({{"S", "19"}, {"S", "7"}});
         // One allowance of 10 at 7 % and two charges of 10 at 19 %. The covered sums become 100 +
         // 10 + 10 = 120 for the first entry and 100 - 10 = 90 for the second, while both bases
         // remain 100.
         for (bool charge : {false, true, true}) {
           TeiAllowanceCharge* A = I->AddAllowanceCharge(charge);
           A->Amount = Dec("10");
           A->VatCategory = "S";
           A->VatRate = Dec(charge ? "19" : "7");
         }
         return I;
       },
       {"[BR-S-08] Fehler: Bemessungsgrundlage 100 für Kategorie S ≠ Summe 120. (BT-116) – BG-23[1]",
        "[BR-S-08] Fehler: Bemessungsgrundlage 100 für Kategorie S ≠ Summe 90. (BT-116) – BG-23[2]"}},
      {"G tax not zero, E without reason, S with a reason code",
       [] {
         auto I = Invoice({{"G", "0"}, {"E", "0"}, {"S", "19"}});
         // A single cent is already an error here: the tax of G must be exactly 0, without the
         // tolerance that S has.
         I->VatBreakdown[0]->TaxAmount = Dec("0.01");
         I->VatBreakdown[1]->ExemptionReason.clear();
         I->VatBreakdown[2]->ExemptionCode = "VATEX-EU-O";
         return I;
       },
       {"[BR-G-09] Fehler: Steuerbetrag für Kategorie G muss 0 sein. (BT-117) – BG-23[1]",
        "[BR-E-10] Fehler: Für Kategorie E muss ein Befreiungsgrund (Text oder Code) angegeben sein. (BT-120) – "
        "BG-23[2]",
        "[BR-S-10] Fehler: Für Kategorie S darf kein Befreiungsgrund angegeben sein. (BT-120) – BG-23[3]"}},
      {"categories run in first-seen order: allowance category before breakdown-only category",
       [] {
         auto I = Invoice({{"L", "7"}});
         // Z occurs only on this charge and E only in the breakdown entry below, so the expected
         // order, Z before E, shows that allowances and charges are gone through before the
         // breakdown.
         TeiAllowanceCharge* A = I->AddAllowanceCharge(true);
         A->Amount = Dec("1");
         A->VatCategory = "Z";
         A->VatRate = Dec("0");
         TeiVatBreakdown* V = I->AddVat();
         V->Category = "E";
         V->Rate = Dec("0");
         V->TaxableAmount = Dec("0");
         V->TaxAmount = Dec("0");
         return I;
       },
       {"[BR-Z-01] Fehler: Kategorie Z wird verwendet, aber es gibt keine USt-Aufschlüsselung dafür. (BG-23)",
        "[BR-E-10] Fehler: Für Kategorie E muss ein Befreiungsgrund (Text oder Code) angegeben sein. (BT-120) – "
        "BG-23[2]"}},
  });
}

// 10,000 lines and 10,000 breakdown entries of S at distinct rates: the covered sums come from
// one pass grouped by rate, so the run stays linear (a walk per entry would be 10^8 steps).
// Exemption reason codes are looked up in capitals, as the published rule does.
TEST(VatCategoryRules, ExemptionCodeInAnyLetterCase) {
  const struct {
    const char* Code;
    bool Fires;
  } cases[] = {{"VATEX-EU-132-1A", false}, {"vatex-eu-132-1a", false}, {"Vatex-Eu-O", false}, {"VATEX-XX-1", true}};
  for (const auto& c : cases) {
    auto I = Invoice({{"E", "0"}});
    // Only the code changes from row to row; the reason text set by Invoice stays in place.
    I->VatBreakdown[0]->ExemptionCode = c.Code;
    bool fired = false;
    const auto result = EiValidateWith(*I, {rsEN16931});
    // Read from the findings directly, since kCategoryRule would filter BR-CL-22 out. The severity
    // is not looked at.
    for (const TeiFinding& f : result->Findings()) fired |= f.RuleId == "BR-CL-22";
    EXPECT_EQ(fired, c.Fires) << c.Code;
  }
}

TEST(VatCategoryRules, TenThousandRatesStayLinear) {
  TeiInvoice I;
  I.GuidelineId = "urn:cen.eu:en16931:2017";
  I.Seller->VatId = "DE123456789";
  for (int n = 1; n <= 10000; ++n) {
    TeiInvoiceLine* L = I.AddLine();
    L->Quantity = Dec("1");
    L->NetPrice = Dec("10.00");
    L->VatCategory = "S";
    // n counts hundredths, so the rates run from 0.01 to 100.00 and no two lines share one.
    L->VatRate = TeiDecimal::Create(n, 2);
  }
  I.Calculate();
  // ASSERT because the next line indexes the last entry. It also confirms that each rate got an
  // entry of its own.
  ASSERT_EQ(I.VatBreakdown.size(), 10000u);
  // The last entry is at 100 %, with base and tax of 10. Raising the base to 12 breaks both rules
  // by 2, beyond the tolerance.
  I.VatBreakdown[9999]->TaxableAmount = Dec("12");
  // The clock starts after the invoice is built and calculated, so only the validation is
  // measured.
  const double start = zef::test::CpuSeconds();
  const auto findings = CategoryFindings(I);
  EXPECT_TRUE(zef::test::NoHang(start));
  // Comparing the whole list also proves that the other 9,999 entries give no finding.
  EXPECT_EQ(findings,
            (std::vector<std::string>{
                "[BR-S-08] Fehler: Bemessungsgrundlage 12 für Kategorie S ≠ Summe 10. (BT-116) – BG-23[10000]",
                "[BR-S-09] Fehler: Steuerbetrag für Kategorie S muss 12 sein. (BT-117) – BG-23[10000]"}));
}

}  // namespace

}  // namespace zefEInvoice_ValidateVat_test
