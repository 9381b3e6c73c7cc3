// The tab row's overflow: tabs that fit keep their places, the rest give way to a chevron
// whose drop-down reaches each of them by mouse and by keyboard; Escape closes it.
#include <gtest/gtest.h>

#include <QTest>

#include <string>
#include <vector>

#include "tests/platform/fmx/FmxTestSupport.h"
#include "tests/ui/ribbon/RibbonContentSupport.h"
#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.PopupMenu.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"

using namespace zef::test::ribbon;

namespace zefRibbon_TabOverflow_test {

const char* const kCaptions[] = {"Start",     "Bearbeiten", "Kommentare", "Formulare", "Seiten",
                                 "Schützen",  "Werkzeuge",  "Ansicht",    "Lesen",     "Hilfe"};

// A shown form of the given width with a ribbon of the ten captions above across it.
struct TOverflowScene {
  explicit TOverflowScene(float AWidth) : Form(static_cast<int32_t>(AWidth), 260) {
    Ribbon = new TZefRibbon(Form.get());
    Ribbon->SetPresentationMode(rpmClassic);
    Ribbon->SetAlign(TAlignLayout::None);
    Ribbon->SetParent(Form.get());
    Ribbon->SetBounds(0, 0, AWidth, 166);
    Ribbon->SetCaption("Bericht.pdf - zefPDF");
    Ribbon->SetAppButtonCaption("Datei");
    for (const char* c : kCaptions) {
      auto* p = new TZefRibbonPage(Ribbon);
      p->SetCaption(c);
      p->SetParent(Ribbon);
    }
  }
  TControl& Chevron() const { return *Ribbon->TabOverflowButton(); }
  TZefRibbonButton* Row(int32_t ARow) const {
    return dynamic_cast<TZefRibbonButton*>(Ribbon->TabOverflowMenu()->Children(ARow));
  }
  // The chevron control sits exactly on the rectangle the ribbon reports.
  bool ChevronPlaced() const {
    const TRectF a = Chevron().BoundsRect(), b = Ribbon->TabOverflowRect();
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
  }
  void Key(Qt::Key AKey) const { QTest::keyClick(Chevron().Widget(), AKey); }
  TShownForm Form;
  TZefRibbon* Ribbon;
};

}  // namespace zefRibbon_TabOverflow_test

using zefRibbon_TabOverflow_test::TOverflowScene;
using zefRibbon_TabOverflow_test::kCaptions;

TEST(RibbonTabOverflow, TabsThatFitKeepTheirPlacesAndTheRestGiveWayToTheChevron) {
  for (float width : {1400.0f, 900.0f, 640.0f, 300.0f}) {
    SCOPED_TRACE(width);
    TOverflowScene s(width);
    TZefRibbon& r = *s.Ribbon;
    const int32_t shown = r.ShownTabCount();
    // The row as it would be with room for all: from x = 68 on, 2 pixels apart.
    float x = 68;
    for (int32_t i = 0; i < shown; ++i) {
      const TRectF t = r.TabRect(i);
      EXPECT_FLOAT_EQ(t.Left, x) << i;
      EXPECT_FLOAT_EQ(t.Width(), r.TabWidth(r.PageByIndex(i))) << i;
      x = t.Right + 2;
    }
    const float stop = r.HelpButtonRect().Left;
    if (width == 1400) {
      EXPECT_EQ(shown, 10);
      EXPECT_TRUE(r.TabOverflowRect().IsEmpty());
      EXPECT_FALSE(s.Chevron().Visible());
      continue;
    }
    EXPECT_LT(shown, 10);
    for (int32_t i = shown; i < 10; ++i) EXPECT_TRUE(r.TabRect(i).IsEmpty()) << i;
    // The chevron follows the last shown tab and stays clear of the help button; one more tab
    // would not have fitted beside it.
    const TRectF c = r.TabOverflowRect();
    EXPECT_FLOAT_EQ(c.Left, x);
    EXPECT_LE(c.Right, stop);
    EXPECT_GT(c.Right + 2 + r.TabWidth(r.PageByIndex(shown)), stop - 6);
    EXPECT_TRUE(s.Chevron().Visible());
    EXPECT_TRUE(s.ChevronPlaced());
  }
  // Widened, the row has room for every tab again and the chevron goes.
  TOverflowScene s(640);
  s.Ribbon->SetWidth(1400);
  EXPECT_EQ(s.Ribbon->ShownTabCount(), 10);
  EXPECT_FALSE(s.Chevron().Visible());
  // A longer caption pushes its neighbours into the drop-down.
  s.Ribbon->SetWidth(900);
  const int32_t before = s.Ribbon->ShownTabCount();
  s.Ribbon->PageByIndex(0)->SetCaption("Start mit einer sehr langen Beschriftung");
  EXPECT_LT(s.Ribbon->ShownTabCount(), before);
  EXPECT_TRUE(s.ChevronPlaced());
}

