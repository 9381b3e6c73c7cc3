// The page's group layout: collapse by priority in one table of cases, the deferred layout that
// runs once for a burst of width changes (manual clock), and the reducing page: small forms,
// then one drop-down button per group whose menu runs the group's commands.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/fmx/zefFmx.Clock.h"
#include "tests/ui/ribbon/RibbonContentSupport.h"
#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.Group.h"
#include "ui/ribbon/zefRibbon.MenuButton.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.PopupMenu.h"

namespace {

// A group of a fixed preferred width; the page asks each group for it once per layout.
class TFixedGroup : public TZefRibbonGroup {
 public:
  TFixedGroup(TComponent* AOwner, float AWidth) : TZefRibbonGroup(AOwner), FixedWidth(AWidth) {}
  float PreferredWidth() const override {
    ++Asked;
    return FixedWidth;
  }
  float FixedWidth;
  mutable int Asked = 0;
};

struct TPageFixture {
  explicit TPageFixture(std::vector<float> AWidths, float APageWidth = 300) {
    Page.SetWidth(APageWidth);
    for (float w : AWidths) {
      auto* g = new TFixedGroup(&Page, w);
      g->SetParent(&Page);
      Groups.push_back(g);
    }
    Page.UpdateLayout();
  }
  std::vector<bool> Shown() const {
    std::vector<bool> v;
    for (auto* g : Groups) v.push_back(g->Visible());
    return v;
  }
  void Resize(float AWidth) {
    Page.SetWidth(AWidth);
    Page.UpdateLayout();
  }
  TZefRibbonPage Page{nullptr};
  std::vector<TFixedGroup*> Groups;
};

using TShown = std::vector<bool>;

}  // namespace

