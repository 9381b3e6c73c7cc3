#include "platform/fmx/zefFmx.TextMemo.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.Path.h"
#include "platform/fmx/zefFmx.StdCtrls.h"

namespace zefFmx_TextMemo_test {

QPlainTextEdit* QtMemo(TTextMemo* M) { return static_cast<QPlainTextEdit*>(M->Widget()); }

TEST(FmxTextMemo, OwnFontColourAlignmentAndNoChrome) {
  TForm form(nullptr);
  form.SetClientWidth(400);
  form.SetClientHeight(300);
  auto* m = new TTextMemo(&form);
  m->SetParent(&form);
  m->SetBounds(10, 10, 200, 80);
  m->Font().Family = "DejaVu Sans";
  m->Font().Size = 13.3f;
  m->Font().Style = fsBold | fsItalic;
  m->FontChanged();
  m->SetFontColor(0xFF123456);
  m->SetHorzTextAlign(taCenter);
  QPlainTextEdit* q = QtMemo(m);
  // Fractions of a pixel survive: the widget's point size turns back into 13.3 pixels.
  EXPECT_NEAR(q->font().pointSizeF() * q->logicalDpiY() / 72, 13.3, 0.01);
  EXPECT_TRUE(q->font().bold());
  EXPECT_TRUE(q->font().italic());
  EXPECT_EQ(q->font().family(), QString("DejaVu Sans"));
  EXPECT_EQ(q->palette().color(QPalette::Text).rgba(), 0xFF123456u);
  EXPECT_EQ(q->palette().color(QPalette::Base).alpha(), 0);
  EXPECT_EQ(q->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(q->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(q->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(q->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(q->document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  m->SetHorzTextAlign(taTrailing);
  EXPECT_EQ(q->document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  m->SetHorzTextAlign(taLeading);
  EXPECT_EQ(q->document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  // A font set before the widget exists is applied when it is made.
  auto* late = new TTextMemo(&form);
  late->Font().Size = 30;
  late->SetParent(&form);
  EXPECT_NEAR(QtMemo(late)->font().pointSizeF() * QtMemo(late)->logicalDpiY() / 72, 30, 0.01);
}

TEST(FmxTextMemo, CaretSelectionAndPointsCountCharacters) {
  TForm form(nullptr);
  form.SetClientWidth(400);
  form.SetClientHeight(300);
  auto* m = new TTextMemo(&form);
  m->SetParent(&form);
  m->SetBounds(10, 10, 300, 80);
  m->Font().Family = "DejaVu Sans";
  m->Font().Size = 16;
  m->FontChanged();
  m->SetText("a\U0001F600bc Wort");
  m->SetCaretPosition(2);
  EXPECT_EQ(m->CaretPosition(), 2);
  EXPECT_EQ(QtMemo(m)->textCursor().position(), 3);  // the emoji is two UTF-16 units
  m->SetSelection(1, 2);
  EXPECT_EQ(m->SelStart(), 1);
  EXPECT_EQ(m->SelLength(), 2);
  EXPECT_EQ(QtMemo(m)->textCursor().selectedText(), QString::fromUtf8("\U0001F600b"));
  // Out of range is clamped to the text.
  m->SetCaretPosition(1000);
  EXPECT_EQ(m->CaretPosition(), 9);
  m->SelectAll();
  EXPECT_EQ(m->SelLength(), 9);
  // The character under a point: the start at the left edge, the end far right of the line.
  EXPECT_EQ(m->PositionAt({TTextMemo::kMargin, TTextMemo::kMargin + 4}), 0);
  EXPECT_EQ(m->PositionAt({290, TTextMemo::kMargin + 4}), 9);
  const int32_t mid = m->PositionAt({30, TTextMemo::kMargin + 4});
  EXPECT_GT(mid, 0);
  EXPECT_LT(mid, 9);
  m->SetText("");
  EXPECT_EQ(m->PositionAt({20, 10}), -1);
}

TEST(FmxTextMemo, MeasuresWrappedTextTypingAndFocusLoss) {
  TForm form(nullptr);
  form.SetClientWidth(400);
  form.SetClientHeight(300);
  auto* m = new TTextMemo(&form);
  m->SetParent(&form);
  m->SetBounds(10, 10, 300, 80);
  m->Font().Size = 12;
  m->FontChanged();
  auto* other = new TEdit(&form);
  other->SetParent(&form);
  other->SetBounds(10, 200, 100, 22);
  other->SetCanFocus(true);
  const float one = m->TextHeight("Zeile", 200);
  EXPECT_GT(one, 10);
  EXPECT_LT(one, 25);
  EXPECT_NEAR(m->TextHeight("Zeile\nZeile\nZeile", 200), 3 * one, 3);
  // Wrapping at a narrow width takes more lines.
  const std::string words = "ein zwei drei vier fünf sechs sieben acht neun zehn";
  EXPECT_GT(m->TextHeight(words, 40), 3 * m->TextHeight(words, 1000));

  form.Show();
  int exits = 0, painted = 0;
  std::vector<uint16_t> keys;
  m->OnExit = [&](TControl*) { ++exits; };
  m->OnPainted = [&](TControl*) { ++painted; };
  m->OnKeyDown = [&](TControl*, uint16_t& k, char32_t&, TShiftState) { keys.push_back(k); };
  m->SetFocus();
  QApplication::processEvents();
  ASSERT_TRUE(m->IsFocused());
  QTest::keyClicks(QtMemo(m), "Hallo");
  QTest::keyClick(QtMemo(m), Qt::Key_Return);
  QTest::keyClicks(QtMemo(m), "Welt");
  EXPECT_EQ(m->Text(), "Hallo\nWelt");
  ASSERT_GE(keys.size(), 6u);
  EXPECT_EQ(keys[5], vk::Return);
  m->Repaint();
  // The paint comes through the event loop: wait for it, with a far hang guard.
  EXPECT_TRUE(QTest::qWaitFor([&] { return painted > 0; }, 10000));
  EXPECT_EQ(exits, 0);
  // A press on the memo's bar leaves the focus in the memo, though a focusable control lies
  // below the bar.
  auto* under = new TLayout(&form);
  under->SetParent(&form);
  under->SetBounds(10, 120, 200, 60);
  under->SetCanFocus(true);
  auto* bar = new TRectangle(&form);
  bar->SetParent(under);
  bar->SetBounds(0, 0, 100, 30);
  m->KeepFocusFrom(*bar);
  QTest::mouseClick(bar->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_TRUE(m->IsFocused());
  EXPECT_EQ(exits, 0);
  other->SetFocus();
  QApplication::processEvents();
  EXPECT_EQ(exits, 1);
}

TEST(FmxPath, PlacesItsPathAndStrokesIt) {
  TForm form(nullptr);
  form.SetClientWidth(60);
  form.SetClientHeight(40);
  form.Fill.Color = 0xFFFFFFFF;
  auto* p = new TPath(&form);
  p->SetParent(&form);
  p->SetBounds(10, 10, 16, 14);
  p->Data.SetData("M0,1 H16 M0,5 H10 M0,9 H16 M0,13 H10");
  p->Stroke.Thickness = 1.6f;
  p->Stroke.Color = 0xFF404A57;
  // Fit: evenly scaled to fit inside the stroke's half width, centred.
  p->WrapMode = TPathWrapMode::Fit;
  TRectF b = p->PlacedPath().GetBounds();
  EXPECT_NEAR(b.Left, 0.8, 1e-3);
  EXPECT_NEAR(b.Width(), 14.4, 1e-3);
  EXPECT_NEAR(b.Height(), 10.8, 1e-3);
  EXPECT_NEAR(b.Top + b.Height() / 2, 7, 1e-3);
  p->WrapMode = TPathWrapMode::Stretch;
  b = p->PlacedPath().GetBounds();
  EXPECT_NEAR(b.Width(), 14.4, 1e-3);
  EXPECT_NEAR(b.Height(), 12.4, 1e-3);
  p->WrapMode = TPathWrapMode::Original;
  EXPECT_NEAR(p->PlacedPath().GetBounds().Top, 1, 1e-3);
  // A straight line has no height: placed, never divided by zero.
  p->WrapMode = TPathWrapMode::Fit;
  p->Data.SetData("M0,0 H16");
  b = p->PlacedPath().GetBounds();
  EXPECT_TRUE(std::isfinite(b.Top));
  EXPECT_NEAR(b.Width(), 14.4, 1e-3);

  p->Data.SetData("M0,1 H16 M0,13 H16");
  TBitmap shot = form.MakeScreenshot();
  const auto dark = [&](int x, int y) { return (shot.Pixel(x, y) & 0xFF) < 0xC0; };
  int rows = 0;
  for (int y = 8; y < 28; ++y) rows += dark(18, y) ? 1 : 0;
  EXPECT_GE(rows, 2);  // both lines drawn
  EXPECT_FALSE(dark(18, 17));  // nothing between them: no fill
  EXPECT_FALSE(dark(40, 17));
  p->Data.SetData("nicht ( gültig");
  EXPECT_TRUE(p->PlacedPath().IsEmpty());
  form.MakeScreenshot();  // paints nothing, raises nothing
}

}  // namespace zefFmx_TextMemo_test
