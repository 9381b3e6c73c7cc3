#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "pdf/image/zefPdf.Images.h"
#include "pdf/text/zefPdf.Text.h"
#include "pdf/tools/zefPdf.Redact.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "tests/common/TestSupport.h"

namespace {

using zef::test::HaveOracle;
using zef::test::MakePdf;
using zef::test::ReadText;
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

// ---- page content and areas ----
namespace commands_redact_test {

std::string ContentPage(const std::string& AContent, const std::string& APageExtra) {
  return MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [4 0 R] /Count 1>>",
                  "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources <</Font <</F1 3 0 R>>>> "
                  "/Contents 5 0 R " + APageExtra + ">>",
                  "<</Length " + std::to_string(AContent.size()) + ">>\nstream\n" + AContent + "\nendstream",
                  "<</Type /Annot /Subtype /Link /Rect [72 100 200 120] /A <</S /URI /URI (http://example.com)>>>>"});
}

const char* const kTwoLines =
    "BT /F1 12 Tf 72 700 Td (Vertraulich Anna Berg) Tj ET BT /F1 12 Tf 72 600 Td (Offen bleibt dies) Tj ET";

// A document opened from its own file in ADir, as the user opens one.
std::unique_ptr<TzpDocument> OpenFile(const TTempDir& ADir, const std::string& AName, const std::string& AData) {
  WriteText(ADir.File(AName), AData);
  auto doc = std::make_unique<TzpDocument>();
  doc->LoadPdf(ADir.File(AName), ToBytes(AData), "");
  return doc;
}

std::string ToolOut(const std::vector<std::string>& AArgs) { return RunProgram(AArgs).Output; }

// The text pdftotext finds in an area given in PDF units (bottom-left origin, page 842 high).
std::string AreaText(const std::string& AFile, double ALeft, double ABottom, double AWidth, double AHeight) {
  auto n = [](double v) { return std::to_string(static_cast<int>(v)); };
  std::string t = ToolOut({"pdftotext", "-x", n(ALeft), "-y", n(842 - ABottom - AHeight), "-W", n(AWidth), "-H",
                       n(AHeight), AFile, "-"});
  t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return c == '\f' || c == '\n' || c == ' '; }), t.end());
  return t;
}

std::string Qdf(const std::string& AFile) {
  return ToolOut({"qpdf", "--qdf", "--object-streams=disable", AFile, "-"});
}

// Removed content stays out of the file even when saved over it as an update: the save is a
// full rewrite of what is reachable.
TEST(CommandsContent, RedactContentRemovesTheWordsFromTheFile) {
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf");
  TTempDir dir;
  auto doc = OpenFile(dir, "akte.pdf", ContentPage(kTwoLines, ""));
  const std::string summary = ZpRedactContent(*doc, 0, {TpdfRect::Create(60, 690, 300, 720)});
  EXPECT_EQ(summary, "Geschwärzt: 21 Zeichen, 0 Bilder entfernt, 0 Bilder teilweise, 0 Grafiken, 0 Anmerkungen.");
  EXPECT_TRUE(doc->CanUndo());
  doc->SaveTo(dir.File("akte.pdf"), true);
  const std::string file = dir.File("akte.pdf");
  EXPECT_EQ(AreaText(file, 60, 690, 240, 30), "");
  EXPECT_EQ(AreaText(file, 60, 590, 240, 30), "Offenbleibtdies");
  const std::string qdf = Qdf(file);
  ASSERT_NE(qdf.find("%QDF"), std::string::npos);
  for (const char* gone : {"Vertraulich", "Anna", "Berg"}) EXPECT_EQ(qdf.find(gone), std::string::npos) << gone;
  EXPECT_EQ(ReadText(file).find("Vertraulich"), std::string::npos);  // no old revision in front
  EXPECT_THROW(ZpRedactContent(*doc, 3, {TpdfRect::Create(0, 0, 10, 10)}), std::exception);
}

