// XRechnung, Peppol, Factur-X profile, Dutch and Romanian rules: one complete invoice per
// family, and tables of rows that each plant faults and list the exact findings of the family.
#include <gtest/gtest.h>

#include <functional>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "tests/einvoice/EInvoiceTestSupport.h"
#include "tests/einvoice/RuleTestInvoice.h"

namespace zefEInvoice_ValidateNational_test {

namespace {

TeiDecimal Dec(const char* s) { return TeiDecimal::Parse(s); }

using zef::test::kCiusRo;
using zef::test::kNlCius;
using zef::test::kPeppol;
using zef::test::kXRechnung;
using zef::test::kXRechnungExt;

// Builds a new invoice on every call, so a test can damage its copy freely and no fault carries
// over into the next row or the next spec.
std::unique_ptr<TeiInvoice> Complete(const char* ASpec) { return zef::test::MakeRuleTestInvoice(ASpec); }

// Validates the invoice and returns the rendered findings whose rule id starts with one of the
// prefixes, in the order the validator reports them. Findings of other families are dropped, so a
// plant may upset a rule elsewhere without failing the row. A prefix reaches further than one
// might expect: "BR-DE" also matches "BR-DEX-01".
std::vector<std::string> Family(const TeiInvoice& I, const std::vector<std::string>& APrefixes) {
  std::vector<std::string> out;
  // The result is held in a local for the whole loop. Writing EiValidate(I)->Findings() directly
  // in the range-for would let the temporary pointer be destroyed before the first pass.
  const auto result = EiValidate(I);
  // rfind with position 0 can match only at the start of the id, which makes it a prefix test. The
  // break leaves the prefix loop after a hit, so a finding that matches two prefixes is listed
  // once.
  for (const TeiFinding& f : result->Findings())
    for (const std::string& p : APrefixes)
      if (f.RuleId.rfind(p, 0) == 0) {
        out.push_back(f.ToString());
        break;
      }
  return out;
}

// One table entry: plant changes a complete invoice in place, and expected holds the full text of
// the findings that must follow, in report order. An empty expected list states that the change
// must not trigger anything in the family under test.
struct Row {
  const char* name;
  std::function<void(TeiInvoice&)> plant;
  std::vector<std::string> expected;
};

// Runs each row on its own new invoice and compares whole vectors, so a missing, extra or
// reordered finding fails the row. EXPECT rather than ASSERT lets the later rows run after a
// failure, and the row name tells which one it was.
void Check(const char* ASpec, const std::vector<std::string>& APrefixes, const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    auto I = Complete(ASpec);
    r.plant(*I);
    EXPECT_EQ(Family(*I, APrefixes), r.expected) << r.name;
  }
}

TEST(XRechnungRules, CompleteInvoicesAreValid) {
  for (const char* spec : {kXRechnung, kXRechnungExt, kPeppol}) {
    auto I = Complete(spec);
    // This compares addresses, not text. It works because spec is taken from the very constant it
    // is compared with; a second string with the same characters would not match.
    if (spec == kPeppol) zef::test::AddPeppolParticipants(*I);
    // Comparing the whole report also rules out hints. They do not count as errors or warnings,
    // but would follow the first line as extra text.
    EXPECT_EQ(EiValidate(*I)->Report(), "Gültig – 0 Fehler, 0 Warnungen\n") << spec;
  }
}

// The prefix "BR-DE" takes in the national rules and the BR-DEX rules, which is why the last row
// can list both BR-DEX findings. Expected texts stand in the order of the validator's output, and
// a new rule with this prefix that fires on one of these invoices has to be added to that row.
TEST(XRechnungRules, PlantedFaults) {
  // Returns a plant for one mail address. The inner lambda captures the pointer by value, so it
  // stays usable after Email has returned, as long as the argument is a string literal.
  auto Email = [](const char* mail) { return [mail](TeiInvoice& I) { I.Seller->Contact->Email = mail; }; };
  const std::string badMail = "[BR-DE-28] Warnung: Die E-Mail-Adresse hat kein gültiges Format. (BT-43)";
  auto Attach = [](TeiInvoice& I, const char* name) { I.AddDocument()->FileName = name; };
  Check(kXRechnung, {"BR-DE"},
        {
            {"no payment", [](TeiInvoice& I) { *I.Payment = TeiPayment(); },
             {"[BR-DE-1] Fehler: Zahlungsanweisungen (BG-16) müssen angegeben sein. (BG-16)"}},
            {"58 without transfer", [](TeiInvoice& I) { I.Payment->CreditTransfers.clear(); },
             {"[BR-DE-23-a] Fehler: Bei Überweisung muss BG-17 angegeben sein. (BG-17)"}},
            {"contact with only a name",
             [](TeiInvoice& I) {
               // The name stays, so the contact group still counts as present and BR-DE-2 is
               // silent. The cleared fields are reported as missing only; the format checks
               // BR-DE-27 and BR-DE-28 do not fire on empty text.
               I.Seller->Contact->Phone.clear();
               I.Seller->Contact->Email.clear();
             },
             {"[BR-DE-6] Fehler: Die Telefonnummer des Verkäufers muss angegeben sein. (BT-42)",
              "[BR-DE-7] Fehler: Die E-Mail-Adresse des Verkäufers muss angegeben sein. (BT-43)"}},
            {"no contact, no seller post code",
             [](TeiInvoice& I) {
               *I.Seller->Contact = TeiContact();
               // The post code is cleared together with the contact to pin the order: its finding
               // BR-DE-4 comes between the one for the missing group and those for the three
               // contact fields.
               I.Seller->Address->PostCode.clear();
             },
             {"[BR-DE-2] Fehler: Der Kontakt des Verkäufers (BG-6) muss angegeben sein. (BG-6)",
              "[BR-DE-4] Fehler: Die Postleitzahl des Verkäufers muss angegeben sein. (BT-38)",
              "[BR-DE-5] Fehler: Der Ansprechpartner des Verkäufers muss angegeben sein. (BT-41)",
              "[BR-DE-6] Fehler: Die Telefonnummer des Verkäufers muss angegeben sein. (BT-42)",
              "[BR-DE-7] Fehler: Die E-Mail-Adresse des Verkäufers muss angegeben sein. (BT-43)"}},
            {"phone +49 1 has three digits", [](TeiInvoice& I) { I.Seller->Contact->Phone = "+49 1"; }, {}},
            {"phone 12", [](TeiInvoice& I) { I.Seller->Contact->Phone = "12"; },
             {"[BR-DE-27] Warnung: Die Telefonnummer sollte mindestens drei Ziffern enthalten. (BT-42)"}},
            {"mail starting with @", Email("@verkaeufer.de"), {badMail}},
            {"mail ending in a full stop", Email("a@verkaeufer.de."), {badMail}},
            {"mail with a blank", Email("a b@verkaeufer.de"), {badMail}},
            {"mail with two @", Email("a@b@verkaeufer.de"), {badMail}},
            {"mail ending in @", Email("a@"), {badMail}},
            {"mail without dot in the domain", Email("a@localhost"), {}},
            {"delivery address with only a country",
             [](TeiInvoice& I) { I.DeliverToAddress->CountryCode = "DE"; },
             {"[BR-DE-10] Fehler: Der Ort der Lieferanschrift muss angegeben sein. (BT-77)",
              "[BR-DE-11] Fehler: Die Postleitzahl der Lieferanschrift muss angegeben sein. (BT-78)"}},
            {"breakdown without rate, no buyer reference",
             [](TeiInvoice& I) {
               // A default TeiDecimal means that no value is given, which differs from a rate of
               // 0. BR-DE-14 names the breakdown by a position that counts from 1, so index 0 here
               // is BG-23[1] in the text.
               I.VatBreakdown[0]->Rate = TeiDecimal();
               I.BuyerReference.clear();
             },
             {"[BR-DE-14] Fehler: Der USt-Satz muss in jeder Aufschlüsselung angegeben sein. (BT-119) – BG-23[1]",
              "[BR-DE-15] Fehler: Die Käuferreferenz (Leitweg-ID) muss angegeben sein. (BT-10)"}},
            {"seller with a tax number only", [](TeiInvoice& I) { I.Seller->VatId.clear(), I.Seller->TaxRegistrationId = "1"; },
             {}},
            {"seller without registration, two categories: once",
             [](TeiInvoice& I) {
               I.Seller->VatId.clear();
               // The identifier gives the seller some identification, yet it does not satisfy
               // BR-DE-16, which wants a VAT id or a tax number.
               I.Seller->Identifiers.push_back(TeiId::Create("1", "0088"));
               // The added breakdown has a category but no rate, hence BR-DE-14 for BG-23[2]. With
               // two breakdowns present, BR-DE-16 must still come once for the invoice and not
               // once per category.
               I.AddVat()->Category = "Z";
             },
             {"[BR-DE-14] Fehler: Der USt-Satz muss in jeder Aufschlüsselung angegeben sein. (BT-119) – BG-23[2]",
              "[BR-DE-16] Fehler: USt-IdNr., Steuernummer des Verkäufers oder USt-IdNr. des Steuervertreters muss "
              "angegeben sein. (BT-31)"}},
            {"type 71", [](TeiInvoice& I) { I.TypeCode = "71"; },
             {"[BR-DE-17] Warnung: Der Rechnungstyp sollte für XRechnung einer der Codes 326, 380, 384, 389, 381, 875, "
              "876, 877 sein. (BT-3)"}},
            {"384 without preceding invoice", [](TeiInvoice& I) { I.TypeCode = "384"; },
             {"[BR-DE-26] Warnung: Eine korrigierte Rechnung sollte auf die vorherige Rechnung verweisen. (BG-3)"}},
            {"58 to a wrong IBAN",
             [](TeiInvoice& I) { I.Payment->CreditTransfers.push_back({"DE02120300000000202052", "", ""}); },
             {"[BR-DE-19] Warnung: Die Kontokennung sollte eine gültige IBAN sein. (BT-84)"}},
            {"direct debit without its data",
             [](TeiInvoice& I) { I.Payment->MeansCode = "59"; },
             {"[BR-DE-25-a] Fehler: Bei Lastschrift muss BG-19 angegeben sein. (BG-19)",
              "[BR-DE-25-b] Fehler: Bei Lastschrift dürfen BG-17 und BG-18 nicht angegeben sein. (BG-17)",
              "[BR-DE-30] Fehler: Bei Lastschrift muss die Gläubiger-ID angegeben sein. (BT-90)",
              "[BR-DE-31] Fehler: Bei Lastschrift muss das belastete Konto angegeben sein. (BT-91)"}},
            {"direct debit from a wrong IBAN",
             [](TeiInvoice& I) {
               TeiPayment& P = *I.Payment;
               P.MeansCode = "59";
               // Code 59 forbids credit transfers, so the one from the complete invoice has to go.
               // With the mandate and the creditor id filled in below, BR-DE-25-a, BR-DE-25-b and
               // BR-DE-30 are all met and only the check of the debited account is left to speak.
               P.CreditTransfers.clear();
               P.MandateId = "M-1";
               P.CreditorId = "DE98ZZZ09999999999";
               P.DebitedAccount = "DE02 1203 0000 0000 2020 50";
             },
             {"[BR-DE-20] Warnung: Das belastete Konto sollte eine gültige IBAN sein. (BT-91)"}},
            {"card payment without card",
             [](TeiInvoice& I) { I.Payment->MeansCode = "48"; },
             {"[BR-DE-24-a] Fehler: Bei Kartenzahlung muss BG-18 angegeben sein. (BG-18)",
              "[BR-DE-24-b] Fehler: Bei Kartenzahlung dürfen BG-17 und BG-19 nicht angegeben sein. (BG-17)"}},
            {"transfer with a mandate", [](TeiInvoice& I) { I.Payment->MandateId = "M-1"; },
             {"[BR-DE-23-b] Fehler: Bei Überweisung dürfen BG-18 und BG-19 nicht angegeben sein. (BG-18)"}},
            {"guideline id in capitals",
             [](TeiInvoice& I) {
               // The cast matters because std::toupper is undefined for negative values, which a
               // plain char can hold. That BR-DE-21 is reported at all shows that the capitals
               // still select the XRechnung rules, while the exact spelling is judged by this
               // warning.
               for (char& c : I.GuidelineId) c = char(std::toupper(static_cast<unsigned char>(c)));
             },
             {"[BR-DE-21] Warnung: Die Spezifikationskennung sollte der Syntax XRechnung 3.0 entsprechen. (BT-24)"}},
            {"attachments a.pdf, b.pdf, a.pdf, A.pdf and two without name",
             [&](TeiInvoice& I) {
               // Of the six names a.pdf occurs twice, and the finding comes once for the document,
               // without a position. The row's lambda captures by reference to reach Attach, which
               // is fine because Check runs the plants before this test returns.
               for (const char* n : {"a.pdf", "b.pdf", "", "a.pdf", "A.pdf", ""}) Attach(I, n);
               for (const auto& D : I.AdditionalDocuments) D->Id = "x";
             },
             {"[BR-DE-22] Fehler: Dateinamen der Anhänge müssen eindeutig sein. (BT-125-2)"}},
            {"no delivery date but a line period",
             [](TeiInvoice& I) {
               // Zero stands for no date. The complete invoice has no invoicing period to fall
               // back on, as the next row shows, so here the line period alone keeps BR-DE-TMP-32
               // quiet; its end date is enough without a start.
               I.ActualDeliveryDate = 0;
               I.Lines()[0]->PeriodEnd = EiParseDate("2024-02-28");
             },
             {}},
            {"no delivery date at all", [](TeiInvoice& I) { I.ActualDeliveryDate = 0; },
             {"[BR-DE-TMP-32] Hinweis: Liefer-/Leistungsdatum (BT-72), Abrechnungszeitraum (BG-14) oder "
              "Positionszeitraum (BG-26) sollte angegeben sein. (BT-72)"}},
            {"sub-lines and third-party payments without the extension",
             [](TeiInvoice& I) {
               // The plain XRechnung spec has neither feature, so each one is refused: the
               // sub-line with its line position, the third-party payment once for the document.
               I.Lines()[0]->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
               I.ThirdPartyPayments.push_back({"T", Dec("1"), "Gutschein"});
             },
             {"[BR-DEX-01] Fehler: Unterpositionen sind nur in der XRechnung-Erweiterung erlaubt. (BG-DEX-01) – BG-25[1]",
              "[BR-DEX-09] Fehler: Drittzahlungen sind nur in der XRechnung-Erweiterung erlaubt. (BG-DEX-09)"}},
        });
}

// The extension changes the payable sum by adding third-party payments. The filter includes
// BR-CO-16 to show that the ordinary sum is not applied beside it: 119 − 19 gives 100, so a
// payable amount of 110 would break the ordinary rule, yet the first run must return nothing.
TEST(XRechnungRules, ExtensionSubLinesAndThirdPartyPayments) {
  auto Run = [](const char* lineAmount, const char* payable) {
    auto I = Complete(kXRechnungExt);
    TeiInvoiceLine& L = *I->Lines()[0];
    // The sub-lines add up to 40 + 60 = 100, the sum that BR-DEX-02 compares with the amount of
    // the parent line.
    for (const char* a : {"40", "60"}) {
      L.SubLines.push_back(std::make_unique<TeiInvoiceLine>());
      L.SubLines.back()->NetAmount = Dec(a);
    }
    L.NetAmount = Dec(lineAmount);
    I->TaxInclusiveAmount = Dec("119");
    I->PrepaidAmount = Dec("19");
    // With this payment the payable amount is 119 − 19 + 10 = 110.
    I->ThirdPartyPayments.push_back({"T", Dec("10"), "Gutschein"});
    I->PayableAmount = Dec(payable);
    return Family(*I, {"BR-DEX", "BR-CO-16"});
  };
  EXPECT_EQ(Run("100.00", "110"), std::vector<std::string>{});
  // Both sums are broken at once. The line says 99 against sub-lines of 100, which is only a
  // warning, and 100 leaves out the third-party payment of 10, which is an error. The document
  // finding comes before the line finding.
  EXPECT_EQ(Run("99", "100"),
            (std::vector<std::string>{
                "[BR-DEX-09] Fehler: Fälliger Betrag ≠ Betrag mit USt − Vorauszahlung + Rundung + Drittzahlungen. "
                "(BT-115)",
                "[BR-DEX-02] Warnung: Der Betrag der Position sollte der Summe ihrer Unterpositionen entsprechen. "
                "(BT-131) – BG-25[1]"}));
}

// The payment-terms lines, judged by our checker and, as a second judge of the same expression,
// by Python's re with the same splitting, trimming and tag test.
TEST(XRechnungRules, SkontoLinesAgreeWithPythonRe) {
  // Each case pairs a payment-terms text with the number of its malformed lines. A line is judged
  // only if it begins, after trimming, with one of the two tags in any letter case; "Skonto:
  // #SKONTO#..." therefore counts 0. In the case with \r\n\n the first line has one decimal
  // instead of two, the empty line is ignored and the last has a wrong tag spelling and no digits,
  // which makes 2.
  const std::pair<std::string, int> cases[] = {
      {"#SKONTO#TAGE=14#PROZENT=2.00#\n", 0},
      {"#SKONTO#TAGE=14#PROZENT=2#", 1},
      {"#skonto#TAGE=14#PROZENT=2.00#", 1},
      {"#VERZUG#TAGE=30#PROZENT=5.00#BASISBETRAG=-100.00#", 0},
      {"#SKONTO#TAGE=14#PROZENT=2.00#BASISBETRAG=100#", 1},
      {"#SKONTO#TAGE=14#PROZENT=2.00#basisbetrag=100.00#", 1},
      {"Zahlbar innerhalb 30 Tagen\n#SKONTO#TAGE=7#PROZENT=3.00#\n", 0},
      {"#SKONTO#TAGE=7#PROZENT=3.0#\r\n\n#Verzug#TAGE=x#PROZENT=1.00#", 2},
      {"  \t#SKONTO#TAGE=14#PROZENT=2.00#BASISBETRAG=1500.00#\r ", 0},
      {"Skonto: #SKONTO#TAGE=14#PROZENT=2#", 0},
      {"#SKONTO#TAGE=14#PROZENT=2.00", 1},
      {"#SKONTO#TAGE=\xD9\xA1\xD9\xA4#PROZENT=2.00#", 1},
      {"#SKONTO#TAGE=14#PROZENT=2.00##", 1},
      {"#SKONTO#", 1},
      {"", 0},
  };
  // Counts the BR-DE-18 findings for one text. The validator reports one finding per malformed
  // line, and all carry the same words without a line number, so only the count tells the cases
  // apart.
  auto Ours = [](const std::string& terms) {
    auto I = Complete(kXRechnung);
    I->PaymentTermsText = terms;
    int n = 0;
    const auto result = EiValidate(*I);
    for (const TeiFinding& f : result->Findings())
      if (f.RuleId == "BR-DE-18") {
        EXPECT_EQ(f.ToString(),
                  "[BR-DE-18] Fehler: Die Skonto-Angabe in den Zahlungsbedingungen hat nicht das vorgeschriebene "
                  "Format. (BT-20)");
        ++n;
      }
    return n;
  };
  std::string joined;
  for (const auto& [terms, expected] : cases) {
    EXPECT_EQ(Ours(terms), expected) << terms;
    // Cases contain line feeds and one of them is empty, so lines cannot separate them. Every case
    // is closed by the character 1E, and the script drops the empty piece that split leaves after
    // the last one.
    joined += terms + '\x1e';
  }
  // The requirement comes after the loop above, so our own counts are checked even on a machine
  // without Python.
  ZEF_REQUIRE(zef::test::HavePython(), "/usr/bin/python3");
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("cases.txt"), joined);
  // The script repeats the steps in Python: split at line feeds, strip the characters 0 to 32 from
  // both ends, compare the first eight characters with the tags. It uppercases bytes, not text, so
  // only ASCII letters change. Python's text mode also reads \r\n and a lone \r as a line feed;
  // the cases here give the same counts either way because \r stands only at line ends, and new
  // cases must keep to that.
  const char* script = R"PY(
import re, sys
pattern = r'^#(SKONTO|VERZUG)#TAGE=([0-9]+#PROZENT=[0-9]+\.[0-9]{2})(#BASISBETRAG=-?[0-9]+\.[0-9]{2})?#$'
controls = ''.join(chr(c) for c in range(33))
text = open(sys.argv[1], encoding='utf-8').read()
for case in text.split('\x1e')[:-1]:
    bad = 0
    for piece in case.split('\n'):
        piece = piece.strip(controls)
        head = piece[:8].encode('utf-8').upper()
        if head in (b'#SKONTO#', b'#VERZUG#') and not re.search(pattern, piece):
            bad += 1
    print(bad)
)PY";
  const auto r = zef::test::RunProgram({"/usr/bin/python3", "-c", script, dir.File("cases.txt")});
  // A failed script leaves no usable counts, so the test stops here and shows the output instead
  // of reporting a mismatch for every case.
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::istringstream in(r.Output);
  for (const auto& [terms, expected] : cases) {
    // If the output ends too soon, the extraction leaves -1 in place, which equals no expected
    // count, so missing lines fail instead of passing as 0.
    int python = -1;
    in >> python;
    EXPECT_EQ(python, expected) << terms;
  }
}

