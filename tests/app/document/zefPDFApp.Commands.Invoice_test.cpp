/*
 * Builds one small invoice, writes it as CII or UBL and hands the bytes to the commands that embed
 * it in a PDF, or the invoice itself to the one that converts it. A PDF is loaded first, then the
 * invoice is embedded, and after that the document is asked for its invoice, its validation and
 * its reports. Several tests go on to save the PDF and take the attachment out with outside tools,
 * so that the file is checked and not just the object in memory. Refusals are exceptions and must
 * leave no undo step behind.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/document/zefPDFApp.Document.Report.h"
#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Ubl.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "tests/common/TestSupport.h"
#include "tests/einvoice/HybridTestPdf.h"

namespace zefPDFApp_Commands_Invoice_test {

using zef::test::RunProgram;
using zef::test::TTempDir;
using zef::test::ToBytes;
using zef::test::ToString;

// The first part is turned into a std::string because two plain literals cannot be joined with +.
const std::string kCiiSchema =
    std::string(ZEF_SOURCE_DIR) + "/einvoice/schemas/cii-d16b/CrossIndustryInvoice_100pD16B.xsd";

// Only the specification identifier varies between callers. The single line gives 2 x 10.00 =
// 20.00 net, 19 % of it is 3.80 tax, and the total is 23.80; the report test builds on these
// figures.
std::unique_ptr<TeiInvoice> Invoice(const std::string& ASpecification) {
  auto I = std::make_unique<TeiInvoice>();
  I->GuidelineId = ASpecification;
  I->Id = "RE-135";
  I->IssueDate = EiParseDate("2024-05-02");
  I->DueDate = EiParseDate("2024-06-01");
  I->Seller->Name = "Verkäufer GmbH";
  I->Seller->VatId = "DE123456789";
  I->Seller->Address->City = "Berlin";
  I->Seller->Address->CountryCode = "DE";
  I->Buyer->Name = "Käufer AG";
  I->Buyer->Address->City = "Wien";
  I->Buyer->Address->CountryCode = "AT";
  TeiInvoiceLine* L = I->AddLine();
  L->Id = "1";
  L->Quantity = TeiDecimal::Parse("2");
  L->UnitCode = "C62";
  L->NetPrice = TeiDecimal::Parse("10.00");
  L->ItemName = "Artikel";
  L->VatCategory = "S";
  L->VatRate = TeiDecimal::Parse("19");
  // Has to come after the line is filled in, since the totals and the VAT breakdown are derived
  // from it.
  I->Calculate();
  return I;
}

TBytes Cii(const TeiInvoice& AInvoice) { return EiWriteCii(AInvoice, csFull, nullptr)->SaveToBytes(true); }

// ATitle is just the name handed over with the bytes; no file is read. The report tests choose it
// because it appears in the heading.
std::unique_ptr<TzpDocument> PlainPdf(const std::string& ATitle = "rechnung.pdf") {
  auto doc = std::make_unique<TzpDocument>();
  doc->LoadPdf(ATitle, ToBytes(zef::test::TextPdf({{"Rechnung RE-135"}})), "");
  return doc;
}

// A UBL invoice becomes CII inside the PDF, with the note naming UBL 2.1, and an identifier (BT-24)
// without EN 16931 becomes EN 16931; the attachment passes the CII schema.
TEST(InvoiceOperations, UblIsEmbeddedAsCii) {
  TTempDir dir;
  auto doc = PlainPdf();
  const TBytes ubl = EiWriteUbl(*Invoice("urn:zefpdf:hausformat"), false)->SaveToBytes(true);
  std::vector<std::string> notes;
  ZpEmbedInvoice(*doc, ubl, &notes);
  // Stops the test here if there is no note, since notes[0] on an empty list would be undefined.
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes[0], "Die Rechnung wurde aus UBL 2.1 nach UN/CEFACT CII (EN 16931) umgewandelt.");
  ASSERT_TRUE(doc->HasInvoice()) << doc->InvoiceError();
  EXPECT_EQ(doc->InvoiceSyntax(), esCii);
  EXPECT_EQ(doc->Invoice()->GuidelineId, "urn:cen.eu:en16931:2017");
  EXPECT_TRUE(doc->Hybrid().Found);
  EXPECT_TRUE(doc->CanUndo());

  const std::string out = dir.File("hybrid.pdf");
  doc->SaveTo(out, false);
  // Stands after the checks in memory, which need no tools.
  ZEF_REQUIRE_TOOLS("qpdf", "pdfdetach", "xmllint");
  EXPECT_EQ(RunProgram({"qpdf", "--check", out}).ExitCode, 0);
  const auto list = RunProgram({"pdfdetach", "-list", out});
  EXPECT_NE(list.Output.find("factur-x.xml"), std::string::npos) << list.Output;
  // pdfdetach counts attachments from 1. A failure ends the test, because the schema check needs
  // the extracted file.
  ASSERT_EQ(RunProgram({"pdfdetach", "-save", "1", "-o", dir.File("x.xml"), out}).ExitCode, 0);
  const auto lint = RunProgram({"xmllint", "--noout", "--schema", kCiiSchema, dir.File("x.xml")});
  EXPECT_EQ(lint.ExitCode, 0) << lint.Output;
  EXPECT_NE(zef::test::ReadText(dir.File("x.xml")).find("urn:cen.eu:en16931:2017"), std::string::npos);
}

// CII goes in as it came, comment and layout included, without a note; no notes list is fine.
TEST(InvoiceOperations, CiiIsEmbeddedByteForByte) {
  TTempDir dir;
  TBytes xml = Cii(*Invoice("urn:cen.eu:en16931:2017"));
  const std::string mark = "<!-- so belassen -->\n";
  // The comment goes behind the first line break, after the XML declaration, which must stay at
  // the very start. This relies on the writer putting a line break there.
  const auto decl = std::find(xml.begin(), xml.end(), '\n');
  xml.insert(decl + 1, mark.begin(), mark.end());
  WriteAllBytes(dir.File("in.xml"), xml);
  auto doc = PlainPdf();
  std::vector<std::string> notes;
  ZpEmbedInvoice(*doc, xml, &notes);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(doc->InvoiceXml(), xml);
  ZpEmbedInvoice(*PlainPdf(), xml, nullptr);

  const std::string out = dir.File("hybrid.pdf");
  doc->SaveTo(out, false);
  ZEF_REQUIRE_TOOLS("pdfdetach", "cmp");
  ASSERT_EQ(RunProgram({"pdfdetach", "-save", "1", "-o", dir.File("out.xml"), out}).ExitCode, 0);
  // cmp succeeds only for identical files, so neither embedding nor saving may reformat the XML.
  EXPECT_EQ(RunProgram({"cmp", dir.File("in.xml"), dir.File("out.xml")}).ExitCode, 0);
}

// Each refusal comes before any change; hostile XML ends in a parse error, not a crash.
TEST(InvoiceOperations, RefusalsChangeNothing) {
  const TBytes cii = Cii(*Invoice("urn:cen.eu:en16931:2017"));
  auto encryptedPdf = TpdfDocument::LoadFromBytes(ToBytes(zef::test::TextPdf({{"x"}})));
  encryptedPdf->SetEncryption("", "besitzer", {ppPrint});
  const TBytes encrypted = encryptedPdf->SaveToBytes();

  std::string deep = "<?xml version=\"1.0\"?>";
  // Every tag is closed again, so the depth alone is the problem and not broken syntax.
  for (int i = 0; i < 10000; ++i) deep += "<a>";
  for (int i = 0; i < 10000; ++i) deep += "</a>";
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">";
  for (char c = 'b'; c <= 'k'; ++c)
    laughs += std::string("<!ENTITY ") + c + " \"" + std::string(10, '&') + "\">";
  // Each entity refers ten times to the one before it: 10^10 characters when expanded.
  for (char c = 'b'; c <= 'k'; ++c) {
    // The first pass gave each of b to k ten bare ampersands as a placeholder. Each is now swapped
    // for ten references to the letter before it: b holds &a; ten times, k holds &j; ten times.
    // The search text is built just as in the first pass, so it is found. The cast is needed
    // because c - 1 is an int.
    std::string body;
    for (int i = 0; i < 10; ++i) body += std::string("&") + static_cast<char>(c - 1) + ";";
    const std::string old = std::string("<!ENTITY ") + c + " \"" + std::string(10, '&') + "\">";
    laughs.replace(laughs.find(old), old.size(), std::string("<!ENTITY ") + c + " \"" + body + "\">");
  }
  laughs += "]><rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\">"
            "&k;</rsm:CrossIndustryInvoice>";
  const struct {
    const char* Name;
    bool Encrypted;
    std::string Xml;
    const char* Message;  // empty: any error of the parser
  } cases[] = {
      {"encrypted PDF", true, ToString(cii), "Verschlüsselte Dateien können keine ZUGFeRD-Rechnung werden."},
      {"no invoice", false, "<?xml version=\"1.0\"?><Bestellung/>", "Die Datei ist keine bekannte E-Rechnung."},
      {"not XML", false, "kein XML", ""},
      {"nested 10,000 deep", false, deep, ""},
      {"entity expansion", false, laughs, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TzpDocument doc;
    // Loading stands outside the try block: even the encrypted file has to open, and the refusal
    // must come from embedding.
    doc.LoadPdf("r.pdf", c.Encrypted ? encrypted : ToBytes(zef::test::TextPdf({{"x"}})), "");
    std::vector<std::string> notes;
    try {
      ZpEmbedInvoice(doc, ToBytes(c.Xml), &notes);
      // Records the failure without leaving the loop, so the checks below and the remaining cases
      // still run.
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      if (*c.Message) {
        EXPECT_STREQ(e.what(), c.Message);
      }
    }
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_FALSE(doc.HasInvoice());
    EXPECT_TRUE(notes.empty());
  }
}

// A PDF without invoice gives title, time and one line; an unreadable invoice says why.
TEST(InvoiceReports, WithoutInvoice) {
  auto doc = PlainPdf("leer.pdf");
  const std::string text = ZpValidationReport(*doc);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
  // The creation time changes from run to run, so just the text before and after it is compared.
  // rfind with position 0 can match only at the very start.
  EXPECT_EQ(text.rfind("Prüfbericht zefPDF – leer.pdf\nErstellt: ", 0), 0u) << text;
  EXPECT_TRUE(text.ends_with("\nKeine E-Rechnung gefunden.\n")) << text;
  const std::string html = ZpValidationReportHtml(*doc);
  EXPECT_NE(html.find("<p>Keine E-Rechnung gefunden.</p></body></html>"), std::string::npos) << html;

  TzpDocument broken;
  // The root element is opened but never closed, so the attachment is found and cannot be parsed.
  // Loading does not throw; the reason is kept in InvoiceError.
  broken.LoadPdf("kaputt.pdf",
                 ToBytes(zef::test::HybridPdf({{"x"}}, "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:"
                                                          "data:standard:CrossIndustryInvoice:100\">")),
                 "");
  ASSERT_FALSE(broken.InvoiceError().empty());
  const std::string unreadable = ZpValidationReport(broken);
  EXPECT_EQ(std::count(unreadable.begin(), unreadable.end(), '\n'), 3) << unreadable;
  EXPECT_NE(unreadable.find("\nRechnung nicht lesbar: "), std::string::npos) << unreadable;
}

// A valid invoice with a warning: "Gültig" in bold without the error class, the warning row
// of class "w", the attachment line in the text, everything from outside escaped, and a
// 10 MB note neither copied into the page nor breaking it.
TEST(InvoiceReports, ValidWithWarningsAndHostileTexts) {
  TTempDir dir;
  auto inv = Invoice("urn:cen.eu:en16931:2017");
  inv->Payment = std::make_unique<TeiPayment>();
  inv->Payment->MeansCode = "48";
  // The breakdown's tax a cent above base times rate: within the tolerance of 1.00.
  inv->VatBreakdown[0]->TaxAmount = TeiDecimal::Parse("3.81");
  // Set by hand after the calculation, so the totals agree with the raised tax: 20.00 + 3.81 =
  // 23.81. A mismatch here could add findings of its own to the one wanted warning.
  inv->TaxTotal = inv->VatBreakdown[0]->TaxAmount;
  inv->TaxInclusiveAmount = inv->PayableAmount = TeiDecimal::Parse("23.81");
  inv->AddNote(std::string(10 * 1024 * 1024, 'N') + "<&>", "");
  auto doc = PlainPdf("A&B <GmbH>.pdf");
  ZpEmbedInvoice(*doc, Cii(*inv), nullptr);
  ASSERT_TRUE(doc->HasInvoice()) << doc->InvoiceError();
  // Both conditions must hold before the reports are read: an error would change the result line,
  // and without a warning there would be no row of class "w" to find.
  ASSERT_TRUE(doc->Validation()->IsValid());
  ASSERT_GT(doc->Validation()->WarningCount(), 0);

  const std::string text = ZpValidationReport(*doc);
  EXPECT_NE(text.find("\nAnlage: factur-x.xml ("), std::string::npos) << text.substr(0, 2000);
  EXPECT_NE(text.find("\nErgebnis: gültig ("), std::string::npos);
  const std::string html = ZpValidationReportHtml(*doc);
  // The note alone is ten times this limit, so the page cannot contain it in full.
  EXPECT_LT(html.size(), 1024u * 1024u);
  EXPECT_NE(html.find("<title>Prüfbericht A&amp;B &lt;GmbH&gt;.pdf</title>"), std::string::npos) << html;
  EXPECT_NE(html.find("<p><b>Gültig</b> – 0 Fehler, "), std::string::npos) << html;
  EXPECT_NE(html.find("<tr class=\"w\"><td>BR-CO-17</td><td>Warnung</td>"), std::string::npos) << html;
  EXPECT_EQ(html.find("class=\"f\"><b>"), std::string::npos);
  zef::test::WriteText(dir.File("r.html"), html);
  ZEF_REQUIRE_TOOLS("xmllint");
  const auto lint = RunProgram({"xmllint", "--html", "--noout", dir.File("r.html")});
  EXPECT_EQ(lint.ExitCode, 0) << lint.Output;
  // The HTML parser recovers from many mistakes, so the exit code is not enough; with --noout,
  // output would be a complaint.
  EXPECT_EQ(lint.Output, "");
}

// The conversion writes the profile's syntax and leaves the invoice as it was.
TEST(InvoiceOperations, ConvertWritesTheProfile) {
  auto inv = Invoice("urn:cen.eu:en16931:2017");
  std::vector<std::string> notes;
  const TBytes ubl = ZpConvertInvoice(*inv, epXRechnungUbl, &notes);
  // The result is read back from its bytes alone, which shows that the written UBL is recognised
  // as an invoice.
  auto back = EiLoadInvoice(ubl);
  EXPECT_NE(ToString(ubl).find("<Invoice"), std::string::npos);
  EXPECT_EQ(back->Id, "RE-135");
  // The command works on the caller's invoice and not on a copy made here, so an identifier
  // changed for the target profile would show up at this point.
  EXPECT_EQ(inv->GuidelineId, "urn:cen.eu:en16931:2017");
}

}  // namespace zefPDFApp_Commands_Invoice_test