TEST(RibbonTabOverflow, EveryHiddenTabIsReachedByMouseThroughTheDropDown) {
  TOverflowScene s(640);
  TZefRibbon& r = *s.Ribbon;
  const int32_t shown = r.ShownTabCount();
  ASSERT_GE(10 - shown, 4);
  for (int32_t i = shown; i < 10; ++i) {
    SCOPED_TRACE(i);
    Click(s.Chevron(), 10, 10);
    ASSERT_TRUE(r.TabOverflowMenuVisible());
    ASSERT_EQ(r.TabOverflowMenu()->ChildrenCount(), 10 - shown);
    TZefRibbonButton* row = s.Row(i - shown);
    EXPECT_EQ(row->Caption(), kCaptions[i]);
    Click(*row, 20, 10);
    EXPECT_EQ(r.ActivePageIndex(), i);
    EXPECT_FALSE(r.TabOverflowMenuVisible());
    EXPECT_TRUE(r.PageByIndex(i)->Visible());
    // The row itself stays as it was.
    EXPECT_EQ(r.ShownTabCount(), shown);
  }
  // Opened again, the active hidden page's row is the current one; a shown tab still works.
  Click(s.Chevron(), 10, 10);
  EXPECT_TRUE(s.Row(9 - shown)->Checked());
  Click(s.Chevron(), 10, 10);
  EXPECT_FALSE(r.TabOverflowMenuVisible());
  const TRectF first = r.TabRect(1);
  Click(r, first.Left + 5, first.Top + 5);
  EXPECT_EQ(r.ActivePageIndex(), 1);
  // A drop-down left open while the window widens lists tabs that are no longer hidden: it goes.
  Click(s.Chevron(), 10, 10);
  ASSERT_TRUE(r.TabOverflowMenuVisible());
  r.SetWidth(1400);
  EXPECT_FALSE(r.TabOverflowMenuVisible());
}

TEST(RibbonTabOverflow, KeyboardOpensMovesOverDisabledRowsPicksAndEscapeCloses) {
  TOverflowScene s(640);
  TZefRibbon& r = *s.Ribbon;
  const int32_t shown = r.ShownTabCount();
  r.PageByIndex(shown + 1)->SetTabEnabled(false);
  s.Chevron().SetFocus();
  s.Key(Qt::Key_Return);
  ASSERT_TRUE(r.TabOverflowMenuVisible());
  EXPECT_EQ(r.TabOverflowCurrent(), shown);
  EXPECT_TRUE(s.Row(0)->Checked());
  s.Key(Qt::Key_Down);  // over the disabled row
  EXPECT_EQ(r.TabOverflowCurrent(), shown + 2);
  s.Key(Qt::Key_Up);
  s.Key(Qt::Key_Up);  // wraps to the last row
  EXPECT_EQ(r.TabOverflowCurrent(), 9);
  s.Key(Qt::Key_Return);
  EXPECT_FALSE(r.TabOverflowMenuVisible());
  EXPECT_EQ(r.ActivePageIndex(), 9);
  // Escape closes the drop-down and changes nothing.
  s.Key(Qt::Key_Down);
  ASSERT_TRUE(r.TabOverflowMenuVisible());
  EXPECT_EQ(r.TabOverflowCurrent(), 9);
  s.Key(Qt::Key_Down);
  s.Key(Qt::Key_Escape);
  EXPECT_FALSE(r.TabOverflowMenuVisible());
  EXPECT_EQ(r.ActivePageIndex(), 9);
  // The chevron is on the way of Tab.
  EXPECT_EQ(s.Chevron().Widget()->focusPolicy(), Qt::StrongFocus);
}

// What a user sees at 640 pixels: the tabs that fit, the chevron marked with the accent since the
// active page is hidden, and the open drop-down with that page's row current.
TEST(RibbonTabOverflow, PicturesMatchTheReferences) {
  TOverflowScene s(640);
  s.Ribbon->SetActivePageIndex(8);
  EXPECT_EQ(zef::test::CompareWithReference(s.Ribbon->MakeScreenshot(), "ribbon_tab_overflow"), "");
  Click(s.Chevron(), 10, 10);
  ASSERT_TRUE(s.Ribbon->TabOverflowMenuVisible());
  EXPECT_EQ(zef::test::CompareWithReference(s.Form->MakeScreenshot(), "ribbon_tab_overflow_open"), "");
}