// ---- Peppol ----

void PeppolBase(TeiInvoice& I) { zef::test::AddPeppolParticipants(I); }

// Wraps every plant so that the Peppol participants are added first and the row's change comes
// second; the other order would let the base overwrite or restore what the row has just altered.
// The comma operator guarantees that sequence. The prefix covers both PEPPOL-EN16931 and
// PEPPOL-COMMON.
void CheckPeppol(const std::vector<Row>& rows) {
  std::vector<Row> withBase;
  for (const Row& r : rows)
    withBase.push_back({r.name, [p = r.plant](TeiInvoice& I) { PeppolBase(I), p(I); }, r.expected});
  Check(kPeppol, {"PEPPOL-"}, withBase);
}

TEST(PeppolRules, DocumentAndAllowanceRules) {
  // Builds a plant for one document allowance; an empty string leaves the field unset, which is
  // how the rows for a missing base or percentage are made. 200 × 10 / 100 is 20.00, and 19.99, a
  // single cent less, must already be reported.
  auto Allowance = [](const char* pct, const char* base, const char* amount) {
    return [=](TeiInvoice& I) {
      TeiAllowanceCharge* A = I.AddAllowanceCharge(false);
      if (*pct) A->Percentage = Dec(pct);
      if (*base) A->BaseAmount = Dec(base);
      if (*amount) A->Amount = Dec(amount);
    };
  };
  CheckPeppol({
      {"no business process", [](TeiInvoice& I) { I.BusinessProcess.clear(); },
       {"[PEPPOL-EN16931-R001] Fehler: Der Geschäftsprozess muss angegeben sein. (BT-23)"}},
      {"German seller (de) with three notes",
       [](TeiInvoice& I) {
         // The lower-case code is deliberate: the exemption from the one-note limit has to
         // recognise a German seller in either case.
         I.Seller->Address->CountryCode = "de";
         for (int n = 0; n < 3; ++n) I.AddNote("Notiz", "");
       },
       {}},
      {"seller without country and two notes",
       [](TeiInvoice& I) {
         // Without a country the seller is not taken as German, so the limit of one note holds and
         // two are too many.
         I.Seller->Address->CountryCode.clear();
         for (int n = 0; n < 2; ++n) I.AddNote("Notiz", "");
       },
       {"[PEPPOL-EN16931-R002] Fehler: Es darf höchstens eine Notiz angegeben sein. (BG-1)"}},
      {"no buyer reference, no order", [](TeiInvoice& I) { I.BuyerReference.clear(); },
       {"[PEPPOL-EN16931-R003] Fehler: Käuferreferenz oder Bestellnummer muss angegeben sein. (BT-10)"}},
      {"tax currency EUR", [](TeiInvoice& I) { I.TaxCurrencyCode = "EUR"; },
       {"[PEPPOL-EN16931-R005] Fehler: Die Steuerwährung muss sich von der Rechnungswährung unterscheiden. (BT-6)"}},
      {"tax currency eur", [](TeiInvoice& I) { I.TaxCurrencyCode = "eur"; }, {}},
      {"no electronic addresses",
       [](TeiInvoice& I) {
         // Both addresses are removed together to fix the order: the buyer's finding comes before
         // the seller's.
         I.Seller->ElectronicAddress = TeiId();
         I.Buyer->ElectronicAddress = TeiId();
       },
       {"[PEPPOL-EN16931-R010] Fehler: Die elektronische Adresse des Käufers muss angegeben sein. (BT-49)",
        "[PEPPOL-EN16931-R020] Fehler: Die elektronische Adresse des Verkäufers muss angegeben sein. (BT-34)"}},
      {"schemes 9958 and 088",
       [](TeiInvoice& I) {
         // Only the schemes change and the values stay, so both findings concern the scheme list.
         // Here the seller comes first, unlike the findings for missing addresses.
         I.Seller->ElectronicAddress.Scheme = "9958";
         I.Buyer->ElectronicAddress.Scheme = "088";
       },
       {"[PEPPOL-EN16931-CL008] Fehler: Schema der elektronischen Adresse ist in Peppol nicht zugelassen. (BT-34-1)",
        "[PEPPOL-EN16931-CL008] Fehler: Schema der elektronischen Adresse ist in Peppol nicht zugelassen. (BT-49-1)"}},
      {"empty scheme is not tested", [](TeiInvoice& I) { I.Seller->ElectronicAddress.Scheme.clear(); }, {}},
      {"allowance 10 % of 200 = 20.00", Allowance("10", "200", "20.00"), {}},
      {"allowance 10 % of 200 = 19.99", Allowance("10", "200", "19.99"),
       {"[PEPPOL-EN16931-R040] Fehler: Zu-/Abschlagsbetrag ≠ Basis × Prozentsatz / 100. (BT-92)"}},
      {"percentage without base", Allowance("10", "", "20"),
       {"[PEPPOL-EN16931-R041] Fehler: Bei Prozentsatz muss die Basis angegeben sein. (BT-93)"}},
      {"base without percentage", Allowance("", "200", "20"),
       {"[PEPPOL-EN16931-R042] Fehler: Bei Basis muss der Prozentsatz angegeben sein. (BT-94)"}},
      {"direct debit without mandate", [](TeiInvoice& I) { I.Payment->MeansCode = "59"; },
       {"[PEPPOL-EN16931-R061] Fehler: Bei Lastschrift muss die Mandatsreferenz angegeben sein. (BT-89)"}},
  });
}

