// The quick steps group (gallery geometry, arrow and rows, popups, compact command) and its
// ordering dialog.
#include "ui/ribbon/zefRibbon.QuickStepsGroup.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/rtl/zefRtl.Threads.h"
#include "tests/ui/ribbon/RibbonContentSupport.h"
#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.DialogTemplate.h"
#include "ui/ribbon/zefRibbon.MacToolbar.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.PopupMenu.h"

using namespace zef::test::ribbon;

namespace {

// Fixture with a shown form, a group holding ACount steps and a log of the step indexes its click
// handler receives. Form is declared first, so it is destroyed last, after Runs. The handler
// captures this, so a TSteps must stay where it was built and not be copied or moved.
struct TSteps {
  TShownForm Form{700, 300};
  TZefRibbonQuickStepsGroup* Group = nullptr;
  std::vector<int32_t> Runs;
  explicit TSteps(int ACount) {
    // The popup opens only for a group inside a control.
    auto* host = new TLayout(Form.get());
    host->SetParent(Form.get());
    host->SetBounds(0, 0, 700, 300);
    Group = new TZefRibbonQuickStepsGroup(host);
    Group->SetParent(host);
    Group->SetBounds(10, 10, 300, 92);
    // Captions and descriptions carry the step's index from 0, so a test can tell from a text
    // alone which step moved where.
    for (int i = 0; i < ACount; ++i) {
      auto* s = Group->QuickSteps().Add();
      s->SetCaption("Schritt " + std::to_string(i));
      s->SetDescription("Beschreibung " + std::to_string(i));
    }
    Group->OnQuickStepClick = [this](TZefRibbonQuickStepsGroup*, int32_t i) { Runs.push_back(i); };
  }
  // Reads the captions from the live popup in child order. It dereferences PopupMenu(), so the
  // popup must have been built first, by a click on the arrow or by BuildPopups.
  std::vector<std::string> PopupCaptions() const {
    std::vector<std::string> r;
    for (int32_t i = 0; i < Group->PopupMenu()->ChildrenCount(); ++i)
      r.push_back(static_cast<TZefRibbonButton*>(Group->PopupMenu()->Children(i))->Caption());
    return r;
  }
};

}  // namespace

// Pins how many steps the gallery shows and where the rows lie. A column holds three rows and
// there are at most two columns, so 7 steps show 6 and the seventh is reached through the popup.
TEST(RibbonQuickSteps, GalleryGeometry) {
  struct TCase {
    int Count, Shown;
    bool TwoColumns;
  };
  for (const TCase c : {TCase{0, 0, false}, TCase{3, 3, false}, TCase{4, 4, true}, TCase{7, 6, true}}) {
    SCOPED_TRACE(c.Count);
    TSteps s(c.Count);
    EXPECT_EQ(s.Group->VisibleCount(), c.Shown);
    if (c.Count == 0) {
      EXPECT_EQ(s.Group->PreferredWidth(), 70);
    }
    // RowRect(3) is asked for only when a fourth row exists. With 3 steps the other branch checks
    // that row 2 still starts at the same left edge as row 0.
    if (c.Shown >= 4) {
      // Rows 0-2 on the left, row 3 at the top of the right column.
      EXPECT_EQ(s.Group->RowRect(3).Top, s.Group->RowRect(0).Top);
      EXPECT_GT(s.Group->RowRect(3).Left, s.Group->RowRect(2).Right);
    } else if (c.Shown > 0) {
      EXPECT_EQ(s.Group->RowRect(c.Shown - 1).Left, s.Group->RowRect(0).Left);
    }
    // A lower bound only: 70 for one column, and 70 + 42 = 112 as soon as the fourth step opens
    // the second column.
    const float twoCols = c.TwoColumns ? 1.0f : 0.0f;
    EXPECT_GE(s.Group->PreferredWidth(), 70 + twoCols * 42);
  }
}

