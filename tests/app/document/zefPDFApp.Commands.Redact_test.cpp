#include <gtest/gtest.h>

#include <algorithm>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "pdf/text/zefPdf.Text.h"
#include "pdf/tools/zefPdf.Redact.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "tests/common/TestSupport.h"

namespace {

using zef::test::MakePdf;
using zef::test::RunProgram;
using zef::test::TTempDir;
using zef::test::ToBytes;
using zef::test::WriteText;

// Two pages of Helvetica text; the first page carries a note.
std::unique_ptr<TzpDocument> TwoPages() {
  const std::string c1 = "BT /F1 12 Tf 72 700 Td (Kontakt: max@example.com, Kennwort geheim) Tj ET";
  const std::string c2 = "BT /F1 12 Tf 72 700 Td (Auch hier geheim und offen) Tj ET";
  auto doc = std::make_unique<TzpDocument>();
  doc->LoadPdf("t.pdf",
               ToBytes(MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [4 0 R 6 0 R] /Count 2>>",
                                "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>",
                                "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources <</Font <</F1 3 0 R>>>> "
                                "/Contents 5 0 R /Annots [8 0 R]>>",
                                "<</Length " + std::to_string(c1.size()) + ">>\nstream\n" + c1 + "\nendstream",
                                "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources <</Font <</F1 3 0 R>>>> "
                                "/Contents 7 0 R>>",
                                "<</Length " + std::to_string(c2.size()) + ">>\nstream\n" + c2 + "\nendstream",
                                "<</Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (Notiz)>>"},
                               "/Info <</Title (Geheimplan)>>")),
               "");
  return doc;
}

// The text of the document as saved.
std::string SavedText(TzpDocument& ADoc) {
  auto copy = TpdfDocument::LoadFromBytes(ADoc.Pdf()->SaveToBytes());
  return PdfDocumentText(copy.get());
}

// Terms and patterns over all pages in one undo step; nothing found changes nothing.
TEST(CommandsRedact, SearchRedactCountsAreasInOneStep) {
  auto doc = TwoPages();
  EXPECT_EQ(ZpSearchRedact(*doc, {"fehlt"}, {rpIban}), 0);
  EXPECT_FALSE(doc->CanUndo());
  EXPECT_EQ(ZpSearchRedact(*doc, {"GEHEIM"}, {rpEmail}), 3);  // letter case ignored
  EXPECT_TRUE(doc->CanUndo());
  const std::string text = SavedText(*doc);
  EXPECT_EQ(text.find("geheim"), std::string::npos) << text;
  EXPECT_EQ(text.find("max@example.com"), std::string::npos) << text;
  EXPECT_NE(text.find("offen"), std::string::npos) << text;
  doc->Undo();
  EXPECT_NE(SavedText(*doc).find("geheim"), std::string::npos);
  EXPECT_FALSE(doc->CanUndo());
}

std::string RedactTextsStream(const std::string& ADict, const std::string& AData) {
  return "<< " + ADict + " /Length " + std::to_string(AData.size()) + " >>\nstream\n" + AData + "\nendstream";
}

// A name outside the page text: in bookmarks (one in UTF-16), a note's text, author, subject
// and rich text, a free text with its appearance, a text field's value, default, tool tip,
// export name and appearance, a combo box's options, the document information and the XMP.
std::unique_ptr<TzpDocument> NameEverywhere() {
  const std::string page = "BT /F1 12 Tf 72 700 Td (Vertrag mit Schmidt) Tj ET";
  const std::string xmp =
      "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" "
      "pdf:Producer=\"Schmidt &amp; Partner\"><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Akte Schmidt</rdf:li>"
      "</rdf:Alt></dc:title><dc:creator><rdf:Seq><rdf:li>Meier</rdf:li><rdf:li>SCHMIDT</rdf:li></rdf:Seq>"
      "</dc:creator></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  // "Anlage SCHMIDT" in UTF-16BE.
  std::string utf16 = "<FEFF";
  for (char c : std::string("Anlage SCHMIDT")) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "00%02X", static_cast<unsigned char>(c));
    utf16 += hex;
  }
  utf16 += ">";
  auto doc = std::make_unique<TzpDocument>();
  doc->LoadPdf(
      "akte.pdf",
      ToBytes(MakePdf(
          {"<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R /Metadata 15 0 R /AcroForm << /Fields [11 0 R 12 0 R] "
           "/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >> >>",
           "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
           "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
           "/Contents 5 0 R /Annots [9 0 R 10 0 R 11 0 R 12 0 R] >>",
           RedactTextsStream("", page),
           "<< /Type /Outlines /First 7 0 R /Last 7 0 R /Count 2 >>",
           "<< /Title (Akte Schmidt) /Parent 6 0 R /First 8 0 R /Last 8 0 R /Count 1 /Dest [4 0 R /Fit] >>",
           "<< /Title " + utf16 + " /Parent 7 0 R /Dest [4 0 R /Fit] >>",
           "<< /Type /Annot /Subtype /Text /Rect [400 100 420 120] /Contents (R\\374ckfrage bei Schmidt, "
           "max@example.com) /T (H. Schmidt) /Subj (Schmidt) /RC (<?xml version=\"1.0\"?><body "
           "xmlns=\"http://www.w3.org/1999/xhtml\"><p>Frau Schmidt &amp; Co</p></body>) >>",
           "<< /Type /Annot /Subtype /FreeText /Rect [300 300 500 340] /Contents (Schmidt anrufen) "
           "/DA (0 g /Helv 10 Tf) /AP << /N 13 0 R >> >>",
           "<< /Type /Annot /Subtype /Widget /FT /Tx /T (kunde) /V (Schmidt GmbH) /DV (Schmidt) /TU (Kunde Schmidt) "
           "/TM (schmidt) /Rect [72 500 272 520] /P 4 0 R /DA (/Helv 10 Tf 0 g) /AP << /N 14 0 R >> >>",
           "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (partner) /Opt [(Schmidt) (Meier)] /V (Schmidt) "
           "/Rect [72 450 272 470] /P 4 0 R /DA (/Helv 10 Tf 0 g) >>",
           RedactTextsStream("/Type /XObject /Subtype /Form /BBox [0 0 200 40] /Resources << /Font << /Helv 3 0 R "
                             ">> >>",
                             "BT /Helv 10 Tf 2 20 Td (Schmidt anrufen) Tj ET"),
           RedactTextsStream("/Type /XObject /Subtype /Form /BBox [0 0 200 20] /Resources << /Font << /Helv 3 0 R "
                             ">> >>",
                             "/Tx BMC BT /Helv 10 Tf 2 5 Td (Schmidt GmbH) Tj ET EMC"),
           RedactTextsStream("/Type /Metadata /Subtype /XML", xmp),
           "<< /Title (Akte Schmidt) /Author (Schmidt) /Keywords (Meier) >>"},
          "/Info 16 0 R")),
      "");
  return doc;
}