// Black boxes alone leave the text below; the page as an image keeps nothing else, stands
// upright and sits in the crop box.
TEST(CommandsContent, RedactWithAndWithoutPageToImage) {
  ZEF_REQUIRE_TOOLS("pdftotext", "pdfimages", "qpdf");
  TTempDir dir;
  auto doc = OpenFile(dir, "s.pdf", ContentPage(kTwoLines, "/Rotate 90 /CropBox [10 20 585 832] /Annots [6 0 R]"));
  ZpRedact(*doc, 0, {TpdfRect::Create(60, 690, 300, 720)}, false, 200);
  WriteText(dir.File("boxes.pdf"), zef::test::ToString(doc->SaveToBytes()));
  EXPECT_NE(ToolOut({"pdftotext", dir.File("boxes.pdf"), "-"}).find("Vertraulich"), std::string::npos);

  ZpRedact(*doc, 0, {TpdfRect::Create(60, 690, 300, 720)}, true, 50);
  const std::string file = dir.File("s.pdf");
  doc->SaveTo(file, true);
  EXPECT_EQ(AreaText(file, 0, 0, 595, 842), "");
  const std::string images = ToolOut({"pdfimages", "-list", file});
  // Header, rule, one image: 575 x 812 points at 50 dpi, whole pixels.
  EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 3) << images;
  EXPECT_NE(images.find(" 400   564 "), std::string::npos) << images;
  const std::string json = ToolOut({"qpdf", "--json", file});
  EXPECT_EQ(json.find("/Annots"), std::string::npos);
  EXPECT_EQ(json.find("/Rotate\": 90"), std::string::npos);
  TpdfDocument* pdf = doc->Pdf();
  EXPECT_EQ(pdf->GetPage(0)->Rotate(), 0);
  const std::string qdf = Qdf(file);
  for (const char* gone : {"Offen", "example.com", "/F1"}) EXPECT_EQ(qdf.find(gone), std::string::npos) << gone;
  EXPECT_EQ(ReadText(file).find("Offen"), std::string::npos);  // not in an older revision either
  doc->Undo();
  EXPECT_EQ(doc->Pdf()->GetPage(0)->Rotate(), 90);
}

// A form field shown only on the page turned into an image leaves the file with its value; a
// field with a widget on another page too stays.
TEST(CommandsContent, PageToImageTakesItsFieldsAlong) {
  ZEF_REQUIRE_TOOLS("qpdf");
  const std::string c = "BT /F1 12 Tf 72 700 Td (Formular) Tj ET";
  auto widget = [](const std::string& AParent, const std::string& APage, const std::string& AExtra) {
    return "<</Type /Annot /Subtype /Widget /Rect [72 500 272 520] /P " + APage + " /Parent " + AParent + AExtra + ">>";
  };
  TTempDir dir;
  auto doc = OpenFile(
      dir, "f.pdf",
      MakePdf({"<</Type /Catalog /Pages 2 0 R /AcroForm <</Fields [8 0 R 9 0 R]>>>>",
               "<</Type /Pages /Kids [4 0 R 6 0 R] /Count 2>>", "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>",
               "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources <</Font <</F1 3 0 R>>>> "
               "/Contents 5 0 R /Annots [10 0 R 11 0 R]>>",
               "<</Length " + std::to_string(c.size()) + ">>\nstream\n" + c + "\nendstream",
               "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [12 0 R]>>", "<<>>",
               "<</FT /Tx /T (geheim) /V (Kontonummer Geheimwert) /Kids [10 0 R]>>",
               "<</FT /Tx /T (beide) /V (Sichtbarer Wert) /Kids [11 0 R 12 0 R]>>", widget("8 0 R", "4 0 R", ""),
               widget("9 0 R", "4 0 R", ""), widget("9 0 R", "6 0 R", "")}));
  ZpRedact(*doc, 0, {}, true, 36);
  EXPECT_EQ(ZpFormFieldNames(*doc), (std::vector<std::string>{"beide"}));
  doc->SaveTo(dir.File("f.pdf"), true);
  const std::string qdf = Qdf(dir.File("f.pdf"));
  ASSERT_NE(qdf.find("%QDF"), std::string::npos);
  EXPECT_EQ(qdf.find("Geheimwert"), std::string::npos);
  EXPECT_NE(qdf.find("Sichtbarer Wert"), std::string::npos);
}