TEST(RibbonPageLayout, CollapseCases) {
  struct TCase {
    const char* Name;
    std::function<void()> Run;
  };
  const TCase cases[] = {
      {"300 wide with 120/120/120 shows two",
       [] {
         TPageFixture f({120, 120, 120});
         EXPECT_EQ(f.Shown(), (TShown{true, true, false}));
         EXPECT_TRUE(f.Groups[2]->FOverflowHidden);
         EXPECT_EQ(f.Groups[0]->Left(), 4);
         EXPECT_EQ(f.Groups[1]->Left(), 126);
         EXPECT_EQ(f.Groups[1]->Width(), 120);
         EXPECT_EQ(f.Groups[1]->Height(), 95);
         EXPECT_EQ(f.Page.ContentWidth(), 6 + 122 + 122);
       }},
      {"PriorityID 1 on the first: third goes, then second",
       [] {
         TPageFixture f({120, 120, 120});
         f.Groups[0]->SetPriorityID(1);
         EXPECT_EQ(f.Shown(), (TShown{true, true, false}));
         f.Resize(200);
         EXPECT_EQ(f.Shown(), (TShown{true, false, false}));
       }},
      {"PriorityID 9 on the first: it goes first",
       [] {
         TPageFixture f({120, 120, 120});
         f.Groups[0]->SetPriorityID(9);
         EXPECT_EQ(f.Shown(), (TShown{false, true, true}));
         EXPECT_EQ(f.Groups[1]->Left(), 4);
       }},
      {"a group wider than the page stays",
       [] {
         TPageFixture f({500});
         EXPECT_EQ(f.Shown(), (TShown{true}));
         EXPECT_EQ(f.Groups[0]->Width(), 500);
       }},
      {"widening brings groups back in reverse order",
       [] {
         TPageFixture f({120, 120, 120}, 130);
         EXPECT_EQ(f.Shown(), (TShown{true, false, false}));
         f.Resize(250);
         EXPECT_EQ(f.Shown(), (TShown{true, true, false}));
         f.Resize(372);
         EXPECT_EQ(f.Shown(), (TShown{true, true, true}));
         EXPECT_FALSE(f.Groups[2]->FOverflowHidden);
       }},
      {"a group hidden by the application stays hidden and does not count",
       [] {
         TPageFixture f({120, 120, 120});
         f.Groups[1]->SetVisible(false);
         f.Page.UpdateLayout();
         EXPECT_EQ(f.Shown(), (TShown{true, false, true}));
         EXPECT_FALSE(f.Groups[1]->FOverflowHidden);
         EXPECT_EQ(f.Groups[2]->Left(), 126);
         f.Resize(1000);
         EXPECT_FALSE(f.Groups[1]->Visible());
       }},
      {"ScrollBy 50 stays 0",
       [] {
         TPageFixture f({120, 120, 120, 120, 120});
         f.Page.ScrollBy(50);
         EXPECT_EQ(f.Page.ScrollOffset(), 0);
         EXPECT_FALSE(f.Page.NeedsScrolling());
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Run();
  }
}

TEST(RibbonPageLayout, WidthChangesWithin32MsLayOutOnce) {
  TFmxClock::SetManual(true);
  {
    TZefRibbonPage page(nullptr);
    EXPECT_EQ(page.Width(), 600);
    EXPECT_EQ(page.Height(), 96);
    std::vector<TFixedGroup*> groups;
    for (int i = 0; i < 3; ++i) {
      groups.push_back(new TFixedGroup(&page, 150));
      groups.back()->SetParent(&page);
    }
    page.UpdateLayout();
    auto layouts = [&] { return groups[0]->Asked; };
    const int before = layouts();
    for (int i = 1; i <= 10; ++i) {
      page.SetWidth(600.0f - 20.0f * static_cast<float>(i));
      TFmxClock::Advance(2);
    }
    EXPECT_EQ(layouts(), before);
    TFmxClock::Advance(32);
    EXPECT_EQ(layouts(), before + 1);
    TFmxClock::Advance(100);
    EXPECT_EQ(layouts(), before + 1);
    // 400 wide: three groups of 150 need 462, so the last one went.
    EXPECT_TRUE(groups[1]->Visible());
    EXPECT_FALSE(groups[2]->Visible());
    // Within half a pixel of the last layout nothing is deferred: it lays out at once.
    page.SetWidth(400.3f);
    EXPECT_EQ(layouts(), before + 2);
    // EnsureLaidOut lays out at once when the width moved, and the pending tick is dropped.
    page.SetWidth(700);
    EXPECT_EQ(layouts(), before + 2);
    page.EnsureLaidOut();
    EXPECT_EQ(layouts(), before + 3);
    EXPECT_TRUE(groups[2]->Visible());
    TFmxClock::Advance(50);
    EXPECT_EQ(layouts(), before + 3);
  }
  TFmxClock::SetManual(false);
}

namespace {

enum TForm3 { kFull, kSmall, kCollapsed, kHidden };
using TForms = std::vector<TForm3>;

// Three alike groups of three large buttons on a reducing page inside a shown form.
struct TReducingPage {
  TReducingPage() {
    Page = new TZefRibbonPage(Form.get());
    Page->SetParent(Form.get());
    Page->SetBounds(0, 0, 900, 100);
    Page->SetReduceGroups(true);
    for (int i = 0; i < 3; ++i) {
      auto* g = new TZefRibbonGroup(Page);
      g->SetCaption("Gruppe");
      g->SetParent(Page);
      for (const char* c : {"Öffnen", "Speichern", "Drucken"}) {
        auto* b = new TZefRibbonButton(g);
        b->SetCaption(c);
        b->SetGlyph("folder_thin");
        b->SetLayout(blLarge);
        b->TagString = std::string(c) + std::to_string(i);
        b->OnClick = [this](TControl* ASender) { Ran.push_back(ASender->TagString); };
        b->SetParent(g);
      }
      Groups.push_back(g);
    }
    Full = Groups[0]->PreferredWidth();
    // The small form: the same buttons laid out small from the start.
    TZefRibbonGroup small(nullptr);
    small.SetCaption("Gruppe");
    for (const char* c : {"Öffnen", "Speichern", "Drucken"}) {
      auto* b = new TZefRibbonButton(&small);
      b->SetCaption(c);
      b->SetGlyph("folder_thin");
      b->SetParent(&small);
    }
    Small = small.PreferredWidth();
    Collapsed = Groups[0]->CollapsedButton()->PreferredWidth();
  }
  void Resize(float AWidth) {
    Page->SetWidth(AWidth);
    Page->UpdateLayout();
  }
  TForms Forms() const {
    TForms v;
    for (TZefRibbonGroup* g : Groups)
      v.push_back(g->Visible() ? (g->SmallForm() ? kSmall : kFull) : g->FCollapsed ? kCollapsed : kHidden);
    return v;
  }
  // Shown groups and collapsed buttons lie inside the page, side by side, and every button of a
  // shown group inside its group.
  void ExpectNothingCutOff() const {
    float right = 0;
    for (TZefRibbonGroup* g : Groups) {
      const TControl* shown = g->Visible() ? static_cast<TControl*>(g) : g->FCollapsed ? g->CollapsedButtonIfAny() : nullptr;
      if (!shown) continue;
      ASSERT_TRUE(shown->Visible());
      EXPECT_GE(shown->Left(), right);
      EXPECT_LE(shown->Left() + shown->Width(), Page->Width());
      right = shown->Left() + shown->Width();
      if (!g->Visible()) continue;
      for (int32_t i = 0; i < g->ChildrenCount(); ++i) {
        auto* c = static_cast<TControl*>(g->Children(i));
        EXPECT_LE(c->Left() + c->Width(), g->Width()) << static_cast<TZefRibbonButton*>(c)->Caption();
        EXPECT_LE(c->Top() + c->Height(), g->Height());
      }
    }
  }
  zef::test::ribbon::TShownForm Form{1000, 200};
  TZefRibbonPage* Page;
  std::vector<TZefRibbonGroup*> Groups;
  std::vector<std::string> Ran;
  float Full = 0, Small = 0, Collapsed = 0;
};

}  // namespace

// Narrowing steps through the forms by collapse priority, rightmost first: small forms, then
// drop-down buttons, then hiding; widening gives every button its own large layout back.
TEST(RibbonPageLayout, ReducingPageStepsThroughTheForms) {
  TReducingPage p;
  ASSERT_LT(p.Small, p.Full);
  ASSERT_LT(p.Collapsed, p.Small);
  // The overflow button and its gap.
  const float F = p.Full + 2, S = p.Small + 2, C = p.Collapsed + 2, O = 32;
  struct TCase {
    float Width;
    TForms Forms;
  };
  const TCase cases[] = {
      {6 + 3 * F, {kFull, kFull, kFull}},
      {6 + 2 * F + S, {kFull, kFull, kSmall}},
      {6 + F + 2 * S, {kFull, kSmall, kSmall}},
      {6 + 3 * S, {kSmall, kSmall, kSmall}},
      {6 + 2 * S + C, {kSmall, kSmall, kCollapsed}},
      {6 + 3 * C, {kCollapsed, kCollapsed, kCollapsed}},
      {6 + 2 * C + O, {kCollapsed, kCollapsed, kHidden}},
      {6 + C + O, {kCollapsed, kHidden, kHidden}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Width);
    p.Resize(c.Width);
    EXPECT_EQ(p.Forms(), c.Forms);
    p.ExpectNothingCutOff();
    // One pixel less than a case needs takes the next step.
    // The groups behind the overflow button are the hidden ones, from left to right.
    std::vector<TZefRibbonGroup*> behind;
    for (size_t i = 0; i < c.Forms.size(); ++i)
      if (c.Forms[i] == kHidden) behind.push_back(p.Groups[i]);
    EXPECT_EQ(p.Page->OverflowGroups(), behind);
    TZefRibbonMenuButton* more = p.Page->OverflowButton();
    EXPECT_EQ(more && more->Visible(), !behind.empty());
    if (!behind.empty()) EXPECT_LE(more->Left() + more->Width(), c.Width);
    if (c.Width <= 6 + C + O) continue;
    p.Resize(c.Width - 1);
    EXPECT_NE(p.Forms(), c.Forms);
  }
  p.Resize(6 + 2 * S + C);
  EXPECT_TRUE(p.Groups[2]->FOverflowHidden);
  EXPECT_EQ(p.Groups[2]->CollapsedButtonIfAny()->Left(), 4 + 2 * S);
  EXPECT_EQ(p.Groups[2]->CollapsedButtonIfAny()->Caption(), "Gruppe");
  // Behind the overflow button, a group's item opens the group's menu as a submenu.
  p.Resize(6 + C + O);
  TZefRibbonMenuButton* more = p.Page->OverflowButton();
  more->ExecuteCommand(true);
  TZefRibbonPopupMenu* menu = p.Page->OverflowMenu();
  ASSERT_TRUE(menu->Visible());
  ASSERT_EQ(menu->ChildrenCount(), 2);
  auto* second = static_cast<TZefRibbonButton*>(menu->Children(0));
  EXPECT_EQ(second->Caption(), "Gruppe");
  second->ExecuteCommand(true);
  TZefRibbonPopupMenu* sub = p.Groups[1]->CollapsedMenu();
  ASSERT_TRUE(sub && sub->Visible());
  ASSERT_EQ(sub->ChildrenCount(), 3);
  static_cast<TZefRibbonButton*>(sub->Children(2))->ExecuteCommand(false);
  EXPECT_EQ(p.Ran, (std::vector<std::string>{"Drucken1"}));
  p.Resize(900);
  EXPECT_FALSE(menu->Visible());
  EXPECT_FALSE(more->Visible());
  EXPECT_EQ(p.Forms(), (TForms{kFull, kFull, kFull}));
  for (TZefRibbonGroup* g : p.Groups) {
    EXPECT_FALSE(g->CollapsedButtonIfAny()->Visible());
    for (int32_t i = 0; i < g->ChildrenCount(); ++i) {
      auto* b = static_cast<TZefRibbonButton*>(g->Children(i));
      EXPECT_EQ(b->Layout(), blLarge);
      EXPECT_FALSE(b->FSmallByGroup);
    }
  }
  // The priority decides as when hiding: PriorityID 9 on the first group reduces it first.
  p.Groups[0]->SetPriorityID(9);
  p.Resize(6 + 2 * F + S);
  EXPECT_EQ(p.Forms(), (TForms{kSmall, kFull, kFull}));
  // Without reducing, the page hides whole groups as before.
  p.Page->SetReduceGroups(false);
  EXPECT_EQ(p.Forms(), (TForms{kHidden, kFull, kFull}));
}

// The room a collapsed group leaves goes back to the groups first in priority: the first group,
// made small on the way, is shown in full again when that fits beside the collapsed one.
TEST(RibbonPageLayout, RoomLeftByACollapsedGroupGoesBackToTheFirst) {
  TReducingPage p;
  for (int i = 0; i < 6; ++i) {
    auto* b = new TZefRibbonButton(p.Groups[2]);
    b->SetCaption("Drucken");
    b->SetGlyph("folder_thin");
    b->SetLayout(blLarge);
    b->SetParent(p.Groups[2]);
  }
  const float F = p.Full + 2, S = p.Small + 2, C = p.Collapsed + 2;
  p.Resize(6 + F + S + C);
  EXPECT_EQ(p.Forms(), (TForms{kFull, kSmall, kCollapsed}));
  p.ExpectNothingCutOff();
}

// The drop-down of a collapsed group lists the group's visible buttons as they stand at the
// opening; an item runs its button, and an item of a drop-down button opens that button's menu.
TEST(RibbonPageLayout, CollapsedGroupMenuRunsTheGroupsCommands) {
  TReducingPage p;
  TZefRibbonGroup* g = p.Groups[2];
  auto* hidden = static_cast<TZefRibbonButton*>(g->Children(1));
  hidden->SetVisible(false);
  auto* disabled = static_cast<TZefRibbonButton*>(g->Children(2));
  disabled->SetEnabled(false);
  auto* sub = new TZefRibbonPopupMenu(p.Form.get());
  sub->SetParent(p.Form.get());
  sub->SetVisible(false);
  auto* withMenu = new TZefRibbonMenuButton(g);
  withMenu->SetCaption("Farbe");
  withMenu->SetDropDownControl(sub);
  withMenu->SetParent(g);
  const float narrow = 6 + 2 * (p.Small + 2) + p.Collapsed + 2;
  p.Resize(narrow);
  ASSERT_TRUE(g->FCollapsed);
  TZefRibbonMenuButton* button = g->CollapsedButtonIfAny();
  button->ExecuteCommand(true);
  TZefRibbonPopupMenu* menu = g->CollapsedMenu();
  ASSERT_TRUE(menu->Visible());
  std::vector<std::string> items;
  for (int32_t i = 0; i < menu->ChildrenCount(); ++i)
    items.push_back(static_cast<TZefRibbonButton*>(menu->Children(i))->Caption());
  EXPECT_EQ(items, (std::vector<std::string>{"Öffnen", "Drucken", "Farbe"}));
  const auto item = [&](int i) { return static_cast<TZefRibbonButton*>(menu->Children(i)); };
  EXPECT_FALSE(item(1)->Enabled());
  EXPECT_EQ(item(2)->DropDownControl(), sub);
  item(0)->ExecuteCommand(false);
  EXPECT_EQ(p.Ran, (std::vector<std::string>{"Öffnen2"}));
  // Opened again after a change, the menu shows the change.
  menu->CloseMenu(false);
  hidden->SetVisible(true);
  p.Resize(narrow);
  button->ExecuteCommand(true);
  EXPECT_EQ(menu->ChildrenCount(), 4);
  EXPECT_EQ(item(1)->Caption(), "Speichern");
  // A second opening closes the menu; the group's return to full size hides its button.
  button->ExecuteCommand(true);
  EXPECT_FALSE(menu->Visible());
  button->ExecuteCommand(true);
  p.Resize(900);
  EXPECT_FALSE(menu->Visible());
  EXPECT_FALSE(button->Visible());
}
