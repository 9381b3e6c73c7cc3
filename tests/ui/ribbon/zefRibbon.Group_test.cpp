// The ribbon group: preferred widths and placement in one table, separators counted as the
// layout places them, and the option button.
#include "ui/ribbon/zefRibbon.Group.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/ui/ribbon/RibbonContentSupport.h"
#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.Separator.h"

using namespace zef::test::ribbon;

namespace {

// The group is both owner and parent: the first governs the button's lifetime, the second makes it
// a child that the layout places.
TZefRibbonButton* AddButton(TZefRibbonGroup& g, TZefRibbonButtonLayout ALayout, const char* ACaption = "") {
  auto* b = new TZefRibbonButton(&g);
  b->SetLayout(ALayout);
  b->SetCaption(ACaption);
  b->SetParent(&g);
  return b;
}

TZefRibbonSeparator* AddSeparator(TZefRibbonGroup& g) {
  auto* s = new TZefRibbonSeparator(&g);
  s->SetParent(&g);
  return s;
}

// Children are numbered in the order in which they were added. The cast requires that each of them
// is a control, which holds for all that these tests add.
TControl* Child(TZefRibbonGroup& g, int i) { return static_cast<TControl*>(g.Children(i)); }

// Counts its runs. It is a component as well as a dialog, so the group can notice when it is
// destroyed.
class TDialog : public TComponent, public IZefRibbonOptionsDialog {
 public:
  TDialog() : TComponent(nullptr) {}
  bool Execute(TControl*) override {
    ++Runs;
    return true;
  }
  int Runs = 0;
};

}  // namespace

