/*
 * Runs the built program on invoices written into a temporary folder and compares its exit code,
 * its printed text and its report files with fixed expectations. WriteInvoice supplies the common
 * invoice, sound or with one fault; the tests pass it on as plain XML, re-encode it, embed it in a
 * PDF or put it in a folder tree. ShownHybrid adds a page that prints the same values, for the
 * comparison of page and XML. The number RE-7, the date and the total 44.63 recur in the expected
 * texts, so a change to the common invoice has to be carried through them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/write/zefPdf.Attachments.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"
#include "tests/einvoice/HybridTestPdf.h"

namespace {

using zef::test::ProgramPath;
using zef::test::ReadText;
using zef::test::RunProgram;
using zef::test::TTempDir;

// An EN 16931 invoice written by our CII writer; AFault plants one error.
std::string WriteInvoice(const TTempDir& dir, const std::string& name, bool AFault) {
  TeiInvoice I;
  I.GuidelineId = "urn:cen.eu:en16931:2017";
  // The fault is an empty invoice number. It is one error in the data but is reported twice, by
  // the schema and by rule BR-02.
  I.Id = AFault ? "" : "RE-7";
  I.IssueDate = EiParseDate("2024-03-01");
  I.DueDate = EiParseDate("2024-03-31");
  I.Seller->Name = "Verkäufer GmbH";
  I.Seller->VatId = "DE123456789";
  I.Seller->Address->City = "Berlin";
  I.Seller->Address->CountryCode = "DE";
  I.Buyer->Name = "Käufer AG";
  I.Buyer->Address->City = "Wien";
  I.Buyer->Address->CountryCode = "AT";
  TeiInvoiceLine* L = I.AddLine();
  L->Id = "1";
  L->Quantity = TeiDecimal::Parse("3");
  L->UnitCode = "C62";
  L->NetPrice = TeiDecimal::Parse("12.50");
  L->ItemName = "Artikel";
  L->VatCategory = "S";
  L->VatRate = TeiDecimal::Parse("19");
  // Has to come after the line is filled in, since the totals follow from it: 3 x 12.50 = 37.50
  // net, 19 % of that is 7.125, rounded to 7.13, which makes 44.63 gross.
  I.Calculate();
  const std::string path = dir.File(name);
  EiWriteCii(I, csFull, nullptr)->SaveToFile(path);
  return path;
}

TEST(CliValidate, VerdictExitCodeAndReports) {
  TTempDir dir;
  // The option is written in capitals to show that its case does not matter.
  auto ok = RunProgram({ProgramPath(), "--VALIDATE", WriteInvoice(dir, "gut.xml", false)});
  EXPECT_EQ(ok.ExitCode, 0) << ok.Output;
  // The heading names the file without its folder, so the expected text does not depend on the
  // temporary path.
  EXPECT_NE(ok.Output.find("Prüfbericht zefPDF – gut.xml\n"), std::string::npos) << ok.Output;
  EXPECT_NE(ok.Output.find("Rechnung RE-7 vom 01.03.2024, 44.63 EUR\n\nErgebnis: gültig (0 Warnungen)"),
            std::string::npos)
      << ok.Output;

  // "&" and "<" in the file name have to be escaped in the HTML report, which the title is checked
  // for further down.
  const std::string bad = WriteInvoice(dir, "a&b<c.xml", true);
  auto ko = RunProgram({ProgramPath(), "--validate", "--report=" + dir.File("r.txt"), bad});
  EXPECT_EQ(ko.ExitCode, 1);
  // The schema misses the required number first; the rules still say what it means.
  EXPECT_NE(ko.Output.find("Ergebnis: UNGÜLTIG (2 Fehler, 0 Warnungen)\n"
                           "  [XSD] Fehler: Zeile 9: Element 'ram:TypeCode': This element is not expected. Expected is "
                           "( ram:ID ).\n"
                           "  [BR-02] Fehler: Die Rechnungsnummer muss angegeben sein. (BT-1)"),
            std::string::npos)
      << ko.Output;
  // The text report starts with the UTF-8 byte-order mark and ends its lines with a line feed
  // alone.
  const std::string txt = ReadText(dir.File("r.txt"));
  EXPECT_EQ(txt.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(txt.find('\r'), std::string::npos);

  // The ending of the report's name chooses the format, in capitals as well: r.txt gave text,
  // r.HTML gives a page.
  auto html = RunProgram({ProgramPath(), "--validate", "--report=" + dir.File("r.HTML"), bad});
  EXPECT_EQ(html.ExitCode, 1);
  const std::string page = ReadText(dir.File("r.HTML"));
  EXPECT_NE(page.find("<title>Prüfbericht a&amp;b&lt;c.xml</title>"), std::string::npos) << page;
  EXPECT_NE(page.find("<tr class=\"f\"><td>BR-02</td><td>Fehler</td>"), std::string::npos) << page;
  // Required only here, so the checks above do not depend on xmllint being installed.
  ZEF_REQUIRE_TOOLS("xmllint");
  auto lint = RunProgram({"xmllint", "--html", "--noout", dir.File("r.HTML")});
  EXPECT_EQ(lint.ExitCode, 0) << lint.Output;
  // With --noout xmllint does not print the parsed page, so whatever is left in the output would
  // be a complaint about the markup.
  EXPECT_EQ(lint.Output, "");
}

TEST(CliValidate, HybridPdf) {
  TTempDir dir;
  // A catalogue and a page tree without pages are enough to carry an attachment. With no page
  // there is nothing to compare with the XML.
  const std::string empty =
      zef::test::MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [] /Count 0>>"});
  // Embeds the XML under the fixed name factur-x.xml, whatever the source file is called, and
  // returns the path of the finished PDF. The PDF is loaded anew for each call, so attachments do
  // not pile up.
  auto hybrid = [&](const std::string& name, const std::string& xmlPath) {
    auto doc = TpdfDocument::LoadFromBytes(TBytes(empty.begin(), empty.end()), "");
    const std::string xml = ReadText(xmlPath);
    PdfAddAttachment(doc.get(), "factur-x.xml", TBytes(xml.begin(), xml.end()), "text/xml", "", afrAlternative,
                     true);
    const TBytes out = doc->SaveToBytes();
    // The string is built from a pair of iterators, which keeps zero bytes in the PDF.
    zef::test::WriteText(dir.File(name), std::string(out.begin(), out.end()));
    return dir.File(name);
  };
  auto ok = RunProgram({ProgramPath(), "--validate", hybrid("gut.pdf", WriteInvoice(dir, "gut.xml", false))});
  EXPECT_EQ(ok.ExitCode, 0) << ok.Output;
  EXPECT_NE(ok.Output.find("Ergebnis: gültig (0 Warnungen)"), std::string::npos) << ok.Output;
  auto info = RunProgram({ProgramPath(), "--info", dir.File("gut.pdf")});
  EXPECT_NE(info.Output.find("\nE-Rechnung: UN/CEFACT CII D16B, urn:cen.eu:en16931:2017\n"), std::string::npos)
      << info.Output;
  // The PDF itself can be read, so the program still writes a report, and the XML error stands in
  // it as a line of its own. A broken XML file given directly ends in a "Fehler: " line instead,
  // as NoInvoiceAndBrokenInput shows.
  zef::test::WriteText(dir.File("kaputt.xml"), "<a>");
  auto broken = RunProgram({ProgramPath(), "--validate", hybrid("kaputt.pdf", dir.File("kaputt.xml"))});
  EXPECT_EQ(broken.ExitCode, 1);
  EXPECT_NE(broken.Output.find("\nRechnung nicht lesbar: XML-Fehler in Zeile 1"), std::string::npos) << broken.Output;

  // An embedded invoice in a syntax no reader knows is there, but cannot be read: the report
  // names the reason instead of finding no invoice. qpdf lists the attachment.
  zef::test::WriteText(dir.File("fremd.xml"), "<Rechnung xmlns=\"urn:example:kuenftig\"><Nr>1</Nr></Rechnung>");
  const std::string foreign = hybrid("fremd.pdf", dir.File("fremd.xml"));
  auto unknown = RunProgram({ProgramPath(), "--validate", foreign});
  EXPECT_EQ(unknown.ExitCode, 1);
  EXPECT_NE(unknown.Output.find("\nRechnung nicht lesbar: Format wird nicht unterstützt: Rechnung (urn:example:kuenftig)\n"),
            std::string::npos)
      << unknown.Output;
  // Reporting that there is no invoice would be wrong here, because the attachment exists; qpdf
  // confirms that independently below.
  EXPECT_EQ(unknown.Output.find("Keine E-Rechnung gefunden."), std::string::npos) << unknown.Output;
  ZEF_REQUIRE_TOOLS("qpdf");
  const auto listed = RunProgram({"qpdf", "--list-attachments", foreign});
  EXPECT_NE(listed.Output.find("factur-x.xml"), std::string::npos) << listed.Output;
}

// Invoice XML in UTF-16 with a byte-order mark, either byte order: xmllint reads the file, and so
// do we, with the verdict of the same invoice in UTF-8.
TEST(CliValidate, Utf16InvoiceXml) {
  ZEF_REQUIRE_TOOLS("xmllint");
  TTempDir dir;
  std::string xml = ReadText(WriteInvoice(dir, "gut.xml", false));
  const size_t declEnd = xml.find("?>");
  ASSERT_EQ(xml.rfind("<?xml", 0), 0u);
  // The old declaration is cut off including its "?>" (hence + 2) and replaced by one that names
  // UTF-16, so that declaration and bytes agree.
  xml = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + xml.substr(declEnd + 2);
  const std::u16string units = Utf8ToUtf16(xml);
  for (const bool little : {true, false}) {
    SCOPED_TRACE(little ? "LE" : "BE");
    // The byte-order mark comes first: FF FE for little-endian, FE FF for big-endian.
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t u : units) {
      // Splits each 16-bit unit into two bytes. "ä" is U+00E4 and becomes E4 00 in little-endian
      // order and 00 E4 in big-endian. The braces build a string of exactly two characters, so the
      // zero byte is kept.
      const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
      bytes += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    const std::string path = dir.File(little ? "utf16le.xml" : "utf16be.xml");
    zef::test::WriteText(path, bytes);
    const auto lint = RunProgram({"xmllint", "--noout", path});
    // If xmllint rejected the file, the test data would be at fault and the program's verdict
    // would say nothing, so the test stops here.
    ASSERT_EQ(lint.ExitCode, 0) << lint.Output;
    auto ok = RunProgram({ProgramPath(), "--validate", path});
    EXPECT_EQ(ok.ExitCode, 0) << ok.Output;
    EXPECT_NE(ok.Output.find("Rechnung RE-7 vom 01.03.2024, 44.63 EUR\n\nErgebnis: gültig (0 Warnungen)"),
              std::string::npos)
        << ok.Output;
  }
}

TEST(CliValidate, NoInvoiceAndBrokenInput) {
  TTempDir dir;
  // A PDF without an attachment is readable but holds no invoice. That counts as a failure, with
  // exit code 1.
  zef::test::WriteText(dir.File("leer.pdf"),
                       zef::test::MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [] /Count 0>>"}));
  auto pdf = RunProgram({ProgramPath(), "--validate", dir.File("leer.pdf")});
  EXPECT_EQ(pdf.ExitCode, 1);
  EXPECT_NE(pdf.Output.find("\nKeine E-Rechnung gefunden.\n"), std::string::npos) << pdf.Output;

  zef::test::WriteText(dir.File("kaputt.xml"), "<rsm:CrossIndustryInvoice xmlns:rsm=\"x\"><a></b>");
  auto broken = RunProgram({ProgramPath(), "--validate", dir.File("kaputt.xml")});
  EXPECT_EQ(broken.ExitCode, 1);
  // The error has to open the output, so no report heading may come before it.
  EXPECT_EQ(broken.Output.rfind("Fehler: ", 0), 0u) << broken.Output;

  // Amounts at the mantissa limit: the sum of the lines overflows, the file is not judged.
  {
    // Each line holds the largest signed 64-bit value, so a single amount still fits but two no
    // longer add up. Calculate is left out, since the amounts are meant to reach the file as they
    // are set here.
    TeiInvoice I;
    I.Id = "RE-8";
    for (int n = 0; n < 2; ++n) {
      TeiInvoiceLine* L = I.AddLine();
      L->Id = std::to_string(n + 1);
      L->NetAmount = TeiDecimal::Create(INT64_MAX, 2);
    }
    EiWriteCii(I, csFull, nullptr)->SaveToFile(dir.File("gross.xml"));
  }
  auto huge = RunProgram({ProgramPath(), "--validate", dir.File("gross.xml")});
  EXPECT_EQ(huge.ExitCode, 1);
  // The whole output is compared: an overflow yields the error alone, with no report and no
  // verdict.
  EXPECT_EQ(huge.Output, "Fehler: Dezimalzahl: Überlauf\n") << huge.Output;

  // Well-formed XML with an unknown root and no namespace. The message names the root element, so
  // the user can tell what kind of file it was.
  zef::test::WriteText(dir.File("fremd.xml"), "<Rechnung/>");
  auto other = RunProgram({ProgramPath(), "--validate", dir.File("fremd.xml")});
  EXPECT_EQ(other.ExitCode, 1);
  EXPECT_EQ(other.Output, "Fehler: Keine bekannte E-Rechnung (Wurzelelement Rechnung).\n");
}

}  // namespace

namespace {

TEST(CliInvoices, FolderWithSubfoldersLinksAndBrokenFiles) {
  TTempDir dir;
  std::filesystem::create_directories(dir.File("b/sub"));
  WriteInvoice(dir, "b/sub/gut.xml", false);
  WriteInvoice(dir, "b/A.xml", true);
  zef::test::WriteText(dir.File("b/kaputt.xml"), "<a>");
  zef::test::WriteText(dir.File("b/notiz.txt"), "x");
  // The link in b/sub leads back to b. A search that followed it would meet the same files again
  // and either never end or count too many.
  std::filesystem::create_directory_symlink("..", dir.File("b/sub/schleife"));
  zef::test::WriteText(dir.File("b/ohne.pdf"),
                       zef::test::MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [] /Count 0>>"}));
  auto r = RunProgram({ProgramPath(), "--rechnungen", dir.File("b")});
  EXPECT_EQ(r.ExitCode, 1);
  // Three files count: A.xml, kaputt.xml and sub/gut.xml. The text file and the PDF without an
  // invoice are left out, while broken XML counts as not valid. The two dashes after A.xml have
  // nothing between them because its invoice number is empty. Since this is a prefix check, it
  // also fixes the order of the first two entries.
  EXPECT_EQ(r.Output.rfind("1 von 3 Rechnungen gültig.\n\nA.xml –  – UNGÜLTIG: 2 Fehler, 0 Warnungen\n"
                           "    Ungültig – 2 Fehler, 0 Warnungen\n"
                           "    [XSD] Fehler: Zeile 9: Element 'ram:TypeCode': This element is not expected. "
                           "Expected is ( ram:ID ).\n"
                           "    [BR-02] Fehler: Die Rechnungsnummer muss angegeben sein. (BT-1)\n"
                           "kaputt.xml – nicht lesbar: XML-Fehler",
                           0),
            0u)
      << r.Output;
  // Files in subfolders are listed by their path relative to the folder that was given.
  EXPECT_NE(r.Output.find("\nsub/gut.xml – RE-7 – gültig (0 Warnungen)\n"), std::string::npos) << r.Output;

  std::filesystem::create_directory(dir.File("leer"));
  auto empty = RunProgram({ProgramPath(), "--rechnungen", dir.File("leer")});
  // An empty folder is no error, as no invoice in it failed; a folder that does not exist is one.
  EXPECT_EQ(empty.ExitCode, 0);
  EXPECT_EQ(empty.Output, "0 von 0 Rechnungen gültig.\n");
  auto missing = RunProgram({ProgramPath(), "--rechnungen", dir.File("fehlt")});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_EQ(missing.Output.rfind("Fehler: Ordner nicht gefunden: ", 0), 0u) << missing.Output;
}

// The folder check reads every syntax of the catalogue and names what it cannot read.
TEST(CliInvoices, EverySyntaxThroughTheCatalogue) {
  TTempDir dir;
  std::filesystem::create_directory(dir.File("c"));
  // The CII file is read back, and the same invoice is then written in the other two syntaxes, so
  // the number RE-7 must turn up in all three entries.
  const auto inv = EiLoadInvoice(ReadAllBytes(WriteInvoice(dir, "c/cii.xml", false)));
  WriteAllBytes(dir.File("c/isdoc.xml"), EiInvoiceToXml(*inv, epIsdoc, nullptr));
  WriteAllBytes(dir.File("c/ubl.xml"), EiInvoiceToXml(*inv, epEN16931Ubl, nullptr));
  zef::test::WriteText(dir.File("c/fremd.xml"), "<Bestellung xmlns=\"urn:x\"/>");
  auto r = RunProgram({ProgramPath(), "--rechnungen", dir.File("c")});
  EXPECT_EQ(r.ExitCode, 1);
  // The number of valid files is left open because no verdict is demanded for the ISDOC file. The
  // foreign file is among the four and cannot be read, which accounts for exit code 1.
  EXPECT_NE(r.Output.find(" von 4 Rechnungen gültig.\n"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("\nfremd.xml – nicht lesbar: Format wird nicht unterstützt: Bestellung (urn:x)\n"),
            std::string::npos)
      << r.Output;
  for (const char* name : {"\ncii.xml – RE-7 – gültig", "\nisdoc.xml – RE-7 – ", "\nubl.xml – RE-7 – gültig"})
    EXPECT_NE(r.Output.find(name), std::string::npos) << name << "\n" << r.Output;
}

}  // namespace

namespace {

// A hybrid PDF whose page shows the invoice of WriteInvoice; AOffPayable prints another payable.
std::string ShownHybrid(const TTempDir& dir, const std::string& name, const std::string& APayableText) {
  const std::string xml = ReadText(WriteInvoice(dir, name + ".xml", false));
  // The page repeats the data of WriteInvoice as a reader would see it: decimal commas, one date
  // spelled out with the month's name, and Latin-1 bytes for the umlauts. Only the total comes
  // from the caller.
  const std::string pdf = zef::test::HybridPdf(
      {{"Verk\xE4ufer GmbH, Berlin, USt-IdNr. DE123456789", "K\xE4ufer AG, Wien", "Rechnung RE-7 vom 1. M\xE4rz 2024",
        "F\xE4llig am 31.03.2024", "Artikel 3 x 12,50 37,50", "Netto 37,50 Steuer 7,13", "Gesamt " + APayableText}},
      xml);
  zef::test::WriteText(dir.File(name), pdf);
  return dir.File(name);
}

TEST(CliValidate, HybridPagesAgainstXml) {
  TTempDir dir;
  auto same = RunProgram({"env", "LC_ALL=C", ProgramPath(), "--validate", ShownHybrid(dir, "gleich.pdf", "44,63 EUR")});
  EXPECT_EQ(same.ExitCode, 0) << same.Output;
  // The number of compared values depends on what the page prints and the invoice contains, so a
  // change to either can alter the 11.
  EXPECT_NE(same.Output.find("Ergebnis: gültig (0 Warnungen)\n\nSichtdarstellung und XML stimmen überein (11 Werte geprüft)"),
            std::string::npos)
      << same.Output;

  // Two digits are swapped, 44,36 instead of 44,63. The XML stays as it was, so only the
  // comparison may notice.
  const std::string off = ShownHybrid(dir, "anders.pdf", "44,36 EUR");
  auto differs = RunProgram({"env", "LC_ALL=C", ProgramPath(), "--validate", "--report=" + dir.File("r.html"), off});
  EXPECT_EQ(differs.ExitCode, 0) << differs.Output;  // the XML itself is valid
  // The recogniser reads the printed total, so the pages differ from the XML. The page prints a
  // gross ("Gesamt") and no amount due: the gross alone differs, the amount due is not shown.
  EXPECT_NE(differs.Output.find("\nSichtdarstellung und XML weichen ab: 1 Werte\n"
                                "  Abweichung – Bruttobetrag: XML 44.63, Sichtdarstellung 44.36\n"
                                "  Nicht in der Sichtdarstellung – Zahlbetrag: 44.63"),
            std::string::npos)
      << differs.Output;
  // The HTML report has to show the same difference as the printed text, in a section of its own.
  const std::string page = ReadText(dir.File("r.html"));
  EXPECT_NE(page.find("<h2>Sichtdarstellung und XML</h2><p class=\"f\">Sichtdarstellung und XML weichen ab: 1 "
                      "Werte</p><ul><li>Abweichung – Bruttobetrag: XML 44.63, Sichtdarstellung 44.36</li>"),
            std::string::npos)
      << page;

  // A PDF page without text: the comparison cannot run.
  const std::string xml = ReadText(WriteInvoice(dir, "leer.xml", false));
  // The XML is sound and the page exists but carries no text. The report must then say that the
  // comparison was not possible, neither claiming a match nor listing differences.
  zef::test::WriteText(dir.File("leer.pdf"), zef::test::HybridPdf({{}}, xml));
  auto blank = RunProgram({ProgramPath(), "--validate", dir.File("leer.pdf")});
  EXPECT_NE(blank.Output.find("\nSichtdarstellung und XML: nicht prüfbar (Seiten ohne Text)"), std::string::npos)
      << blank.Output;
}

}  // namespace
