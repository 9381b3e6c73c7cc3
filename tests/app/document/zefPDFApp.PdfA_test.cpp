/*
 * Checks the application's PDF/A functions on documents loaded from small hand-written PDFs:
 * testing against a variant, converting, the texts offered for variants and languages, and
 * alternative texts for figures. The functions work directly on a TzpDocument, so the tests read
 * success from its metadata, its undo state and the text of the report. Where the file itself
 * matters, the document is saved and then loaded again or handed to qpdf and xmllint.
 */
#include "app/document/zefPDFApp.PdfA.h"

#include <gtest/gtest.h>

#include "app/document/zefPDFApp.Document.h"
#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "pdf/write/zefPdf.StructTree.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "tests/common/TestSupport.h"

namespace {

using zef::test::MakePdf;
using zef::test::ToBytes;

std::string OnePage() {
  // The page uses Helvetica without embedding it, and the file has neither metadata nor an output
  // intent, so it cannot pass as PDF/A before a conversion.
  const std::string c = "BT /F1 12 Tf 72 700 Td (Archiv) Tj ET";
  return MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources <</Font <</F1 5 0 R>>>> /Contents 4 0 R>>",
                  "<</Length " + std::to_string(c.size()) + ">>\nstream\n" + c + "\nendstream",
                  "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>"});
}

// Turns a short text such as "2b" into a variant. A text that is not understood is recorded as a
// failure, but the test runs on with a default value.
TpdfAFlavour Flavour(const char* AText) {
  TpdfAFlavour f;
  EXPECT_TRUE(ZpPdfAFlavourOf(AText, f)) << AText;
  return f;
}

// Before the conversion the check has findings; the conversion is one undo step after which
// our check of the saved form finds nothing and the file claims the variant.
TEST(PdfAOperations, CheckConvertAndUndo) {
  TzpDocument doc;
  doc.LoadPdf("a.pdf", ToBytes(OnePage()), "");
  const TpdfAFlavour b2 = Flavour("2b");
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the report begins with this heading.
  EXPECT_EQ(ZpCheckPdfA(doc, b2).rfind("Befunde (PDF/A-2b):\n", 0), 0u);
  const std::string report = ZpMakePdfA(doc, b2);
  EXPECT_NE(report.find("Keine Befunde (PDF/A-2b, eigene Prüfung)."), std::string::npos) << report;
  TpdfMetadata meta;
  meta.Load(doc.Pdf());
  // The part is the number in the variant's name, so 2 for PDF/A-2b; 0, as read after the undo,
  // means that the file claims no PDF/A.
  EXPECT_EQ(meta.PdfAPart, 2);
  // A single undo has to use up the whole history, which shows that the conversion left one step
  // and not several.
  doc.Undo();
  EXPECT_FALSE(doc.CanUndo());
  TpdfMetadata before;
  before.Load(doc.Pdf());
  EXPECT_EQ(before.PdfAPart, 0);
}

// An encrypted document is refused before any change.
TEST(PdfAOperations, EncryptedIsRefused) {
  // The encryption is set on a plain engine document and saved. The application's document then
  // loads those bytes, so it is encrypted from the start and any undo step found later could only
  // come from the refused conversion.
  auto pdf = TpdfDocument::LoadFromBytes(ToBytes(OnePage()));
  pdf->SetEncryption("", "besitzer", {ppPrint});
  TzpDocument doc;
  doc.LoadPdf("v.pdf", pdf->SaveToBytes(), "");
  try {
    ZpMakePdfA(doc, Flavour("3b"));
    // Reached only when nothing was thrown; it records a failure and leaves the test.
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Verschlüsselte Dateien können kein PDF/A werden. Erst das Kennwort entfernen.");
  }
  EXPECT_FALSE(doc.CanUndo());
}

}  // namespace

namespace {
// The selection texts read back as the variant they were made from, in the engine's order.
TEST(PdfAOperations, ChoicesReadBackAsTheirVariants) {
  const std::vector<std::string> choices = ZpPdfAChoices();
  const std::vector<TpdfAFlavour> all = PdfAAllFlavours();
  // Stops the test on a wrong count, since the loop and the fixed positions below index into the
  // list.
  ASSERT_EQ(choices.size(), 11u);
  for (size_t i = 0; i < choices.size(); ++i) {
    TpdfAFlavour f;
    ASSERT_TRUE(ZpPdfAFlavourOf(choices[i], f)) << choices[i];
    EXPECT_EQ(f.Code(), all[i].Code()) << choices[i];
  }
  // These texts also pin the order: 1a comes first, 3b is at 6, 4 at 8 and 4f last. A variant
  // inserted in between moves the ones after it.
  EXPECT_EQ(choices[6], "PDF/A-3b – ISO 19005-3 (beliebige Anhänge, z. B. ZUGFeRD), Grundstufe");
  EXPECT_EQ(choices[0], "PDF/A-1a – ISO 19005-1 (PDF 1.4), barrierefrei (getaggtes PDF nötig)");
  EXPECT_EQ(choices[8], "PDF/A-4 – ISO 19005-4 (PDF 2.0)");
  EXPECT_EQ(choices[10], "PDF/A-4f – ISO 19005-4 (PDF 2.0), mit eingebetteten Dateien");
  TpdfAFlavour f;
  EXPECT_FALSE(ZpPdfAFlavourOf("", f));
}
}  // namespace

