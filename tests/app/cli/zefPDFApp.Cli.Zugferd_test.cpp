/*
 * Runs the built program as a child process with --convert, --zugferd, --validate and
 * --barrierefrei, and judges it by exit code, printed text and the files it leaves. Inputs come
 * from small helpers that write one fixed invoice as CII or UBL and a plain text PDF into the
 * test's own temporary directory, so the tests share no files they write. Output is then read back
 * by the invoice loader, by the program's own --validate, or by outside tools such as xmllint,
 * qpdf and poppler. Expected texts are the German messages, compared literally, so a change of
 * wording in the program shows up here.
 */
#include <gtest/gtest.h>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Ubl.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "tests/common/TestSupport.h"
#include "tests/einvoice/HybridTestPdf.h"

namespace zefPDFApp_Cli_Zugferd_test {

using zef::test::ProgramPath;
using zef::test::ReadText;
using zef::test::RunProgram;
using zef::test::TTempDir;
using zef::test::WriteText;

const std::string kSchemas = std::string(ZEF_SOURCE_DIR) + "/einvoice/schemas/";

// An EN 16931 invoice; without an id it is invalid (BR-02).
std::unique_ptr<TeiInvoice> Invoice(bool AWithId) {
  auto I = std::make_unique<TeiInvoice>();
  I->GuidelineId = "urn:cen.eu:en16931:2017";
  I->Id = AWithId ? "RE-9" : "";
  I->IssueDate = EiParseDate("2024-07-01");
  I->DueDate = EiParseDate("2024-07-31");
  I->Seller->Name = "Verkäufer GmbH";
  I->Seller->VatId = "DE123456789";
  I->Seller->Address->City = "Berlin";
  I->Seller->Address->CountryCode = "DE";
  I->Buyer->Name = "Käufer AG";
  I->Buyer->Address->City = "Wien";
  I->Buyer->Address->CountryCode = "AT";
  TeiInvoiceLine* L = I->AddLine();
  L->Id = "1";
  L->Quantity = TeiDecimal::Parse("1");
  L->UnitCode = "C62";
  L->NetPrice = TeiDecimal::Parse("100");
  L->ItemName = "Beratung";
  L->VatCategory = "S";
  L->VatRate = TeiDecimal::Parse("19");
  // Runs after the line is filled in, since the amounts follow from it: 1 x 100 at 19 % is 100
  // net, 19 VAT, 119 gross.
  I->Calculate();
  return I;
}

std::string WriteCii(const TTempDir& ADir, const std::string& AName, bool AWithId) {
  const std::string path = ADir.File(AName);
  // The temporary invoice lives until the end of this statement, so the reference handed to the
  // writer stays valid through SaveToFile.
  EiWriteCii(*Invoice(AWithId), csFull, nullptr)->SaveToFile(path);
  return path;
}

std::string WritePdf(const TTempDir& ADir, const std::string& AName) {
  const std::string path = ADir.File(AName);
  WriteText(path, zef::test::TextPdf({{"Rechnung RE-9"}}));
  return path;
}

bool Has(const std::string& AText, const std::string& APart) { return AText.find(APart) != std::string::npos; }

// The profile name is checked before the input is read; a PDF without invoice and a good
// conversion give their lines and codes.
TEST(CliConvert, ProfilesAndExitCodes) {
  TTempDir dir;
  const std::string cii = WriteCii(dir, "r.xml", true), pdf = WritePdf(dir, "leer.pdf");
  // fehlt.xml is never created: exit code 2 with the profile message can only come out if the name
  // is rejected before the missing input matters.
  const auto unknown = RunProgram({ProgramPath(), "--convert", dir.File("fehlt.xml"), dir.File("o.xml"), "xrechnung-json"});
  EXPECT_EQ(unknown.ExitCode, 2) << unknown.Output;
  // The valid names follow, so that the caller can pick one.
  EXPECT_TRUE(unknown.Output.starts_with("Unbekanntes Profil: xrechnung-json (EN16931Ubl ")) << unknown.Output;
  const auto none = RunProgram({ProgramPath(), "--convert", pdf, dir.File("o.xml"), "XRechnungCii"});
  EXPECT_EQ(none.ExitCode, 1) << none.Output;
  // Compared whole, not as a prefix: this one line is all the command may print.
  EXPECT_EQ(none.Output, "Keine E-Rechnung: " + pdf + "\n");
  EXPECT_FALSE(FileExists(dir.File("o.xml")));

  const std::string out = dir.File("ubl.xml");
  // Lower case and an underscore on purpose: the spelling must lead to the same profile as
  // "XRechnungUbl" below. The input is CII, so the run also changes the syntax.
  const auto ok = RunProgram({ProgramPath(), "--convert", cii, out, "xrechnung_ubl"});
  ASSERT_EQ(ok.ExitCode, 0) << ok.Output;
  TeiProfile p;
  ASSERT_TRUE(EiProfileByName("XRechnungUbl", p));
  // rfind with start position 0 can match only at the very beginning, so this is a prefix test;
  // further output may follow.
  EXPECT_EQ(ok.Output.rfind("geschrieben: " + out + " (" + EiProfileInfo(p).Name + ")\n", 0), 0u) << ok.Output;
  auto back = EiLoadInvoice(ReadAllBytes(out));
  EXPECT_EQ(back->Id, "RE-9");
  // Placed after the checks that need no outside tool, so those run first in any case.
  ZEF_REQUIRE_TOOLS("xmllint");
  const auto lint =
      RunProgram({"xmllint", "--noout", "--schema", kSchemas + "ubl-2.5/maindoc/UBL-Invoice-2.5.xsd", out});
  EXPECT_EQ(lint.ExitCode, 0) << lint.Output;
}

// A valid UBL invoice makes a hybrid PDF (exit 0, the note, the PDF/A-3b check); an invalid
// one is written too but exits 1 with the report.
TEST(CliZugferd, HybridFromUblAndInvalidInvoice) {
  TTempDir dir;
  const std::string pdf = WritePdf(dir, "r.pdf"), ubl = dir.File("r-ubl.xml");
  EiWriteUbl(*Invoice(true), false)->SaveToFile(ubl);
  const std::string out = dir.File("z.pdf");
  const auto ok = RunProgram({ProgramPath(), "--zugferd", pdf, ubl, out});
  EXPECT_EQ(ok.ExitCode, 0) << ok.Output;
  EXPECT_EQ(ok.Output.rfind("geschrieben: " + out + "\nHinweise:\nDie Rechnung wurde aus UBL 2.1 nach UN/CEFACT CII", 0),
            0u)
      << ok.Output;
  // "Keine Befunde (PDF/A-3b" would match as well: this shows that the check reported, not what it
  // found.
  EXPECT_TRUE(Has(ok.Output, "Befunde (PDF/A-3b")) << ok.Output;
  EXPECT_FALSE(Has(ok.Output, "Ergebnis: ")) << ok.Output;

  const std::string bad = dir.File("bad.pdf");
  const auto ko = RunProgram({ProgramPath(), "--zugferd", pdf, WriteCii(dir, "ohne-id.xml", false), bad});
  EXPECT_EQ(ko.ExitCode, 1) << ko.Output;
  // The schema misses the number, and BR-02 says so.
  EXPECT_TRUE(Has(ko.Output, "Ergebnis: UNGÜLTIG (2 Fehler")) << ko.Output;
  // This invoice is already CII, so there is no conversion to note.
  EXPECT_FALSE(Has(ko.Output, "Hinweise:")) << ko.Output;
  EXPECT_TRUE(FileExists(bad));

  // The text PDF stands in the invoice's place. Unlike the invalid invoice above, which also exits
  // with 1, this leaves no output file.
  const auto notInvoice = RunProgram({ProgramPath(), "--zugferd", pdf, pdf, dir.File("n.pdf")});
  EXPECT_EQ(notInvoice.ExitCode, 1);
  EXPECT_TRUE(Has(notInvoice.Output, "Fehler: ")) << notInvoice.Output;
  EXPECT_FALSE(FileExists(dir.File("n.pdf")));

  ZEF_REQUIRE_TOOLS("qpdf", "pdfdetach");
  EXPECT_EQ(RunProgram({"qpdf", "--check", out}).ExitCode, 0);
  EXPECT_TRUE(Has(RunProgram({"pdfdetach", "-list", out}).Output, "factur-x.xml"));
  // The source was UBL, so finding CII here shows that the converted invoice was embedded.
  const auto v = RunProgram({ProgramPath(), "--validate", out});
  EXPECT_EQ(v.ExitCode, 0) << v.Output;
  EXPECT_TRUE(Has(v.Output, "Format: UN/CEFACT CII D16B\n")) << v.Output;
}

// "--report=" by extension, letter case ignored: .TXT text, anything else HTML.
TEST(CliValidate, ReportFileByExtension) {
  TTempDir dir;
  const std::string cii = WriteCii(dir, "r.xml", true);
  ASSERT_EQ(RunProgram({ProgramPath(), "--validate", "--report=" + dir.File("r.TXT"), cii}).ExitCode, 0);
  ASSERT_EQ(RunProgram({ProgramPath(), "--validate", "--report=" + dir.File("r.html"), cii}).ExitCode, 0);
  // Starts with the UTF-8 byte order mark. The title carries the bare file name although the full
  // path was passed.
  EXPECT_EQ(ReadText(dir.File("r.TXT")).rfind("\xEF\xBB\xBFPrüfbericht zefPDF – r.xml\n", 0), 0u);
  EXPECT_EQ(ReadText(dir.File("r.html")).rfind("\xEF\xBB\xBF<!doctype html><html lang=\"", 0), 0u);
}

// The tagged copy is tagged for other readers too.
TEST(CliAccessible, PopplerSeesTheTags) {
  ZEF_REQUIRE_TOOLS("pdfinfo");
  TTempDir dir;
  const std::string out = dir.File("t.pdf");
  const auto r = RunProgram({ProgramPath(), "--barrierefrei", ZEF_SOURCE_DIR "/samples/beispiel.pdf", out});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  // Cuts out the rest of the "Tagged:" line. With the label at 100 and the line end at 120, 13
  // characters from 107 on are taken and trimmed to "yes". Without the label the result is empty
  // and matches neither expectation.
  auto tagged = [](const std::string& APath) {
    const std::string info = RunProgram({"pdfinfo", APath}).Output;
    const size_t at = info.find("Tagged:");
    return at == std::string::npos ? std::string() : Trim(info.substr(at + 7, info.find('\n', at) - at - 7));
  };
  // The source must be untagged, or the "yes" for the copy would prove nothing.
  EXPECT_EQ(tagged(ZEF_SOURCE_DIR "/samples/beispiel.pdf"), "no");
  EXPECT_EQ(tagged(out), "yes");
}

}  // namespace zefPDFApp_Cli_Zugferd_test
