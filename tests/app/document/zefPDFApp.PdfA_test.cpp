#include "app/document/zefPDFApp.PdfA.h"

#include <gtest/gtest.h>

#include "app/document/zefPDFApp.Document.h"
#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "tests/common/TestSupport.h"

namespace {

using zef::test::MakePdf;
using zef::test::ToBytes;

std::string OnePage() {
  const std::string c = "BT /F1 12 Tf 72 700 Td (Archiv) Tj ET";
  return MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources <</Font <</F1 5 0 R>>>> /Contents 4 0 R>>",
                  "<</Length " + std::to_string(c.size()) + ">>\nstream\n" + c + "\nendstream",
                  "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>"});
}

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
  EXPECT_EQ(ZpCheckPdfA(doc, b2).rfind("Befunde (PDF/A-2b):\n", 0), 0u);
  const std::string report = ZpMakePdfA(doc, b2);
  EXPECT_NE(report.find("Keine Befunde (PDF/A-2b, eigene Prüfung)."), std::string::npos) << report;
  TpdfMetadata meta;
  meta.Load(doc.Pdf());
  EXPECT_EQ(meta.PdfAPart, 2);
  doc.Undo();
  EXPECT_FALSE(doc.CanUndo());
  TpdfMetadata before;
  before.Load(doc.Pdf());
  EXPECT_EQ(before.PdfAPart, 0);
}

// An encrypted document is refused before any change.
TEST(PdfAOperations, EncryptedIsRefused) {
  auto pdf = TpdfDocument::LoadFromBytes(ToBytes(OnePage()));
  pdf->SetEncryption("", "besitzer", {ppPrint});
  TzpDocument doc;
  doc.LoadPdf("v.pdf", pdf->SaveToBytes(), "");
  try {
    ZpMakePdfA(doc, Flavour("3b"));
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
  ASSERT_EQ(choices.size(), 11u);
  for (size_t i = 0; i < choices.size(); ++i) {
    TpdfAFlavour f;
    ASSERT_TRUE(ZpPdfAFlavourOf(choices[i], f)) << choices[i];
    EXPECT_EQ(f.Code(), all[i].Code()) << choices[i];
  }
  EXPECT_EQ(choices[6], "PDF/A-3b – ISO 19005-3 (beliebige Anhänge, z. B. ZUGFeRD), Grundstufe");
  EXPECT_EQ(choices[0], "PDF/A-1a – ISO 19005-1 (PDF 1.4), barrierefrei (getaggtes PDF nötig)");
  EXPECT_EQ(choices[8], "PDF/A-4 – ISO 19005-4 (PDF 2.0)");
  EXPECT_EQ(choices[10], "PDF/A-4f – ISO 19005-4 (PDF 2.0), mit eingebetteten Dateien");
  TpdfAFlavour f;
  EXPECT_FALSE(ZpPdfAFlavourOf("", f));
}
}  // namespace
