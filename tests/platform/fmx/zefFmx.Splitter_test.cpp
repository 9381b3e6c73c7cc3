// The splitter between a side-aligned control and the rest of a form: which control it sizes,
// the two limits on each side, and a drag with the real pointer through Qt.
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/fmx/zefFmx.ExtCtrls.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.Layouts.h"
#include "tests/platform/fmx/FmxTestSupport.h"

namespace zefFmx_Splitter_test {

// A form of 800 × 600 with a pane of 200 on one side, the bar and a client-aligned rest.
struct TSplitForm {
  TForm Form{nullptr};
  TLayout* Pane = nullptr;
  TSplitter* Bar = nullptr;
  TLayout* Rest = nullptr;
  explicit TSplitForm(TAlignLayout ASide) {
    Application().Initialize();
    Form.SetBounds(0, 0, 800, 600);
    auto* other = new TLayout(&Form);  // same side, before the pane: not the one sized
    other->SetParent(&Form);
    other->SetAlign(ASide);
    other->SetSize(50, 50);
    Pane = new TLayout(&Form);
    Pane->SetParent(&Form);
    Pane->SetAlign(ASide);
    Pane->SetSize(200, 200);
    Bar = new TSplitter(&Form);
    Bar->SetParent(&Form);
    Bar->SetAlign(ASide);
    Bar->SetMinSize(100);
    Bar->SetMinRestSize(150);
    Rest = new TLayout(&Form);
    Rest->SetParent(&Form);
    Rest->SetAlign(TAlignLayout::Client);
    Form.Realign();
  }
};

TEST(FmxSplitter, SizesTheNearestSiblingOnItsSideWithinBothLimits) {
  struct TCase {
    TAlignLayout Side;
    bool Vertical;
    float Extent;  // the form's client size along the axis
  } cases[] = {{TAlignLayout::Left, false, 800},
               {TAlignLayout::Right, false, 800},
               {TAlignLayout::Top, true, 600},
               {TAlignLayout::Bottom, true, 600}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Side));
    TSplitForm f(c.Side);
    ASSERT_EQ(f.Bar->ResizedControl(), f.Pane);
    auto size = [&](const TControl* AC) { return c.Vertical ? AC->Height() : AC->Width(); };
    int32_t moved = 0;
    f.Bar->OnMoved = [&](TSplitter*) { ++moved; };
    // Towards the rest grows the pane: right or down for a left or top pane, else the other way.
    const float grow = c.Side == TAlignLayout::Left || c.Side == TAlignLayout::Top ? 1.0f : -1.0f;
    EXPECT_FLOAT_EQ(f.Bar->MoveBy(grow * 40), 240);
    EXPECT_FLOAT_EQ(size(f.Pane), 240);
    EXPECT_EQ(moved, 1);
    // Never below the minimum.
    EXPECT_FLOAT_EQ(f.Bar->MoveBy(-grow * 1000), 100);
    // Never so far that the rest gets less than its minimum: 50 + pane + 6 + 150 fill the form.
    EXPECT_FLOAT_EQ(f.Bar->MoveBy(grow * 5000), c.Extent - 50 - 6 - 150);
    EXPECT_FLOAT_EQ(size(f.Rest), 150);
    // At the limit nothing moves and nothing is reported.
    moved = 0;
    f.Bar->MoveBy(grow * 10);
    EXPECT_EQ(moved, 0);
  }
}

TEST(FmxSplitter, WithoutASiblingOrWithOneSetByHand) {
  Application().Initialize();
  TForm form(nullptr);
  form.SetBounds(0, 0, 500, 400);
  auto* bar = new TSplitter(&form);
  bar->SetParent(&form);
  bar->SetAlign(TAlignLayout::Left);
  EXPECT_EQ(bar->ResizedControl(), nullptr);
  EXPECT_FLOAT_EQ(bar->MoveBy(50), 0);  // nothing to size, no crash
  auto* hidden = new TLayout(&form);
  hidden->SetParent(&form);
  hidden->SetAlign(TAlignLayout::Left);
  hidden->SetVisible(false);
  EXPECT_EQ(bar->ResizedControl(), nullptr);  // after the bar and hidden
  bar->SetControl(hidden);
  EXPECT_EQ(bar->ResizedControl(), hidden);
}

// A press, a move and a release on the bar's widget, as the pointer gives them.
TEST(FmxSplitter, DragsWithThePointer) {
  TSplitForm f(TAlignLayout::Left);
  f.Form.Show();
  QWidget* w = f.Bar->Widget();
  ASSERT_NE(w, nullptr);
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(3, 100));
  EXPECT_TRUE(f.Bar->Dragging());
  QTest::mouseMove(w, QPoint(63, 100));
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(63, 100));
  EXPECT_FALSE(f.Bar->Dragging());
  EXPECT_FLOAT_EQ(f.Pane->Width(), 260);
  EXPECT_FLOAT_EQ(f.Bar->Left(), 50 + 260);
  EXPECT_FLOAT_EQ(f.Rest->Left(), 50 + 260 + 6);
  // A move without a press changes nothing.
  QTest::mouseMove(w, QPoint(200, 100));
  EXPECT_FLOAT_EQ(f.Pane->Width(), 260);
}

}  // namespace zefFmx_Splitter_test