namespace zefPDFApp_PdfA_test {

using zef::test::MakePdf;
using zef::test::ToBytes;

// Without identification the document is checked against PDF/A-3b; once converted, against
// what it claims; the one-argument conversion always makes PDF/A-3b.
TEST(PdfAOperations, ClaimedVariantDrivesTheCheck) {
  const std::string c = "BT /F1 12 Tf 72 700 Td (Archiv) Tj ET";
  TzpDocument doc;
  doc.LoadPdf("a.pdf",
              ToBytes(MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                               "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources <</Font <</F1 5 0 R>>>> "
                               "/Contents 4 0 R>>",
                               "<</Length " + std::to_string(c.size()) + ">>\nstream\n" + c + "\nendstream",
                               "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>"})),
              "");
  EXPECT_EQ(ZpPdfAFlavourOfDoc(doc).Name(), "PDF/A-3b");
  const std::string before = ZpCheckPdfA(doc);
  // Either outcome is accepted, as only the variant named in the report matters here and not what
  // was found.
  EXPECT_TRUE(before.rfind("Befunde (PDF/A-3b):\n", 0) == 0 ||
              before == "Keine Befunde (PDF/A-3b, eigene Prüfung).")
      << before;
  TpdfAFlavour u2;
  ASSERT_TRUE(ZpPdfAFlavourOf("2u", u2));
  ZpMakePdfA(doc, u2);
  EXPECT_EQ(ZpPdfAFlavourOfDoc(doc).Name(), "PDF/A-2u");
  EXPECT_EQ(ZpCheckPdfA(doc), "Keine Befunde (PDF/A-2u, eigene Prüfung).");
  // The bytes and the metadata packet are copied now, because the second conversion below changes
  // the same document to PDF/A-3b while the outside tools are to see the 2u state.
  const TBytes u2Bytes = doc.SaveToBytes();
  TpdfStream* u2Meta = doc.Pdf()->ResolveStream(doc.Pdf()->Catalog()->Get("Metadata"));
  ASSERT_NE(u2Meta, nullptr);
  const TBytes u2Xmp = u2Meta->Data();
  const std::string again = ZpMakePdfA(doc);
  EXPECT_TRUE(again.ends_with("Keine Befunde (PDF/A-3b, eigene Prüfung).")) << again;
  EXPECT_EQ(ZpPdfAFlavourOfDoc(doc).Name(), "PDF/A-3b");
  {
    // Other tools see the PDF/A-2u identification in a well-formed packet and the output intent.
    zef::test::TTempDir dir;
    const std::string file = dir.File("2u.pdf");
    WriteAllBytes(file, u2Bytes);
    // The tools are asked for only here, so the checks above do not depend on them.
    ZEF_REQUIRE_TOOLS("qpdf", "xmllint");
    EXPECT_EQ(zef::test::RunProgram({"qpdf", "--check", file}).ExitCode, 0);
    const auto json = zef::test::RunProgram({"qpdf", "--json", "--json-key=qpdf", file});
    // The output intent carries this subtype in every part of PDF/A, so the 1 in it does not
    // contradict part 2.
    EXPECT_NE(json.Output.find("\"/S\": \"/GTS_PDFA1\""), std::string::npos);
    WriteAllBytes(dir.File("xmp.xml"), u2Xmp);
    // The identification as an element or an attribute of the packet.
    for (const auto& [name, value] : {std::pair{"part", "2"}, std::pair{"conformance", "U"}}) {
      // Matching by local name works whatever prefix the packet uses, and the union covers both
      // ways of writing the value. The first match is turned into text, so "part" prints 2
      // followed by a line break.
      const std::string q = std::string("string((//*[local-name()='") + name + "'] | //@*[local-name()='" + name + "'])[1])";
      const auto x = zef::test::RunProgram({"xmllint", "--xpath", q, dir.File("xmp.xml")});
      EXPECT_EQ(x.ExitCode, 0) << x.Output;
      EXPECT_EQ(x.Output, std::string(value) + "\n") << name;
    }
  }
}

TEST(PdfAOperations, LanguageChoices) {
  const std::vector<std::string> langs = ZpPdfUALanguageChoices();
  ASSERT_EQ(langs.size(), 24u);
  EXPECT_EQ(ZpPdfUALanguageOf(langs[1]), "de-AT");
  EXPECT_EQ(ZpPdfUALanguageOf(langs[23]), "sl-SI");
  // Each choice has to yield a code of language and region such as de-AT, which is five
  // characters.
  for (const std::string& l : langs) EXPECT_EQ(ZpPdfUALanguageOf(l).size(), 5u) << l;
  // A code that is typed in and not picked from the list is accepted as well, with the blanks
  // around it removed.
  EXPECT_EQ(ZpPdfUALanguageOf("  en-GB  "), "en-GB");
  EXPECT_EQ(ZpPdfUALanguageOf(""), "");
}

