// The dock layout model: ids, docking, removal, floating sites, auto-hide lists, notifications.
#include <gtest/gtest.h>

#include <string>

#include "ui/dock/model/zefDockManager.Layout.h"

namespace {

// Each test gets a fresh layout and counts its notifications in Changes. Tests set the counter
// back to 0 after their preparation, so that only the steps under test count.
struct TLayoutFixture : ::testing::Test {
  TzefDockLayout L;
  int Changes = 0;
  void SetUp() override {
    L.OnChange = [this](TzefDockLayout* ASender) {
      EXPECT_EQ(ASender, &L);
      ++Changes;
    };
  }
  TzefDockSplitNode* RootSplit() const {
    EXPECT_TRUE(L.Main()->Root() && L.Main()->Root()->IsSplit());
    return static_cast<TzefDockSplitNode*>(L.Main()->Root());
  }
  std::string GroupOf(const char* APanel) const {
    TzefDockTabNode* g = L.FindTabNode(APanel);
    return g ? g->Id() : std::string("-");
  }
};

// A short picture of a tree: groups as id[panels], splits as H(...) / V(...) with sizes.
std::string Picture(const TzefDockNode* ANode) {
  if (!ANode) return "nil";
  char size[32];
  // Four significant digits are enough for shares such as 0.5625 and hide rounding noise. The size
  // follows the closing bracket, so "g1[a]0.75" is a group with three quarters of its split.
  std::snprintf(size, sizeof size, "%.4g", ANode->Size);
  if (!ANode->IsSplit()) {
    auto* g = static_cast<const TzefDockTabNode*>(ANode);
    std::string s = g->Id() + "[";
    for (int i = 0; i < g->Count(); ++i) s += (i ? "," : "") + g->GetPanel(i);
    return s + "]" + size;
  }
  auto* sp = static_cast<const TzefDockSplitNode*>(ANode);
  std::string s = sp->Orientation == doVertical ? "V(" : "H(";
  for (int i = 0; i < sp->Count(); ++i) s += (i ? " " : "") + Picture(sp->GetChild(i));
  return s + ")" + size;
}

}  // namespace

TEST(DockIds, RuleAndMessage) {
  // The limit of 128 is inclusive, and "." and "-" may stand inside an id but not at its start.
  // The literal for "über" is in two pieces because "b" and "e" are hex digits and would otherwise
  // be read as part of the \xBC escape.
  const struct {
    std::string Id;
    bool Valid;
  } cases[] = {
      {"", false},           {std::string(128, 'a'), true}, {std::string(129, 'a'), false},
      {"panel.main-2", true}, {"_x", true},                  {".x", false},
      {"-x", false},         {"a b", false},                {"a/b", false},
      {"\xC3\xBC" "ber", false},  // "über"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidDockId(c.Id), c.Valid) << c.Id;
    if (c.Valid) {
      EXPECT_NO_THROW(CheckDockId(c.Id));
    }
  }
  try {
    CheckDockId("a b");
    // Reached only when nothing was thrown; without it a missing exception would pass unnoticed.
    FAIL();
  } catch (const EzefDockError& e) {
    EXPECT_EQ(e.Message(),
              "Ungültige Id \"a b\": erlaubt sind A\xE2\x80\x93Z, a\xE2\x80\x93z, 0\xE2\x80\x93" "9, \"_\", \".\" und \"-\" "
              "(höchstens 128 Zeichen).");
  }
}

TEST(DockIds, NamesAndOrientations) {
  const struct {
    const char* Text;
    bool Ok;
    TzefDockOrientation O;
  } cases[] = {{"horizontal", true, doHorizontal}, {"VERTICAL", true, doVertical}, {"HoRiZoNtAl", true, doHorizontal},
               {"vert", false, doHorizontal},      {" vertical", false, doHorizontal}, {"vertical ", false, doHorizontal},
               {"", false, doHorizontal}};
  for (const auto& c : cases) {
    // Starts as the value that no failing case expects, which shows that a failed parse sets
    // doHorizontal instead of leaving the variable alone.
    TzefDockOrientation o = doVertical;
    EXPECT_EQ(TryParseDockOrientation(c.Text, o), c.Ok) << c.Text;
    EXPECT_EQ(o, c.O) << c.Text;
  }
  const char* names[] = {"left", "top", "right", "bottom", "center", "float"};
  // The enumerators have to follow each other in the order of the names array, since each value is
  // its index.
  for (int p = dkLeft; p <= dkFloat; ++p) EXPECT_STREQ(DockPositionName(static_cast<TzefDockPosition>(p)), names[p]);
  for (TzefDockPosition p : {dkCenter, dkFloat}) {
    EXPECT_FALSE(IsVerticalDockPosition(p));
    EXPECT_FALSE(IsLeadingDockPosition(p));
  }
  EXPECT_TRUE(IsVerticalDockPosition(dkBottom));
  EXPECT_TRUE(IsLeadingDockPosition(dkTop));
  EXPECT_FALSE(IsLeadingDockPosition(dkRight));
}

