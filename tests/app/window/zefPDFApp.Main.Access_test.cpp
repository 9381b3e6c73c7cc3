// The window's PDF/A and PDF/UA commands with scripted answers.
#include <gtest/gtest.h>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PdfA.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace zefPDFApp_Main_Access_test {

// Three figures without texts (pages 2, none, 1) below a document in the language ALang.
std::string Figures(const std::string& ALang) {
  const std::string p1 = "/Figure <</MCID 0>> BDC 0 0 9 9 re f EMC";
  const std::string p2 = "/Figure <</MCID 0>> BDC 0 0 9 9 re f EMC";
  return MakePdf({"<</Type /Catalog /Pages 2 0 R /MarkInfo <</Marked true>> /StructTreeRoot 5 0 R /Lang (" + ALang +
                      ")>>",
                  "<</Type /Pages /Kids [3 0 R 4 0 R] /Count 2>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 10 0 R /StructParents 0>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 11 0 R /StructParents 1>>",
                  "<</Type /StructTreeRoot /K [6 0 R]>>",
                  "<</Type /StructElem /S /Document /P 5 0 R /K [7 0 R 8 0 R 9 0 R]>>",
                  "<</Type /StructElem /S /Figure /P 6 0 R /Pg 4 0 R /K 0>>",
                  "<</Type /StructElem /S /Figure /P 6 0 R>>",
                  "<</Type /StructElem /S /Figure /P 6 0 R /Pg 3 0 R /K 0>>",
                  "<</Length " + std::to_string(p1.size()) + ">>\nstream\n" + p1 + "\nendstream",
                  "<</Length " + std::to_string(p2.size()) + ">>\nstream\n" + p2 + "\nendstream"});
}

class MainAccess : public TMainWindowTest {
 protected:
  void PrepareSettings() override { ZpSettings().SetString("umwandeln.kopie", "0"); }
  void AfterClose() override { ZpSettings().SetString("umwandeln.kopie", "1"); }
  TzpDocument* Open(const std::string& AName, const std::string& APdf) { return OpenFile(Dir.File(AName), APdf); }
  TTempDir Dir;
};

}  // namespace zefPDFApp_Main_Access_test

using zefPDFApp_Main_Access_test::Figures;
using zefPDFApp_Main_Access_test::MainAccess;

// "doc.pdfa" converts to the chosen variant under the busy panel as one undo step and reports
// our check; "doc.pdfacheck" then checks against what the document claims.
TEST_F(MainAccess, PdfAConvertsAndChecksTheClaim) {
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("doc.pdfacheck"); }), "Kein Dokument geöffnet.");
  auto pdf = TpdfDocument::Create();
  pdf->InsertPage(-1, TpdfRect::Create(0, 0, 200, 300));
  TzpDocument* d = Open("a.pdf", ToString(pdf->SaveToBytes()));
  F->ExecuteCommand("doc.pdfacheck");
  EXPECT_EQ(LastMessage().rfind("Info: Befunde (PDF/A-3b):\n", 0), 0u) << LastMessage();

  ZpScriptCancel();
  F->ExecuteCommand("doc.pdfa");
  EXPECT_FALSE(d->CanUndo());
  ZpScriptAnswer({ZpPdfAChoice(TpdfAFlavour::Make(2, u'B'))});
  F->ExecuteCommand("doc.pdfa");
  EXPECT_EQ(ZpBusyLastTitle(), "PDF/A erzeugen");
  EXPECT_NE(LastMessage().find("Keine Befunde (PDF/A-2b, eigene Prüfung)."), std::string::npos) << LastMessage();
  EXPECT_TRUE(d->CanUndo());
  ZpScriptMessages().clear();
  F->ExecuteCommand("doc.pdfacheck");
  EXPECT_EQ(LastMessage(), "Info: Keine Befunde (PDF/A-2b, eigene Prüfung).");
  d->Undo();
  EXPECT_FALSE(d->CanUndo());
}

// With the conversions working on copies, "doc.pdfa" writes the copy beside the source under a
// name no file has yet and the report names the whole path it wrote.
TEST_F(MainAccess, PdfACopyIsNamedWithItsPath) {
  ZpSettings().SetString("umwandeln.kopie", "1");
  auto pdf = TpdfDocument::Create();
  pdf->InsertPage(-1, TpdfRect::Create(0, 0, 200, 300));
  const std::string bytes = ToString(pdf->SaveToBytes());
  zef::test::WriteText(Dir.File("a_pdfa.pdf"), "schon da");
  Open("a.pdf", bytes);
  ZpScriptAnswer({ZpPdfAChoice(TpdfAFlavour::Make(2, u'B'))});
  F->ExecuteCommand("doc.pdfa");
  const std::string written = Dir.File("a_pdfa_2.pdf");
  EXPECT_TRUE(FileExists(written));
  EXPECT_EQ(zef::test::ReadText(Dir.File("a_pdfa.pdf")), "schon da");
  const std::string m = LastMessage(), tail = "\n\nGespeichert: " + written;
  EXPECT_EQ(m.size() >= tail.size() ? m.substr(m.size() - tail.size()) : m, tail) << m;
}

// "doc.pdfua" presets the document's language, tags, then asks for the figures' texts: the
// given ones are set, the empty one stays open; "doc.pdfuacheck" reports under PDF/UA-1.
TEST_F(MainAccess, PdfUATagsAndAsksForFigureTexts) {
  TzpDocument* d = Open("f.pdf", Figures("fr"));
  ZpScriptAnswer({});  // the presets: the document's language, its title
  ZpScriptAnswer({"Diagramm", "", "Logo"});
  F->ExecuteCommand("doc.pdfua");
  EXPECT_EQ(ZpBusyLastTitle(), "Barrierefrei machen");
  EXPECT_EQ(ZpFiguresWithoutAlt(*d), (std::vector<int32_t>{0}));
  auto* lang = dynamic_cast<TpdfString*>(d->Pdf()->Resolve(d->Pdf()->Catalog()->Get("Lang")));
  ASSERT_NE(lang, nullptr);
  EXPECT_EQ(lang->AsText(), "fr-FR");
  EXPECT_EQ(LastMessage().rfind("Info: ", 0), 0u);
  EXPECT_NE(LastMessage().find("(PDF/UA-1"), std::string::npos) << LastMessage();

  // A cancelled question for the texts leaves the tagged document as it is.
  ZpScriptAnswer({});
  ZpScriptCancel();
  F->ExecuteCommand("doc.pdfua");
  EXPECT_EQ(ZpFiguresWithoutAlt(*d), (std::vector<int32_t>{0}));
  ZpScriptMessages().clear();
  F->ExecuteCommand("doc.pdfuacheck");
  EXPECT_TRUE(LastMessage().rfind("Info: Befunde (PDF/UA-1, Barrierefreiheit):\n", 0) == 0 ||
              LastMessage() == "Info: Keine Befunde (PDF/UA-1, eigene Prüfung).")
      << LastMessage();
}