TEST(PeppolRules, LineArithmeticAndPeriods) {
  // Sets the amount of the first line, whose quantity is 3 and net price 9.99. With a base of 2
  // the result is 29.97 / 2 = 14.985, rounded to 14.99. A base of 0 is calculated as 1 and a base
  // of −1 gives −29.97, so in those two rows the amount agrees and R121 stands alone.
  auto Line = [](const char* base, const char* amount) {
    return [=](TeiInvoice& I) {
      TeiInvoiceLine& L = *I.Lines()[0];
      if (*base) L.PriceBaseQuantity = Dec(base);
      L.NetAmount = Dec(amount);
    };
  };
  CheckPeppol({
      {"3 × 9.99 = 29.97", Line("", "29.97"), {}},
      {"base quantity 0 counts as 1 for the amount", Line("0", "29.97"),
       {"[PEPPOL-EN16931-R121] Fehler: Die Basismenge muss positiv sein. (BT-149) – BG-25[1]"}},
      {"base 2: 14.985 rounds to 14.99", Line("2", "14.99"), {}},
      {"base 2: 14.98 is wrong", Line("2", "14.98"),
       {"[PEPPOL-EN16931-R120] Fehler: Positionsbetrag 14.98 ≠ Menge × Preis / Basismenge ± Zu-/Abschläge = 14.99. "
        "(BT-131) – BG-25[1]"}},
      {"base −1", Line("-1", "-29.97"),
       {"[PEPPOL-EN16931-R121] Fehler: Die Basismenge muss positiv sein. (BT-149) – BG-25[1]"}},
      {"line charge 5 and allowance 2 add 3",
       [](TeiInvoice& I) {
         TeiInvoiceLine& L = *I.Lines()[0];
         // The charge is added and the allowance subtracted: 29.97 + 5 − 2 = 32.97. Using
         // different amounts makes a swapped sign show up as 26.97.
         for (auto [charge, amount] : {std::pair{true, "5"}, std::pair{false, "2"}}) {
           L.AllowanceCharges.push_back(std::make_unique<TeiAllowanceCharge>());
           L.AllowanceCharges.back()->IsCharge = charge;
           L.AllowanceCharges.back()->Amount = Dec(amount);
         }
         L.NetAmount = Dec("32.97");
       },
       {}},
      {"line charge breaking R040 keeps the line location and BT-92",
       [](TeiInvoice& I) {
         TeiInvoiceLine& L = *I.Lines()[0];
         L.AllowanceCharges.push_back(std::make_unique<TeiAllowanceCharge>());
         TeiAllowanceCharge& A = *L.AllowanceCharges.back();
         A.IsCharge = true;
         A.Percentage = Dec("10");
         A.BaseAmount = Dec("29.97");
         // Ten percent of 29.97 is 2.997, which rounds to 3.00, so 2.99 breaks R040.
         A.Amount = Dec("2.99");
         // The line amount follows the planted charge, 29.97 + 2.99 = 32.96, to keep R120 quiet
         // and leave one finding.
         L.NetAmount = Dec("32.96");
       },
       {"[PEPPOL-EN16931-R040] Fehler: Zu-/Abschlagsbetrag ≠ Basis × Prozentsatz / 100. (BT-92) – BG-25[1]"}},
      {"gross 100, no discount, net 100",
       [](TeiInvoice& I) {
         TeiInvoiceLine& L = *I.Lines()[0];
         L.GrossPrice = Dec("100");
         L.NetPrice = Dec("100");
         // Every change of the net price needs a new line amount, here 3 × 100 = 300, or R120
         // would report as well. With no discount given, the gross price must equal the net price.
         L.NetAmount = Dec("300");
       },
       {}},
      {"gross 100, discount 10, net 90.00",
       [](TeiInvoice& I) {
         TeiInvoiceLine& L = *I.Lines()[0];
         L.GrossPrice = Dec("100");
         L.PriceDiscount = Dec("10");
         // 100 − 10 = 90.00, so the price rule holds, and the line amounts to 3 × 90 = 270.
         L.NetPrice = Dec("90.00");
         L.NetAmount = Dec("270");
       },
       {}},
      {"gross 100, discount 10, net 95",
       [](TeiInvoice& I) {
         TeiInvoiceLine& L = *I.Lines()[0];
         L.GrossPrice = Dec("100");
         L.PriceDiscount = Dec("10");
         L.NetPrice = Dec("95");
         // The amount is taken from the wrong net price, 3 × 95 = 285. The line is consistent in
         // itself, and only the comparison with 100 − 10 = 90 fails.
         L.NetAmount = Dec("285");
       },
       {"[PEPPOL-EN16931-R046] Fehler: Nettopreis muss Bruttopreis − Preisnachlass sein. (BT-146) – BG-25[1]"}},
      {"line period starts before the invoicing period",
       [](TeiInvoice& I) {
         I.PeriodStart = EiParseDate("2024-03-01");
         I.PeriodEnd = EiParseDate("2024-03-31");
         // Only the start lies outside: 25 February is before 1 March, while the end on 10 March
         // is within the period. One finding, tied to the start date, is expected.
         I.Lines()[0]->PeriodStart = EiParseDate("2024-02-25");
         I.Lines()[0]->PeriodEnd = EiParseDate("2024-03-10");
       },
       {"[PEPPOL-EN16931-R110] Fehler: Der Positionszeitraum muss im Abrechnungszeitraum liegen. (BT-134) – "
        "BG-25[1]"}},
  });
}

