#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/fmx/graphics/zefFmx.TextEngine.h"
#include "platform/fmx/zefFmx.ExtCtrls.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.PaintBox.h"
#include "platform/fmx/zefFmx.Path.h"
#include "platform/fmx/zefFmx.TextMemo.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_PageView_TextEdit_test {

using zef::test::ToBytes;

struct TEdited {
  int32_t Page = -1;
  TpdfPoint At;
  std::string Text;
  float Size = 0;
  int32_t Align = -1;
};

// A letter page with one line of text, at zoom 1 in a shown window of 900 x 700.
struct TEditView {
  std::unique_ptr<TForm> Form;
  TzpPageView* View = nullptr;
  TzpDocument Doc;
  std::vector<TEdited> Edits;
  int32_t Ends = 0;
  const TpdfRect Box = TpdfRect::Create(72, 696, 180, 710);

  TEditView() {
    View = zef::test::NewPageViewForm(Form);
    Doc.LoadPdf("t.pdf", ToBytes(zef::test::LetterPagePdf("BT /F1 12 Tf 72 700 Td (Erste Zeile hier) Tj ET")), "");
    View->SetDocument(&Doc);
    View->SetZoom(1);
    Form->Show();
    // Focus moves only send their events in the active window.
    QApplication::setActiveWindow(Form->Widget());
    View->OnTextEdit = [this](TzpPageView*, int32_t P, const TpdfPoint& A, const std::string& T, float S, int32_t Al) {
      Edits.push_back({P, A, T, S, Al});
    };
    View->OnTextEditEnd = [this](TzpPageView*) { ++Ends; };
  }
  void Open(float ASize = 10) {
    View->BeginTextEdit(0, Box, {110, 703}, "Erste Zeile hier", "DejaVu Sans", ASize, 0xFFCC0000, true, false);
  }
  TTextMemo* Editor() { return View->TestTextEditor(); }
};