// The text box stops at its bottom edge and embeds a subset of the Helvetica twin.
TEST(CommandsContent, AddPageTextWrapsAndStops) {
  ZEF_REQUIRE_TOOLS("pdftotext", "pdffonts");
  TTempDir dir;
  auto doc = std::make_unique<TzpDocument>();
  doc->NewEmpty();
  // 10 pt at 1.2: two lines in 26 points, the third would end below.
  ZpAddPageText(*doc, 0, TpdfRect::Create(72, 700, 142, 726), "Erste Zeile zweite dort dritte weg",
                10, TpdfColor::Create(0, 0, 1));
  EXPECT_TRUE(doc->CanUndo());
  doc->SaveTo(dir.File("t.pdf"), false);
  const std::string text = ToolOut({"pdftotext", dir.File("t.pdf"), "-"});
  EXPECT_NE(text.find("Erste Zeile"), std::string::npos) << text;
  EXPECT_NE(text.find("dort"), std::string::npos) << text;
  EXPECT_EQ(text.find("dritte"), std::string::npos) << text;
  const std::string fonts = ToolOut({"pdffonts", dir.File("t.pdf")});
  EXPECT_NE(fonts.find("+"), std::string::npos) << fonts;  // ABCDEF+Name: a subset
  EXPECT_NE(fonts.find(" yes "), std::string::npos) << fonts;
}

// Gray levels of a page rendered by pdftoppm at 72 dpi, one byte per pixel.
std::string Gray(const std::string& AFile, const std::string& AOut, int& AWidth) {
  RunProgram({"pdftoppm", "-r", "72", "-gray", "-singlefile", AFile, AOut});
  std::ifstream in(AOut + ".pgm", std::ios::binary);
  std::string magic;
  int h = 0, max = 0;
  in >> magic >> AWidth >> h >> max;
  in.get();
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TBytes OpaqueBlack(int32_t AWidth, int32_t AHeight) {
  TBytes rgba(size_t(AWidth) * size_t(AHeight) * 4, 0);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return PdfPngEncode(AWidth, AHeight, rgba, 0);
}

// A picture twice as wide as high in a square box: full width, vertically centred.
TEST(CommandsContent, AddPageImageFitsAndCentres) {
  ZEF_REQUIRE_TOOLS("pdfimages", "pdftoppm");
  TTempDir dir;
  auto doc = std::make_unique<TzpDocument>();
  doc->NewEmpty();
  EXPECT_THROW(ZpAddPageImage(*doc, 0, TpdfRect::Create(0, 0, 10, 10), ToBytes("GIF89a kein Bild")), std::exception);
  EXPECT_FALSE(doc->CanUndo());
  ZpAddPageImage(*doc, 0, TpdfRect::Create(100, 500, 300, 700), OpaqueBlack(40, 20));
  const std::string file = dir.File("i.pdf");
  doc->SaveTo(file, false);
  EXPECT_NE(ToolOut({"pdfimages", "-list", file}).find("    40    20 "), std::string::npos);
  int w = 0;
  const std::string px = Gray(file, dir.File("i"), w);
  const double pageH = doc->Pdf()->GetPage(0)->CropBox().Height();
  auto at = [&](double x, double y) { return static_cast<unsigned char>(px.at(size_t(pageH - y) * w + size_t(x))); };
  // Drawn 200 x 100 from y 550 to 650.
  EXPECT_LT(at(102, 600), 50);
  EXPECT_LT(at(298, 552), 50);
  EXPECT_LT(at(200, 648), 50);
  EXPECT_GT(at(200, 546), 200);
  EXPECT_GT(at(200, 654), 200);
}

// The patterns find an IBAN, an e-mail address and a telephone number, on two pages, in one step.
TEST(CommandsContent, SearchRedactFindsThePatterns) {
  const std::string c1 = "BT /F1 12 Tf 72 700 Td (IBAN DE89 3704 0044 0532 0130 00 bitte) Tj ET";
  const std::string c2 = "BT /F1 12 Tf 72 700 Td (Mail an max@example.com oder Telefon 030 1234567) Tj ET";
  auto doc = std::make_unique<TzpDocument>();
  doc->LoadPdf("p.pdf",
               ToBytes(MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [4 0 R 6 0 R] /Count 2>>",
                                "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>",
                                "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources <</Font <</F1 3 0 R>>>> "
                                "/Contents 5 0 R>>",
                                "<</Length " + std::to_string(c1.size()) + ">>\nstream\n" + c1 + "\nendstream",
                                "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources <</Font <</F1 3 0 R>>>> "
                                "/Contents 7 0 R>>",
                                "<</Length " + std::to_string(c2.size()) + ">>\nstream\n" + c2 + "\nendstream"})),
               "");
  EXPECT_EQ(ZpSearchRedact(*doc, {}, {rpIban, rpEmail, rpPhone}), 3);
  const std::string text = SavedText(*doc);
  for (const char* gone : {"3704", "example", "1234567"}) EXPECT_EQ(text.find(gone), std::string::npos) << text;
  EXPECT_NE(text.find("bitte"), std::string::npos) << text;
  doc->Undo();
  EXPECT_FALSE(doc->CanUndo());
}

