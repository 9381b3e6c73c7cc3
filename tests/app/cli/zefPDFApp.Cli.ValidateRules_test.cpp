// "--validate" as a new user tries it on invoices of the national rule families: XRechnung in
// UBL and CII, Peppol, a Factur-X MINIMUM hybrid PDF and a Dutch credit note. Every XML file
// written for a run is first judged by xmllint against the official schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Ubl.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/write/zefPdf.Attachments.h"
#include "tests/common/TestSupport.h"
#include "tests/einvoice/RuleTestInvoice.h"

namespace {

using zef::test::ProgramPath;
using zef::test::RunProgram;
using zef::test::TTempDir;

const std::string kFixtures = std::string(ZEF_SOURCE_DIR) + "/tests/fixtures/einvoice/";

// sxUbl selects the UBL writer; the other three select the CII writer at different profile levels.
enum TSyntax { sxUbl, sxCii, sxCiiMinimum, sxCiiBasicWL };

// Writes the invoice in the given syntax, checks the file against its schema and returns its path,
// ready to be passed to the program.
std::string Write(const TTempDir& dir, const std::string& name, const TeiInvoice& I, TSyntax syntax) {
  const std::string path = dir.File(name);
  // The type code decides both the UBL document kind and the schema, so the two always match. For
  // CII it changes neither.
  const bool credit = EiIsCreditNoteCode(I.TypeCode);
  if (syntax == sxUbl)
    EiWriteUbl(I, credit)->SaveToFile(path);
  else
    EiWriteCii(I, syntax == sxCii ? csFull : syntax == sxCiiBasicWL ? csBasicWL : csMinimum, nullptr)->SaveToFile(path);
  // The reduced CII profiles are judged by the same schema as the full one.
  const std::string xsd = syntax != sxUbl ? std::string(ZEF_SOURCE_DIR) + "/einvoice/schemas/cii-d16b/CrossIndustryInvoice_100pD16B.xsd"
                          : credit        ? std::string(ZEF_SOURCE_DIR) + "/einvoice/schemas/ubl-2.5/maindoc/UBL-CreditNote-2.5.xsd"
                                          : std::string(ZEF_SOURCE_DIR) + "/einvoice/schemas/ubl-2.5/maindoc/UBL-Invoice-2.5.xsd";
  // Without xmllint the schema check is left out and the test goes on. A schema error marks the
  // test as failed but still returns the path, so the program's own verdict is shown as well.
  if (zef::test::HaveOracle("xmllint")) {
    const auto lint = RunProgram({"xmllint", "--noout", "--schema", xsd, path});
    EXPECT_EQ(lint.ExitCode, 0) << name << ": " << lint.Output;
  }
  return path;
}

// The finding lines of the report (indented by two blanks), in order.
std::vector<std::string> FindingLines(const std::string& output) {
  // A line counts only if it starts with two blanks and a bracket; "  [BR-NL-1] Fehler" is
  // returned as "[BR-NL-1] Fehler". Other report lines are dropped.
  std::vector<std::string> out;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("  [", 0) == 0) out.push_back(line.substr(2));
  return out;
}