TEST_F(TLayoutFixture, FirstDocksBuildOneSplit) {
  EXPECT_EQ(Picture(L.Main()->Root()), "nil");
  EXPECT_EQ(L.FindTabNode("a"), nullptr);
  TzefDockTabNode* g1 = L.DockPanel("a", dkCenter, nullptr, nullptr, -1, 0);
  EXPECT_EQ(g1->Id(), "g1");
  EXPECT_EQ(L.ActiveGroupId(), "g1");
  EXPECT_EQ(g1->ActivePanel(), "a");
  EXPECT_EQ(Changes, 1);
  // A fraction of 0 at the edge of a site stands for a quarter.
  L.DockPanel("b", dkRight, nullptr, nullptr, -1, 0);
  EXPECT_EQ(Picture(L.Main()->Root()), "H(g1[a]0.75 g2[b]0.25)1");
  // The root already runs horizontally, so the new group joins it instead of nesting. It takes a
  // quarter, and the others shrink to three quarters of their shares: 0.75 to 0.5625 and 0.25 to
  // 0.1875.
  L.DockPanel("c", dkRight, nullptr, nullptr, -1, 0);
  EXPECT_EQ(Picture(L.Main()->Root()), "H(g1[a]0.5625 g2[b]0.1875 g3[c]0.25)1");
  EXPECT_EQ(Changes, 3);
  EXPECT_EQ(L.ActiveGroupId(), "g3");
}

TEST_F(TLayoutFixture, DockingTable) {
  // Each case starts from "a" in g1 and "b" right of it (0.75/0.25), then docks once.
  const struct {
    const char* Panel;
    TzefDockPosition Pos;
    const char* TargetOf;  // the group holding this panel is the target, "" for none
    // The tab position for dkCenter, where -1 appends.
    int Index;
    // The share of the new group. 0 picks the default: half beside a target group, a quarter at
    // the edge of the site.
    double Fraction;
    const char* Tree;
    int Changes;
  } cases[] = {
      {"c", dkBottom, "a", -1, 0, "H(V(g1[a]0.5 g3[c]0.5)0.75 g2[b]0.25)1", 1},
      {"c", dkTop, "a", -1, 0.99, "H(V(g3[c]0.95 g1[a]0.05)0.75 g2[b]0.25)1", 1},
      {"c", dkLeft, "b", -1, 0.01, "H(g1[a]0.75 g3[c]0.0125 g2[b]0.2375)1", 1},
      {"c", dkCenter, "a", 0, 0, "H(g1[c,a]0.75 g2[b]0.25)1", 1},
      {"c", dkCenter, "", -1, 0, "H(g1[a,c]0.75 g2[b]0.25)1", 1},
      {"c", dkLeft, "", -1, 0, "H(g3[c]0.25 g1[a]0.5625 g2[b]0.1875)1", 1},
      // The only panel of its group, docked at an edge of that group: nothing happens.
      {"b", dkLeft, "b", -1, 0, "H(g1[a]0.75 g2[b]0.25)1", 0},
      // Moving a panel into another group removes the emptied one.
      {"b", dkCenter, "a", -1, 0, "g1[a,b]1", 1},
      {"a", dkBottom, "b", -1, 0, "V(g2[b]0.5 g3[a]0.5)1", 1},
  };
  // Across the parent's direction a new split takes over the target's share, as in V(...)0.75.
  // Along it the group joins the parent and divides the target's share. Fractions are held within
  // 0.05 and 0.95, so 0.01 of b's 0.25 becomes 0.0125 and leaves 0.2375. With dkCenter and no
  // target, "c" joins g1, the first group, although "b" was docked last.
  for (const auto& c : cases) {
    TzefDockLayout l;
    l.DockPanel("a", dkCenter, nullptr, nullptr, -1, 0);
    l.DockPanel("b", dkRight, nullptr, nullptr, -1, 0);
    int changes = 0;
    // Attached after the two preparing docks, so only the dock under test is counted.
    l.OnChange = [&](TzefDockLayout*) { ++changes; };
    TzefDockTabNode* target = *c.TargetOf ? l.FindTabNode(c.TargetOf) : nullptr;
    l.DockPanel(c.Panel, c.Pos, target, nullptr, c.Index, c.Fraction);
    EXPECT_EQ(Picture(l.Main()->Root()), c.Tree) << c.Panel << " " << DockPositionName(c.Pos) << " " << c.TargetOf;
    EXPECT_EQ(changes, c.Changes) << c.Tree;
  }
}