TEST(PeppolRules, IdentifierCheckDigits) {
  // Adds the number as a further seller identifier; the scheme decides which check applies. For
  // GLN 4000001123452 the first twelve digits, weighted 3 and 1 in turn from the right, sum to 38,
  // and 2 is missing to the next ten, hence the final 2. For the Belgian 0403170701 the first
  // eight digits leave 96 modulo 97, and 97 − 96 gives the final 01.
  auto Seller = [](const char* value, const char* scheme) {
    return [=](TeiInvoice& I) { I.Seller->Identifiers.push_back(TeiId::Create(value, scheme)); };
  };
  CheckPeppol({
      {"GLN with its check digit", Seller("4000001123452", "0088"), {}},
      {"GLN with the last digit changed", Seller("4000001123453", "0088"),
       {"[PEPPOL-COMMON-R040] Fehler: Die GLN hat eine falsche Prüfziffer. (BT-29)"}},
      // The rule takes GS1 keys of any length with their check digit, as the examples' own.
      {"GLN of the Peppol examples", Seller("7300010000001", "0088"), {}},
      {"GS1 key of 19 digits", Seller("7300010000001000000", "0088"), {}},
      {"GS1 key of 19 digits, last digit changed", Seller("7300010000001000001", "0088"),
       {"[PEPPOL-COMMON-R040] Fehler: Die GLN hat eine falsche Prüfziffer. (BT-29)"}},
      {"GTIN-8", Seller("12345670", "0088"), {}},
      {"a letter in the key", Seller("400000112345X", "0088"),
       {"[PEPPOL-COMMON-R040] Fehler: Die GLN hat eine falsche Prüfziffer. (BT-29)"}},
      {"a delivery location is outside the rule",
       [](TeiInvoice& I) { I.DeliverToLocation = TeiId::Create("4000001123453", "0088"); }, {}},
      {"CVR of 7 characters", Seller("1234567", "0184"),
       {"[PEPPOL-COMMON-R042] Fehler: Die dänische CVR-Nummer muss 8 oder 10 Ziffern haben. (BT-29)"}},
      {"CVR of 8 characters, not tested further", Seller("1234567X", "0184"), {}},
      {"Belgian number", Seller("0403170701", "0208"), {}},
      {"Belgian number lowered by one", Seller("0403170700", "0208"),
       {"[PEPPOL-COMMON-R043] Fehler: Die belgische Unternehmensnummer ist ungültig. (BT-29)"}},
      {"every identifier place, in order",
       [](TeiInvoice& I) {
         // The plant damages six places in a different sequence from the expected list, so the
         // order shown is the validator's: identifiers, legal registrations, electronic addresses,
         // then the delivery location.
         I.Buyer->Identifiers.push_back(TeiId::Create("923609017", "0192"));
         I.Seller->LegalRegistration = TeiId::Create("1", "0088");
         I.Buyer->LegalRegistration = TeiId::Create("1", "0184");
         // Only the values of the electronic addresses are replaced. The schemes come from the
         // Peppol base, 0088 for the seller and 0192 for the buyer, and they select the two
         // checks.
         I.Seller->ElectronicAddress.Value = "4000001123450";
         I.Buyer->ElectronicAddress.Value = "923609010";
         // The delivery location is exempt only from the GLN check, as an earlier row shows; under
         // scheme 0208 it is judged like the other places.
         I.DeliverToLocation = TeiId::Create("5", "0208");
       },
       {"[PEPPOL-COMMON-R041] Fehler: Die norwegische Organisationsnummer ist ungültig. (BT-46)",
        "[PEPPOL-COMMON-R040] Fehler: Die GLN hat eine falsche Prüfziffer. (BT-30)",
        "[PEPPOL-COMMON-R042] Fehler: Die dänische CVR-Nummer muss 8 oder 10 Ziffern haben. (BT-47)",
        "[PEPPOL-COMMON-R040] Fehler: Die GLN hat eine falsche Prüfziffer. (BT-34)",
        "[PEPPOL-COMMON-R041] Fehler: Die norwegische Organisationsnummer ist ungültig. (BT-49)",
        "[PEPPOL-COMMON-R043] Fehler: Die belgische Unternehmensnummer ist ungültig. (BT-71)"}},
  });
}

