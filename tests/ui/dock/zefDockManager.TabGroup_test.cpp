// Tab groups driven through their Qt widget by synthetic mouse and key events.
#include <QApplication>
#include <QMenu>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/fmx/zefFmx.Menus.h"
#include "platform/fmx/graphics/zefFmx.TextLayout.h"
#include "tests/ui/dock/DockTestSupport.h"

using namespace zef::test;

namespace {

// Drives a real tab group widget with synthetic input and checks the two things it produces:
// rectangles computed from the tab texts, and the calls it makes on its manager. The rig fills a
// dock node with panels, builds the group on a test form and syncs the node into it. Events then
// go to the group, and the recording manager logs each call as text. Take() hands over that log,
// so a test compares a whole gesture with one string, where order and missing calls count as much
// as the calls present.
struct TGroupRig {
  TTestForm Host{600, 300};
  TRecordingManager Manager;
  TScriptedPlatform Platform;
  TzefDockTabNode Node{"g1"};
  TzefDockTabGroup* Group;

  TGroupRig(std::vector<std::pair<std::string, std::string>> APanels, float AWidth = 400, int AActive = 0) {
    for (auto& [id, caption] : APanels) {
      Manager.AddPanel(id, caption);
      // The index -1 appends, so tab positions follow the order of APanels; the tests rely on this
      // when they address a tab by index.
      Node.Insert(-1, id);
    }
    Node.SetActiveIndex(AActive);
    Group = new TzefDockTabGroup(Host.Form.get(), &Manager);
    Group->SetParent(Host.Form.get());
    Group->SetBounds(0, 0, AWidth, 200);
    // Sync reads the node, so the panels and the active index must be in place before it. A later
    // change to the node or to header visibility needs another Sync.
    Group->Sync(Node);
    Manager.Node = &Node;
    Manager.Group = Group;
    // This is the position the manager sees in DragBegin(a,500,600). It is deliberately unrelated
    // to the event coordinates, so the logs show which of the two a dock drag reports.
    Platform.Pointer = {500, 600};
  }
  // Reads the rectangle afresh on each call, so during a reorder it gives the tab's current place.
  // Keep the result in a local where the place at press time is wanted. With tabs from 3 to 30 the
  // centre lies at y 16.5.
  TPointF Centre(const std::string& id) {
    const TRectF r = Group->TabRectOf(id);
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
};

// Measures with the installed font, so the expected tab widths hold on machines whose font metrics
// differ.
float BoldWidth(const std::string& s) {
  TTextLayout l;
  l.Font.Style = fsBold;
  l.Text = s;
  return l.TextWidth();
}

}  // namespace

TEST(DockTabGroup, TabAndCloseRectangles) {
  // Three width cases: a normal caption, an empty one that falls back to the panel id "b", and one
  // long enough to reach the upper limit.
  TGroupRig rig({{"a", "Alpha"}, {"b", ""}, {"c", "Ein sehr langer Titel für einen Reiter der zu breit ist"}});
  rig.Manager.FindPanel("b")->SetCanClose(false);
  // Closability is part of the tab width, so the tabs are laid out again after the change.
  rig.Group->InvalidateTabs();
  float x = 2;
  const struct {
    const char* Id;
    std::string Caption;
    bool Closable;
  } tabs[] = {{"a", "Alpha", true}, {"b", "b", false}, {"c", rig.Manager.FindPanel("c")->Caption(), true}};
  for (const auto& t : tabs) {
    // Text plus 20 pixels, plus 20 more for a close glyph, rounded up and then clamped. A closable
    // text 31.2 wide gives 71.2, so 72; an 8 pixel text without a glyph gives 28 and is raised to
    // 48.
    const float w = std::clamp(std::ceil(BoldWidth(t.Caption) + 20 + (t.Closable ? 20 : 0)), 48.0f, 240.0f);
    const TRectF r = rig.Group->TabRectOf(t.Id);
    EXPECT_FLOAT_EQ(r.Left, x) << t.Id;
    EXPECT_FLOAT_EQ(r.Right, x + w) << t.Id;
    EXPECT_EQ(r.Top, 3);
    EXPECT_EQ(r.Bottom, 30);
    const TRectF k = rig.Group->CloseRectOf(t.Id);
    if (t.Closable) {
      EXPECT_FLOAT_EQ(k.Left, r.Right - 21);
      // The glyph box is 16 pixels high and centred on the tab: 8.5 to 24.5 has its middle at
      // 16.5, as does 3 to 30.
      EXPECT_FLOAT_EQ(k.Top, 8.5f);
      EXPECT_FLOAT_EQ(k.Bottom, 24.5f);
    } else {
      EXPECT_TRUE(k.IsEmpty());
    }
    // Tabs touch without a gap, so the next one starts where this one ends.
    x += w;
  }
  EXPECT_FLOAT_EQ(rig.Group->TabRectOf("c").Right - rig.Group->TabRectOf("c").Left, 240);  // clamped
  EXPECT_FALSE(rig.Group->Overflow());
  EXPECT_TRUE(rig.Group->TabRectOf("zz").IsEmpty());
  // The content host leaves a one-pixel frame under the strip.
  const TRectF h = rig.Group->ContentHost()->BoundsRect();
  EXPECT_EQ(h.Left, 1);
  EXPECT_EQ(h.Top, 32);
  EXPECT_EQ(h.Right, 399);
  EXPECT_EQ(h.Bottom, 199);
  // Insert positions and marks follow the tab centres.
  EXPECT_EQ(rig.Group->InsertIndexAt({3, 0}), 0);
  // One pixel inside the right edge of "b" is past its centre, so the insert position is the one
  // after it.
  EXPECT_EQ(rig.Group->InsertIndexAt({rig.Group->TabRectOf("b").Right - 1, 0}), 2);
  EXPECT_EQ(rig.Group->InsertIndexAt({399, 0}), 3);
  // The mark is centred on the boundary between two tabs, 1.5 pixels to each side. Index 3 has no
  // tab to its right, so the next line measures from the end of the last tab.
  EXPECT_FLOAT_EQ(rig.Group->InsertMarkRect(1).Left, rig.Group->TabRectOf("b").Left - 1.5f);
  EXPECT_FLOAT_EQ(rig.Group->InsertMarkRect(3).Right, rig.Group->TabRectOf("c").Right + 1.5f);
  // Only the active tab's content is visible, inside the content host.
  EXPECT_TRUE(rig.Manager.FindPanel("a")->DockControl()->Visible());
  EXPECT_FALSE(rig.Manager.FindPanel("b")->DockControl()->Visible());
  // An inactive panel is parented to the content host as well; it is merely hidden.
  EXPECT_EQ(rig.Manager.FindPanel("c")->DockControl()->Parent(), rig.Group->ContentHost());
}

TEST(DockTabGroup, OverflowAdvancesTheFirstTab) {
  std::vector<std::pair<std::string, std::string>> panels;
  for (int i = 0; i < 8; ++i) panels.push_back({"p" + std::to_string(i), "Reiter Nummer " + std::to_string(i)});
  // Even at 48 pixels each, five tabs starting at x 2 end at 242, past the overflow button's left
  // edge at 234. Tab 6 can therefore be shown only if the first visible tab moves on from 0.
  TGroupRig rig(panels, 260, 6);
  EXPECT_TRUE(rig.Group->Overflow());
  const TRectF o = rig.Group->OverflowRect();
  EXPECT_EQ(o.Left, 260 - 26);
  EXPECT_EQ(o.Right, 258);
  EXPECT_GT(rig.Group->FirstVisible(), 0);
  EXPECT_FALSE(rig.Group->TabRectOf("p6").IsEmpty());  // the active tab is shown
  bool hidden = false;
  for (int i = rig.Group->FirstVisible(); i < 8; ++i) {
    const bool empty = rig.Group->TabRectOf("p" + std::to_string(i)).IsEmpty();
    if (hidden) {
      EXPECT_TRUE(empty) << i;  // after the first hidden tab all are hidden
    }
    hidden = hidden || empty;
  }
  for (int i = 0; i < rig.Group->FirstVisible(); ++i) EXPECT_TRUE(rig.Group->TabRectOf("p" + std::to_string(i)).IsEmpty());
  // Every tab shrank to the minimum width first.
  EXPECT_FLOAT_EQ(rig.Group->TabRectOf("p6").Right - rig.Group->TabRectOf("p6").Left, 48);
  // The pin takes 22 pixels more of the strip.
  rig.Group->SetShowPin(true);
  EXPECT_EQ(rig.Group->OverflowRect().Right, 258 - 22);

  // Choosing an entry of the overflow menu activates that tab.
  rig.Group->SetShowPin(false);
  // Starts at a value no menu can give. If the hook never runs, or its assertion returns early
  // from the lambda, the check for 8 entries still fails.
  int entries = -1;
  bool checked = false;
  // The hook has to be set before the press, because the open menu is operated from inside it.
  TPopupMenu::OnMenuShown = [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    entries = static_cast<int>(menu->actions().size());
    checked = menu->actions()[6]->isChecked();
    menu->setActiveAction(menu->actions()[2]);
    QTest::keyClick(menu, Qt::Key_Return);
  };
  // The rectangle o was taken while the pin was off, so it is valid again now that the pin is
  // hidden.
  Press(*rig.Group, o.Left + 5, 15);
  Release(*rig.Group, o.Left + 5, 15);
  // The hook is static and captures locals of this test by reference, so it must be cleared before
  // they go out of scope.
  TPopupMenu::OnMenuShown = nullptr;
  EXPECT_EQ(entries, 8);  // every tab is listed
  EXPECT_TRUE(checked);
  EXPECT_EQ(rig.Manager.Take(), "TabActivate(p2)");
}

TEST(DockTabGroup, HeaderHiddenAndEmptyGroups) {
  {
    TGroupRig rig(std::vector<std::pair<std::string, std::string>>{{"only", "Nur"}});
    rig.Manager.FindPanel("only")->SetShowHeader(false);
    rig.Group->Sync(rig.Node);
    EXPECT_TRUE(rig.Group->HeaderRect().IsEmpty());
    EXPECT_TRUE(rig.Group->TabRectOf("only").IsEmpty());
    const TRectF h = rig.Group->ContentHost()->BoundsRect();
    // Without a header the one-pixel frame goes too, and the content fills the group from 0,0 to
    // its full height of 200.
    EXPECT_EQ(h.Left, 0);
    EXPECT_EQ(h.Top, 0);
    EXPECT_EQ(h.Bottom, 200);
  }
  TGroupRig rig(std::vector<std::pair<std::string, std::string>>{});
  EXPECT_EQ(rig.Group->HeaderRect().Bottom, 30);
  EXPECT_EQ(rig.Group->ContentHost()->BoundsRect().Top, 32);
  rig.Group->SetShowPin(true);
  Press(*rig.Group, 400 - 12, 15);  // the pin of a group without a valid active tab
  Press(*rig.Group, 100, 15);       // the strip outside every tab
  // With no active tab the pin still reports its group, with an empty panel id. A press on the
  // bare strip activates the group instead of a tab.
  EXPECT_EQ(rig.Manager.Take(), "PinClick(g1,) GroupActivate(g1)");
  EXPECT_EQ(rig.Group->InsertMarkRect(0).Left, 0.5f);  // x = 2 when there is no tab
}

TEST(DockTabGroup, MouseCases) {
  const struct {
    const char* What;
    std::vector<std::pair<std::string, std::string>> Panels;
    std::function<void(TGroupRig&)> Prepare;
    std::function<void(TGroupRig&)> Act;
    std::string Calls;
  } cases[] = {
      {"press activates; moving 6 px inside the band reorders, leaving the band docks",
       {{"a", "Alpha"}, {"b", "Beta"}, {"c", "Gamma"}}, nullptr,
       [](TGroupRig& r) {
         const TPointF a = r.Centre("a");
         Press(*r.Group, a.X, a.Y);
         Move(*r.Group, a.X + 6, a.Y + 10, Qt::LeftButton);  // 17.x < 18 below the press: reorder
         const TPointF b = r.Centre("b");
         Move(*r.Group, b.X, a.Y, Qt::LeftButton);
         EXPECT_EQ(r.Group->PanelIds()[1], "a");
         Move(*r.Group, b.X, 30 + 19, Qt::LeftButton);  // beyond TabHeight + 18
         // Changed between two moves so that DragMove and DragEnd show 700,650. Both take the
         // platform pointer, not the position of the event.
         r.Platform.Pointer = {700, 650};
         Move(*r.Group, b.X, 80, Qt::LeftButton);
         Release(*r.Group, b.X, 80);
       },
       "TabActivate(a) TabReorder(a,1) DragBegin(a,500,600) DragMove(700,650) DragEnd(700,650)"},
      {"a move of 18 px or more below the press docks at once", {{"a", "Alpha"}, {"b", "Beta"}}, nullptr,
       [](TGroupRig& r) {
         const TPointF a = r.Centre("a");
         Press(*r.Group, a.X, a.Y);
         // This ends at y 34.5, well above the band limit of 48, so here the distance below the
         // press starts the drag.
         Move(*r.Group, a.X, a.Y + 18, Qt::LeftButton);
       },
       "TabActivate(a) DragBegin(a,500,600)"},
      {"a single tab docks after 5 px, not before", {{"a", "Alpha"}}, nullptr,
       [](TGroupRig& r) {
         const TPointF a = r.Centre("a");
         Press(*r.Group, a.X, a.Y);
         // Had 4 pixels been enough, the drag would begin here and the next move would be logged
         // as a DragMove.
         Move(*r.Group, a.X + 4, a.Y, Qt::LeftButton);
         Move(*r.Group, a.X + 5, a.Y, Qt::LeftButton);
       },
       "TabActivate(a) DragBegin(a,500,600)"},
      {"a panel that cannot move is activated, never dragged", {{"a", "Alpha"}, {"b", "Beta"}},
       [](TGroupRig& r) { r.Manager.FindPanel("a")->CanMove = false; },
       [](TGroupRig& r) {
         const TPointF a = r.Centre("a");
         Press(*r.Group, a.X, a.Y);
         // One move down and one sideways, each far past the thresholds, so that neither docking
         // nor reordering can start.
         Move(*r.Group, a.X, a.Y + 40, Qt::LeftButton);
         Move(*r.Group, a.X + 90, a.Y, Qt::LeftButton);
         Release(*r.Group, a.X, a.Y + 40);
       },
       "TabActivate(a)"},
      {"close released elsewhere closes nothing; on the glyph it closes", {{"a", "Alpha"}, {"b", "Beta"}}, nullptr,
       [](TGroupRig& r) {
         const TRectF k = r.Group->CloseRectOf("b");
         Press(*r.Group, k.Left + 8, k.Top + 8);
         // A tab is at least 48 pixels wide and the glyph starts 21 before its right edge, so this
         // point is off the glyph but still on the tab. The log also shows that pressing the glyph
         // does not activate the tab.
         Release(*r.Group, k.Left - 20, k.Top + 8);
         Press(*r.Group, k.Left + 8, k.Top + 8);
         Release(*r.Group, k.Left + 9, k.Top + 9);
       },
       "TabClose(b)"},
      {"middle click closes only closable tabs", {{"a", "Alpha"}, {"b", "Beta"}},
       [](TGroupRig& r) { r.Manager.FindPanel("a")->SetCanClose(false); },
       [](TGroupRig& r) {
         Press(*r.Group, r.Centre("a").X, 15, Qt::MiddleButton);
         Press(*r.Group, r.Centre("b").X, 15, Qt::MiddleButton);
         Press(*r.Group, r.Centre("b").X, 15, Qt::RightButton);  // right: nothing
       },
       "TabClose(b)"},
      {"Escape cancels a dock drag and does nothing otherwise", {{"a", "Alpha"}}, nullptr,
       [](TGroupRig& r) {
         Key(*r.Group, Qt::Key_Escape);
         const TPointF a = r.Centre("a");
         Press(*r.Group, a.X, a.Y);
         Move(*r.Group, a.X, a.Y + 60, Qt::LeftButton);
         Key(*r.Group, Qt::Key_Escape);
         EXPECT_EQ(r.Group->DragState(), tdsNone);
         Release(*r.Group, a.X, a.Y + 60);  // the drag is over: no second end
       },
       "TabActivate(a) DragBegin(a,500,600) DragEnd(0,0,cancel)"},
      {"double click floats or docks", {{"a", "Alpha"}, {"b", "Beta"}}, nullptr,
       [](TGroupRig& r) { DoubleClick(*r.Group, r.Centre("b").X, 15); },
       "TabActivate(b) TabDoubleClick(b)"},
      {"the pin reports the active panel", {{"a", "Alpha"}, {"b", "Beta"}},
       [](TGroupRig& r) { r.Group->SetShowPin(true); },
       [](TGroupRig& r) { Press(*r.Group, 400 - 12, 15); },
       "PinClick(g1,a)"},
  };
  for (const auto& c : cases) {
    TGroupRig rig(c.Panels);
    // Cases without preparation hold an empty std::function, and calling that would throw.
    if (c.Prepare) c.Prepare(rig);
    // Prepare may change closability or the pin, which shape the strip, so the layout is refreshed
    // before Act reads positions.
    rig.Group->InvalidateTabs();
    c.Act(rig);
    EXPECT_EQ(rig.Manager.Take(), c.Calls) << c.What;
  }
}

TEST(DockTabGroup, HoverAndCursor) {
  TGroupRig rig(std::vector<std::pair<std::string, std::string>>{{"a", "Alpha"}, {"b", "Beta"}});
  const TRectF k = rig.Group->CloseRectOf("b");
  Move(*rig.Group, k.Left + 8, k.Top + 8);
  EXPECT_EQ(rig.Group->Cursor(), crHandPoint);
  // Still on the same tab but off the glyph: the hand cursor belongs to the glyph, not to the
  // whole tab.
  Move(*rig.Group, rig.Group->TabRectOf("b").Left + 3, 15);
  EXPECT_EQ(rig.Group->Cursor(), crDefault);
  Leave(*rig.Group);
  EXPECT_EQ(rig.Manager.Take(), "");  // hover never reaches the manager
}