TEST_F(TLayoutFixture, SelfDocksAndTabMoves) {
  L.DockPanel("a", dkCenter, nullptr, nullptr, -1, 0);
  // The site's only panel docked at the site's edge changes nothing.
  L.DockPanel("a", dkRight, nullptr, nullptr, -1, 0);
  EXPECT_EQ(Changes, 1);
  L.DockPanel("b", dkCenter, nullptr, nullptr, -1, 0);
  L.DockPanel("c", dkCenter, nullptr, nullptr, -1, 0);
  Changes = 0;
  // An index past the end means the last place. A move within the same group also activates the
  // panel and fires once.
  L.DockPanel("a", dkCenter, L.FindTabNode("a"), nullptr, 99, 0);
  EXPECT_EQ(Picture(L.Main()->Root()), "g1[b,c,a]1");
  EXPECT_EQ(L.FindTabNode("a")->ActivePanel(), "a");
  EXPECT_EQ(Changes, 1);
  // dkFloat is no place to dock; floating goes through FloatPanel.
  EXPECT_THROW(L.DockPanel("x", dkFloat, nullptr, nullptr, -1, 0), EzefDockError);
  EXPECT_THROW(L.DockPanel("a b", dkLeft, nullptr, nullptr, -1, 0), EzefDockError);
  // A group that belongs to no site, so the layout has to refuse it as a target.
  TzefDockTabNode stray("zz");
  try {
    L.DockPanel("x", dkLeft, &stray, nullptr, -1, 0);
    FAIL();
  } catch (const EzefDockError& e) {
    EXPECT_EQ(e.Message(), "Die Zielgruppe gehört nicht zu diesem Layout.");
  }
  TzefDockTabNode other("zz2");
  try {
    L.ReplaceNode(&stray, &other);
    FAIL();
  } catch (const EzefDockError& e) {
    EXPECT_EQ(e.Message(), "Knoten gehört zu keiner Dockfläche.");
  }
  // Still 1 from the tab move: none of the refused calls fired a notification.
  EXPECT_EQ(Changes, 1);
}