std::string LowerAscii(std::string AText) {
  std::transform(AText.begin(), AText.end(), AText.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return AText;
}

// The redacted name is gone from every object of the written file, also where the page
// redaction cannot reach; everything else stays, and the XMP packet is still XML.
TEST(CommandsRedact, SearchRedactLeavesTheTermNowhere) {
  ZEF_REQUIRE_TOOLS("qpdf", "xmllint");
  auto doc = NameEverywhere();
  EXPECT_EQ(ZpSearchRedact(*doc, {"schmidt"}, {rpEmail}), 1);  // on the page only once
  TTempDir dir;
  const std::string out = dir.File("out.pdf");
  doc->SaveTo(out, true);
  ASSERT_EQ(RunProgram({"qpdf", "--check", out}).ExitCode, 0);
  const std::string qdf = LowerAscii(RunProgram({"qpdf", "--qdf", "--object-streams=disable", out, "-"}).Output);
  ASSERT_NE(qdf.find("%qdf"), std::string::npos);
  // Also as UTF-16BE in hex, in either letter case.
  auto hex16 = [](const std::string& AWord) {
    std::string h;
    for (char c : AWord) {
      char unit[8];
      std::snprintf(unit, sizeof unit, "00%02x", static_cast<unsigned char>(c));
      h += unit;
    }
    return h;
  };
  for (const std::string& gone : {std::string("schmidt"), std::string("example.com"), hex16("schmidt"), hex16("SCHMIDT")})
    EXPECT_EQ(qdf.find(gone), std::string::npos) << gone;
  for (const char* kept : {"meier", "anrufen", "partner"})
    EXPECT_NE(qdf.find(kept), std::string::npos) << kept;

  auto written = TpdfDocument::LoadFromFile(out);
  const std::vector<TpdfField> fields = PdfReadFields(written.get());
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].Value, std::string(kPdfRedactedText) + " GmbH");
  EXPECT_EQ(fields[1].Value, kPdfRedactedText);
  EXPECT_EQ(fields[1].Options, (std::vector<std::string>{kPdfRedactedText, "Meier"}));
  const std::string xmp = TpdfMetadata::XmpOf(written.get());
  WriteText(dir.File("xmp.xml"), xmp);
  EXPECT_EQ(RunProgram({"xmllint", "--noout", dir.File("xmp.xml")}).ExitCode, 0) << xmp;
  EXPECT_NE(xmp.find("<rdf:li xml:lang=\"x-default\">Akte " + std::string(kPdfRedactedText) + "</rdf:li>"),
            std::string::npos)
      << xmp;

  // One undo step brings every text back.
  doc->Undo();
  EXPECT_FALSE(doc->CanUndo());
  EXPECT_EQ(PdfReadFields(doc->Pdf()).at(0).Value, "Schmidt GmbH");
}

// A term found only beside the pages still changes the document, in one undo step.
TEST(CommandsRedact, SearchRedactOfATermOffThePages) {
  auto doc = NameEverywhere();
  EXPECT_EQ(ZpSearchRedact(*doc, {"Meier"}, {}), 0);
  EXPECT_TRUE(doc->CanUndo());
  EXPECT_EQ(PdfReadFields(doc->Pdf()).at(1).Options, (std::vector<std::string>{"Schmidt", kPdfRedactedText}));
  EXPECT_EQ(doc->Pdf()->InfoDict(false)->TextValue("Keywords", ""), kPdfRedactedText);
}

// One dash line per removed kind; the text stays; one undo step.
TEST(CommandsRedact, SanitizeListsWhatWent) {
  auto doc = TwoPages();
  const std::string removed = ZpSanitize(*doc);
  EXPECT_EQ(removed.rfind("- ", 0), 0u) << removed;
  EXPECT_NE(removed.find("\n- 1 Kommentare entfernt."), std::string::npos) << removed;
  EXPECT_TRUE(doc->CanUndo());
  TpdfDocument* pdf = doc->Pdf();
  EXPECT_EQ(pdf->ResolveArray(pdf->GetPage(0)->Dict()->Get("Annots"))->Count(), 0);
  EXPECT_NE(SavedText(*doc).find("offen"), std::string::npos);
}

}  // namespace
