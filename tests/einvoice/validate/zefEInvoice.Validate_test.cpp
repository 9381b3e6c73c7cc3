/*
 * Exercises EiValidate and the helpers behind it with GoogleTest: the result report, the choice of
 * rule sets, identifier checks, code lists, single business rules, and behaviour at 100,000 lines.
 * Most rule tests start from ValidInvoice, which must validate with no findings, because
 * ExpectFault plants one change in a fresh copy and looks for the rule it should trip. Tests about
 * missing data begin with a bare TeiInvoice instead and compare the rule ids found. Message texts
 * are compared literally, so rewording a message in the validator means changing the expectation
 * here as well. The last test goes through the CII writer and loader too, so it covers parsing,
 * the schema check and validation together.
 */
#include "einvoice/validate/zefEInvoice.Validate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <functional>
#include <set>
#include <thread>

#include <malloc.h>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/model/zefEInvoice.CodeLists.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "tests/common/TestSupport.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/model/zefEInvoice.Util.h"

namespace zefEInvoice_Validate_test {

namespace {

// Amounts are written as text so that a value such as 10.005 reaches the decimal type exactly,
// with no binary floating-point step in between.
TeiDecimal Dec(const char* s) { return TeiDecimal::Parse(s); }

// On its own, with no suffix, this identifier selects just the rsEN16931 rule set.
const char kEn16931[] = "urn:cen.eu:en16931:2017";

// A small invoice that breaks no rule: two lines at 19 %, one allowance, paid by transfer.
std::unique_ptr<TeiInvoice> ValidInvoice() {
  auto inv = std::make_unique<TeiInvoice>();
  TeiInvoice& I = *inv;
  I.GuidelineId = kEn16931;
  I.Id = "RE-1";
  I.IssueDate = EiParseDate("2024-03-01");
  I.DueDate = EiParseDate("2024-03-31");
  I.Seller->Name = "Verkäufer GmbH";
  I.Seller->VatId = "DE123456789";
  I.Seller->Address->City = "Berlin";
  I.Seller->Address->CountryCode = "DE";
  I.Buyer->Name = "Käufer AG";
  I.Buyer->Address->City = "Wien";
  I.Buyer->Address->CountryCode = "AT";
  I.Payment->MeansCode = "58";
  I.Payment->CreditTransfers.push_back({"DE02120300000000202051", "", ""});
  // The two prices give net amounts of 2 × 10.00 = 20 and 2 × 32.50 = 65. The fault tables index
  // these lines as Lines()[0] and Lines()[1], whose findings are located at BG-25[1] and BG-25[2].
  for (const char* price : {"10.00", "32.50"}) {
    TeiInvoiceLine* L = I.AddLine();
    // The line has already been added when the size is read, so the ids come out as 1 and 2.
    L->Id = std::to_string(I.Lines().size());
    L->Quantity = Dec("2");
    L->UnitCode = "C62";
    L->NetPrice = Dec(price);
    L->ItemName = "Artikel";
    L->VatCategory = "S";
    L->VatRate = Dec("19");
  }
  // Passing false makes this an allowance, not a charge. The BR-CO-12 row relies on the invoice
  // having no charges.
  TeiAllowanceCharge* A = I.AddAllowanceCharge(false);
  A->Amount = Dec("5.00");
  A->VatCategory = "S";
  A->VatRate = Dec("19");
  A->Reason = "Treue";
  // Must come after the lines and the allowance, since the totals and the VAT breakdown are
  // derived from them: 85 for the lines, minus 5 gives 80 without tax, 19 % of that is 15.2, and
  // 95.2 is the total with tax. Expected texts further down quote 85 and 15.2, so changing a price
  // or rate here breaks them.
  I.Calculate();
  return inv;
}

// Joins the rule ids in the order they were found, each followed by a space. Comparing the whole
// string therefore also catches a changed order, a duplicate or an extra finding, and explains the
// trailing space in the expected values.
std::string Rules(const TeiValidationResult& R) {
  std::string S;
  for (const TeiFinding& F : R.Findings()) S += F.RuleId + " ";
  return S;
}

// Only errors make a result invalid; warnings are counted but leave it valid, and info findings
// appear in the list without being counted in the headline. The term in parentheses and the
// location after the dash are each left out when empty. HasRule compares ids case-sensitively.
TEST(ValidationResult, ReportAndFindingText) {
  TeiValidationResult R;
  EXPECT_TRUE(R.IsValid());
  EXPECT_EQ(R.Report(), "Gültig \xE2\x80\x93 0 Fehler, 0 Warnungen\n");
  R.Add("BR-02", svError, "Die Rechnungsnummer muss angegeben sein.", "BT-1", "");
  R.Add("BR-21", svError, "Jede Position braucht eine Kennung.", "BT-126", "BG-25[1]");
  R.Add("X-1", svInfo, "Nur ein Hinweis.", "", "BG-23[2]");
  R.Add("X-2", svWarning, "Vorsicht.", "", "");
  EXPECT_EQ(R.ErrorCount(), 2);
  EXPECT_EQ(R.WarningCount(), 1);
  EXPECT_FALSE(R.IsValid());
  EXPECT_TRUE(R.HasRule("BR-02"));
  EXPECT_FALSE(R.HasRule("br-02"));
  EXPECT_EQ(R.Report(),
            "Ungültig \xE2\x80\x93 2 Fehler, 1 Warnungen\n"
            "[BR-02] Fehler: Die Rechnungsnummer muss angegeben sein. (BT-1)\n"
            "[BR-21] Fehler: Jede Position braucht eine Kennung. (BT-126) \xE2\x80\x93 BG-25[1]\n"
            "[X-1] Hinweis: Nur ein Hinweis. \xE2\x80\x93 BG-23[2]\n"
            "[X-2] Warnung: Vorsicht.\n");
  // A warning and an info without any error still give the "Gültig" headline, with the warning
  // counted and the info not.
  TeiValidationResult W;
  W.Add("X", svWarning, "w", "", "");
  W.Add("X", svInfo, "i", "", "");
  EXPECT_EQ(W.Report().substr(0, W.Report().find('\n')), "Gültig \xE2\x80\x93 0 Fehler, 1 Warnungen");
}

// Maps specification identifiers to the rule sets they select. Matching ignores case, as the
// upper-case ZUGFeRD row shows. An identifier that matches no special profile falls back to
// rsEN16931: "xfinvoice:3.0" does so although it contains "finvoice:3.0", and an XRechnung
// extension suffix without the preceding XRechnung part adds nothing.
TEST(ValidationDriver, RuleSetsOfIdentifiers) {
  struct Case {
    const char* spec;
    TeiRuleSets sets;
  } cases[] = {
      {"", {rsEN16931}},
      {"urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0", {rsEN16931, rsXRechnung}},
      {"urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0#conformant#urn:xeinkauf.de:kosit:"
       "extension:xrechnung_3.0",
       {rsEN16931, rsXRechnung, rsXRechnungExtension}},
      {"urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:extension:xrechnung_3.0", {rsEN16931}},
      {"urn:cen.eu:en16931:2017 extension:xrechnung", {rsEN16931}},
      {"urn:factur-x.eu:1p0:minimum", {rsFacturXMinimum}},
      {"urn:factur-x.eu:1p0:basicwl", {rsFacturXBasicWL}},
      {"urn:cen.eu:en16931:2017#compliant#urn:factur-x.eu:1p0:basic", {rsEN16931, rsFacturX}},
      // ZUGFeRD 2.0 and 2.1 with and without the EN 16931 prefix: the booking aids never run
      // the full EN 16931 rules.
      {"urn:zugferd.de:2p0:minimum", {rsFacturXMinimum}},
      {"urn:cen.eu:en16931:2017#compliant#urn:zugferd.de:2p0:minimum", {rsFacturXMinimum}},
      {"URN:ZUGFERD.DE:2P0:BASICWL", {rsFacturXBasicWL}},
      {"urn:cen.eu:en16931:2017#compliant#urn:zugferd.de:2p0:basicwl", {rsFacturXBasicWL}},
      {"urn:zugferd.de:2p0:basic", {rsEN16931, rsFacturX}},
      {"urn:cen.eu:en16931:2017#compliant#urn:zugferd.de:2p0:basic", {rsEN16931, rsFacturX}},
      {"urn:zugferd.de:2p0:extended", {rsEN16931, rsFacturX}},
      {"urn:cen.eu:en16931:2017#conformant#urn:zugferd.de:2p0:extended", {rsEN16931, rsFacturX}},
      {"urn:cen.eu:en16931:2017#compliant#urn:factur-x.eu:1p0:minimum", {rsFacturXMinimum}},
      {"urn:cen.eu:en16931:2017#compliant#urn:factur-x.eu:1p0:basicwl", {rsFacturXBasicWL}},
      {"urn:factur-x.eu:1p0:basic", {rsEN16931, rsFacturX}},
      {"urn:cen.eu:en16931:2017#conformant#urn:factur-x.eu:1p0:extended", {rsEN16931, rsFacturX}},
      {"urn:cen.eu:en16931:2017", {rsEN16931}},
      {"URN:FERD:CROSSINDUSTRYDOCUMENT:INVOICE:1P0:COMFORT", {rsZugferd1}},
      {"ksef:FA(3)", {rsZugferd1}},
      {"finvoice:3.0", {rsZugferd1}},
      {"xfinvoice:3.0", {rsEN16931}},
      {"urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0", {rsEN16931, rsPeppol}},
      {"urn:cen.eu:en16931:2017#compliant#urn:fdc:nen.nl:nlcius:v1.0", {rsEN16931, rsNLCius}},
      {"urn:cen.eu:en16931:2017#compliant#urn:efactura.mfinante.ro:CIUS-RO:1.0.1", {rsEN16931, rsCiusRO}},
  };
  // Compares the complete collection, so an additional rule set fails the row just as a missing
  // one does. The identifier is streamed to show which row failed.
  for (const Case& c : cases) EXPECT_TRUE(EiRuleSetsOf(c.spec) == c.sets) << c.spec;
}

TEST(ValidationDriver, ValidInvoiceAndRunBranches) {
  auto I = ValidInvoice();
  auto R = EiValidate(*I);
  EXPECT_EQ(R->Report(), "Gültig \xE2\x80\x93 0 Fehler, 0 Warnungen\n");
  EXPECT_TRUE(R->RuleSets() == TeiRuleSets{rsEN16931});

  // A new invoice already carries a currency, so it has to be cleared before BR-05 can fire. The
  // same object is then validated with no rule sets, which yields no findings, and under two
  // profiles that check far less than the full EN 16931 rules.
  TeiInvoice Empty;
  Empty.CurrencyCode.clear();
  EXPECT_TRUE(EiValidateWith(Empty, {})->Findings().empty());
  Empty.GuidelineId = "urn:factur-x.eu:1p0:minimum";
  EXPECT_EQ(Rules(*EiValidate(Empty)), "FX-PROFILE BR-02 BR-03 BR-05 BR-06 BR-07 BR-09 BR-13 BR-14 BR-15 ");
  // The mixed-case ZUGFeRD 1 identifier is recognised too and runs a shorter list: BR-09 and the
  // total amount rules from BR-13 to BR-15 are not reported, nor is FX-PROFILE.
  Empty.GuidelineId = "urn:ferd:CrossIndustryDocument:invoice:1p0:basic";
  EXPECT_EQ(Rules(*EiValidate(Empty)), "BR-02 BR-03 BR-05 BR-06 BR-07 ");
}

TEST(ValidationDriver, CompareAmountsTolerance) {
  // With a taxable amount of 100.00 the expected tax has the same number as the rate, so the
  // second argument serves as both. The result is "E:" or "W:" plus the text, or an empty string
  // if BR-CO-17 did not fire.
  auto Run = [](const char* found, const char* expected) {
    TeiInvoice I;
    I.GuidelineId = kEn16931;
    TeiVatBreakdown* V = I.AddVat();
    V->Category = "S";
    V->TaxableAmount = Dec("100.00");
    V->Rate = Dec(expected);
    V->TaxAmount = Dec(found);
    auto R = EiValidate(I);
    // This bare invoice breaks many other rules as well, so everything except BR-CO-17 is passed
    // over.
    for (const TeiFinding& F : R->Findings())
      if (F.RuleId == "BR-CO-17") return F.Severity == svError ? "E:" + F.Text : "W:" + F.Text;
    return std::string();
  };
  EXPECT_EQ(Run("19.00", "19"), "");
  // The difference of 0.50 lies within the tolerance and is downgraded to a warning. The message
  // prints 19.5, without the trailing zero.
  EXPECT_EQ(Run("19.50", "19"),
            "W:Steuerbetrag 19.5 \xE2\x89\xA0 Bemessungsgrundlage \xC3\x97 Satz = 19. (Abweichung unter 1,00, toleriert)");
  // A difference of exactly 1.00 is tolerated as the CII binding does; only above is an error.
  EXPECT_EQ(Run("20.00", "19"),
            "W:Steuerbetrag 20 \xE2\x89\xA0 Bemessungsgrundlage \xC3\x97 Satz = 19. (Abweichung unter 1,00, toleriert)");
  // The difference is 1.01, just above the tolerance, so the finding becomes an error and loses
  // the remark in parentheses.
  EXPECT_EQ(Run("20.01", "19"), "E:Steuerbetrag 20.01 \xE2\x89\xA0 Bemessungsgrundlage \xC3\x97 Satz = 19.");
  // Equal values with a different number of decimals match: 100 % of 100.00 is 100, however the
  // rate is written.
  EXPECT_EQ(Run("100", "100.000"), "");
}

TEST(ValidationDriver, IdentifierChecks) {
  // The prefix must be upper case, must be a known one and must be followed by something, so "DE"
  // alone fails. EL is accepted here although the country code list rejects it.
  EXPECT_TRUE(EiHasVatCountryPrefix("DE123456789"));
  EXPECT_TRUE(EiHasVatCountryPrefix("EL123456789"));
  EXPECT_TRUE(EiHasVatCountryPrefix("XI123456789"));
  EXPECT_FALSE(EiHasVatCountryPrefix("de123456789"));
  EXPECT_FALSE(EiHasVatCountryPrefix("DE"));
  EXPECT_FALSE(EiHasVatCountryPrefix("QQ123"));
  // Spaces and lower case are tolerated in an IBAN, hyphens are not. Changing the last digit from
  // 1 to 2 breaks the checksum.
  EXPECT_TRUE(EiIbanValid("DE02 1203 0000 0000 2020 51"));
  EXPECT_TRUE(EiIbanValid("de02120300000000202051"));
  EXPECT_FALSE(EiIbanValid("DE02 1203 0000 0000 2020 52"));
  EXPECT_FALSE(EiIbanValid("DE02-1203-0000-0000-2020-51"));
  // A GLN has exactly 13 digits, the last being a check digit. Weighting the first twelve
  // alternately by 1 and 3 gives 38 here, and 2 is what is missing to reach 40. The 12 and 14
  // digit variants fail on length.
  EXPECT_TRUE(EiGlnValid("4000001123452"));
  EXPECT_FALSE(EiGlnValid("4000001123453"));
  EXPECT_FALSE(EiGlnValid("400000112345"));
  EXPECT_FALSE(EiGlnValid("40000011234520"));
  // Modulo 11 check: weights 3, 2, 7, 6, 5, 4, 3, 2 over the first eight digits give 126, which
  // leaves 5, and 11 − 5 = 6 is the last digit.
  EXPECT_TRUE(EiNorwegianOrgNumberValid("923609016"));
  EXPECT_FALSE(EiNorwegianOrgNumberValid("923609017"));
  // The last two digits are 97 minus the rest of the first eight divided by 97: 4031707 leaves 96,
  // so the check is 01.
  EXPECT_TRUE(EiBelgianEnterpriseNumberValid("0403170701"));
  EXPECT_FALSE(EiBelgianEnterpriseNumberValid("0403170702"));
  // These two keep the length of ten but start with a sign or a space, which a lenient number
  // parser would skip. Every character has to be a digit.
  EXPECT_FALSE(EiBelgianEnterpriseNumberValid("+403170701"));
  EXPECT_FALSE(EiBelgianEnterpriseNumberValid(" 403170701"));
}

TEST(CodeLists, MembershipAndCounts) {
  // The sizes pin the lists as a whole, so a code that is dropped or added by accident shows up
  // even if no membership check names it. Updating a list means updating its count here.
  const std::pair<TeiCodeList, size_t> counts[] = {
      {clInvoiceTypes, 62}, {clCurrencies, 178}, {clVatPointDate, 3},  {clObjectSchemes, 818},
      {clNoteSubjects, 401}, {clIcd, 243},       {clItemClassifications, 185}, {clCountries, 251},
      {clPaymentMeans, 84}, {clVatCategories, 10}, {clAllowanceReasons, 19}, {clChargeReasons, 178},
      {clVatex, 88},        {clUnits, 2162},     {clMimeCodes, 6},     {clEas, 104},
      {clVatPointDate2475, 3}};
  for (auto [list, n] : counts) EXPECT_EQ(EiCodeSet(list).size(), n) << EiCodeListName(list);
  EXPECT_TRUE(EiInCodeList(clCountries, "DE"));
  EXPECT_TRUE(EiInCodeList(clCountries, "GR"));
  EXPECT_TRUE(EiInCodeList(clCountries, "1A"));
  // Membership is case-sensitive, and the empty string is not a member. EL stays out of the
  // countries even though it is a valid VAT prefix; GR is the country code.
  for (const char* no : {"de", "EL", "UK", "XK", ""}) EXPECT_FALSE(EiInCodeList(clCountries, no)) << no;
  EXPECT_TRUE(EiInCodeList(clVatCategories, "AE"));
  EXPECT_FALSE(EiInCodeList(clVatCategories, "A"));
  // SEPA marks a creditor identifier, which only the seller and payee may carry.
  EXPECT_FALSE(EiInCodeList(clIcd, "SEPA"));
  EXPECT_FALSE(EiInCodeList(clIcd, "0092"));
  for (const char* u : {"C62", "H87", "EA", "LS", "ZZ", "XPP", "XPK"}) EXPECT_TRUE(EiInCodeList(clUnits, u)) << u;
  EXPECT_FALSE(EiInCodeList(clUnits, "PCE"));
  for (const char* c : {"CNH", "VED", "XCG", "ZWG", "STD"}) EXPECT_TRUE(EiInCodeList(clCurrencies, c)) << c;
  for (const char* c : {"ANG", "HRK", "STN", "ZWL"}) EXPECT_FALSE(EiInCodeList(clCurrencies, c)) << c;
}

// Comparing addresses, not contents, proves that all callers share one set. Separate copies with
// equal codes would fail.
TEST(CodeLists, ConcurrentFirstUseSharesOneSet) {
  std::vector<std::thread> threads;
  std::atomic<const TeiCodeSet*> seen[8] = {};
  // The index is captured by value because the loop variable moves on while the threads run; by
  // reference, threads could write to the wrong slot.
  for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { seen[t] = &EiCodeSet(clChargeReasons); });
  for (auto& th : threads) th.join();
  for (auto& s : seen) EXPECT_EQ(s.load(), &EiCodeSet(clChargeReasons));
}

// One planted fault per row: the rule it must trip with its exact text, term and location.
struct Fault {
  const char* name;
  std::function<void(TeiInvoice&)> plant;
  const char* rule;
  const char* text;
  const char* term;
  const char* location;
  // Defaults to an error so that rows can omit it; the row for the full card number sets svWarning
  // explicitly.
  TeiSeverity severity = svError;
};

// Builds a fresh invoice for each row, so faults do not add up. The change is planted after the
// totals were calculated, and they are not recalculated. Other rules may fire as side effects and
// are ignored, but each finding with the expected id must match in text, term, location and
// severity.
void ExpectFault(const Fault& f) {
  auto I = ValidInvoice();
  f.plant(*I);
  auto R = EiValidate(*I);
  bool found = false;
  for (const TeiFinding& F : R->Findings())
    if (F.RuleId == f.rule) {
      found = true;
      EXPECT_EQ(F.Text, f.text) << f.name;
      EXPECT_EQ(F.Term, f.term) << f.name;
      EXPECT_EQ(F.Location, f.location) << f.name;
      EXPECT_EQ(F.Severity, f.severity) << f.name;
    }
  // Without this check a rule that never fired would pass, since the loop would have compared
  // nothing. The full report is printed to show what was found instead.
  EXPECT_TRUE(found) << f.name << ": " << R->Report();
}

TEST(CoreRules, OnePlantedFaultEach) {
  const Fault faults[] = {
      {"no spec", [](TeiInvoice& I) { I.GuidelineId.clear(); }, "BR-01",
       "Die Spezifikationskennung muss angegeben sein.", "BT-24", ""},
      {"no id", [](TeiInvoice& I) { I.Id.clear(); }, "BR-02", "Die Rechnungsnummer muss angegeben sein.", "BT-1", ""},
      {"no seller country", [](TeiInvoice& I) { I.Seller->Address->CountryCode.clear(); }, "BR-09",
       "Der Ländercode des Verkäufers muss angegeben sein.", "BT-40", ""},
      {"no buyer address", [](TeiInvoice& I) { *I.Buyer->Address = TeiAddress(); }, "BR-10",
       "Die Anschrift des Käufers muss angegeben sein.", "BG-8", ""},
      {"line without unit", [](TeiInvoice& I) { I.Lines()[1]->UnitCode.clear(); }, "BR-23",
       "Jede Position braucht eine Mengeneinheit.", "BT-130", "BG-25[2]"},
      {"negative price", [](TeiInvoice& I) { I.Lines()[0]->NetPrice = Dec("-1"); }, "BR-27",
       "Der Nettopreis darf nicht negativ sein.", "BT-146", "BG-25[1]"},
      {"line period reversed",
       [](TeiInvoice& I) {
         // The end lies one day before the start, the smallest reversal that dates can express.
         I.Lines()[0]->PeriodStart = EiParseDate("2024-02-02");
         I.Lines()[0]->PeriodEnd = EiParseDate("2024-02-01");
       },
       "BR-30", "Das Ende des Positionszeitraums liegt vor dem Beginn.", "BG-26", "BG-25[1]"},
      {"allowance without reason", [](TeiInvoice& I) { I.AllowanceCharges[0]->Reason.clear(); }, "BR-33",
       "Ein Abschlag braucht einen Grund oder Grundcode.", "BT-97", ""},
      {"vat lower-case o without rate",
       [](TeiInvoice& I) {
         // The exemption from needing a rate applies to an upper-case O only. A
         // default-constructed decimal counts as not given, unlike a rate of zero.
         I.VatBreakdown[0]->Category = "o";
         I.VatBreakdown[0]->Rate = TeiDecimal();
       },
       "BR-48", "Der USt-Satz muss angegeben sein (außer Kategorie O).", "BT-119", "BG-23[1]"},
      {"code 30 without transfer",
       [](TeiInvoice& I) {
         // The transfer has to go as well, because the code alone is valid as long as an account
         // identifier is present.
         I.Payment->MeansCode = "30";
         I.Payment->CreditTransfers.clear();
       },
       "BR-61", "Bei Überweisung (Code 30/58) muss die Kontokennung des Zahlungsempfängers angegeben sein.", "BT-84", ""},
      {"card holder only", [](TeiInvoice& I) { I.Payment->CardHolder = "E. Muster"; }, "BR-51",
       "Bei Kartenzahlung müssen die letzten 4–6 Ziffern angegeben sein.", "BT-87", ""},
      {"full card number", [](TeiInvoice& I) { I.Payment->CardPan = "4111111111111111"; }, "BR-51",
       "Die Kartennummer darf höchstens die ersten 6 und letzten 4 Ziffern zeigen.", "BT-87", "", svWarning},
      {"vat id without prefix", [](TeiInvoice& I) { I.Seller->VatId = "123456789"; }, "BR-CO-09",
       "Die USt-IdNr. muss mit einem Ländercode beginnen.", "BT-31", ""},
      {"no due date", [](TeiInvoice& I) { I.DueDate = 0; }, "BR-CO-25",
       "Bei positivem Zahlbetrag muss ein Fälligkeitsdatum oder eine Zahlungsbedingung angegeben sein.", "BT-9", ""},
      {"unidentifiable seller", [](TeiInvoice& I) { I.Seller->VatId.clear(); }, "BR-CO-26",
       "Der Verkäufer muss über Kennung, Registernummer oder USt-IdNr. identifizierbar sein.", "BT-29", ""},
  };
  for (const Fault& f : faults) ExpectFault(f);
}

TEST(CoreRules, EmptyInvoiceAndPartyPresence) {
  TeiInvoice I;
  I.GuidelineId = kEn16931;
  // One filled field is enough for the tax representative to count as present, which brings in
  // BR-18, BR-19 and BR-20 for its missing details. The second invoice leaves the party untouched
  // and must not report BR-18.
  I.TaxRepresentative->VatId = "DE1";
  auto R = EiValidate(I);
  EXPECT_EQ(Rules(*R), "BR-02 BR-03 BR-06 BR-07 BR-08 BR-09 BR-10 BR-11 BR-12 BR-13 BR-14 BR-15 BR-16 BR-18 BR-19 BR-20 "
                       "BR-CO-18 BR-CO-26 ");
  TeiInvoice J;
  J.GuidelineId = kEn16931;
  EXPECT_FALSE(EiValidate(J)->HasRule("BR-18"));
}

// Each row overwrites one calculated value, so the stored total no longer agrees with the
// validator's own sum. For example, a tax total of 15 is set against the 15.2 of the VAT
// breakdown. The negative amount -1.005 shows that the sign does not affect the count of decimals.
TEST(CalculationRules, PlantedFaults) {
  const Fault faults[] = {
      {"line total", [](TeiInvoice& I) { I.LineTotal = Dec("85.01"); }, "BR-CO-10",
       "Summe der Positionsnettobeträge 85.01 \xE2\x89\xA0 85.", "BT-106", ""},
      {"allowance total", [](TeiInvoice& I) { I.AllowanceTotal = Dec("4"); }, "BR-CO-11",
       "Summe der Abschläge stimmt nicht.", "BT-107", ""},
      {"charge total without charges", [](TeiInvoice& I) { I.ChargeTotal = Dec("5"); }, "BR-CO-12",
       "Summe der Zuschläge stimmt nicht.", "BT-108", ""},
      {"tax exclusive", [](TeiInvoice& I) { I.TaxExclusiveAmount = Dec("81"); }, "BR-CO-13",
       "Gesamtbetrag ohne USt \xE2\x89\xA0 Positionssumme \xE2\x88\x92 Abschläge + Zuschläge.", "BT-109", ""},
      {"tax total", [](TeiInvoice& I) { I.TaxTotal = Dec("15"); }, "BR-CO-14",
       "USt-Gesamtbetrag 15 \xE2\x89\xA0 Summe der Steuerbeträge 15.2.", "BT-110", ""},
      {"tax inclusive", [](TeiInvoice& I) { I.TaxInclusiveAmount = Dec("1"); }, "BR-CO-15",
       "Gesamtbetrag mit USt \xE2\x89\xA0 Betrag ohne USt + USt.", "BT-112", ""},
      {"payable", [](TeiInvoice& I) { I.PayableAmount = Dec("1"); }, "BR-CO-16",
       "Fälliger Betrag \xE2\x89\xA0 Betrag mit USt \xE2\x88\x92 Vorauszahlung + Rundung.", "BT-115", ""},
      {"three decimals", [](TeiInvoice& I) { I.Lines()[1]->NetAmount = Dec("-1.005"); }, "BR-DEC-23",
       "Höchstens zwei Nachkommastellen erlaubt (-1.005).", "BT-131", "BG-25[2]"},
      {"vat taxable decimals", [](TeiInvoice& I) { I.VatBreakdown[0]->TaxableAmount = Dec("80.001"); }, "BR-DEC-19",
       "Höchstens zwei Nachkommastellen erlaubt (80.001).", "BT-116", "BG-23[1]"},
  };
  for (const Fault& f : faults) ExpectFault(f);
}

TEST(CalculationRules, RoundingEdges) {
  TeiInvoice I;
  I.GuidelineId = kEn16931;
  // The sum of 10.005 twice is exactly 20.01. Rounding each line to two places first would give
  // another total and trip BR-CO-10, so the lines must be added unrounded.
  for (int n = 0; n < 2; ++n) I.AddLine()->NetAmount = Dec("10.005");
  I.LineTotal = Dec("20.01");
  TeiVatBreakdown* V = I.AddVat();
  // 7 % of 10.25 is 0.7175, which rounds to the stated 0.72, so BR-CO-17 must stay silent.
  V->TaxableAmount = Dec("10.25");
  V->Rate = Dec("7");
  V->TaxAmount = Dec("0.72");
  // A stated total of zero agrees with having no allowances at all.
  I.AllowanceTotal = Dec("0.00");
  // Trailing zeros do not count as decimals: 100.500 is treated as 100.5 and passes the
  // two-decimal rule.
  I.PayableAmount = Dec("100.500");
  auto R = EiValidate(I);
  for (const char* absent : {"BR-CO-10", "BR-CO-11", "BR-CO-17", "BR-DEC-18"})
    EXPECT_FALSE(R->HasRule(absent)) << absent;
  int dec23 = 0;
  for (const TeiFinding& F : R->Findings()) dec23 += F.RuleId == "BR-DEC-23";
  // Both lines have three significant decimals and are reported separately.
  EXPECT_EQ(dec23, 2);
  // Adding the XRechnung extension set turns BR-CO-16 off for the same invoice that reports it
  // under plain EN 16931.
  EXPECT_FALSE(EiValidateWith(I, {rsEN16931, rsXRechnungExtension})->HasRule("BR-CO-16"));
  EXPECT_TRUE(R->HasRule("BR-CO-16"));
}

// Two amounts of this size cannot be added within 64 bits. The decimal error is passed on to the
// caller instead of becoming a finding, so code that calls EiValidate has to be ready for the
// exception.
TEST(CalculationRules, OverflowLeavesValidation) {
  TeiInvoice I;
  I.GuidelineId = kEn16931;
  for (int n = 0; n < 2; ++n) I.AddLine()->NetAmount = TeiDecimal::Create(INT64_MAX, 2);
  EXPECT_THROW(EiValidate(I), EeiDecimalError);
}

// The messages quote the offending value as it was entered, so "eur" and "sepa" appear in lower
// case. Rows for lines and VAT groups also check that the location carries the right one-based
// index.
TEST(CodeListRules, PlantedFaults) {
  const Fault faults[] = {
      {"type", [](TeiInvoice& I) { I.TypeCode = "999"; }, "BR-CL-01",
       "\"999\" ist kein gültiger Wert der Liste UNTDID 1001 Rechnungsarten (BT-3).", "BT-3", ""},
      {"lower-case currency", [](TeiInvoice& I) { I.CurrencyCode = "eur"; }, "BR-CL-04",
       "\"eur\" ist kein gültiger Wert der Liste ISO 4217 Währungen (currencyID).", "BT-5", ""},
      {"2475 code in 2005 rule", [](TeiInvoice& I) { I.VatPointDateCode = "5"; }, "BR-CL-06",
       "\"5\" ist kein gültiger Wert der Liste UNTDID 2005 Steuerdatum (BT-8, UBL).", "BT-8", ""},
      {"buyer sepa", [](TeiInvoice& I) { I.Buyer->Identifiers.push_back(TeiId::Create("X", "sepa")); }, "BR-CL-10",
       "\"sepa\" ist kein gültiger Wert der Liste ISO 6523 ICD (BT-29-1, BT-30-1, BT-46-1 …).", "BT-46-1", ""},
      {"vat category X", [](TeiInvoice& I) { I.VatBreakdown[0]->Category = "X"; }, "BR-CL-17",
       "\"X\" ist kein gültiger Wert der Liste UNTDID 5305 USt-Kategorien (Teilmenge EN 16931).", "BT-118", "BG-23[1]"},
      {"attachment with content",
       [](TeiInvoice& I) {
         TeiDocumentReference* D = I.AddDocument();
         D->Id = "A";
         D->MimeCode = "text/plain";
         // A single byte of content is enough for the MIME type to be checked.
         D->Content = {1};
       },
       "BR-CL-24", "\"text/plain\" ist kein gültiger Wert der Liste MIME-Typen für Anhänge (BT-125-1).", "BT-125-1",
       ""},
      {"unit", [](TeiInvoice& I) { I.Lines()[1]->UnitCode = "PCE"; }, "BR-CL-23",
       "\"PCE\" ist kein gültiger Wert der Liste UN/ECE Rec. 20 und 21 Mengeneinheiten (BT-130, BT-150).", "BT-130",
       "BG-25[2]"},
      {"note subject", [](TeiInvoice& I) { I.AddNote("Text", "QQQ"); }, "BR-CL-08",
       "\"QQQ\" ist kein gültiger Wert der Liste UNTDID 4451 Betreffcodes (BT-21).", "BT-21", ""},
  };
  for (const Fault& f : faults) ExpectFault(f);

  // Counterparts to two rows above: the SEPA scheme that is rejected for the buyer is accepted for
  // the seller, even in lower case, and a MIME type outside the list is accepted while the
  // document has no content.
  auto I = ValidInvoice();
  I->Seller->Identifiers.push_back(TeiId::Create("X", "sepa"));
  TeiDocumentReference* D = I->AddDocument();
  D->Id = "A";
  D->MimeCode = "text/plain";
  EXPECT_EQ(EiValidate(*I)->Report(), "Gültig \xE2\x80\x93 0 Fehler, 0 Warnungen\n");
}

// Quantity, item name, price and VAT category are left out on purpose to produce a very large
// number of findings. The limit requires more than three errors per line on average, so work that
// grew with the square of the line count would be felt here.
TEST(Validation, HundredThousandLinesStayLinear) {
  TeiInvoice I;
  I.GuidelineId = kEn16931;
  for (int n = 0; n < 100000; ++n) {
    TeiInvoiceLine* L = I.AddLine();
    L->Id = std::to_string(n + 1);
    L->UnitCode = "XXX";
    L->NetAmount = Dec("1.00");
  }
  auto R = EiValidate(I);
  EXPECT_GT(R->ErrorCount(), 300000);
}

// A CII file of more than 10 MB with 100,000 bare lines (an id and nothing else): read and
// validated with the same few findings per line, and the heap in use afterwards (the model
// and the findings; the read tree is gone) bounded by a small multiple of the file.
TEST(Validation, TenMegabyteInvoiceStaysBounded) {
  auto I = ValidInvoice();
  // Keeps one line, so that the text before and after it can serve as head and tail of the large
  // file. The totals still belong to two lines, which accounts for some findings at document
  // level.
  I->Lines().resize(1);
  const std::string one = EiWriteCii(*I, csEN16931, nullptr)->SaveToString(false);
  const std::string open = "<ram:IncludedSupplyChainTradeLineItem>", close = "</ram:IncludedSupplyChainTradeLineItem>";
  const size_t from = one.find(open), to = one.find(close) + close.size();
  ASSERT_NE(from, std::string::npos);
  constexpr int kLines = 100000;
  std::string xml = one.substr(0, from);
  // Each generated line takes at most 181 characters, so 200 per line plus the template avoids any
  // reallocation while appending. The result is about 18 MB.
  xml.reserve(kLines * 200 + one.size());
  for (int n = 1; n <= kLines; ++n)
    xml += open + "<ram:AssociatedDocumentLineDocument><ram:LineID>" + std::to_string(n) +
           "</ram:LineID></ram:AssociatedDocumentLineDocument>" + close;
  xml += one.substr(to);
  ASSERT_GT(xml.size(), 10u << 20);

  // Measured after the XML text has been built, so that the difference taken later does not
  // include it.
  const size_t before = mallinfo2().uordblks;
  const double start = zef::test::CpuSeconds();
  auto inv = EiLoadInvoice(zef::test::ToBytes(xml));
  ASSERT_TRUE(inv);
  ASSERT_EQ(inv->Lines().size(), size_t(kLines));
  const auto R = EiValidate(*inv);
  EXPECT_TRUE(zef::test::NoHang(start));
  // The invoice and the result must both still be alive here, as their memory is what the limit
  // below is about.
  const size_t inUse = mallinfo2().uordblks - before;
  std::map<std::string, int> perRule;
  // A rule that never fired reads as 0 from the map, so the comparison below fails with its name.
  for (const TeiFinding& f : R->Findings()) ++perRule[f.RuleId];
  // Quantity, unit, net amount, name, price and VAT category are missing on every line; a
  // missing price also is no price of zero or more.
  // The schema misses each line's product (one finding a line, where the first wrong element
  // stops its check).
  for (const char* rule : {"BR-22", "BR-23", "BR-24", "BR-25", "BR-26", "BR-27", "BR-CO-04", "XSD"})
    EXPECT_EQ(perRule[rule], kLines) << rule;
  // The eight rules checked above already make up 800,000 findings, which leaves fewer than 20 for
  // the document as a whole.
  EXPECT_LT(R->Findings().size(), size_t(8 * kLines + 20));
  EXPECT_LT(inUse, 16 * xml.size()) << inUse;
}

}  // namespace

}  // namespace zefEInvoice_Validate_test
