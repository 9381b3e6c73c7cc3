// Splitters and the drop indicator overlay.
#include <gtest/gtest.h>

#include "tests/ui/dock/DockTestSupport.h"
#include "ui/dock/zefDockManager.Indicators.h"
#include "ui/dock/zefDockManager.Splitter.h"

using namespace zef::test;

TEST(DockSplitter, Cases) {
  const struct {
    const char* What;
    TzefDockOrientation Orientation;
    bool Assign;
    std::vector<float> Lengths;
    std::function<void(TzefDockSplitter&)> Act;
    std::string Calls;
  } cases[] = {
      {"unassigned ignores every press", doHorizontal, false, {100, 200},
       [](TzefDockSplitter& s) {
         Press(s, 2, 50);
         Move(s, 40, 50, Qt::LeftButton);
         Release(s, 40, 50);
         DoubleClick(s, 2, 50);
       },
       ""},
      {"a drag reports the travel since the press, along the split's axis", doHorizontal, true, {100, 200},
       [](TzefDockSplitter& s) {
         Press(s, 2, 50);
         EXPECT_TRUE(s.Dragging());
         Move(s, 12, 90, Qt::LeftButton);
         Move(s, -3, 10, Qt::LeftButton);
         Release(s, -3, 10);
         EXPECT_FALSE(s.Dragging());
       },
       "SplitterBegin SplitterMove(1,10) SplitterMove(1,-5) SplitterEnd"},
      {"a vertical split measures Y", doVertical, true, {100, 200},
       [](TzefDockSplitter& s) {
         Press(s, 50, 2);
         Move(s, 90, 9, Qt::LeftButton);
         Release(s, 90, 9);
       },
       "SplitterBegin SplitterMove(1,7) SplitterEnd"},
      {"lengths of another count: no drag, no end", doHorizontal, true, {100},
       [](TzefDockSplitter& s) {
         Press(s, 2, 50);
         Move(s, 12, 50, Qt::LeftButton);
         Release(s, 12, 50);
       },
       "SplitterBegin"},
      {"double click resets and does not drag", doHorizontal, true, {100, 200},
       [](TzefDockSplitter& s) {
         DoubleClick(s, 2, 50);
         Move(s, 30, 50, Qt::LeftButton);
       },
       "SplitterBegin SplitterEnd SplitterReset(1)"},
  };
  for (const auto& c : cases) {
    TTestForm host;
    TRecordingManager m;
    m.StartLengths = c.Lengths;
    TzefDockSplitNode split(c.Orientation);
    split.Add(new TzefDockTabNode("x"));
    split.Add(new TzefDockTabNode("y"));
    auto* s = new TzefDockSplitter(host.Form.get(), &m);
    s->SetParent(host.Form.get());
    s->SetBounds(100, 0, 4, 200);
    if (c.Assign) s->Assign(&split, 1);
    c.Act(*s);
    EXPECT_EQ(m.Take(), c.Calls) << c.What;
    if (c.Assign) {
      EXPECT_EQ(s->Cursor(), c.Orientation == doVertical ? crVSplit : crHSplit);
    }
  }
}

TEST(DockSplitter, GripDotsOnlyOnWideHoveredBars) {
  TTestForm host;
  TRecordingManager m;
  TzefDockSplitNode split(doHorizontal);
  auto* s = new TzefDockSplitter(host.Form.get(), &m);
  s->SetParent(host.Form.get());
  s->Assign(&split, 0);
  const TzefDockTheme& t = m.Theme();
  for (float width : {2.0f, 6.0f}) {
    s->SetBounds(10, 10, width, 60);
    Enter(*s, 1, 30);
    ASSERT_TRUE(s->Hover());
    const TBitmap img = s->MakeScreenshot();
    const TAlphaColor centre = img.Pixel(static_cast<int>(width / 2), 30);
    if (width <= 2) {
      EXPECT_EQ(centre, t.SplitterHover()) << "no dots on a 2-pixel bar";
    } else {
      EXPECT_NE(centre, t.SplitterHover()) << "a dot at the centre";
    }
    Leave(*s);
    EXPECT_EQ(s->MakeScreenshot().Pixel(0, 5), t.Splitter());
  }
}

