// The window's prepress commands with scripted answers.
#include <gtest/gtest.h>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.Prepress.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.Panels.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/zefDockManager.Panel.h"

namespace zefPDFApp_Main_Prepress_test {

using namespace zef::test;

namespace {

// A page of 200 × 200 points trimmed to 160 × 160, a line of text and a rich black square.
std::string PrintPdf() {
  const std::string content = "BT /F1 12 Tf 40 100 Td (Druckbogen) Tj ET 1 1 1 1 k 40 40 40 40 re f";
  return MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /TrimBox [20 20 180 180] /Contents 4 0 R "
                  "/Resources <</Font <</F1 <</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>>>>>>>",
                  "<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream"});
}

class MainPrepress : public TMainWindowTest {
 protected:
  void PrepareSettings() override { ZpSettings().SetString("umwandeln.kopie", "0"); }
  void SetUp() override {
    TMainWindowTest::SetUp();
    D = OpenFile(Dir.File("druck.pdf"), PrintPdf());
  }
  void AfterClose() override { ZpSettings().SetString("umwandeln.kopie", "1"); }
  // The text of the report panel the last command opened.
  std::string LastReport() {
    for (int n = 60; n > 0; --n)
      if (TzefDockPanel* p = F->Dock()->FindPanel("text_" + std::to_string(n)))
        if (auto* t = dynamic_cast<TzpTextPanel*>(p->Content())) return t->Text();
    return {};
  }
  TpdfRect Box(const char* AName) {
    auto* a = PdfCast<TpdfArray>(D->Pdf()->Resolve(D->Pdf()->GetPage(0)->Dict()->Get(AName)));
    return TpdfRect::FromArray(a, {});
  }
  TTempDir Dir;
  TzpDocument* D = nullptr;
};

}  // namespace

TEST(PrepressDialog, DecimalRows) {
  struct TCase {
    const char* Text;
    double Default, Value;
  } cases[] = {{"2,5", 0, 2.5}, {" 3.25 ", 0, 3.25}, {"abc", 0, 0}, {"abc", 3, 3}, {"", 300, 300}, {"280,5", 300, 280.5}};
  for (const TCase& c : cases) EXPECT_DOUBLE_EQ(ZpDialogDecimal(c.Text, c.Default), c.Value) << c.Text;
}

// The preflight reads its rows (letters in the ink limit check at 300) and shows its report.
TEST_F(MainPrepress, PreflightShowsTheReportOfTheChosenProfile) {
  const int32_t shown = ZpBusyShownCount();
  ZpScriptAnswer({"PDF/X-4", "viel", "150"});
  F->ExecuteCommand("prepress.preflight");
  FlushQueued();
  EXPECT_EQ(ZpBusyShownCount(), shown + 1);
  const std::string report = LastReport();
  EXPECT_EQ(report.rfind("PDF/X-4: ", 0), 0u) << report;
  EXPECT_EQ(report, ZpPreflight(D, pxX4, 300, 150));
  EXPECT_NE(report, ZpPreflight(D, pxX4, 0, 150)) << "the ink limit test ran";
  EXPECT_FALSE(D->Modified());
}

// Boxes read the bleed with a decimal comma; letters give no bleed box at all.
TEST_F(MainPrepress, BoxesTakeTheBleedInMillimetres) {
  ZpScriptAnswer({"2,5"});
  F->ExecuteCommand("prepress.boxes");
  EXPECT_EQ(LastMessage(), "Info: " + ZpTr("Endformat (TrimBox) und Anschnitt (BleedBox) gesetzt."));
  EXPECT_NEAR(Box("TrimBox").Left - Box("BleedBox").Left, 2.5 * 72 / 25.4, 1e-6);
  EXPECT_TRUE(D->Modified());
  ZpScriptAnswer({"Rand"});
  F->ExecuteCommand("prepress.boxes");
  EXPECT_EQ(D->Pdf()->GetPage(0)->Dict()->Get("BleedBox"), nullptr);

  // Marks with every mark switched off still reach the engine, with letters meaning 3 mm.
  const double width = Box("MediaBox").Width();
  ZpScriptAnswer({"Rand", "Nein", "Nein", "Nein", "Nein", "Nein"});
  F->ExecuteCommand("prepress.marks");
  EXPECT_GT(Box("MediaBox").Width(), width);
}

// A CMYK-only document has nothing to convert; a garbage ICC profile stops PDF/X before any
// change; PDF/X-4 shows its notes and closing preflight.
TEST_F(MainPrepress, CmykAndPdfXRunAsConversions) {
  ZpScriptAnswer({ZpTr("Eigenes CMYK-Profil (zefPDF)"), "Nein"});
  F->ExecuteCommand("prepress.cmyk");
  EXPECT_EQ(LastMessage(), "Info: " + ZpTr("Alle Farben sind jetzt CMYK, Graustufen oder Sonderfarben."));

  WriteText(Dir.File("kaputt.icc"), std::string(300, 'x'));
  ZpScriptAnswer({"PDF/X-4", ZpTr("ICC-Profil aus Datei …"), "3", "Nein"});
  ZpScriptAnswer({Dir.File("kaputt.icc")});
  const bool modified = D->Modified();
  try {
    F->ExecuteCommand("prepress.pdfx");
    ADD_FAILURE() << "garbage profile accepted";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Das ICC-Profil ist nicht lesbar.");
  }
  EXPECT_EQ(D->Modified(), modified);

  ZpScriptAnswer({"PDF/X-4", ZpTr("Eigenes CMYK-Profil (zefPDF)"), "3", "Nein"});
  F->ExecuteCommand("prepress.pdfx");
  FlushQueued();
  const std::string report = LastReport();
  EXPECT_NE(report.find("PDF/X-4: "), std::string::npos) << report;
  EXPECT_EQ(PdfClaimedX(D->Pdf()), pxX4);
}

// Text to outlines after the question: no text remains for poppler.
TEST_F(MainPrepress, TextToOutlinesAsksAndLeavesNoText) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  ZpScriptCancel();
  F->ExecuteCommand("prepress.textpaths");
  EXPECT_FALSE(D->Modified());
  ZpScriptAnswer({});
  F->ExecuteCommand("prepress.textpaths");
  EXPECT_EQ(LastMessage().rfind("Info: " + ZpTrFmt("%d Zeichen auf %d von %d Seiten in Pfade umgewandelt.", {10, 1, 1}), 0),
            0u)
      << LastMessage();
  WriteText(Dir.File("pfade.pdf"), ToString(D->SaveToBytes()));
  const TRunResult text = RunProgram({"pdftotext", Dir.File("pfade.pdf"), "-"});
  EXPECT_EQ(text.Output.find("Druckbogen"), std::string::npos) << text.Output;
}

}  // namespace zefPDFApp_Main_Prepress_test
