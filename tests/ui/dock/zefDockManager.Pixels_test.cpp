// The docking controls as the user sees them, light and dark, against committed reference
// images (tests/fixtures/fmx/dock-*.png; ZEF_WRITE_REFERENCES=1 writes them anew).
#include <gtest/gtest.h>

#include "tests/ui/dock/DockTestSupport.h"
#include "tests/platform/fmx/FmxTestSupport.h"
#include "ui/dock/zefDockManager.AutoHide.h"
#include "ui/dock/zefDockManager.FloatingWindow.h"
#include "ui/dock/zefDockManager.Indicators.h"
#include "ui/dock/zefDockManager.InnerWindow.h"
#include "ui/dock/zefDockManager.Splitter.h"

using namespace zef::test;

namespace {

// A backdrop in the theme's background colour that the controls of one picture stand on.
struct TScene {
  TTestForm Host{700, 400};
  TRecordingManager Manager;
  TRectangle* Back;
  TScene(bool ADark, float w, float h) {
    Manager.Theme().SetMode(ADark ? tmDark : tmLight);
    Back = new TRectangle(Host.Form.get());
    Back->SetParent(Host.Form.get());
    Back->SetBounds(0, 0, w, h);
    Back->Fill = {bkSolid, Manager.Theme().Background()};
    Back->Stroke.Kind = bkNone;
  }
  template <class T>
  T* Add(T* c, float x, float y, float w, float h) {
    c->SetParent(Back);
    c->SetBounds(x, y, w, h);
    return c;
  }
  void Check(const std::string& AName, bool ADark) {
    const std::string name = "dock-" + AName + (ADark ? "-dark" : "-light");
    EXPECT_EQ(CompareWithReference(Back->MakeScreenshot(), name), "") << name;
  }
};

TBitmap Icon(TAlphaColor c) {
  TBitmap b(16, 16);
  b.Canvas().Clear(0);
  b.Canvas().Fill = {bkSolid, c};
  b.Canvas().FillRect({2, 2, 14, 14}, 3, 3, 1);
  return b;
}

}  // namespace

TEST(DockPixels, TabGroups) {
  for (bool dark : {false, true}) {
    TScene s(dark, 460, 250);
    TzefDockTabNode node("g1"), other("g2"), many("autohide");  // the flyout's group is always active
    for (const char* id : {"files", "search", "log"}) node.Insert(-1, id);
    s.Manager.AddPanel("files", "Dateien")->SetIcon(Icon(0xFF2E8B57));
    s.Manager.AddPanel("search", "Suche");
    s.Manager.AddPanel("log", "Protokoll")->SetAccentColor(0xFFB5651D);
    node.SetActiveIndex(0);
    auto* g = s.Add(new TzefDockTabGroup(s.Back, &s.Manager), 0, 0, 460, 110);
    g->SetShowPin(true);
    g->Sync(node);
    Move(*g, g->TabRectOf("search").Left + 8, 15);  // hovered, close glyph shown
    // An inactive group whose active panel has an accent, and an overflowing flyout group.
    other.Insert(-1, "log");
    auto* g2 = s.Add(new TzefDockTabGroup(s.Back, &s.Manager), 0, 120, 225, 130);
    g2->Sync(other);
    for (int i = 0; i < 6; ++i) {
      const std::string id = "t" + std::to_string(i);
      s.Manager.AddPanel(id, "Reiter " + std::to_string(i));
      many.Insert(-1, id);
    }
    many.SetActiveIndex(4);
    auto* g3 = s.Add(new TzefDockTabGroup(s.Back, &s.Manager), 235, 120, 225, 130);
    g3->SetShowPin(true);
    g3->SetPinIsFlyout(true);
    g3->Sync(many);
    ASSERT_TRUE(g3->Overflow());
    Move(*g3, g3->PinRect().Left + 4, 15);
    s.Check("tabgroups", dark);
  }
}

TEST(DockPixels, SplittersAndIndicators) {
  for (bool dark : {false, true}) {
    TScene s(dark, 420, 300);
    TzefDockSplitNode split(doHorizontal), vsplit(doVertical);
    auto* a = s.Add(new TzefDockSplitter(s.Back, &s.Manager), 4, 10, 8, 120);
    a->Assign(&split, 0);
    Enter(*a, 4, 60);
    auto* b = s.Add(new TzefDockSplitter(s.Back, &s.Manager), 20, 10, 3, 120);  // idle
    b->Assign(&split, 0);
    auto* c = s.Add(new TzefDockSplitter(s.Back, &s.Manager), 4, 140, 60, 8);
    c->Assign(&vsplit, 0);
    Enter(*c, 30, 4);
    auto* o = s.Add(new TzefDockIndicatorOverlay(s.Back, &s.Manager), 80, 0, 340, 300);
    o->Configure(true, {120, 80, 280, 220}, true, true);
    o->SetFeedback(TzefDockIndicatorHit::Make(ikGroup, dkRight), true, {200, 80, 280, 220}, true, {150, 83, 153, 110});
    s.Check("splitters-indicators", dark);
  }
}

TEST(DockPixels, StripsFlyoutWindowsAndGhost) {
  for (bool dark : {false, true}) {
    TScene s(dark, 640, 400);
    const std::vector<TzefDockAutoHideTab> tabs = {
        {"files", "Dateien", "g1", {}}, {"search", "Suche", "g1", {}}, {"log", "Ausgabe", "g2", {}}};
    const struct {
      TzefDockPosition Side;
      TRectF R;
    } strips[] = {{dkLeft, {0, 24, 24, 376}}, {dkTop, {24, 0, 616, 24}}, {dkRight, {616, 24, 640, 376}},
                  {dkBottom, {24, 376, 616, 400}}};
    for (const auto& st : strips) {
      auto* strip = s.Add(new TzefDockAutoHideStrip(s.Back, &s.Manager, st.Side), st.R.Left, st.R.Top, st.R.Width(),
                          st.R.Height());
      strip->SetTabs(tabs);
      strip->SetActivePanel("search");
    }
    auto* f = s.Add(new TzefDockFlyout(s.Back, &s.Manager), 24, 24, 180, 170);
    f->SetSide(dkLeft);
    auto* active = s.Add(new TzefDockInnerWindow(&s.Manager, "inner1"), 220, 40, 200, 140);
    active->SetCaption("Eigenschaften");
    active->SetActive(true);
    Move(*active, active->CloseButtonRect().Left + 5, 15);  // close button hovered
    auto* inactive = s.Add(new TzefDockInnerWindow(&s.Manager, "inner2"), 220, 200, 200, 140);
    inactive->SetCaption("Lesezeichen und eine sehr lange Überschrift");
    auto* ghost = s.Add(new TzefDockGhostView(s.Back, &s.Manager), 440, 60, 160, 120);
    (void)ghost;
    s.Check("strips-windows", dark);
  }
}
