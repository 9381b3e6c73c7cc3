#include <gtest/gtest.h>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/text/zefPdf.Text.h"
#include "pdf/tools/zefPdf.Redact.h"
#include "tests/common/TestSupport.h"

namespace {

using zef::test::MakePdf;
using zef::test::ToBytes;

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