TEST(RibbonQuickSteps, ArrowOpensPopupAndRowsRunTheirStep) {
  TSteps s(7);
  int optionClicks = 0;
  s.Group->OnOptionClick = [&](TControl*) { ++optionClicks; };
  // The rectangles come in the group's own coordinates, the same ones Click and Press take, so the
  // group's position at 10, 10 is not added.
  const TRectF a = s.Group->ArrowRect();
  Click(*s.Group, a.Left + 5, a.Top + 10);
  ASSERT_NE(s.Group->PopupMenu(), nullptr);
  EXPECT_TRUE(s.Group->PopupMenu()->Visible());
  // Every step, the new entry, the manage entry.
  const auto captions = s.PopupCaptions();
  ASSERT_EQ(captions.size(), 9u);
  // Index 6 is the step the gallery has no room for. The popup lists it all the same, and the two
  // fixed entries follow at 7 and 8.
  EXPECT_EQ(captions[6], "Schritt 6");
  EXPECT_EQ(captions[7], "Neuer QuickStep");
  EXPECT_EQ(captions[8], "QuickSteps verwalten...");
  ASSERT_EQ(s.Group->NewPopupMenu()->ChildrenCount(), 3);
  EXPECT_EQ(static_cast<TZefRibbonButton*>(s.Group->NewPopupMenu()->Children(2))->Caption(),
            "Mit Antworten und Löschen");
  // Opening the popup must not count as a click on a gallery row.
  EXPECT_TRUE(s.Runs.empty());
  // A popup entry runs its step; a preset runs nothing.
  static_cast<TControl*>(s.Group->PopupMenu()->Children(6))->Click();
  static_cast<TControl*>(s.Group->NewPopupMenu()->Children(0))->Click();
  EXPECT_EQ(s.Runs, std::vector<int32_t>{6});
  // A gallery row released where it was pressed runs its step; a drag to another row does not.
  const TRectF r1 = s.Group->RowRect(1), r2 = s.Group->RowRect(2);
  Click(*s.Group, r1.Left + 3, r1.Top + 3);
  // Pressed on row 1 and released on row 2. The log below gains just one entry, the 1 from the
  // full click before; a second 1 or a 2 would mean that the drag ran a step.
  Press(s.Group->Widget(), r1.Left + 3, r1.Top + 3);
  Release(s.Group->Widget(), r2.Left + 3, r2.Top + 3);
  EXPECT_EQ(s.Runs, (std::vector<int32_t>{6, 1}));
  // The option button still works; the arrow never reached it.
  const TRectF o = s.Group->OptionButtonRect();
  Click(*s.Group, o.Left + 2, o.Top + 2);
  EXPECT_EQ(optionClicks, 1);
}

// Covers the fallback caption, the limits of the popup width and the dropping of a built popup
// when a step changes.
TEST(RibbonQuickSteps, PropertiesAndRebuild) {
  TSteps s(2);
  EXPECT_EQ(s.Group->CompactCommandCaption(), "Quick Steps");
  s.Group->SetCaption("Schnell");
  EXPECT_EQ(s.Group->CompactCommandCaption(), "Schnell");
  // A positive width below the minimum is raised to 140, a negative one becomes 0, and 200 passes
  // unchanged. The 200 case has to stay last, because the width check after BuildPopups relies on
  // it.
  for (auto [in, out] : {std::pair{100.0f, 140.0f}, std::pair{-5.0f, 0.0f}, std::pair{200.0f, 200.0f}}) {
    s.Group->SetPopupWidth(in);
    EXPECT_EQ(s.Group->PopupWidth(), out);
  }
  s.Group->BuildPopups();
  EXPECT_GE(s.Group->PopupMenu()->Width(), 200);
  s.Group->QuickSteps().Items(0)->SetCaption("Neu benannt");
  // Changing a step discards the built popup at once, so a menu pointer taken before the change
  // must not be used after it. The next BuildPopups reads the new caption.
  EXPECT_EQ(s.Group->PopupMenu(), nullptr);
  s.Group->BuildPopups();
  EXPECT_EQ(s.PopupCaptions()[0], "Neu benannt");
}