TEST(CliValidateRules, XRechnungUblAndCii) {
  TTempDir dir;
  auto I = zef::test::MakeRuleTestInvoice(zef::test::kXRechnung);
  const auto ubl = RunProgram({ProgramPath(), "--validate", Write(dir, "xrechnung.xml", *I, sxUbl)});
  EXPECT_EQ(ubl.ExitCode, 0) << ubl.Output;
  // The leading line break ties the text to the start of a line, and the single literal also fixes
  // the order and the blank line before the verdict.
  EXPECT_NE(ubl.Output.find("\nFormat: UBL 2.1\nRegelwerk (BT-24): " + std::string(zef::test::kXRechnung) +
                            "\nRechnung RE-2024-1 vom 01.03.2024, 35.66 EUR\n\nErgebnis: gültig (0 Warnungen)\n"),
            std::string::npos)
      << ubl.Output;
  // An empty list rules out hints too, which the warning count in the verdict would not show.
  EXPECT_EQ(FindingLines(ubl.Output), std::vector<std::string>{}) << ubl.Output;

  // Set only after the UBL run, which needs the invoice without findings. The first entry says
  // PROZENT=2 where the second has the two decimals of 3.00, and the whole text yields one
  // finding.
  I->PaymentTermsText = "Zahlbar in 30 Tagen\n#SKONTO#TAGE=14#PROZENT=2#\n#SKONTO#TAGE=7#PROZENT=3.00#";
  const auto cii = RunProgram({ProgramPath(), "--validate", Write(dir, "xrechnung-cii.xml", *I, sxCii)});
  EXPECT_EQ(cii.ExitCode, 1) << cii.Output;
  EXPECT_NE(cii.Output.find("\nErgebnis: UNGÜLTIG (1 Fehler, 0 Warnungen)\n"), std::string::npos) << cii.Output;
  EXPECT_EQ(FindingLines(cii.Output),
            std::vector<std::string>{"[BR-DE-18] Fehler: Die Skonto-Angabe in den Zahlungsbedingungen hat nicht das "
                                     "vorgeschriebene Format. (BT-20)"})
      << cii.Output;
}

TEST(CliValidateRules, PeppolWithWrongGln) {
  TTempDir dir;
  auto I = zef::test::MakeRuleTestInvoice(zef::test::kPeppol);
  zef::test::AddPeppolParticipants(*I);
  // The digits 400000112345, weighted 1 and 3 in turn, sum to 38, so the check digit would be 2,
  // not the final 0. The value is set after the participants are added so that it is the one
  // written.
  I->Seller->ElectronicAddress.Value = "4000001123450";
  const auto r = RunProgram({ProgramPath(), "--validate", Write(dir, "peppol.xml", *I, sxUbl)});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_EQ(FindingLines(r.Output),
            std::vector<std::string>{"[PEPPOL-COMMON-R040] Fehler: Die GLN hat eine falsche Prüfziffer. (BT-34)"})
      << r.Output;
}

TEST(CliValidateRules, FacturXMinimumHybridGivesOneHint) {
  TTempDir dir;
  auto I = zef::test::MakeRuleTestInvoice("urn:factur-x.eu:1p0:minimum");
  // Going through a file lets the XML pass the schema check before it is embedded.
  const std::string xml = zef::test::ReadText(Write(dir, "factur-x.xml", *I, sxCiiMinimum));
  // A page tree without pages is enough, as the test is about the attachment.
  const std::string empty =
      zef::test::MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [] /Count 0>>"});
  auto doc = TpdfDocument::LoadFromBytes(TBytes(empty.begin(), empty.end()), "");
  PdfAddAttachment(doc.get(), "factur-x.xml", TBytes(xml.begin(), xml.end()), "text/xml", "", afrAlternative, true);
  const TBytes out = doc->SaveToBytes();
  zef::test::WriteText(dir.File("minimum.pdf"), std::string(out.begin(), out.end()));
  const auto r = RunProgram({ProgramPath(), "--validate", dir.File("minimum.pdf")});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("\nErgebnis: gültig (0 Warnungen)\n"), std::string::npos) << r.Output;
  // A hint is listed as a finding but neither counts as a warning nor changes the exit code.
  EXPECT_EQ(FindingLines(r.Output),
            std::vector<std::string>{"[FX-PROFILE] Hinweis: Profil MINIMUM: keine vollständige Rechnung nach EN 16931 "
                                     "(in Deutschland nicht als E-Rechnung zulässig). (BT-24)"})
      << r.Output;
  // Beside the profile's verdict, plainly: no EN 16931 invoice, and what it lacks.
  EXPECT_NE(r.Output.find("\nErgebnis: gültig (0 Warnungen)\nKeine Rechnung nach EN 16931: dem Profil MINIMUM fehlt, was "
                          "EN 16931 verlangt ("),
            std::string::npos)
      << r.Output;
  // BR-16 demands at least one invoice line, which the MINIMUM profile does not carry.
  EXPECT_NE(r.Output.find("BR-16"), std::string::npos) << r.Output;
}

