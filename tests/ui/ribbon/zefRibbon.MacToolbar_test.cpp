// The compact toolbar band: overflow decisions in one table, pointer and keyboard handling, the
// overflow menu, and the band as the ribbon's companion.
#include "ui/ribbon/zefRibbon.MacToolbar.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "tests/ui/ribbon/RibbonContentSupport.h"
#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.Group.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.PopupMenu.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"

using namespace zef::test::ribbon;

namespace {

// A band is built over a page whose groups and numbered buttons come from a list, and each button
// logs its number in Clicks when it runs. The band turns the page's buttons into entries, and its
// width decides which stay visible and which move to the overflow menu. Tests first read entry
// widths while everything fits, then narrow the band to a width computed from them, so no font
// metrics are hard-coded. Mouse and key events go straight to the band's widget, and Clicks shows
// which command ran.
struct TBand {
  TShownForm Form{900, 300};
  TZefRibbonPage* Page = nullptr;
  TZefRibbonMacToolbar* Bar = nullptr;
  std::vector<TZefRibbonGroup*> Groups;
  std::vector<TZefRibbonButton*> Buttons;
  std::vector<int> Clicks;

  // One group per element, with that many buttons.
  explicit TBand(std::vector<int> AButtons, std::vector<int> APriorities = {}) {
    Page = new TZefRibbonPage(Form.get());
    Page->SetParent(Form.get());
    Page->SetBounds(0, 100, 2000, 90);
    for (size_t g = 0; g < AButtons.size(); ++g) {
      auto* group = new TZefRibbonGroup(Page);
      // Groups beyond the end of the priority list keep their default, so {10} changes the first
      // group only.
      if (g < APriorities.size()) group->SetPriorityID(APriorities[g]);
      group->SetParent(Page);
      Groups.push_back(group);
      for (int i = 0; i < AButtons[g]; ++i) {
        auto* b = new TZefRibbonButton(group);
        b->SetCaption("Befehl " + std::to_string(Buttons.size()));
        // Numbers run on across groups: for {2, 1} the first group has 0 and 1, the second has 2.
        // Captured by value, since Buttons keeps growing.
        const int id = static_cast<int>(Buttons.size());
        b->OnClick = [this, id](TControl*) { Clicks.push_back(id); };
        b->SetParent(group);
        Buttons.push_back(b);
      }
    }
    Bar = new TZefRibbonMacToolbar(Form.get());
    Bar->SetParent(Form.get());
    // Wide enough for every test's buttons, so entries start at full size with none in overflow.
    Bar->SetBounds(0, 0, 2000, 52);
    // Comes last, when all buttons exist, so the band reads a complete page.
    Bar->SetSourcePage(Page);
  }
  // Entries of each button in overflow, in button order.
  std::vector<bool> Overflow() const {
    std::vector<bool> r;
    for (const auto& e : Bar->Entries()) r.push_back(e.Overflow);
    return r;
  }
  // Valid only while the entry exists: freeing a button empties the list until the next tick.
  float Width(int i) const { return Bar->Entries()[static_cast<size_t>(i)].Width; }
  TRectF Rect(int i) const { return Bar->Entries()[static_cast<size_t>(i)].CommandRect; }
  void Key(Qt::Key AKey) { QTest::keyClick(Bar->Widget(), AKey); }
};

}  // namespace

