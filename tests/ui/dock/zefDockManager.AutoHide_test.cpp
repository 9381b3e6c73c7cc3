// Auto-hide strips and the flyout.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/fmx/graphics/zefFmx.TextLayout.h"
#include "tests/ui/dock/DockTestSupport.h"
#include "ui/dock/zefDockManager.AutoHide.h"

using namespace zef::test;

namespace {

float RegularWidth(const std::string& s) {
  TTextLayout l;
  l.Font.Size = 12;
  l.Text = s;
  return l.TextWidth();
}

std::vector<TzefDockAutoHideTab> ThreeTabs() {
  return {{"a", "Dateien", "g1", {}}, {"b", "Suche", "g1", {}}, {"c", "Ausgabe", "g2", {}}};
}

}  // namespace

TEST(DockAutoHideStrip, LayoutGapsAndInput) {
  TTestForm host;
  TRecordingManager m;
  auto* strip = new TzefDockAutoHideStrip(host.Form.get(), &m, dkTop);
  strip->SetParent(host.Form.get());
  strip->SetBounds(0, 0, 400, 24);
  strip->SetTabs(ThreeTabs());
  const auto& t = strip->Tabs();
  EXPECT_EQ(t[0].Rect.Left, 6);
  EXPECT_EQ(t[0].Rect.Right, 6 + std::ceil(RegularWidth("Dateien")) + 20);
  EXPECT_EQ(t[1].Rect.Left - t[0].Rect.Right, 2);   // same group
  EXPECT_EQ(t[2].Rect.Left - t[1].Rect.Right, 12);  // another group
  EXPECT_EQ(t[2].Rect.Bottom, 24);
  EXPECT_EQ(strip->TabRectOf("b").Left, t[1].Rect.Left);
  EXPECT_TRUE(strip->TabRectOf("zz").IsEmpty());

  const float ax = t[0].Rect.Left + 5, cx = t[2].Rect.Left + 5;
  Move(*strip, ax, 10);
  Move(*strip, ax + 10, 12);  // the same tab: no second call
  Move(*strip, t[0].Rect.Right + 1, 12);  // the gap: none hovered
  Move(*strip, cx, 12);
  Press(*strip, cx, 12, Qt::RightButton);  // ignored
  Press(*strip, cx, 12);
  Leave(*strip);
  EXPECT_EQ(m.Take(), "AutoHideHover(a) AutoHideHover() AutoHideHover(c) AutoHideClick(c) AutoHideHover()");
}

TEST(DockAutoHideStrip, CaptionsReadTopDownOnBothSides) {
  // A bar "I" drawn from its caption's start: the first ink must be near the tab's top on both
  // vertical edges (the same rotation left and right), and the ink runs along the tab.
  for (TzefDockPosition side : {dkLeft, dkRight}) {
    TTestForm host;
    TRecordingManager m;
    auto* strip = new TzefDockAutoHideStrip(host.Form.get(), &m, side);
    strip->SetParent(host.Form.get());
    strip->SetBounds(0, 0, 24, 300);
    strip->SetTabs({{"a", "MMMMMMMMM.", "g", {}}});
    const TRectF r = strip->Tabs()[0].Rect;
    EXPECT_EQ(r.Top, 6);
    EXPECT_EQ(r.Right, 24);
    const TBitmap img = strip->MakeScreenshot();
    const TAlphaColor back = m.Theme().HeaderBackground();
    // The text runs vertically: a column through the middle crosses ink over most of the tab.
    int first = -1, last = -1;
    for (int y = static_cast<int>(r.Top); y < static_cast<int>(r.Bottom); ++y)
      for (int x = 4; x < 20; ++x) {
        const TAlphaColor p = img.Pixel(x, y);
        const int d = std::abs(static_cast<int>(p & 0xFF) - static_cast<int>(back & 0xFF));
        if (d > 80) {
          if (first < 0) first = y;
          last = y;
        }
      }
    ASSERT_GE(first, 0) << "no caption ink";
    EXPECT_GT(last - first, 40) << "the caption runs along the tab";
    // The dot comes last: the bottom end of the ink is narrow, the top end is wide (the Ms).
    auto inkWidth = [&](int y) {
      int n = 0;
      for (int x = 4; x < 20; ++x) {
        const TAlphaColor p = img.Pixel(x, y);
        if (std::abs(static_cast<int>(p & 0xFF) - static_cast<int>(back & 0xFF)) > 80) ++n;
      }
      return n;
    };
    EXPECT_GT(inkWidth(first + 3), inkWidth(last - 1)) << "side " << side << ": the caption must read top-down";
  }
}

TEST(DockFlyout, GripResize) {
  const struct {
    TzefDockPosition Side;
    TPointF Grip;   // local point inside the grip
    TPointF Drag;   // pointer travel
    std::string Calls;
  } cases[] = {
      {dkLeft, {198, 50}, {30, 0}, "FlyoutResize(230)"},
      {dkRight, {2, 50}, {-30, 0}, "FlyoutResize(230)"},  // toward the left grows a right flyout
      {dkTop, {50, 148}, {0, 20}, "FlyoutResize(170)"},
      {dkBottom, {50, 2}, {0, -20}, "FlyoutResize(170)"},
  };
  for (const auto& c : cases) {
    TTestForm host(800, 600);
    TRecordingManager m;
    auto* f = new TzefDockFlyout(host.Form.get(), &m);
    f->SetParent(host.Form.get());
    f->SetSide(c.Side);
    f->SetBounds(300, 200, 200, 150);
    Press(*f, 100, 75);  // inside, not on the grip: no resize
    Move(*f, 120, 95, Qt::LeftButton);
    Release(*f, 120, 95);
    EXPECT_FALSE(f->IsResizing());
    EXPECT_EQ(f->Cursor(), crDefault);
    Press(*f, c.Grip.X, c.Grip.Y);
    EXPECT_TRUE(f->IsResizing());
    Move(*f, c.Grip.X + c.Drag.X, c.Grip.Y + c.Drag.Y, Qt::LeftButton);
    EXPECT_EQ(f->Cursor(), c.Side == dkLeft || c.Side == dkRight ? crHSplit : crVSplit);
    Release(*f, c.Grip.X + c.Drag.X, c.Grip.Y + c.Drag.Y);
    EXPECT_FALSE(f->IsResizing());
    EXPECT_EQ(m.Take(), c.Calls) << c.Side;
  }
  TRecordingManager m;
  TzefDockFlyout f(nullptr, &m);
  f.SetBounds(0, 0, 200, 100);
  f.SetSide(dkRight);
  EXPECT_EQ(f.ContentRect().Left, 5);
  f.SetSide(dkBottom);
  EXPECT_EQ(f.ContentRect().Top, 5);
}