// Generated numbers and one-digit corruptions, judged by python-stdnum, against the
// PEPPOL-COMMON findings of a Peppol invoice that carries each number as the seller's identifier.
TEST(PeppolRules, IdentifiersAgreeWithStdnum) {
  ZEF_REQUIRE(zef::test::HavePython(), "/usr/bin/python3");
  ZEF_REQUIRE_PYTHON_MODULE("stdnum");
  // The fixed seed makes the numbers repeatable. The corruption adds 1 to 9 modulo 10 to a digit,
  // so the text always changes. Each printed line ends with stdnum's own verdict, and that verdict
  // is the reference, not the way the number was built; an organisation number whose check digit
  // cannot be computed may therefore simply end in 0.
  const char* script = R"PY(
import random
from stdnum import ean
from stdnum.no import orgnr
from stdnum.be import vat
rnd = random.Random(86)
def digits(n): return ''.join(rnd.choice('0123456789') for _ in range(n))
def corrupt(s):
    i = rnd.randrange(len(s))
    return s[:i] + str((int(s[i]) + rnd.randint(1, 9)) % 10) + s[i + 1:]
for _ in range(150):
    gln = digits(12); gln += ean.calc_check_digit(gln)
    org = rnd.choice('89') + digits(7)
    try: org += orgnr.calc_check_digit(org)
    except Exception: org += '0'
    be = '0' + rnd.choice('123456789') + digits(6); be += '%02d' % (97 - int(be) % 97)
    for scheme, mod, text in (('0088', ean, gln), ('0192', orgnr, org), ('0208', vat, be)):
        for t in (text, corrupt(text)):
            print(scheme, t, int(mod.is_valid(t)))
)PY";
  const auto r = zef::test::RunProgram({"/usr/bin/python3", "-c", script});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::istringstream in(r.Output);
  // The scheme is read as text because its leading zeros matter.
  std::string scheme, text;
  int valid = 0, checked = 0, invalid = 0;
  while (in >> scheme >> text >> valid) {
    auto I = Complete(kPeppol);
    PeppolBase(*I);
    I->Seller->Identifiers.push_back(TeiId::Create(text, scheme));
    const auto found = Family(*I, {"PEPPOL-COMMON"});
    // For a valid number no PEPPOL-COMMON finding may appear, for an invalid one there must be at
    // least one. This relies on the participants added by the base passing these checks
    // themselves.
    EXPECT_EQ(found.empty(), valid == 1) << scheme << " " << text;
    invalid += valid == 0;
    ++checked;
  }
  // 150 rounds of three schemes, each with an intact and a corrupted number, make 900. Without
  // this count, output that stops early or cannot be parsed would end the loop and pass unnoticed.
  EXPECT_EQ(checked, 900);
  // Ensures that the sample really contains many rejected numbers, so the agreement is not reached
  // on valid ones alone.
  EXPECT_GT(invalid, 300);
}