TEST(PageViewTextEdit, OpensOverTheBlockWithItsStyleAndBar) {
  TEditView f;
  f.Open();
  TzpPageView* v = f.View;
  ASSERT_TRUE(v->TextEditActive());
  ASSERT_TRUE(v->TestTextBarVisible());
  TTextMemo* e = f.Editor();
  EXPECT_EQ(e->Text(), "Erste Zeile hier");
  EXPECT_EQ(e->Font().Family, "DejaVu Sans");
  EXPECT_EQ(e->Font().Style, fsBold);
  EXPECT_EQ(e->FontColor(), 0xFFCC0000u);
  // 10 points at zoom 1 are 13.3 pixels.
  EXPECT_NEAR(e->Font().Size, 13.333, 0.01);
  // Over the box: 4 pixels out on the left and top, the box's width plus room on the right.
  const TPointF tl = v->PdfToView(0, {72, 710});
  EXPECT_NEAR(e->Left(), tl.X - 4, 0.5);
  EXPECT_NEAR(e->Top(), tl.Y - 4, 0.5);
  EXPECT_NEAR(e->Width(), 108 * 4.0 / 3 * 1.02 + 10, 0.5);
  // The caret stands at the press point, inside the text, nothing selected.
  EXPECT_GT(e->CaretPosition(), 0);
  EXPECT_LT(e->CaretPosition(), 16);
  EXPECT_EQ(e->SelLength(), 0);
  EXPECT_TRUE(e->IsFocused());
  // The bar above the editor, six buttons with their hints, the alignments with icons.
  TRectangle* bar = v->TestTextBarControl();
  EXPECT_FLOAT_EQ(bar->Width(), 176);
  EXPECT_FLOAT_EQ(bar->Height(), 30);
  EXPECT_NEAR(bar->Top(), e->Top() - 34, 0.01);
  EXPECT_NEAR(bar->Left(), e->Left(), 0.01);
  ASSERT_EQ(bar->ChildrenCount(), 6);
  const char* hints[] = {"Schrift kleiner", "Schrift größer", "Links", "Zentriert", "Rechts", "Blocksatz"};
  for (int32_t i = 0; i < 6; ++i) {
    auto* b = dynamic_cast<TSpeedButton*>(bar->Children(i));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Hint(), hints[i]);
    EXPECT_FLOAT_EQ(b->Left(), 4 + 28.0f * static_cast<float>(i));
    EXPECT_FALSE(b->CanFocus());
    EXPECT_EQ(b->IsPressed(), i == 2) << i;
    EXPECT_EQ(b->ChildrenCount(), i >= 2 ? 1 : 0);
  }
  // Painted over the page: the white backing with its blue frame shows through the editor,
  // and the text in the block's colour.
  v->RenderVisibleNow();
  const TBitmap shot = f.Form->MakeScreenshot();
  const TRectF r = e->AbsoluteRect();
  EXPECT_EQ(shot.Pixel(static_cast<int>(r.Left) + 1, static_cast<int>(r.Bottom) - 2), 0xFFFFFFFFu);
  const TAlphaColor frame = shot.Pixel(static_cast<int>(r.Left), static_cast<int>(r.Top + r.Height() / 2));
  EXPECT_GT(frame & 0xFF, 0xA0u) << std::hex << frame;  // blue
  EXPECT_LT((frame >> 16) & 0xFF, 0x80u) << std::hex << frame;
  int red = 0;
  for (int y = static_cast<int>(r.Top); y < static_cast<int>(r.Bottom); ++y)
    for (int x = static_cast<int>(r.Left); x < static_cast<int>(r.Right); ++x) {
      const TAlphaColor c = shot.Pixel(x, y);
      if (((c >> 16) & 0xFF) > 0x90 && ((c >> 8) & 0xFF) < 0x60 && (c & 0xFF) < 0x60) ++red;
    }
  EXPECT_GT(red, 20);
  // Closing with commit but no change reports only the end.
  v->EndTextEdit(true);
  EXPECT_FALSE(v->TextEditActive());
  EXPECT_FALSE(v->TestTextBarVisible());
  EXPECT_TRUE(f.Edits.empty());
  EXPECT_EQ(f.Ends, 1);
  EXPECT_TRUE(ZpMeasureFontIsDefault());
  // Nothing to press without an edit.
  v->TestTextBar(1);
  v->EndTextEdit(true);
  EXPECT_EQ(f.Ends, 1);
}

// The guard sees a measuring font that an edit or anything else left changed, and the reset
// puts back the font remembered when the first edit opened.
TEST(PageViewTextEdit, MeasuringFontIsRememberedAndRestored) {
  TEditView f;
  f.Open();
  TCanvas* c = FmxMeasureCanvas();
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(ZpMeasureFontIsDefault());
  const TFont start = c->Font;
  c->Font.Size = 40;
  c->Font.Style = fsBold;
  EXPECT_FALSE(ZpMeasureFontIsDefault());
  ZpResetMeasureFont();
  EXPECT_TRUE(ZpMeasureFontIsDefault());
  EXPECT_EQ(c->Font.Size, start.Size);
  EXPECT_EQ(c->Font.Style, start.Style);
  // Remembering again keeps the first copy.
  c->Font.Family = "Nimbus Mono PS";
  ZpRememberMeasureFont();
  EXPECT_FALSE(ZpMeasureFontIsDefault());
  ZpResetMeasureFont();
  EXPECT_EQ(c->Font.Family, start.Family);
}

