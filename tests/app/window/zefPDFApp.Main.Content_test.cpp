#include <QApplication>
#include <gtest/gtest.h>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/text/zefPdf.Text.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.TextMemo.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_Main_Content_test {

using namespace zef::test;

class MainContent : public TMainWindowTest {
 protected:
  // A letter page with two paragraphs far apart, saved and opened as a tab at zoom 1 with the
  // edit tool.
  TzpPageView* Open(const std::string& APath) {
    WriteAllBytes(APath, ToBytes(LetterPagePdf(
                             "BT /F1 12 Tf 72 700 Td (Erste Zeile hier) Tj ET BT /F1 12 Tf 72 400 Td (Ganz anderer Absatz) Tj ET")));
    F->OpenPath(APath);
    TzpPageView* v = F->ActiveTab()->View;
    v->SetZoom(1);
    v->SetTool(ztEdit);
    return v;
  }
  void Press(TzpPageView* V, double X, double Y, double ToX, double ToY) {
    const TPointF a = V->PdfToView(0, {X, Y}), b = V->PdfToView(0, {ToX, ToY});
    V->TestPointer(0, a.X, a.Y);
    V->TestPointer(1, b.X, b.Y);
    V->TestPointer(2, b.X, b.Y);
  }
  TzpDocument& Doc() { return *F->ActiveTab()->Doc; }
};

// A click into a paragraph opens the editor there; the retyped text, one size larger, is one
// undo step that a save writes so that other readers see it.
TEST_F(MainContent, RetypedInPlaceAndSaved) {
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf");
  TTempDir dir;
  const std::string path = dir.File("seite.pdf");
  TzpPageView* v = Open(path);
  Press(v, 100, 703, 101.5, 703);  // 2 points apart: a click
  ASSERT_TRUE(v->TextEditActive()) << F->LastError();
  EXPECT_FALSE(Doc().Modified());
  TTextMemo* e = v->TestTextEditor();
  EXPECT_EQ(e->Text(), "Erste Zeile hier");
  EXPECT_NEAR(e->Font().Size, 12 * 4.0 / 3, 0.1);
  e->SetText("Hier steht das neue Wort.");
  v->TestTextBar(1);
  // A click outside commits; the page changes once.
  const int32_t version = Doc().Version();
  Press(v, 400, 100, 400, 100);
  EXPECT_FALSE(v->TextEditActive());
  EXPECT_TRUE(F->LastError().empty()) << F->LastError();
  EXPECT_TRUE(Doc().Modified());
  EXPECT_GT(Doc().Version(), version);
  std::string text = Utf16ToUtf8(Doc().PageText(0)->Text());
  EXPECT_NE(text.find("Hier steht das neue Wort."), std::string::npos) << text;
  EXPECT_EQ(text.find("Erste Zeile"), std::string::npos) << text;
  EXPECT_NE(text.find("Ganz anderer Absatz"), std::string::npos) << text;
  Doc().Undo();
  text = Utf16ToUtf8(Doc().PageText(0)->Text());
  EXPECT_NE(text.find("Erste Zeile hier"), std::string::npos) << text;
  EXPECT_FALSE(Doc().CanUndo()) << "one step";
  Doc().Redo();

  uint16_t key = 'S';
  char32_t ch = U's';
  F->FormKeyDown(key, ch, ssCtrl);
  FlushQueued();
  EXPECT_FALSE(Doc().Modified());
  const TRunResult check = RunProgram({"qpdf", "--check", path});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  const TRunResult out = RunProgram({"pdftotext", path, "-"});
  EXPECT_NE(out.Output.find("Hier steht das neue Wort."), std::string::npos) << out.Output;
  EXPECT_EQ(out.Output.find("Erste Zeile"), std::string::npos) << out.Output;
}

// Escape throws the typed text away; a drag of 4 points moves the block instead of editing;
// text still in the editor counts when the document is saved.
TEST_F(MainContent, CancelMoveAndSaveWhileEditing) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  TTempDir dir;
  const std::string path = dir.File("seite.pdf");
  TzpPageView* v = Open(path);
  Press(v, 100, 703, 100, 703);
  ASSERT_TRUE(v->TextEditActive());
  v->TestTextEditor()->SetText("Verworfen");
  uint16_t esc = vk::Escape;
  char32_t none = 0;
  v->TestTextEditor()->OnKeyDown(v->TestTextEditor(), esc, none, 0);
  EXPECT_FALSE(v->TextEditActive());
  EXPECT_FALSE(Doc().Modified());

  Press(v, 100, 403, 104, 403);
  EXPECT_FALSE(v->TextEditActive());
  EXPECT_TRUE(Doc().Modified());
  EXPECT_TRUE(Doc().CanUndo());
  Doc().Undo();

  Press(v, 100, 703, 100, 703);
  ASSERT_TRUE(v->TextEditActive());
  v->TestTextEditor()->SetText("Gespeichert beim Tippen");
  uint16_t key = 'S';
  char32_t ch = U's';
  F->FormKeyDown(key, ch, ssCtrl);
  FlushQueued();
  EXPECT_FALSE(v->TextEditActive());
  EXPECT_FALSE(Doc().Modified());
  const TRunResult out = RunProgram({"pdftotext", path, "-"});
  EXPECT_NE(out.Output.find("Gespeichert beim Tippen"), std::string::npos) << out.Output;
}

}  // namespace zefPDFApp_Main_Content_test