TEST(RibbonGroup, WidthsAndPlacement) {
  struct TCase {
    const char* Name;
    std::function<void(TZefRibbonGroup&)> Run;
  };
  const TCase cases[] = {
      {"empty group is 80", [](TZefRibbonGroup& g) { EXPECT_EQ(g.PreferredWidth(), 80); }},
      {"a long caption widens the empty group",
       [](TZefRibbonGroup& g) {
         g.SetCaption("Seiten einfügen, drehen und löschen");
         // Builds the expected width from the same text measurement as the group, so it does not
         // depend on the installed font. The caption needs 10 more than its text, the option
         // button another 12, and 80 stays the minimum.
         const float cw = std::ceil(ZefRibbonCaptionWidth(g.Caption(), 0, -1, 8) + 10);
         EXPECT_EQ(g.PreferredWidth(), std::max(80.0f, cw));
         g.SetOptionButtonVisible(true);
         EXPECT_EQ(g.PreferredWidth(), std::max(80.0f, cw + 12));
       }},
      {"compact is 32 less but at least 52",
       [](TZefRibbonGroup& g) {
         g.SetCompact(true);
         // 80 less 32 would be 48, so the lower limit of 52 applies.
         EXPECT_EQ(g.PreferredWidth(), 52);
       }},
      {"four small buttons in two columns",
       [](TZefRibbonGroup& g) {
         for (int i = 0; i < 4; ++i) AddButton(g, blSmall);
         g.UpdateLayout();
         // Content (2, 2, 134, 73): rows of floor((71 - 10) / 3) = 20 from 8 below its top.
         for (int i = 0; i < 3; ++i) {
           EXPECT_EQ(Child(g, i)->Left(), 4);
           EXPECT_EQ(Child(g, i)->Top(), 10 + 20 * i);
           EXPECT_EQ(Child(g, i)->Height(), 20);
           EXPECT_EQ(Child(g, i)->Width(), 34);
         }
         // A column holds three small buttons, so the fourth starts the next one, a gap of 3 to
         // the right of the first column's 34.
         EXPECT_EQ(Child(g, 3)->Left(), 4 + 34 + 3);
         EXPECT_EQ(Child(g, 3)->Top(), 10);
         EXPECT_EQ(g.PreferredWidth(), 80);  // 4 + 37 + 37 - 3 + 4 = 79
       }},
      {"separator between large buttons: 8 plus the gap, counted alike",
       [](TZefRibbonGroup& g) {
         TZefRibbonButton* a = AddButton(g, blLarge, "Neu");
         TZefRibbonSeparator* s = AddSeparator(g);
         TZefRibbonButton* b = AddButton(g, blLarge, "Öffnen");
         g.UpdateLayout();
         EXPECT_EQ(a->Left(), 4);
         EXPECT_EQ(a->Top(), 4);
         EXPECT_EQ(s->Left(), a->Left() + a->Width() + 3);
         EXPECT_EQ(s->Width(), 8);
         EXPECT_EQ(s->Top(), 6);
         EXPECT_EQ(b->Left(), s->Left() + 8 + 3);
         // From left to right: margin 4, first button, gap 3, separator 8 with its gap 3, second
         // button, margin 4. The button widths are read after the layout has set them.
         EXPECT_EQ(g.PreferredWidth(), std::max(80.0f, 4 + a->Width() + 3 + 11 + b->Width() + 4));
       }},
      {"two separators still fit the preferred width",
       [](TZefRibbonGroup& g) {
         for (int i = 0; i < 3; ++i) {
           if (i) AddSeparator(g);
           AddButton(g, blLarge, "Drucken");
         }
         // The group gets exactly the width it asked for. If the measurement counted a separator
         // as narrower than the layout places it, the last button would run past the right margin
         // of 4.
         g.SetWidth(g.PreferredWidth());
         g.UpdateLayout();
         const TControl* last = Child(g, g.ChildrenCount() - 1);
         EXPECT_LE(last->Left() + last->Width(), g.Width() - 4);
       }},
      {"compact: no gaps, columns 26 wide",
       [](TZefRibbonGroup& g) {
         g.SetCompact(true);
         for (int i = 0; i < 4; ++i) AddButton(g, blSmall)->SetShowCaption(false);
         AddSeparator(g);
         g.UpdateLayout();
         // Compact groups start at 1 instead of 4. Two columns of 26 without gaps then put the
         // second at 27 and the separator at 53, and the separator shrinks from 8 to 3.
         EXPECT_EQ(Child(g, 0)->Left(), 1);
         EXPECT_EQ(Child(g, 0)->Width(), 26);
         EXPECT_EQ(Child(g, 3)->Left(), 27);
         EXPECT_EQ(Child(g, 4)->Left(), 53);
         EXPECT_EQ(Child(g, 4)->Width(), 3);
       }},
      {"PriorityID -5 stores 0",
       [](TZefRibbonGroup& g) {
         g.SetPriorityID(-5);
         EXPECT_EQ(g.PriorityID(), 0);
         // 0 stands for no priority of its own, so the value passed in is used; a positive one
         // such as 9 replaces it.
         EXPECT_EQ(g.EffectivePriority(3), 3);
         g.SetPriorityID(9);
         EXPECT_EQ(g.EffectivePriority(3), 9);
       }},
      {"oversized ContentPadding leaves 1 x 1",
       [](TZefRibbonGroup& g) {
         g.SetContentPadding({200, 200, 200, 200});
         const TRectF c = g.ContentRect();
         // The padding of 200 is added to the group's own inset of 2. The result lies outside the
         // group of 140 x 92, but width and height stay at 1 and do not turn negative.
         EXPECT_EQ(c.Left, 202);
         EXPECT_EQ(c.Top, 202);
         EXPECT_EQ(c.Width(), 1);
         EXPECT_EQ(c.Height(), 1);
       }},
      {"other controls count at least 34 and sit in columns",
       [](TZefRibbonGroup& g) {
         auto* c = new TControl(&g);
         c->SetSize(50, 20);
         c->SetParent(&g);
         g.UpdateLayout();
         EXPECT_EQ(c->Width(), 50);
         // Margins of 4 on both sides and the control's 50 make 58, so the minimum of 80 applies.
         EXPECT_EQ(g.PreferredWidth(), 80);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets a fresh group, so captions, children and settings do not carry over. The
    // default size checked here is what the numbers in the cases build on.
    TZefRibbonGroup g(nullptr);
    EXPECT_EQ(g.Width(), 140);
    EXPECT_EQ(g.Height(), 92);
    c.Run(g);
  }
}

TEST(RibbonGroup, OptionButtonRunsDialogElseEvent) {
  TShownForm form(300, 150);
  auto* g = new TZefRibbonGroup(form.get());
  g->SetParent(form.get());
  g->SetBounds(10, 10, 140, 92);
  int events = 0;
  g->OnOptionClick = [&](TControl*) { ++events; };
  // The rectangle is available while the button is still hidden, so the same point can be clicked
  // before and after it is shown, and only the visibility differs.
  const TRectF r = g->OptionButtonRect();
  const float x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2;
  Click(*g, x, y);
  EXPECT_EQ(events, 0);  // hidden option button
  g->SetOptionButtonVisible(true);
  Click(*g, x, y);
  EXPECT_EQ(events, 1);
  Click(*g, 20, 20);  // elsewhere
  EXPECT_EQ(events, 1);
  {
    TDialog dialog;
    g->SetOptionsDialog(&dialog);
    Click(*g, x, y);
    // With a dialog set, the click runs it and the event stays silent.
    EXPECT_EQ(dialog.Runs, 1);
    EXPECT_EQ(events, 1);
  }
  // The dialog went out of scope while the group still referred to it. The group has to clear its
  // pointer at that moment, otherwise the next click would call a destroyed object; with the
  // pointer cleared, the click raises the event again.
  EXPECT_EQ(g->OptionsDialog(), nullptr);  // the freed dialog is forgotten
  Click(*g, x, y);
  EXPECT_EQ(events, 2);
}