// ---- Factur-X MINIMUM and BASIC WL ----

std::unique_ptr<TeiInvoice> ReadBack(const std::string& xml) { return EiReadCii(*TeiXmlDocument::ParseString(xml)); }

// Takes each profile through the whole chain: write the invoice in the profile's scope, check the
// XML against the schema, read it back and validate it. The full D16B schema is used for both
// profiles.
TEST(FacturXProfileRules, WriterOutputsGiveOnlyTheHint) {
  ZEF_REQUIRE(zef::test::HaveProgram("xmllint"), "xmllint");
  zef::test::TTempDir dir;
  const std::string xsd =
      std::string(ZEF_SOURCE_DIR) + "/einvoice/schemas/cii-d16b/CrossIndustryInvoice_100pD16B.xsd";
  const std::pair<TeiCiiScope, const char*> profiles[] = {{csMinimum, "urn:factur-x.eu:1p0:minimum"},
                                                          {csBasicWL, "urn:factur-x.eu:1p0:basicwl"}};
  for (auto [scope, spec] : profiles) {
    auto I = Complete(spec);
    const std::string xml = EiWriteCii(*I, scope, nullptr)->SaveToString(false);
    zef::test::WriteText(dir.File("fx.xml"), xml);
    const auto lint = zef::test::RunProgram({"xmllint", "--noout", "--schema", xsd, dir.File("fx.xml")});
    EXPECT_EQ(lint.ExitCode, 0) << lint.Output;
    const auto back = ReadBack(xml);
    // The rules judge the invoice that was read back, not the one in memory, so the result covers
    // what the writer put out for this scope and what the reader recovered from it.
    const auto R = EiValidate(*back);
    const std::string name = scope == csMinimum ? "MINIMUM" : "BASIC WL";
    EXPECT_EQ(R->Report(), "Gültig – 0 Fehler, 0 Warnungen\n[FX-PROFILE] Hinweis: Profil " + name +
                               ": keine vollständige Rechnung nach EN 16931 (in Deutschland nicht als E-Rechnung "
                               "zulässig). (BT-24)\n");
    if (scope == csBasicWL) {
      // The changed tax total no longer matches the breakdown (BR-CO-14) or the total with VAT
      // (BR-CO-15), and the payable amount of 1 breaks BR-CO-16. The hint still comes first.
      back->TaxTotal = Dec("5.00");
      back->PayableAmount = Dec("1");
      std::string rules;
      const auto wrong = EiValidate(*back);
      for (const TeiFinding& f : wrong->Findings()) rules += f.RuleId + " ";
      EXPECT_EQ(rules, "FX-PROFILE BR-CO-14 BR-CO-15 BR-CO-16 ");
      // Relabelled as MINIMUM, the same wrong amounts yield nothing but the hint, since those sums
      // are not checked in that profile.
      back->GuidelineId = "urn:factur-x.eu:1p0:minimum";
      EXPECT_EQ(EiValidate(*back)->Findings().size(), 1u);
      // Both rule sets are requested with BASIC WL first, yet the hint must name MINIMUM: its text
      // follows the guideline id of the invoice and not the list of sets. The 14 is the length of
      // "Profil MINIMUM".
      EXPECT_EQ(EiValidateWith(*back, {rsFacturXBasicWL, rsFacturXMinimum})->Findings()[0].Text.substr(0, 14),
                "Profil MINIMUM");
    }
  }
}

