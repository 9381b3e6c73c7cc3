// The menu-bar mirror: the Qt menu bar read back for a sample ribbon, state updates without a
// rebuild, rebuilds on caption changes, clicks, and buttons freed under the bar.
#include "ui/ribbon/zefRibbon.MacMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <memory>

#include "platform/fmx/zefFmx.Clock.h"
#include "tests/ui/ribbon/RibbonContentSupport.h"
#include "ui/ribbon/zefRibbon.Backstage.h"
#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.Group.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.PopupMenu.h"
#include "ui/ribbon/zefRibbon.QuickStepsGroup.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"

namespace zefRibbon_MacMenu_test {

using namespace zef::test::ribbon;

namespace {

// Each test builds its own sample ribbon, with pages out of order, groups of different sizes, a
// badge and nested drop-downs, and lays it out so that the mirror fills the form's QMenuBar. The
// tests read that bar back through Top and Texts, trigger its QActions and check the click counter
// or the backstage's active index. After changing the ribbon they call Refresh, which either
// updates the existing actions or rebuilds the bar, so a QAction pointer is good only until the
// next rebuild. The fake backstage offers two fixed sections and records which one was activated.
class TFakeBackstage : public TControl, public IZefRibbonMacMenuBackstage {
 public:
  using TControl::TControl;
  std::vector<TZefRibbonMacBackstageSection> MacMenuSections() override {
    return {{nullptr, "Öffnen", "", {}}, {nullptr, "Optionen", "", {}}};
  }
  // One bottom item out of two sections makes the last, index 1, the bottom one: "Optionen" goes
  // to the application menu, "Öffnen" stays in the file menu.
  int32_t MacMenuBottomItemCount() override { return 1; }
  bool MacMenuBottomReverseOrder() override { return false; }
  std::vector<std::string> MacMenuItems() override { return {}; }
  void MacMenuSetActiveIndex(int32_t AIndex) override { Active = AIndex; }
  void MacMenuRunAction(int32_t, int32_t) override {}
  void MacMenuItemClick(int32_t, const std::string&) override {}
  // Starts at -1, which is no section's index, so a test can tell an activation from none.
  int32_t Active = -1;
};

struct TSample {
  TShownForm Form{900, 400};
  TZefRibbon* Ribbon = nullptr;
  TFakeBackstage* Backstage = nullptr;
  TZefRibbonButton* First = nullptr;
  TZefRibbonButton* Badged = nullptr;
  int Clicks = 0;

  TZefRibbonPage* Page(const char* ACaption, int32_t ATabIndex) {
    auto* p = new TZefRibbonPage(Ribbon);
    p->SetCaption(ACaption);
    p->SetTabIndex(ATabIndex);
    p->SetParent(Ribbon);
    return p;
  }
  TZefRibbonGroup* Group(TZefRibbonPage* APage, const char* ACaption, int AButtons) {
    auto* g = new TZefRibbonGroup(APage);
    g->SetCaption(ACaption);
    g->SetParent(APage);
    for (int i = 0; i < AButtons; ++i) Button(g, (std::string(ACaption) + " " + std::to_string(i)).c_str());
    return g;
  }
  TZefRibbonButton* Button(TFmxObject* AParent, const char* ACaption) {
    auto* b = new TZefRibbonButton(AParent);
    b->SetCaption(ACaption);
    // The handler captures this, so the sample must stay at its address while its buttons can be
    // clicked.
    b->OnClick = [this](TControl*) { ++Clicks; };
    b->SetParent(AParent);
    return b;
  }