// Hostile input: each ends with a clear error or a bounded result, never a crash.
TEST(CommandsContent, HostileInput) {
  const double start = zef::test::CpuSeconds();
  auto doc = std::make_unique<TzpDocument>();
  doc->NewEmpty();
  // A megabyte of text into a small box: only what fits is written.
  std::string mega;
  while (mega.size() < 1000000) mega += "Wort ";
  ZpAddPageText(*doc, 0, TpdfRect::Create(72, 700, 172, 730), mega, 10, TpdfColor::Black());
  EXPECT_LT(doc->SaveToBytes().size(), 40000u);

  // A PNG whose header claims 100,000 x 100,000 pixels: refused before any change.
  TBytes png = PdfPngEncode(2, 2, TBytes(16, 255), 0);
  for (int i = 0; i < 2; ++i) png[17 + 4 * i] = 0x01, png[18 + 4 * i] = 0x86, png[19 + 4 * i] = 0xA0;
  auto pictures = std::make_unique<TzpDocument>();
  pictures->NewEmpty();
  EXPECT_THROW(ZpAddPageImage(*pictures, 0, TpdfRect::Create(0, 0, 100, 100), png), std::exception);
  EXPECT_FALSE(pictures->CanUndo());

  // A redaction term of 10,000 characters finds nothing and changes nothing.
  auto fresh = std::make_unique<TzpDocument>();
  fresh->LoadPdf("k.pdf", ToBytes(ContentPage(kTwoLines, "")), "");
  EXPECT_EQ(ZpSearchRedact(*fresh, {std::string(10000, 'x')}, {}), 0);
  EXPECT_FALSE(fresh->CanUndo());

  // A page whose content does not parse.
  auto broken = std::make_unique<TzpDocument>();
  broken->LoadPdf("b.pdf", ToBytes(ContentPage("BT /F1 12 Tf 72 700 Td (offen Tj [<<<< ] >> ET {{{ q Q Q Q", "")), "");
  try {
    EXPECT_EQ(ZpRedactContent(*broken, 0, {TpdfRect::Create(0, 0, 595, 842)}).rfind("Geschwärzt: ", 0), 0u);
  } catch (const std::exception& e) {
    EXPECT_FALSE(std::string(e.what()).empty());
  }
  EXPECT_FALSE(broken->SaveToBytes().empty());
  EXPECT_TRUE(zef::test::NoHang(start));
}

}  // namespace commands_redact_test

}  // namespace