// Five figures: on page 2, on no page, with actual text, with alternative text, and one of a
// type the role map turns into Figure, on page 1.
std::string Figures() {
  // Marked content numbers start again on each page: 0 to 2 here belong to the last three figures,
  // and the 0 on the second page to the first figure.
  const std::string p1 = "/Figure <</MCID 0>> BDC 0 0 9 9 re f EMC /Figure <</MCID 1>> BDC 9 9 9 9 re f EMC "
                         "/Figure <</MCID 2>> BDC 20 20 9 9 re f EMC";
  const std::string p2 = "/Figure <</MCID 0>> BDC 0 0 9 9 re f EMC";
  // Objects 3 and 4 are the pages, 5 and 6 the structure root and its Document element, 7 to 11
  // the five figures in reading order, 12 and 13 the page contents. The numbers in the references
  // depend on this order.
  return MakePdf({"<</Type /Catalog /Pages 2 0 R /MarkInfo <</Marked true>> /StructTreeRoot 5 0 R>>",
                  "<</Type /Pages /Kids [3 0 R 4 0 R] /Count 2>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 12 0 R /StructParents 0>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 13 0 R /StructParents 1>>",
                  "<</Type /StructTreeRoot /K [6 0 R] /RoleMap <</Bild /Figure>>>>",
                  "<</Type /StructElem /S /Document /P 5 0 R /K [7 0 R 8 0 R 9 0 R 10 0 R 11 0 R]>>",
                  "<</Type /StructElem /S /Figure /P 6 0 R /Pg 4 0 R /K 0>>",
                  "<</Type /StructElem /S /Figure /P 6 0 R>>",
                  "<</Type /StructElem /S /Figure /P 6 0 R /Pg 3 0 R /K 0 /ActualText (Firmenlogo)>>",
                  "<</Type /StructElem /S /Figure /P 6 0 R /Pg 3 0 R /K 1 /Alt (Foto)>>",
                  "<</Type /StructElem /S /Bild /P 6 0 R /Pg 3 0 R /K 2>>",
                  "<</Length " + std::to_string(p1.size()) + ">>\nstream\n" + p1 + "\nendstream",
                  "<</Length " + std::to_string(p2.size()) + ">>\nstream\n" + p2 + "\nendstream"});
}

// Fewer texts than figures fill the first ones; only empty texts leave no undo step; figures
// with an actual or alternative text are neither listed nor filled.
TEST(PdfAOperations, FigureTexts) {
  TzpDocument doc;
  doc.LoadPdf("f.pdf", ToBytes(Figures()), "");
  // The list gives the page number of each figure without a text, counted from 1, with 0 for a
  // figure on no page. It follows the structure tree and not the pages, hence 2, 0, 1.
  EXPECT_EQ(ZpFiguresWithoutAlt(doc), (std::vector<int32_t>{2, 0, 1}));
  ZpSetFigureAlts(doc, {"", " \t"});
  EXPECT_FALSE(doc.CanUndo());
  // Texts are matched to figures by their place in the list. "Diagramm" goes, trimmed, to the
  // second one, the figure on no page, so the 0 disappears from the list afterwards.
  ZpSetFigureAlts(doc, {"", "  Diagramm  "});
  EXPECT_TRUE(doc.CanUndo());
  EXPECT_EQ(ZpFiguresWithoutAlt(doc), (std::vector<int32_t>{2, 1}));

  // Loading the saved bytes shows that the text is in the file and not just in the open document.
  TzpDocument saved;
  saved.LoadPdf("g.pdf", doc.SaveToBytes(), "");
  TpdfStructTree tree(saved.Pdf());
  std::vector<std::string> alts;
  for (const TpdfStructElement* e : tree.AllElements())
    if (e->StandardType() == "Figure") alts.push_back(e->Alt());
  // All five count as figures, as the role map turns Bild into Figure. The third has actual text,
  // which is not reported as an alternative text.
  EXPECT_EQ(alts, (std::vector<std::string>{"", "Diagramm", "", "Foto", ""}));
  // Two figures are still open in this copy, so they take the first two texts and the third is
  // ignored.
  ZpSetFigureAlts(saved, {"Karte", "Logo", "zu viel"});
  EXPECT_TRUE(ZpFiguresWithoutAlt(saved).empty());
  // Filling the saved copy did not touch this document, so one undo brings back all three open
  // figures.
  doc.Undo();
  EXPECT_EQ(ZpFiguresWithoutAlt(doc).size(), 3u);
}

}  // namespace zefPDFApp_PdfA_test