TEST(FacturXProfileRules, RequiredFieldsAndLines) {
  TeiInvoice I;
  I.GuidelineId = "urn:factur-x.eu:1p0:minimum";
  // Cleared explicitly so that BR-04 has a missing type code to report, whatever a new invoice
  // starts with.
  I.TypeCode.clear();
  // One line is enough for the ban on lines. It is reported after the missing fields, which is why
  // the check below looks at the last finding.
  I.AddLine();
  std::string rules;
  const auto R = EiValidate(I);
  for (const TeiFinding& f : R->Findings()) rules += f.RuleId + " ";
  EXPECT_EQ(rules, "FX-PROFILE BR-02 BR-03 BR-04 BR-06 BR-07 BR-09 BR-13 BR-14 BR-15 FX-SCH-A-000 ");
  EXPECT_EQ(R->Findings().back().ToString(),
            "[FX-SCH-A-000] Fehler: Im Profil MINIMUM/BASIC WL sind keine Positionen erlaubt. (BG-25)");
  auto C = Complete("urn:factur-x.eu:1p0:minimum");
  C->Lines().clear();
  // An amount of zero counts as given, so the invoice stays valid. The unset value two steps later
  // is what BR-15 reports.
  C->PayableAmount = Dec("0.00");
  EXPECT_TRUE(EiValidate(*C)->IsValid());
  C->PayableAmount = TeiDecimal();
  EXPECT_TRUE(EiValidate(*C)->HasRule("BR-15"));
}

// ---- Dutch and Romanian rules ----

void DutchBase(TeiInvoice& I) {
  // Makes the seller Dutch, which switches on most of this family. The lower-case code shows that
  // the country test ignores case; the registration and payment below then satisfy the rules, so
  // the row "complete" can expect an empty list.
  I.Seller->Address->CountryCode = "nl";
  I.Seller->LegalRegistration = TeiId::Create("12345678", "0106");
  I.Payment->MeansCode = "30";
  // The three fields are the account, the account name and the provider id. The last two stay
  // empty because filling them brings warnings.
  I.Payment->CreditTransfers = {{"NL91ABNA0417164300", "", ""}};
}

// Applies the Dutch base before the row's own change, so a row can take away or replace what the
// base has set.
void CheckDutch(const std::vector<Row>& rows) {
  std::vector<Row> withBase;
  for (const Row& r : rows) withBase.push_back({r.name, [p = r.plant](TeiInvoice& I) { DutchBase(I), p(I); }, r.expected});
  Check(kNlCius, {"BR-NL"}, withBase);
}