  TSample() {
    // The mirror serves the main form only, so this has to be set before the layout at the end of
    // the constructor.
    Application().SetMainForm(Form.get());
    Ribbon = new TZefRibbon(Form.get());
    Ribbon->SetParent(Form.get());
    Ribbon->SetAppButtonCaption("Datei");
    Backstage = new TFakeBackstage(Form.get());
    Ribbon->SetBackstage(Backstage);
    // Pages are created in reverse, so the bar can only come out right by tab index: 1, 2, and the
    // negative one last.
    TZefRibbonPage* last = Page("Letzte", -1);
    TZefRibbonPage* second = Page("Zweite", 2);
    TZefRibbonPage* first = Page("Erste", 1);
    Group(first, "Vier", 4);
    // First group, first button: "Vier 0". The cast relies on the group's first child being a
    // button.
    First = static_cast<TZefRibbonButton*>(first->Children(0)->Children(0));
    Group(first, "Fünf", 5);
    auto* steps = new TZefRibbonQuickStepsGroup(second);
    steps->SetCaption("Schritte");
    steps->SetParent(second);
    TZefRibbonGroup* deep = Group(last, "Tief", 0);
    // The bar mustn't take the caption over as it is: the "|" becomes a space and the badge
    // follows in brackets, giving "Zwei Wörter (3)".
    Badged = Button(deep, "Zwei|Wörter");
    Badged->SetBadge("3");
    // Drop-downs nested five deep: levels 0 to 4 are mirrored.
    TZefRibbonButton* opener = Badged;
    // Each round hangs a menu on the previous opener and makes its only button the next opener:
    // the badged button opens "Ebene 1", that one "Ebene 2", and so on to "Ebene 5", one level
    // deeper than the mirror goes.
    for (int level = 1; level <= 5; ++level) {
      auto* menu = new TZefRibbonPopupMenu(Form.get());
      menu->SetVisible(false);
      menu->SetParent(Form.get());
      opener->SetDropDownControl(menu);
      opener = Button(menu, ("Ebene " + std::to_string(level)).c_str());
    }
    // Switched on last, when pages, groups and backstage are complete, so the layout call that
    // follows attaches the mirror to a finished ribbon.
    Ribbon->SetPresentationMode(rpmMacToolbar);
    Ribbon->UpdateLayout();
  }
  // Runs before the Form member is destroyed, so the application never keeps a pointer to a dead
  // main form.
  ~TSample() { Application().SetMainForm(nullptr); }
  TZefRibbonMacMenu* Menu() const { return static_cast<TZefRibbonMacMenu*>(Ribbon->MacMenu()); }
  // Null while no mirror is attached. Top dereferences it unchecked and is for attached bars only.
  QMenuBar* Bar() { return FmxFormMenuBar(*Form.get()); }
  static std::vector<std::string> Texts(const QList<QAction*>& AActions) {
    std::vector<std::string> r;
    for (QAction* a : AActions) r.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return r;
  }
  // Index 0 is the application menu, 1 the file menu, then the pages in tab order, and help at the
  // end.
  QMenu* Top(int i) { return Bar()->actions()[i]->menu(); }
};

}  // namespace

TEST(RibbonMacMenu, MenuBarMirrorsTheRibbon) {
  TSample s;
  ASSERT_NE(s.Menu(), nullptr);
  ASSERT_TRUE(s.Menu()->Attached());
  ASSERT_NE(s.Bar(), nullptr);
  EXPECT_TRUE(s.Menu()->NativeMenuSet()) << ZefRibbonMacMenuDiagnostics;
  EXPECT_EQ(TSample::Texts(s.Bar()->actions()),
            (std::vector<std::string>{s.Form->Caption(), "Datei", "Erste", "Zweite", "Letzte", "Hilfe"}));
  // Application menu: the settings section with Ctrl+Comma; File menu: the regular section.
  QAction* settings = s.Top(0)->actions()[0];
  EXPECT_EQ(settings->text().toStdString(), "Einstellungen …");
  EXPECT_EQ(settings->shortcut().toString(QKeySequence::PortableText).toStdString(), "Ctrl+,");
  EXPECT_EQ(FmxShortCutText(4284), "Ctrl+,");
  // A section without actions appears as one item, its caption plus an ellipsis. With actions, as
  // in the last test, the actions take its place.
  EXPECT_EQ(TSample::Texts(s.Top(1)->actions()), std::vector<std::string>{"Öffnen …"});
  // Four buttons inline, five in a submenu.
  const auto first = TSample::Texts(s.Top(2)->actions());
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(first[0], "Vier 0");
  EXPECT_EQ(first[4], "Fünf");
  EXPECT_EQ(s.Top(2)->actions()[4]->menu()->actions().size(), 5);
  // The quick steps group without buttons: one compact item in its submenu.
  QMenu* steps = s.Top(3)->actions()[0]->menu();
  ASSERT_NE(steps, nullptr);
  EXPECT_EQ(TSample::Texts(steps->actions()), std::vector<std::string>{"Schritte"});
  // Badge and levels 0 to 4.
  QAction* a = s.Top(4)->actions()[0];  // one button: inline
  EXPECT_EQ(a->text().toStdString(), "Zwei Wörter (3)");
  int levels = 0;
  // Counts menus, not items: those holding "Ebene 1" to "Ebene 4" make 4. "Ebene 4" is level 4 and
  // has no submenu, which ends the loop.
  for (QMenu* m = a->menu(); m; m = m->actions()[0]->menu()) ++levels;
  EXPECT_EQ(levels, 4);
  EXPECT_EQ(TSample::Texts(s.Top(5)->actions()), std::vector<std::string>{"Hilfe anzeigen"});

  // A menu action runs the button; the settings item opens its section.
  s.Top(2)->actions()[0]->trigger();
  EXPECT_EQ(s.Clicks, 1);
  settings->trigger();
  EXPECT_EQ(s.Backstage->Active, 1);
}

TEST(RibbonMacMenu, StatesFollowWithoutRebuildCaptionsRebuild) {
  TSample s;
  // The counter is global and building the sample has already raised it, so only differences from
  // this value mean anything.
  const int32_t sets = ZefRibbonMacMenuSetCount;
  // Held across ten refreshes on purpose: the state checks below read this same action. After the
  // caption change it is fetched anew, because the rebuild may have replaced it.
  QAction* first = s.Top(2)->actions()[0];
  s.First->SetEnabled(false);
  s.First->SetChecked(true);
  for (int i = 0; i < 10; ++i) s.Menu()->Refresh();
  EXPECT_EQ(ZefRibbonMacMenuSetCount, sets);
  EXPECT_FALSE(first->isEnabled());
  EXPECT_TRUE(first->isChecked());
  s.First->SetCaption("Umbenannt");
  s.Menu()->Refresh();
  EXPECT_EQ(ZefRibbonMacMenuSetCount, sets + 1);
  EXPECT_EQ(s.Top(2)->actions()[0]->text().toStdString(), "Umbenannt");
}

TEST(RibbonMacMenu, FreedButtonLeavesAnInertAction) {
  TSample s;
  QAction* first = s.Top(2)->actions()[0];
  // The action outlives its button until the next Refresh, so triggering it in between must
  // neither reach the freed button nor count a click.
  delete s.First;
  first->trigger();  // before the next tick rebuilds the bar
  EXPECT_EQ(s.Clicks, 0);
  s.Menu()->Refresh();
  // The group now holds "Vier 1" to "Vier 3", so the rebuilt menu starts with the second button.
  EXPECT_EQ(s.Top(2)->actions()[0]->text().toStdString(), "Vier 1");
}

TEST(RibbonMacMenu, OnlyTheMainFormAndOnlyTheCompactPresentation) {
  TSample s;
  s.Ribbon->SetPresentationMode(rpmClassic);
  s.Ribbon->UpdateLayout();
  EXPECT_FALSE(s.Menu()->Attached());
  EXPECT_EQ(s.Bar(), nullptr);
  // A ribbon on a second form gets no mirror.
  TShownForm other(600, 300);
  // Same presentation and layout as the sample's ribbon. The only thing lacking is that its form
  // isn't the main form.
  auto* ribbon = new TZefRibbon(other.get());
  ribbon->SetParent(other.get());
  ribbon->SetPresentationMode(rpmMacToolbar);
  ribbon->UpdateLayout();
  EXPECT_FALSE(static_cast<TZefRibbonMacMenu*>(ribbon->MacMenu())->Attached());
  EXPECT_EQ(FmxFormMenuBar(*other.get()), nullptr);
  // Only a settings caption earns the shortcut; 0 stands for none.
  EXPECT_EQ(ZefRibbonMacSettingsShortCut("Settings"), 4284);
  EXPECT_EQ(ZefRibbonMacSettingsShortCut("Drucken"), 0);
}

TEST(RibbonMacMenu, RibbonBackstageSectionsAndActions) {
  TSample s;
  auto* backstage = new TZefRibbonBackstage(s.Form.get());
  backstage->SetParent(s.Form.get());
  backstage->SetVisible(false);
  // Of the three sections below, the last two, "Optionen" and "Beliebig", become bottom items,
  // which leaves "Öffnen" for the file menu.
  backstage->SetBottomMenuItemCount(2);
  auto section = [&](const char* ACaption, const char* AGlyph) {
    auto* sec = new TZefRibbonBackstageSection(backstage);
    sec->SetCaption(ACaption);
    sec->SetGlyph(AGlyph);
    sec->SetParent(backstage);
    return sec;
  };
  TZefRibbonBackstageSection* open = section("Öffnen", "folder_open");
  section("Optionen", "settings");
  section("Beliebig", "info");
  auto* action = new TZefRibbonBackstageAction(open);
  action->SetCaption("Zuletzt verwendet");
  action->SetParent(open);
  int actionRuns = 0;
  action->OnClick = [&](TControl*) { ++actionRuns; };
  s.Ribbon->SetBackstage(backstage);
  s.Menu()->Refresh();
  // The info section is the About item, the options section the settings item.
  EXPECT_EQ(TSample::Texts(s.Top(0)->actions()),
            (std::vector<std::string>{"Über " + s.Form->Caption(), "-", "Einstellungen …", "-"}));
  EXPECT_EQ(TSample::Texts(s.Top(1)->actions()), std::vector<std::string>{"Zuletzt verwendet"});
  s.Top(1)->actions()[0]->trigger();
  EXPECT_EQ(actionRuns, 1);
  action->SetEnabled(false);
  s.Menu()->Refresh();
  EXPECT_FALSE(s.Top(1)->actions()[0]->isEnabled());
  // Index 1, the file menu again. Qt ignores trigger() on a disabled action, so the count stays at
  // 1.
  s.Top(2 - 1)->actions()[0]->trigger();
  EXPECT_EQ(actionRuns, 1);
  // Item 2, after the About item and a separator. The index it activates is the section's place in
  // the backstage, 1, not its place in the menu.
  s.Top(0)->actions()[2]->trigger();
  EXPECT_EQ(backstage->ActiveIndex(), 1);
}

}  // namespace zefRibbon_MacMenu_test