// The toolbar takes its entries from the source page, and the group appears there as a single
// compact command. Its popup then has to open at the toolbar and not at the group, whose page
// starts at y = 120.
TEST(RibbonQuickSteps, CompactEntryInTheToolbarOpensUnderTheBand) {
  TShownForm form(700, 300);
  auto* page = new TZefRibbonPage(form.get());
  page->SetParent(form.get());
  page->SetBounds(0, 120, 700, 92);
  auto* group = new TZefRibbonQuickStepsGroup(page);
  group->QuickSteps().Add()->SetCaption("Ablegen");
  group->SetParent(page);
  auto* bar = new TZefRibbonMacToolbar(form.get());
  bar->SetParent(form.get());
  bar->SetBounds(0, 0, 700, 52);
  bar->SetSourcePage(page);
  ASSERT_EQ(bar->Entries().size(), 1u);
  EXPECT_EQ(bar->Entries()[0].Compact, static_cast<IZefRibbonCompactCommand*>(group));
  const TRectF r = bar->Entries()[0].CommandRect;
  Click(*bar, r.Left + 5, 20);
  ASSERT_NE(group->PopupMenu(), nullptr);
  EXPECT_TRUE(group->PopupMenu()->Visible());
  // The band is 52 high and starts at 0, so a top near 54 leaves a gap of about 2 below it.
  EXPECT_NEAR(group->PopupMenu()->Top(), 54, 1);
}