TEST(PageViewTextEdit, BarButtonsSizeAndAlignment) {
  TEditView f;
  TzpPageView* v = f.View;
  f.Open();
  for (int32_t i = 0; i < 200; ++i) v->TestTextBar(1);
  EXPECT_FLOAT_EQ(v->TextEditSize(), 144);
  for (int32_t i = 0; i < 200; ++i) v->TestTextBar(0);
  EXPECT_FLOAT_EQ(v->TextEditSize(), 4);
  v->TestTextBar(9);  // no such button
  EXPECT_FLOAT_EQ(v->TextEditSize(), 4);
  // A real click on "A+" changes the size and leaves the edit open, its editor focused.
  auto* larger = dynamic_cast<TControl*>(v->TestTextBarControl()->Children(1));
  QTest::mouseClick(larger->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(13, 13));
  EXPECT_FLOAT_EQ(v->TextEditSize(), 5);
  EXPECT_TRUE(v->TextEditActive());
  EXPECT_TRUE(f.Editor()->IsFocused());
  v->TestTextBar(0);
  v->TestTextBar(1);
  v->EndTextEdit(true);
  ASSERT_EQ(f.Edits.size(), 1u);
  EXPECT_FLOAT_EQ(f.Edits[0].Size, 5);
  EXPECT_EQ(f.Edits[0].Text, "Erste Zeile hier");

  // Only the alignment changed: reported with the unchanged text; changed back: nothing.
  f.Open();
  v->TestTextBar(3);
  EXPECT_EQ(v->TextEditAlign(), 1);
  EXPECT_EQ(f.Editor()->HorzTextAlign(), taCenter);
  EXPECT_TRUE(dynamic_cast<TSpeedButton*>(v->TestTextBarControl()->Children(3))->IsPressed());
  EXPECT_FALSE(dynamic_cast<TSpeedButton*>(v->TestTextBarControl()->Children(2))->IsPressed());
  v->EndTextEdit(true);
  ASSERT_EQ(f.Edits.size(), 2u);
  EXPECT_EQ(f.Edits[1].Align, 1);
  EXPECT_EQ(f.Edits[1].Text, "Erste Zeile hier");
  EXPECT_FLOAT_EQ(f.Edits[1].Size, 10);
  EXPECT_EQ(f.Edits[1].Page, 0);
  EXPECT_DOUBLE_EQ(f.Edits[1].At.X, 110);
  f.Open();
  v->TestTextBar(3);
  v->TestTextBar(4);
  EXPECT_EQ(f.Editor()->HorzTextAlign(), taTrailing);
  v->TestTextBar(5);
  EXPECT_EQ(f.Editor()->HorzTextAlign(), taLeading);  // justified text edits from the left
  v->TestTextBar(2);
  v->EndTextEdit(true);
  EXPECT_EQ(f.Edits.size(), 2u);
  EXPECT_EQ(f.Ends, 3);
}