TEST(DockTabGroup, ActiveTabAfterRemoveAndMove) {
  // When the active tab goes, its right neighbour takes over, or the left one if it was last. When
  // a tab before it goes, the index drops from 2 to 1 so that "c" stays active. Removing an
  // unknown panel changes nothing.
  const struct {
    int Active;
    const char* Remove;
    const char* ActiveAfter;
  } removals[] = {{1, "b", "c"}, {2, "c", "b"}, {2, "a", "c"}, {0, "c", "a"}, {1, "x", "b"}};
  for (const auto& r : removals) {
    TzefDockTabNode g("g1");
    for (const char* id : {"a", "b", "c"}) g.Insert(-1, id);
    g.SetActiveIndex(r.Active);
    g.Remove(r.Remove);
    EXPECT_EQ(g.ActivePanel(), r.ActiveAfter) << r.Remove;
  }
  TzefDockTabNode g("g1");
  for (const char* id : {"a", "b", "c"}) g.Insert(-1, id);
  g.Insert(0, "b");  // already there: stays where it is
  EXPECT_EQ(g.PanelsArray(), (std::vector<std::string>{"a", "b", "c"}));
  // The target index is cut to the last place, and the moved tab ends up active.
  g.Move(0, 99);
  EXPECT_EQ(g.PanelsArray(), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(g.ActivePanel(), "a");
  // A source index that does not exist is ignored, whereas GetPanel below throws for one.
  g.Move(5, 0);
  EXPECT_EQ(g.PanelsArray(), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_THROW(g.GetPanel(3), EListError);
  g.Remove("a");
  g.Remove("b");
  g.Remove("c");
  // An empty group has no active index and answers with "" instead of throwing.
  EXPECT_EQ(g.ActiveIndex(), -1);
  EXPECT_EQ(g.ActivePanel(), "");
}

TEST_F(TLayoutFixture, RemovalsCollapseSplitsAndSites) {
  L.DockPanel("a", dkCenter, nullptr, nullptr, -1, 0);
  L.DockPanel("b", dkBottom, L.FindTabNode("a"), nullptr, -1, 0.3);
  L.DockPanel("c", dkRight, nullptr, nullptr, -1, 0);
  EXPECT_EQ(Picture(L.Main()->Root()), "H(V(g1[a]0.7 g2[b]0.3)0.75 g3[c]0.25)1");
  Changes = 0;
  // Removing "b" empties g2, which leaves the vertical split with a single child. The split
  // disappears, and g1 inherits its share of 0.75 rather than keeping its own 0.7.
  EXPECT_TRUE(L.RemovePanel("b"));
  EXPECT_EQ(Picture(L.Main()->Root()), "H(g1[a]0.75 g3[c]0.25)1");
  EXPECT_EQ(L.ActiveGroupId(), "g3");
  EXPECT_TRUE(L.RemovePanel("c"));
  EXPECT_EQ(Picture(L.Main()->Root()), "g1[a]1");
  EXPECT_EQ(L.ActiveGroupId(), "");  // g3 is gone
  // An unknown panel gives false and no notification, so the count below covers the two real
  // removals.
  EXPECT_FALSE(L.RemovePanel("zz"));
  EXPECT_EQ(Changes, 2);

  TzefDockSite* f = L.FloatPanel("p", TRectF{10, 10, 210, 110}, false);
  EXPECT_EQ(f->Id(), "f1");
  // The ids of the removed groups g2 and g3 are not used again.
  EXPECT_EQ(L.FindTabNode("p")->Id(), "g4");
  // A floating site goes with its last panel, and the active group is cleared along with it.
  EXPECT_TRUE(L.RemovePanel("p"));
  EXPECT_EQ(L.FloatingCount(), 0);
  EXPECT_EQ(L.ActiveGroupId(), "");
  EXPECT_THROW(L.GetFloatingSite(0), EListError);
}

TEST_F(TLayoutFixture, FloatingInnerSites) {
  L.DockPanel("a", dkCenter, nullptr, nullptr, -1, 0);
  TzefDockSite* f1 = L.FloatPanel("p", TRectF{0, 0, 100, 100}, true);
  EXPECT_TRUE(f1->Inner());
  Changes = 0;
  // The only panel of an inner site, floated as inner again: the site just moves.
  EXPECT_EQ(L.FloatPanel("p", TRectF{5, 6, 305, 206}, true), f1);
  EXPECT_EQ(f1->Bounds.Left, 5);
  EXPECT_EQ(L.FloatingCount(), 1);
  EXPECT_EQ(Changes, 1);
  // As a separate window it gets a new site, and the emptied one disappears.
  TzefDockSite* f2 = L.FloatPanel("p", TRectF{0, 0, 100, 100}, false);
  EXPECT_EQ(f2->Id(), "f2");
  EXPECT_FALSE(f2->Inner());
  EXPECT_EQ(L.FloatingCount(), 1);
  // Site ids are found without regard to case.
  EXPECT_EQ(L.FindSite("F2"), f2);
  EXPECT_EQ(L.SiteOf(L.FindTabNode("p")), f2);
  EXPECT_EQ(Changes, 2);
  // Docking a floating panel back into the main site removes its site.
  L.DockPanel("p", dkLeft, nullptr, nullptr, -1, 0);
  EXPECT_EQ(L.FloatingCount(), 0);
  // The panels are listed in tree order, and "p" was docked to the left of "a".
  EXPECT_EQ(L.PanelIds(), (std::vector<std::string>{"p", "a"}));
}

TEST_F(TLayoutFixture, AutoHideLists) {
  L.DockPanel("a", dkCenter, nullptr, nullptr, -1, 0);
  L.DockPanel("b", dkCenter, nullptr, nullptr, -1, 0);
  L.DockPanel("c", dkCenter, nullptr, nullptr, -1, 0);
  L.DockPanel("d", dkRight, nullptr, nullptr, -1, 0);
  Changes = 0;
  // The whole group goes to the list, not just one tab, and fires once. Its id becomes the shared
  // key by which the panels are later taken back together. The size of 10 is raised to the minimum
  // of 40.
  L.AutoHideGroup(L.FindTabNode("a"), dkLeft, 10);
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Picture(L.Main()->Root()), "g2[d]1");
  ASSERT_EQ(L.AutoHideCount(dkLeft), 3);
  EXPECT_EQ(L.AutoHideItem(dkLeft, 0).Size, 40);
  EXPECT_EQ(L.AutoHideItem(dkLeft, 2).GroupKey, "g1");
  // Starts with a different side, so dkLeft can only come from the call.
  TzefDockPosition side = dkBottom;
  EXPECT_TRUE(L.IsAutoHidden("B", side));
  EXPECT_EQ(side, dkLeft);
  L.SetAutoHideSize("b", 25);
  EXPECT_EQ(L.AutoHideItem(dkLeft, 1).Size, 40);
  // The size belongs to the single panel: "a" from the same group stays at 40.
  L.SetAutoHideSize("b", 300);
  EXPECT_EQ(L.AutoHideItem(dkLeft, 0).Size, 40);
  // Changing a hidden panel's size fires no notification.
  EXPECT_EQ(Changes, 1);

  TzefDockAutoHideRestore r;
  // Any panel of the group can name it. The restored size is that of the named panel, 300 for "b",
  // and not the 40 of the first one.
  EXPECT_TRUE(L.TakeAutoHideGroup("b", r));
  EXPECT_EQ(r.PanelIds, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(r.Side, dkLeft);
  EXPECT_EQ(r.Size, 300);
  EXPECT_EQ(L.AutoHideCount(dkLeft), 0);
  EXPECT_EQ(Changes, 2);
  // A mark to show that a failed call leaves Side alone, although it does empty PanelIds.
  r.Side = dkBottom;
  EXPECT_FALSE(L.TakeAutoHideGroup("b", r));
  EXPECT_EQ(r.Side, dkBottom);
  EXPECT_TRUE(r.PanelIds.empty());

  L.AutoHideGroup(L.FindTabNode("d"), dkTop, 100);
  L.DockPanel("d", dkCenter, nullptr, nullptr, -1, 0);  // docking takes it out of the list
  EXPECT_FALSE(L.IsAutoHidden("d"));
  // Panels can be hidden at the four edges only, so dkCenter is refused.
  EXPECT_THROW(L.AutoHideGroup(L.FindTabNode("d"), dkCenter, 100), EzefDockError);
  L.FloatPanel("f", TRectF{0, 0, 100, 100}, false);
  try {
    L.AutoHideGroup(L.FindTabNode("f"), dkLeft, 100);
    FAIL();
  } catch (const EzefDockError& e) {
    EXPECT_EQ(e.Message(), "Automatisch ausblenden ist nur in der Hauptfläche möglich.");
  }
}

TEST_F(TLayoutFixture, RetainClearAndUpdateBrackets) {
  // Four changes follow inside the bracket, and they reach the handler as one notification when it
  // closes.
  L.BeginUpdate();
  L.DockPanel("a", dkCenter, nullptr, nullptr, -1, 0);
  L.DockPanel("b", dkRight, nullptr, nullptr, -1, 0);
  L.DockPanel("c", dkBottom, nullptr, nullptr, -1, 0);
  L.AutoHideGroup(L.FindTabNode("c"), dkBottom, 100);
  EXPECT_EQ(Changes, 0);
  L.EndUpdate();
  EXPECT_EQ(Changes, 1);
  L.EndUpdate();  // already closed
  EXPECT_EQ(Changes, 1);
  // Works on the tree and the auto-hide lists alike: "a" and the hidden "c" both go, in one
  // notification. The emptied g1 takes the split with it.
  L.RetainPanels({"b"});
  EXPECT_EQ(Picture(L.Main()->Root()), "g2[b]1");
  EXPECT_EQ(L.AutoHideCount(dkBottom), 0);
  EXPECT_EQ(Changes, 2);
  // Removing panels does not set the counter back: g3 was used for "c", so g4 is next. Clear()
  // below does restart both counters.
  EXPECT_EQ(L.NextGroupId(), "g4");
  L.Clear();
  EXPECT_EQ(Changes, 3);
  EXPECT_EQ(L.Main()->Root(), nullptr);
  EXPECT_EQ(L.NextGroupId(), "g1");
  EXPECT_EQ(L.NextFloatId(), "f1");
}
