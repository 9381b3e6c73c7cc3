// "--validate" and "--rechnungen" on invoices the official schema rejects or that are no
// well-formed XML: never "gültig", the schema's finding in the text and the HTML report, in
// the user's language; and a hybrid PDF with a prepayment whose page is right.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/syntax/zefEInvoice.Ubl.h"
#include "tests/common/TestSupport.h"
#include "tests/einvoice/HybridTestPdf.h"
#include "tests/einvoice/RuleTestInvoice.h"

namespace zefPDFApp_Cli_ValidateSchema_test {

using zef::test::ProgramPath;
using zef::test::ReadText;
using zef::test::RunProgram;
using zef::test::TTempDir;

constexpr char kEn16931[] = "urn:cen.eu:en16931:2017";

// The text comes straight from the CII writer, so the edits below can search for tags and values
// as the writer spells them.
std::string Cii() { return EiWriteCii(*zef::test::MakeRuleTestInvoice(kEn16931), csFull, nullptr)->SaveToString(true); }
std::string Ubl() { return EiWriteUbl(*zef::test::MakeRuleTestInvoice(kEn16931), false)->SaveToString(true); }

// Only the first occurrence is replaced. A missing marker is recorded as a failure and the text
// comes back unchanged; without that check a supposedly broken file would in fact be the whole
// one.
std::string Replaced(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// Cuts the element out from its opening tag to the end of its closing tag. The opening tag is
// sought without its ">" so that attributes would not hide it. Checking the closing position alone
// is enough: had the opening tag not been found, the second search would start at npos and find
// nothing either.
std::string NoDelivery() {
  std::string s = Cii();
  const size_t from = s.find("<ram:ApplicableHeaderTradeDelivery");
  const std::string close = "</ram:ApplicableHeaderTradeDelivery>";
  const size_t to = s.find(close, from);
  EXPECT_NE(to, std::string::npos);
  return s.erase(from, to + close.size() - from);
}

// The text begins at the colon because a line number stands in front of it. The schema complains
// at the element after the gap, so the message names the settlement as unexpected and the delivery
// only as what should have come.
constexpr char kNotExpected[] =
    ": Element 'ram:ApplicableHeaderTradeSettlement': This element is not expected. Expected is ( "
    "ram:ApplicableHeaderTradeDelivery ).";

TEST(CliValidateSchema, SchemaFindingInTextHtmlAndEnglish) {
  TTempDir dir;
  const std::string file = dir.File("ohne-lieferung.xml");
  zef::test::WriteText(file, NoDelivery());
  const auto r = RunProgram({ProgramPath(), "--validate", "--report=" + dir.File("r.html"), file});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  // The pattern stops after "Zeile ", so the line number may shift with the writer's layout. The
  // counts are fixed: one removed element must give exactly one error and no warning.
  EXPECT_NE(r.Output.find("\nErgebnis: UNGÜLTIG (1 Fehler, 0 Warnungen)\n  [XSD] Fehler: Zeile "), std::string::npos)
      << r.Output;
  EXPECT_NE(r.Output.find(kNotExpected), std::string::npos) << r.Output;
  const std::string html = ReadText(dir.File("r.html"));
  // In the HTML report the id has a cell of its own and the finding fills another, from "Zeile "
  // to the closing tag. The schema's text must keep its apostrophes as they are for the last
  // search to match.
  EXPECT_NE(html.find("<td>XSD</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("<td>Zeile "), std::string::npos) << html;
  EXPECT_NE(html.find(std::string(kNotExpected) + "</td>"), std::string::npos) << html;

  // Only the label and the word for the line change with the language; the schema's own sentence
  // is English in the German run too. The option stands after the file name here.
  const auto en = zef::test::RunProgramApart({ProgramPath(), "--validate", file, "--sprache=en"});
  EXPECT_NE(en.Output.find("[XSD] Error: Line "), std::string::npos) << en.Output;
}

// One file per kind of fault beside a whole one: the folder check passes the whole one alone.
TEST(CliValidateSchema, FolderCheckPassesNoBrokenForm) {
  TTempDir dir;
  // The faults differ in who can notice them. The extra prepaid amount is 0.00, so only its place
  // after the payable amount is wrong, not the sum. 20260230 has eight digits like a date, but
  // February has no 30th. U+0001 is forbidden in XML 1.0. The last file claims UTF-16 while its
  // bytes stay UTF-8.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"gut.xml", Ubl()},
      {"ohne-lieferung.xml", NoDelivery()},
      {"reihenfolge.xml", Replaced(Ubl(), "</cac:LegalMonetaryTotal>",
                                   "<cbc:PrepaidAmount currencyID=\"EUR\">0.00</cbc:PrepaidAmount></cac:LegalMonetaryTotal>")},
      {"monat-13.xml", Replaced(Ubl(), "<cbc:IssueDate>2024-03-01", "<cbc:IssueDate>2026-13-05")},
      {"februar-30.xml", Replaced(Cii(), ">20240301<", ">20260230<")},
      {"steuerzeichen.xml", Replaced(Ubl(), "Verkäufer GmbH", "Verkäufer\x01GmbH")},
      {"utf16.xml", Replaced(Cii(), "encoding=\"UTF-8\"", "encoding=\"UTF-16\"")},
  };
  std::filesystem::create_directory(dir.File("r"));
  for (const auto& [name, xml] : files) zef::test::WriteText(dir.File("r/" + name), xml);
  const auto r = RunProgram({ProgramPath(), "--rechnungen", dir.File("r")});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  // rfind with position 0 tests for a prefix. One of seven means that the six broken files all
  // failed.
  EXPECT_EQ(r.Output.rfind("1 von 7 Rechnungen gültig.\n", 0), 0u) << r.Output;
  EXPECT_NE(r.Output.find("\ngut.xml – RE-2024-1 – gültig"), std::string::npos) << r.Output;
  // Several files share the [XSD] text, and one hit satisfies the search, so this loop shows that
  // the kinds of finding occur, not which file gave them. The count above is what covers the
  // single files.
  for (const char* finding : {"[XSD] Fehler: Zeile", "[DATUM] Fehler: Kein Kalenderdatum: 20260230",
                              "[XML] Fehler: XML-Fehler in Zeile", "unerlaubtes Zeichen U+0001",
                              "Kodierung utf-16 widerspricht den Bytes"})
    EXPECT_NE(r.Output.find(finding), std::string::npos) << finding << "\n" << r.Output;
}

// The page prints the gross (and once what was prepaid), the XML says what is still due: no
// difference, since the page prints no amount due of its own.
TEST(CliValidateSchema, PrepaidHybridPageIsRight) {
  TTempDir dir;
  auto inv = zef::test::MakeRuleTestInvoice(kEn16931);
  const TeiDecimal gross = inv->TaxInclusiveAmount;
  inv->PrepaidAmount = TeiDecimal::Parse("10.00");
  // The amount due has to follow the prepayment, or the XML would contradict itself and the
  // verdict would not be "gültig".
  inv->PayableAmount = gross - inv->PrepaidAmount;
  const std::string xml = EiWriteCii(*inv, csFull, nullptr)->SaveToString(true);
  // Prints an amount the German way, two decimals and a comma: 1190 becomes "1190,00", without a
  // thousands separator.
  auto printed = [](const TeiDecimal& d) {
    std::string s = d.Round(2).ToString(2);
    s[s.find('.')] = ',';
    return s;
  };
  for (const bool shownPrepaid : {false, true}) {
    // \xE4 is "ä" as a single Latin-1 byte, used for the page text, while the XML holds the same
    // names in UTF-8. The amount due is not printed in either round.
    std::vector<std::string> page = {"Verk\xE4ufer GmbH, Hauptstr. 1, 10115 Berlin, USt-IdNr. DE123456789",
                                     "K\xE4ufer AG, Hamburg", "Rechnung RE-2024-1 vom 01.03.2024",
                                     "Gesamtbetrag " + printed(gross) + " EUR"};
    if (shownPrepaid) page.push_back("Anzahlung 10,00 EUR");
    zef::test::WriteText(dir.File("anzahlung.pdf"), zef::test::HybridPdf({page}, xml));
    // LC_ALL=C gives the program the same locale whatever the tester's environment sets.
    const auto r = RunProgram({"env", "LC_ALL=C", ProgramPath(), "--validate", dir.File("anzahlung.pdf")});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_NE(r.Output.find("Ergebnis: gültig"), std::string::npos) << r.Output;
    EXPECT_EQ(r.Output.find("Abweichung"), std::string::npos) << r.Output;
    // The heading must be present, otherwise the missing "Abweichung" could merely mean that the
    // report has no section on the page.
    EXPECT_NE(r.Output.find("Sichtdarstellung und XML"), std::string::npos) << r.Output;
  }
}

}  // namespace zefPDFApp_Cli_ValidateSchema_test