TEST(PageViewTextEdit, KeysFocusAndPressesEndTheEdit) {
  TEditView f;
  TzpPageView* v = f.View;
  // Typing lines grows the editor downwards; Return is a new line, Escape throws it away.
  f.Open();
  QWidget* w = f.Editor()->Widget();
  const float h0 = f.Editor()->Height();
  f.Editor()->SetCaretPosition(16);
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(w, Qt::Key_Return);
    QTest::keyClicks(w, "mehr");
  }
  EXPECT_TRUE(v->TextEditActive());
  EXPECT_GT(f.Editor()->Height(), h0 + 40);
  QTest::keyClick(w, Qt::Key_Escape);
  EXPECT_FALSE(v->TextEditActive());
  EXPECT_TRUE(f.Edits.empty());
  EXPECT_EQ(f.Ends, 1);

  // Ctrl+Return commits what was typed.
  f.Open();
  f.Editor()->SelectAll();
  QTest::keyClicks(f.Editor()->Widget(), "Neu");
  QTest::keyClick(f.Editor()->Widget(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_EQ(f.Edits.size(), 1u);
  EXPECT_EQ(f.Edits[0].Text, "Neu");
  EXPECT_FALSE(f.Editor()->Text().find('\n') != std::string::npos);

  // A press on the page outside the editor commits.
  f.Open();
  f.Editor()->SetText("Geklickt");
  const TPointF out = v->PdfToView(0, {400, 300});
  v->TestPointer(0, out.X, out.Y);
  v->TestPointer(2, out.X, out.Y);
  ASSERT_EQ(f.Edits.size(), 2u);
  EXPECT_EQ(f.Edits[1].Text, "Geklickt");

  // The focus going elsewhere commits, once.
  f.Open();
  f.Editor()->SetText("Fokus");
  ASSERT_TRUE(f.Editor()->IsFocused());
  ASSERT_TRUE(v->Box()->CanFocus());
  v->Box()->SetFocus();
  EXPECT_TRUE(v->Box()->IsFocused());
  QApplication::processEvents();
  ASSERT_EQ(f.Edits.size(), 3u);
  EXPECT_EQ(f.Edits[2].Text, "Fokus");
  EXPECT_FALSE(v->TextEditActive());

  // A change of the document closes without a commit.
  f.Open();
  f.Editor()->SetText("Verworfen");
  v->DocumentChanged();
  EXPECT_FALSE(v->TextEditActive());
  EXPECT_EQ(f.Edits.size(), 3u);
  EXPECT_EQ(f.Ends, 5);
  EXPECT_TRUE(ZpMeasureFontIsDefault());

  // A window closed in the middle of an edit reports nothing while it is freed.
  f.Open();
  f.Editor()->SetText("Beim Schließen");
  f.Form.reset();
  EXPECT_EQ(f.Edits.size(), 3u);
}

TEST(PageViewTextEdit, FollowsZoomScrollAndTheViewportEdge) {
  TEditView f;
  TzpPageView* v = f.View;
  f.Open();
  // Zooming re-places the editor over its box; the font never goes below 4 pixels.
  v->SetZoom(0.25);
  EXPECT_GE(f.Editor()->Font().Size, 4);
  const TPointF tl = v->PdfToView(0, {72, 710});
  EXPECT_NEAR(f.Editor()->Left(), tl.X - 4, 0.5);
  EXPECT_NEAR(f.Editor()->Top(), tl.Y - 4, 0.5);
  v->SetZoom(2);
  EXPECT_NEAR(f.Editor()->Font().Size, 10 * 4.0 / 3 * 2, 0.01);
  // Scrolled so that the box stands at the top of the viewport: the bar goes below.
  const TPointF top = v->PdfToView(0, {72, 710});
  v->ScrollBy(0, top.Y - 10);
  ASSERT_TRUE(v->TextEditActive());
  EXPECT_LT(f.Editor()->Top() - 34, 0);
  EXPECT_NEAR(v->TestTextBarControl()->Top(), f.Editor()->Top() + f.Editor()->Height() + 4, 0.01);
  EXPECT_NEAR(f.Editor()->Top(), v->PdfToView(0, {72, 710}).Y - 4, 0.5);
  // Fitted to the width, a narrower window keeps the editor over its box.
  v->SetZoomMode(zmFitWidth);
  f.Form->SetClientWidth(600);
  EXPECT_NEAR(f.Editor()->Left(), v->PdfToView(0, {72, 710}).X - 4, 0.5);
  EXPECT_NEAR(f.Editor()->Top(), v->PdfToView(0, {72, 710}).Y - 4, 0.5);
  EXPECT_NEAR(f.Editor()->Font().Size, 10 * v->Zoom() * 4.0 / 3, 0.01);
  // Another edit begun commits the open one.
  f.Editor()->SetText("Erstes");
  f.Open();
  ASSERT_EQ(f.Edits.size(), 1u);
  EXPECT_EQ(f.Edits[0].Text, "Erstes");
  EXPECT_TRUE(v->TextEditActive());
  // A page outside the layout opens nothing.
  v->EndTextEdit(false);
  v->BeginTextEdit(5, f.Box, {110, 703}, "x", "DejaVu Sans", 10, 0xFF000000, false, false);
  EXPECT_FALSE(v->TextEditActive());
}

}  // namespace zefPDFApp_PageView_TextEdit_test