// Runs the real modal dialog once per case. Each case acts on the open form, closes it with OK or
// Cancel, and compares the result of Execute and the group's captions afterwards.
TEST(RibbonQuickStepsDialog, ExecuteAndOrdering) {
  TZefRibbonDialogTemplate dialog(nullptr);
  TSteps s(4);
  // No dialog without the kind or without a quick steps group.
  EXPECT_FALSE(dialog.Execute(s.Group));
  dialog.SetDialogKind(rdkQuickSteps);
  // Choosing the kind also fills in the title; the test never sets one.
  EXPECT_EQ(dialog.Title, "QuickSteps verwalten");
  TZefRibbonGroup plain(nullptr);
  EXPECT_FALSE(dialog.Execute(&plain));

  struct TCase {
    const char* Name;
    int Steps;
    // Runs while the dialog is open and gets the group's fixture too, so a case can change the
    // steps behind the dialog.
    std::function<void(TZefRibbonQuickStepsDialogForm&, TSteps&)> Run;
    TModalResult Close;
    bool Result;
    std::vector<std::string> After;  // the group's captions afterwards
  };
  const TCase cases[] = {
      {"empty group",
       0,
       [](TZefRibbonQuickStepsDialogForm& d, TSteps&) {
         EXPECT_TRUE(d.ItemsList()->Items().empty());
         // The detail list keeps its five entries when nothing is selected; they are just empty.
         EXPECT_EQ(d.DetailTexts(), std::vector<std::string>(5));
         EXPECT_FALSE(d.MoveUpButton()->Enabled());
         EXPECT_FALSE(d.MoveDownButton()->Enabled());
       },
       mrOk,
       true,
       {}},
      {"one step",
       1,
       [](TZefRibbonQuickStepsDialogForm& d, TSteps&) {
         EXPECT_EQ(d.DetailTexts()[0], "Beschreibung 0");
         EXPECT_FALSE(d.MoveUpButton()->Enabled());
         EXPECT_FALSE(d.MoveDownButton()->Enabled());
       },
       mrOk,
       true,
       {"Schritt 0"}},
      {"first up and last down change nothing",
       3,
       [](TZefRibbonQuickStepsDialogForm& d, TSteps&) {
         // No item is selected beforehand: the dialog opens with the first one current, so this
         // tries to move index 0 up.
         d.MoveUpButton()->Click();
         d.ItemsList()->SetItemIndex(2);
         d.MoveDownButton()->Click();
         EXPECT_EQ(d.Order(), (std::vector<int32_t>{0, 1, 2}));
       },
       mrOk,
       true,
       {"Schritt 0", "Schritt 1", "Schritt 2"}},
      {"position 2 of four up",
       4,
       [](TZefRibbonQuickStepsDialogForm& d, TSteps&) {
         d.ItemsList()->SetItemIndex(2);
         d.MoveUpButton()->Click();
         EXPECT_EQ(d.Order(), (std::vector<int32_t>{0, 2, 1, 3}));
         // The selection follows the moved step from 2 to 1, so the details still describe step 2
         // and a second click would move the same step again.
         EXPECT_EQ(d.ItemsList()->ItemIndex(), 1);
         EXPECT_EQ(d.DetailTexts()[0], "Beschreibung 2");
       },
       mrOk,
       true,
       {"Schritt 0", "Schritt 2", "Schritt 1", "Schritt 3"}},
      {"count changed while open applies nothing",
       3,
       [](TZefRibbonQuickStepsDialogForm& d, TSteps& s) {
         d.ItemsList()->SetItemIndex(1);
         d.MoveUpButton()->Click();
         // The dialog's order is now {1, 0, 2} but the group has two steps left. OK still returns
         // true, yet the captions stay 0, 1; a partly applied order would show 1, 0.
         s.Group->QuickSteps().Delete(2);
       },
       mrOk,
       true,
       {"Schritt 0", "Schritt 1"}},
      {"cancel",
       3,
       [](TZefRibbonQuickStepsDialogForm& d, TSteps&) {
         d.ItemsList()->SetItemIndex(1);
         d.MoveUpButton()->Click();
       },
       mrCancel,
       false,
       {"Schritt 0", "Schritt 1", "Schritt 2"}},
      {"reset puts back the opening order",
       3,
       [](TZefRibbonQuickStepsDialogForm& d, TSteps&) {
         d.ItemsList()->SetItemIndex(2);
         // Gives {0, 2, 1}, so the reset has something to undo.
         d.MoveUpButton()->Click();
         d.ResetButton()->Click();
         EXPECT_EQ(d.Order(), (std::vector<int32_t>{0, 1, 2}));
       },
       mrOk,
       true,
       {"Schritt 0", "Schritt 1", "Schritt 2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSteps steps(c.Steps);
    bool shown = false;
    // Set anew for each case, since the lambda refers to shown and steps, which end with the
    // iteration.
    dialog.OnDialogShowing = [&](TZefRibbonQuickStepsDialogForm* d) {
      shown = true;
      EXPECT_EQ(d->ClientWidth(), 560);
      EXPECT_EQ(d->ClientHeight(), 420);
      EXPECT_EQ(d->Caption(), "QuickSteps verwalten");
      c.Run(*d, steps);
      // ForceQueue defers the click until this handler has returned and the dialog is processing
      // its queue. The button is chosen then, from the copied close value.
      TThread::ForceQueue(nullptr, [d, close = c.Close] {
        (close == mrOk ? d->OkButton() : d->CancelButton())->Click();
      });
    };
    EXPECT_EQ(dialog.Execute(steps.Group), c.Result);
    // Without this, a dialog that never opened would skip the checks in Run, and the cancel case
    // would still pass on a false result.
    EXPECT_TRUE(shown);
    std::vector<std::string> after;
    for (int32_t i = 0; i < steps.Group->QuickSteps().Count(); ++i)
      after.push_back(steps.Group->QuickSteps().Items(i)->Caption());
    EXPECT_EQ(after, c.After);
  }
  // The manage entry of the popup runs the group's dialog.
  TSteps managed(2);
  managed.Group->SetOptionsDialog(&dialog);
  int runs = 0;
  dialog.OnDialogShowing = [&](TZefRibbonQuickStepsDialogForm* d) {
    ++runs;
    TThread::ForceQueue(nullptr, [d] { d->CancelButton()->Click(); });
  };
  managed.Group->BuildPopups();
  // With two steps the children are steps 0 and 1, the new entry at 2 and the manage entry at 3.
  // The click returns once the queued Cancel has closed the dialog.
  static_cast<TControl*>(managed.Group->PopupMenu()->Children(3))->Click();
  EXPECT_EQ(runs, 1);
  managed.Group->SetOptionsDialog(nullptr);
}