TEST(DutchRules, PlantedFaults) {
  CheckDutch({
      {"complete", [](TeiInvoice&) {}, {}},
      {"no legal registration", [](TeiInvoice& I) { I.Seller->LegalRegistration = TeiId(); },
       {"[BR-NL-1] Fehler: Ein niederländischer Verkäufer muss eine KvK- oder OIN-Nummer angeben. (BT-30)"}},
      {"KvK of blanks only", [](TeiInvoice& I) { I.Seller->LegalRegistration.Value = " \t "; },
       {"[BR-NL-1] Fehler: Ein niederländischer Verkäufer muss eine KvK- oder OIN-Nummer angeben. (BT-30)"}},
      {"OIN passes", [](TeiInvoice& I) { I.Seller->LegalRegistration = TeiId::Create("00000001", "0190"); }, {}},
      {"scheme 106", [](TeiInvoice& I) { I.Seller->LegalRegistration.Scheme = "106"; },
       {"[BR-NL-1] Fehler: Ein niederländischer Verkäufer muss eine KvK- oder OIN-Nummer angeben. (BT-30)"}},
      {"no street", [](TeiInvoice& I) { I.Seller->Address->Line1.clear(); },
       {"[BR-NL-3] Fehler: Die Anschrift des Verkäufers braucht Straße, Ort und PLZ. (BG-5)"}},
      {"Belgian buyer with incomplete address", [](TeiInvoice& I) { *I.Buyer->Address = TeiAddress{"", "", "", "", "", "", "BE"}; },
       {}},
      {"Dutch buyer, incomplete, without KvK", [](TeiInvoice& I) { I.Buyer->Address->CountryCode = "NL", I.Buyer->Address->PostCode.clear(); },
       {"[BR-NL-4] Fehler: Die Anschrift des Käufers braucht Straße, Ort und PLZ. (BG-8)",
        "[BR-NL-10] Fehler: Ein niederländischer Käufer muss als Kennung eine KvK- oder OIN-Nummer haben. (BT-47)"}},
      {"type 326", [](TeiInvoice& I) { I.TypeCode = "326"; },
       {"[BR-NL-7] Fehler: Rechnungsart muss 380, 381, 384 oder 389 sein. (BT-3)"}},
      {"384 without preceding invoice", [](TeiInvoice& I) { I.TypeCode = "384"; },
       {"[BR-NL-9] Fehler: Eine korrigierte Rechnung muss auf die Rechnung verweisen. (BG-3)"}},
      {"credit note with payable amount, no means", [](TeiInvoice& I) { I.TypeCode = "381", *I.Payment = TeiPayment(); },
       {}},
      {"payable 0 without means",
       [](TeiInvoice& I) {
         *I.Payment = TeiPayment();
         // With nothing to pay, no payment means is demanded. The next row leaves the amount in
         // place and gets BR-NL-11, while the credit note above is exempt despite its amount.
         I.PayableAmount = Dec("0");
       },
       {}},
      {"payable without means", [](TeiInvoice& I) { *I.Payment = TeiPayment(); },
       {"[BR-NL-11] Fehler: Die Zahlungsart muss angegeben sein. (BG-16)"}},
      {"means 31", [](TeiInvoice& I) { I.Payment->MeansCode = "31"; },
       {"[BR-NL-12] Fehler: Zahlungsart muss 30, 48, 49, 57, 58 oder 59 sein. (BT-81)"}},
      {"30 with account name and provider id",
       [](TeiInvoice& I) { I.Payment->CreditTransfers[0] = {"NL91ABNA0417164300", "Verkäufer", "ABNANL2A"}; },
       {"[BR-NL-30] Warnung: Ein Kontoname wird nicht empfohlen. (BT-85)"}},
      {"58 with account name and provider id, means text",
       [](TeiInvoice& I) {
         // The transfer data equal those of the row before; only the code moves from 30 to 58. The
         // provider id is accepted with 30 and draws BR-NL-31 with 58.
         I.Payment->MeansCode = "58";
         I.Payment->MeansText = "SEPA";
         I.Payment->CreditTransfers[0] = {"NL91ABNA0417164300", "Verkäufer", "ABNANL2A"};
       },
       {"[BR-NL-29] Warnung: Ein Text zur Zahlungsart wird nicht empfohlen. (BT-82)",
        "[BR-NL-30] Warnung: Ein Kontoname wird nicht empfohlen. (BT-85)",
        "[BR-NL-31] Warnung: Eine Kennung des Zahlungsdienstleisters wird nicht empfohlen. (BT-86)"}},
      {"tax currency, tax date, line 3 and region of the delivery address, exemption code",
       [](TeiInvoice& I) {
         // Seven discouraged fields are filled at once and each draws one warning. The list is in
         // the order of the checks, not of the rule numbers: 33 comes before 25.
         I.TaxCurrencyCode = "USD";
         I.TaxTotalInTaxCurrency = Dec("6.20");
         I.Seller->TaxRegistrationId = "1";
         I.Seller->LegalInfo = "BV";
         I.DeliverToAddress->Line3 = "Hal 3";
         I.DeliverToAddress->Subdivision = "NH";
         I.VatBreakdown[0]->ExemptionCode = "VATEX-EU-O";
       },
       {"[BR-NL-19] Warnung: Eine Steuerwährung wird nicht empfohlen. (BT-6)",
        "[BR-NL-33] Warnung: Ein Steuerbetrag in Buchungswährung wird nicht empfohlen. (BT-111)",
        "[BR-NL-25] Warnung: Eine Steuernummer des Verkäufers wird nicht empfohlen. (BT-32)",
        "[BR-NL-26] Warnung: Zusätzliche rechtliche Angaben des Verkäufers werden nicht empfohlen. (BT-33)",
        "[BR-NL-27-4] Warnung: Adresszeile 3 der Lieferanschrift wird nicht empfohlen. (BT-165)",
        "[BR-NL-28-4] Warnung: Eine Region der Lieferanschrift wird nicht empfohlen. (BT-79)",
        "[BR-NL-35] Warnung: Ein Code für den Befreiungsgrund wird nicht empfohlen. (BT-121)"}},
      {"document charge with reason code",
       [](TeiInvoice& I) {
         TeiAllowanceCharge* A = I.AddAllowanceCharge(true);
         // The zero amount leaves the invoice totals as they are, so the reason code is the only
         // thing this charge brings in.
         A->Amount = Dec("0");
         A->ReasonCode = "FC";
         A->VatCategory = "S";
         A->VatRate = Dec("19");
       },
       {"[BR-NL-34] Warnung: Ein Zuschlagsgrund-Code wird nicht empfohlen. (BT-105)"}},
      {"line allowance with reason code on a credit note",
       [](TeiInvoice& I) {
         // The type change shows that the warning about reason codes is given for credit notes
         // too, here with the position of the line.
         I.TypeCode = "381";
         TeiInvoiceLine& L = *I.Lines()[0];
         L.AllowanceCharges.push_back(std::make_unique<TeiAllowanceCharge>());
         L.AllowanceCharges.back()->Amount = Dec("0");
         L.AllowanceCharges.back()->ReasonCode = "95";
       },
       {"[BR-NL-32-3] Warnung: Ein Abschlagsgrund-Code wird nicht empfohlen. (BT-98) – BG-25[1]"}},
  });
}

// The Dutch base is left out on purpose. Type 326 and a Dutch buyer without a registration would
// be errors for a Dutch seller, but here they stay silent, and only the order line rule applies
// whatever the seller's country.
TEST(DutchRules, OnlyOrderLineRuleForOtherSellers) {
  auto I = Complete(kNlCius);
  // The complete invoice names no purchase order, so a reference to one of its lines has nothing
  // to point into, which is what BR-NL-13 reports.
  I->Lines()[0]->OrderLineReference = "3";
  I->TypeCode = "326";
  I->Buyer->Address->CountryCode = "NL";
  EXPECT_EQ(Family(*I, {"BR-NL"}),
            std::vector<std::string>{
                "[BR-NL-13] Fehler: Bei Bestellpositionsverweis muss die Bestellnummer angegeben sein. (BT-13) – "
                "BG-25[1]"});
}

TEST(RomanianRules, CountyAndNumberLength) {
  // Unlike the German and Dutch country tests, this one is exact: "ro" without a county brings no
  // finding, "RO" does. The county is tested for seller and buyer separately, in that order.
  const Row rows[] = {
      {"Romanian seller with county", [](TeiInvoice& I) { I.Seller->Address->CountryCode = "RO", I.Seller->Address->Subdivision = "RO-B"; },
       {}},
      {"ro in lower case", [](TeiInvoice& I) { I.Seller->Address->CountryCode = "ro"; }, {}},
      {"RO seller and buyer without county",
       [](TeiInvoice& I) { I.Seller->Address->CountryCode = "RO", I.Buyer->Address->CountryCode = "RO"; },
       {"[BR-RO-110] Fehler: Ein rumänischer Verkäufer muss den Kreis angeben. (BT-39)",
        "[BR-RO-111] Fehler: Ein rumänischer Käufer muss den Kreis angeben. (BT-54)"}},
      {"200 characters", [](TeiInvoice& I) { I.Id = std::string(200, '7'); }, {}},
      {"200 code points of two bytes each",
       [](TeiInvoice& I) {
         I.Id.clear();
         // Each letter takes two bytes in UTF-8, so the number is 400 bytes long but has 200
         // characters. It must pass, which fixes that the limit counts code points; a byte count
         // would reject it.
         for (int n = 0; n < 200; ++n) I.Id += "ă";
       },
       {}},
      {"201 characters", [](TeiInvoice& I) { I.Id = std::string(201, '7'); },
       {"[BR-RO-L001] Fehler: Die Rechnungsnummer ist zu lang. (BT-1)"}},
  };
  Check(kCiusRo, {"BR-RO"}, std::vector<Row>(std::begin(rows), std::end(rows)));
}

}  // namespace

}  // namespace zefEInvoice_ValidateNational_test