// A BASIC WL file says the same beside its verdict; a full EN 16931 invoice says nothing of it.
TEST(CliValidateRules, ProfilesBelowEn16931SaySoBesideTheirVerdict) {
  TTempDir dir;
  auto basic = zef::test::MakeRuleTestInvoice("urn:factur-x.eu:1p0:basicwl");
  const auto r = RunProgram({ProgramPath(), "--validate", Write(dir, "basicwl.xml", *basic, sxCiiBasicWL)});
  EXPECT_NE(r.Output.find("\nKeine Rechnung nach EN 16931: dem Profil BASIC WL fehlt, was EN 16931 verlangt ("),
            std::string::npos)
      << r.Output;
  // The count is that of the rules it lists.
  std::smatch m;
  // The first group takes the number, the second the rule list up to the closing bracket. The
  // match points into r.Output, so r must stay alive and unchanged while m is used.
  ASSERT_TRUE(std::regex_search(r.Output, m, std::regex("verlangt \\((\\d+) Fehler: ([^)]*)\\)"))) << r.Output;
  // Commas separate the rules, so a list of three holds two commas and the count must be 3.
  EXPECT_EQ(std::stoi(m[1]), 1 + std::count(m[2].first, m[2].second, ',')) << r.Output;
  auto full = zef::test::MakeRuleTestInvoice(zef::test::kXRechnung);
  const auto x = RunProgram({ProgramPath(), "--validate", Write(dir, "xrechnung.xml", *full, sxCii)});
  EXPECT_EQ(x.Output.find("Keine Rechnung nach EN 16931"), std::string::npos) << x.Output;
}

// A credit note that only draws warnings passes; the same one without the seller's registration
// fails.
TEST(CliValidateRules, DutchCreditNote) {
  TTempDir dir;
  auto I = zef::test::MakeRuleTestInvoice(zef::test::kNlCius);
  // 381 is the code for a credit note, so Write produces the UBL credit note and uses its schema.
  I->TypeCode = "381";
  *I->Seller->Address = TeiAddress{"Damrak 1", "", "", "Amsterdam", "1012 LG", "", "NL"};
  I->Seller->VatId = "NL123456789B01";
  // This registration meets the KvK or OIN demand of BR-NL-1 until it is cleared below.
  I->Seller->LegalRegistration = TeiId::Create("12345678", "0106");
  // This tax number causes the BR-NL-25 warning, and the account name in the credit transfer
  // causes BR-NL-30.
  I->Seller->TaxRegistrationId = "12345";
  I->Payment->MeansCode = "30";
  I->Payment->CreditTransfers = {{"NL91ABNA0417164300", "Verkoper BV", ""}};
  const auto r = RunProgram({ProgramPath(), "--validate", Write(dir, "creditnote.xml", *I, sxUbl)});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  // The comparison includes the order, so BR-NL-30 has to be reported before BR-NL-25.
  EXPECT_EQ(FindingLines(r.Output),
            (std::vector<std::string>{
                "[BR-NL-30] Warnung: Ein Kontoname wird nicht empfohlen. (BT-85)",
                "[BR-NL-25] Warnung: Eine Steuernummer des Verkäufers wird nicht empfohlen. (BT-32)"}))
      << r.Output;

  // A default TeiId takes the registration away; everything else stays as in the passing run.
  I->Seller->LegalRegistration = TeiId();
  const auto bad = RunProgram({ProgramPath(), "--validate", Write(dir, "creditnote2.xml", *I, sxUbl)});
  EXPECT_EQ(bad.ExitCode, 1) << bad.Output;
  // A search suffices here because the causes of both warnings are still in the invoice.
  EXPECT_NE(bad.Output.find("  [BR-NL-1] Fehler: Ein niederländischer Verkäufer muss eine KvK- oder OIN-Nummer "
                            "angeben. (BT-30)\n"),
            std::string::npos)
      << bad.Output;
}

}  // namespace