TEST(DockIndicators, HitsEqualityAndFeedback) {
  TRecordingManager m;
  TzefDockIndicatorOverlay o(nullptr, &m);
  o.SetBounds(0, 0, 400, 300);
  EXPECT_FALSE(o.HitTest());  // the mouse passes through
  EXPECT_TRUE(o.HitTestAt({27, 150}).Equals(TzefDockIndicatorHit::None()));  // nothing configured

  EXPECT_TRUE(TzefDockIndicatorHit::Make(ikNone, dkLeft).Equals(TzefDockIndicatorHit::None()));
  EXPECT_FALSE(TzefDockIndicatorHit::Make(ikGroup, dkLeft).Equals(TzefDockIndicatorHit::Make(ikGroup, dkTop)));
  EXPECT_FALSE(TzefDockIndicatorHit::Make(ikSite, dkLeft).Equals(TzefDockIndicatorHit::Make(ikGroup, dkLeft)));

  // A group near the left edge: its left button overlaps the site's left button.
  o.Configure(true, {0, 100, 120, 200}, true, true);
  const TRectF centre = o.ButtonRect(ikGroup, dkCenter);
  EXPECT_EQ(centre.Left, 60 - 17);
  EXPECT_EQ(centre.Top, 150 - 17);
  EXPECT_EQ(o.ButtonRect(ikGroup, dkLeft).Left, 60 - 39 - 17);
  EXPECT_EQ(o.ButtonRect(ikSite, dkRight).Left, 400 - 27 - 17);
  EXPECT_TRUE(o.ButtonRect(ikSite, dkCenter).IsEmpty());
  EXPECT_TRUE(o.ButtonRect(ikNone, dkLeft).IsEmpty());
  const struct {
    TPointF At;
    TzefDockIndicatorHit Hit;
  } hits[] = {
      {{60, 150}, TzefDockIndicatorHit::Make(ikGroup, dkCenter)},
      {{60 + 17 + 1.5f, 150}, TzefDockIndicatorHit::Make(ikGroup, dkCenter)},  // in the 2-pixel margin
      {{60, 150 + 39 + 18.5f}, TzefDockIndicatorHit::Make(ikGroup, dkBottom)},
      {{60 + 17 + 2.5f, 150 - 17 - 2.5f}, TzefDockIndicatorHit::None()},  // outside every margin
      {{27, 150}, TzefDockIndicatorHit::Make(ikGroup, dkLeft)},  // the group cross wins the overlap
      {{200, 27}, TzefDockIndicatorHit::Make(ikSite, dkTop)},
      {{200, 300 - 27 + 18}, TzefDockIndicatorHit::Make(ikSite, dkBottom)},
  };
  for (const auto& h : hits) {
    const TzefDockIndicatorHit r = o.HitTestAt(h.At);
    EXPECT_TRUE(r.Equals(h.Hit)) << h.At.X << "," << h.At.Y << " gave " << int(r.Kind) << "/" << int(r.Position);
  }
  // Without side buttons only the centre of the cross counts.
  o.Configure(true, {0, 100, 120, 200}, false, false);
  EXPECT_TRUE(o.HitTestAt({60, 150 + 39}).Equals(TzefDockIndicatorHit::None()));

  const int before = o.RepaintCount();
  o.Configure(true, {0, 100, 120, 200}, false, false);
  o.SetFeedback(TzefDockIndicatorHit::None(), false, {}, false, {});
  EXPECT_EQ(o.RepaintCount(), before) << "unchanged values repaint nothing";
  o.SetFeedback(TzefDockIndicatorHit::Make(ikNone, dkTop), false, {}, false, {});
  EXPECT_EQ(o.RepaintCount(), before) << "None equals None";
  o.SetFeedback(TzefDockIndicatorHit::None(), false, {1, 2, 3, 4}, false, {});
  EXPECT_EQ(o.RepaintCount(), before + 1) << "a hidden preview's rectangle still counts";
}