TEST(RibbonMacToolbar, OverflowDecisions) {
  struct TCase {
    const char* Name;
    std::vector<int> Buttons;
    std::vector<int> Priorities;
    // Width of the band from the entry widths at full size.
    std::function<float(TBand&)> Width;
    std::vector<bool> Expected;
  };
  // 16 and 38 add up to 54, the least width the band decides with, so at 54 no command has room.
  // Each command kept needs its width plus 3, and a second group another 9. Keeping two commands
  // thus takes 54 + w0 + 3 + w1 + 3 in one group, and 9 more in two.
  const TCase cases[] = {
      {"everything fits", {2, 1}, {}, [](TBand&) { return 2000.0f; }, {false, false, false}},
      {"under 54 decides as 54", {1, 1}, {}, [](TBand&) { return 10.0f; }, {true, true}},
      {"one group loses its last command first",
       {3},
       {},
       [](TBand& b) { return 16 + b.Width(0) + 3 + b.Width(1) + 3 + 38; },
       {false, false, true}},
      {"one group loses commands one at a time",
       {3},
       {},
       [](TBand& b) { return 16 + b.Width(0) + 3 + 38; },
       {false, true, true}},
      {"three groups lose the third",
       {1, 1, 1},
       {},
       [](TBand& b) { return 16 + b.Width(0) + 3 + b.Width(1) + 3 + 9 + 38; },
       {false, false, true}},
      {"then the second",
       {1, 1, 1},
       {},
       [](TBand& b) { return 16 + b.Width(0) + 3 + 38 + 5; },
       {false, true, true}},
      {"PriorityID 10 goes first",
       {1, 1, 1},
       {10},
       [](TBand& b) { return 16 + b.Width(1) + 3 + b.Width(2) + 3 + 9 + 38; },
       {true, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBand b(c.Buttons, c.Priorities);
    // The width formulas below need full-size entries, so a band that already overflows here would
    // make the case meaningless.
    ASSERT_EQ(b.Bar->OverflowCommandCount(), 0);
    // The argument is worked out before the call, so it still sees the widths of the 2000 wide
    // band.
    b.Bar->SetWidth(c.Width(b));
    EXPECT_EQ(b.Overflow(), c.Expected);
  }
  // The band as narrow as 10 decides as 54 does.
  TBand narrow({1, 1});
  narrow.Bar->SetWidth(54);
  const auto at54 = narrow.Overflow();
  narrow.Bar->SetWidth(10);
  EXPECT_EQ(narrow.Overflow(), at54);
}

TEST(RibbonMacToolbar, PointerRunsOnlyWhatWasPressedAndReleased) {
  TBand b({2, 1});
  QWidget* w = b.Bar->Widget();
  const TRectF r0 = b.Rect(0), r1 = b.Rect(1);
  // Pressed on the first command and released on the second: neither may run.
  Press(w, r0.Left + 4, 20);
  Release(w, r1.Left + 4, 20);
  EXPECT_TRUE(b.Clicks.empty());
  Click(*b.Bar, r1.Left + 4, 20);
  EXPECT_EQ(b.Clicks, std::vector<int>{1});

  // A split button: the right 15 pixels open the drop-down, the rest runs the main command.
  auto* menu = new TZefRibbonPopupMenu(b.Form.get());
  menu->SetParent(b.Form.get());
  menu->SetVisible(false);
  auto* item = new TZefRibbonButton(menu);
  item->SetCaption("Erster");
  item->SetParent(menu);
  int mainRuns = 0;
  item->OnClick = [&](TControl*) { ++mainRuns; };
  b.Buttons[2]->SetDropDownControl(menu);
  b.Buttons[2]->SetSplitButton(true);
  // Rereads the buttons, so the rectangle taken next belongs to the split form of the entry.
  b.Bar->RefreshCommands();
  const TRectF r2 = b.Rect(2);
  Click(*b.Bar, r2.Right - 5, 20);
  EXPECT_TRUE(menu->Visible());
  // Closed by hand, so the check after the next click can tell whether the main part opened it.
  menu->CloseMenu(false);
  Click(*b.Bar, r2.Left + 5, 20);
  EXPECT_FALSE(menu->Visible());
  // Clicks already holds one entry, so the main part ran exactly one command. As Clicks is still
  // {1} at the end of the test, it was the menu's first item and not the button's own handler.
  EXPECT_EQ(mainRuns + static_cast<int>(b.Clicks.size()), 2);

  // A disabled button cannot be pressed.
  b.Buttons[0]->SetEnabled(false);
  // Refused without an explicit RefreshCommands after the button was disabled.
  Click(*b.Bar, r0.Left + 4, 20);
  EXPECT_EQ(b.Clicks, std::vector<int>{1});
}

TEST(RibbonMacToolbar, KeyboardWalksThroughTheOverflow) {
  TBand b({1, 1, 1});
  // Room for the first two commands and the overflow button, which puts the third into the menu.
  b.Bar->SetWidth(16 + b.Width(0) + 3 + b.Width(1) + 3 + 9 + 38);
  ASSERT_EQ(b.Overflow(), (std::vector<bool>{false, false, true}));
  b.Bar->SetFocus();
  // -2 is the overflow button. The last value, -1 + 1, is 0: the walk wraps round to the first
  // command.
  const std::vector<int32_t> rightWalk{0, 1, -2, -1 + 1};  // the third entry is skipped
  for (int32_t expected : rightWalk) {
    b.Key(Qt::Key_Right);
    EXPECT_EQ(b.Bar->KeyboardIndex(), expected);
  }
  b.Key(Qt::Key_Left);
  EXPECT_EQ(b.Bar->KeyboardIndex(), -2);
  b.Key(Qt::Key_Left);
  EXPECT_EQ(b.Bar->KeyboardIndex(), 1);
  b.Key(Qt::Key_Return);
  EXPECT_EQ(b.Clicks, std::vector<int>{1});
  // The overflow button opens and closes the menu; Escape closes it too.
  b.Key(Qt::Key_Right);
  b.Key(Qt::Key_Space);
  ASSERT_TRUE(b.Bar->OverflowMenuVisible());
  // Only the command in overflow is listed, not the two still on the band.
  ASSERT_EQ(b.Bar->OverflowMenu()->ChildrenCount(), 1);
  const TRectF ov = b.Bar->OverflowRect();
  Click(*b.Bar, ov.Left + 5, 20);
  EXPECT_FALSE(b.Bar->OverflowMenuVisible());
  b.Bar->OpenOverflowMenu();
  EXPECT_TRUE(b.Bar->OverflowMenuVisible());
  // Opens right-aligned under the button, never left of 4.
  EXPECT_NEAR(b.Bar->OverflowMenu()->Left(), std::max(4.0f, ov.Right - b.Bar->OverflowMenu()->Width()), 1);
  // The band is 52 high and starts at 0, so the menu opens 2 below it.
  EXPECT_NEAR(b.Bar->OverflowMenu()->Top(), 54, 1);
  // Sent to the band's widget, not to the menu, and still closes the menu.
  b.Key(Qt::Key_Escape);
  EXPECT_FALSE(b.Bar->OverflowMenuVisible());
  // The menu item runs the page button.
  b.Bar->OpenOverflowMenu();
  static_cast<TControl*>(b.Bar->OverflowMenu()->Children(0))->Click();
  EXPECT_EQ(b.Clicks, (std::vector<int>{1, 2}));

  // Without entries Left and Right stay with the form.
  TBand empty({});
  bool reached = false;
  empty.Form->OnKeyDown = [&](TCommonCustomForm*, uint16_t& k, char32_t&, TShiftState) { reached = k == vk::Left; };
  empty.Bar->SetFocus();
  // With nothing to walk through, the band must let the key pass on to the form's handler.
  empty.Key(Qt::Key_Left);
  EXPECT_TRUE(reached);
}

TEST(RibbonMacToolbar, FreedButtonLeavesNoEntryAndOverflowItemInert) {
  TBand b({1, 1, 1});
  b.Bar->SetWidth(16 + b.Width(0) + 3 + b.Width(1) + 3 + 9 + 38);
  b.Bar->OpenOverflowMenu();
  // Kept beyond the menu's closing, to click an item whose button is gone.
  auto* item = static_cast<TControl*>(b.Bar->OverflowMenu()->Children(0));
  delete b.Buttons[2];
  EXPECT_FALSE(b.Bar->OverflowMenuVisible());
  // Freeing one button drops all entries at once, not just its own, so none can point to it. The
  // two survivors return with the next tick.
  EXPECT_TRUE(b.Bar->Entries().empty());
  item->Click();
  EXPECT_TRUE(b.Clicks.empty());
  b.Bar->TimerTick();
  EXPECT_EQ(b.Bar->Entries().size(), 2u);
}

TEST(RibbonMacToolbar, DisabledGlyphIsFaded) {
  TBand b({2});
  b.Buttons[0]->SetGlyph("zoom_in");
  b.Buttons[1]->SetGlyph("zoom_in");
  b.Buttons[1]->SetEnabled(false);
  // A fixed theme keeps the result independent of the system's light or dark setting.
  b.Bar->SetMacTheme(rmtLight);
  b.Bar->RefreshCommands();
  const TBitmap shot = b.Bar->MakeScreenshot();
  // Screenshot pixels per unit of band width, since the picture may be finer than the layout.
  const float scale = static_cast<float>(shot.Width()) / b.Bar->Width();
  // The darkest pixel in each glyph box: the faded one stays lighter.
  auto darkest = [&](const TRectF& r) {
    // Starts at white, so a box with nothing drawn in it can't pass as dark.
    int best = 255;
    for (int y = static_cast<int>((r.Top + 9) * scale); y < static_cast<int>((r.Top + 27) * scale); ++y)
      for (int x = static_cast<int>((r.Left + 8) * scale); x < static_cast<int>((r.Left + 26) * scale); ++x) {
        // Only the green byte is compared, which is enough for a light-dark test.
        const TAlphaColor c = shot.Pixel(x, y);
        best = std::min(best, static_cast<int>((c >> 8) & 0xFF));
      }
    return best;
  };
  // The faded glyph must be more than 40 levels lighter: 60 against 101 passes, 60 against 100
  // doesn't.
  EXPECT_LT(darkest(b.Rect(0)) + 40, darkest(b.Rect(1)));
}

TEST(RibbonMacToolbar, RibbonShowsItOnlyInTheToolbarPresentation) {
  TShownForm form(900, 300);
  auto* ribbon = new TZefRibbon(form.get());
  ribbon->SetParent(form.get());
  auto* page = new TZefRibbonPage(ribbon);
  page->SetCaption("Start");
  page->SetParent(ribbon);
  ASSERT_NE(ribbon->MacToolbar(), nullptr);
  // The band exists in every presentation and only its visibility changes, so this pointer serves
  // for both halves of the test.
  TControl* bar = ribbon->MacToolbar()->Control();
  ribbon->UpdateLayout();
  EXPECT_FALSE(bar->Visible());
  ribbon->SetPresentationMode(rpmMacToolbar);
  // The new presentation is checked only after a layout pass, which also gives the band its height
  // and page.
  ribbon->UpdateLayout();
  EXPECT_TRUE(bar->Visible());
  EXPECT_EQ(bar->Height(), 52);
  EXPECT_EQ(static_cast<TZefRibbonMacToolbar*>(bar)->SourcePage(), page);
}
