// Popup menus with synthetic events: heights, outside clicks (also on a standard line edit),
// AutoClose, CloseOnExecute, submenus, menus freed out of order, and hostile sizes.
#include "ui/ribbon/zefRibbon.PopupMenu.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <vector>

#include "platform/fmx/zefFmx.StdCtrls.h"
#include "tests/ui/ribbon/RibbonContentSupport.h"
#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.MenuButton.h"

using namespace zef::test::ribbon;

namespace {

TZefRibbonButton* AddItem(TZefRibbonPopupMenu* AMenu, const char* ACaption) {
  auto* b = new TZefRibbonButton(AMenu);
  b->SetCaption(ACaption);
  b->SetParent(AMenu);
  return b;
}

TZefRibbonPopupMenu* NewMenu(TForm* AForm, int AItems) {
  auto* m = new TZefRibbonPopupMenu(AForm);
  m->SetParent(AForm);
  for (int i = 0; i < AItems; ++i) AddItem(m, "Eintrag");
  return m;
}

TZefRibbonButton* NewOpener(TForm* AForm, TZefRibbonPopupMenu* AMenu, float x) {
  auto* b = new TZefRibbonMenuButton(AForm);
  b->SetParent(AForm);
  b->SetBounds(x, 10, 60, 24);
  b->SetDropDownControl(AMenu);
  return b;
}

}  // namespace

TEST(RibbonPopupMenu, Heights) {
  TZefRibbonPopupMenu empty(nullptr);
  EXPECT_FALSE(empty.Visible());
  empty.UpdateLayout();
  EXPECT_EQ(empty.Height(), 36);
  TShownForm form;
  TZefRibbonPopupMenu* m = NewMenu(form.get(), 3);
  EXPECT_EQ(m->Height(), 6 + 3 * 30 + 4);
  EXPECT_EQ(static_cast<TControl*>(m->Children(2))->Top(), 66);
  EXPECT_EQ(static_cast<TControl*>(m->Children(0))->Width(), 200 - 12);
  m->SetItemHeight(10);
  EXPECT_EQ(m->ItemHeight(), 22);
  EXPECT_EQ(m->Height(), 6 + 3 * 24 + 4);
  // Items become small buttons.
  auto* large = AddItem(m, "Groß");
  large->SetLayout(blLarge);
  EXPECT_EQ(large->Layout(), blSmall);
  EXPECT_EQ(large->Height(), 22);
}

TEST(RibbonPopupMenu, OutsideClickClosesChainAndFormHandlerRuns) {
  TShownForm form(500, 400);
  int formPresses = 0;
  form->OnMouseDown = [&](TCommonCustomForm*, TMouseButton, TShiftState, float, float) { ++formPresses; };
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  edit->SetBounds(300, 300, 150, 24);
  TZefRibbonPopupMenu* menu = NewMenu(form.get(), 2);
  TZefRibbonPopupMenu* sub = NewMenu(form.get(), 2);
  TZefRibbonButton* opener = NewOpener(form.get(), menu, 10);
  auto* subItem = static_cast<TZefRibbonButton*>(menu->Children(1));
  subItem->SetDropDownControl(sub);
  auto openBoth = [&] {
    opener->OpenDropDown();
    ASSERT_TRUE(menu->Visible());
    Click(*subItem, 20, 10);  // an item with a submenu opens it and keeps its menu open
    ASSERT_TRUE(sub->Visible());
    ASSERT_TRUE(menu->Visible());
    EXPECT_EQ(sub->OpenerControl(), subItem);
  };
  openBoth();
  // A press inside the open submenu keeps both.
  Press(sub->Widget(), 3, 3);
  EXPECT_TRUE(sub->Visible());
  EXPECT_TRUE(menu->Visible());
  // On the form's own area: the chain closes, the form's handler still runs.
  Press(form->Widget(), 450, 200);
  EXPECT_FALSE(sub->Visible());
  EXPECT_FALSE(menu->Visible());
  EXPECT_EQ(formPresses, 1);
  EXPECT_EQ(menu->OpenerControl(), nullptr);
  EXPECT_EQ(menu->HookedForm(), nullptr);
  // On a standard Qt line edit of the same form: closes too, and the edit takes the press.
  openBoth();
  auto* line = qobject_cast<QLineEdit*>(edit->Widget());
  ASSERT_NE(line, nullptr);
  Press(line, 5, 5);
  EXPECT_FALSE(sub->Visible());
  EXPECT_FALSE(menu->Visible());
  EXPECT_TRUE(line->hasFocus() || line->window()->focusWidget() == line);
  // A closed menu watches nothing: another press is the form's alone.
  Press(form->Widget(), 450, 200);
  EXPECT_EQ(formPresses, 2);
}

// Escape typed anywhere in the window closes the innermost open menu and stops there; with
// no menu open it is the form's again.
TEST(RibbonPopupMenu, EscapeClosesInnermostMenuFirst) {
  TShownForm form(500, 400);
  int formEscapes = 0;
  form->OnKeyDown = [&](TCommonCustomForm*, uint16_t& AKey, char32_t&, TShiftState) {
    if (AKey == vk::Escape) ++formEscapes;
  };
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  edit->SetBounds(300, 300, 150, 24);
  TZefRibbonPopupMenu* menu = NewMenu(form.get(), 2);
  TZefRibbonPopupMenu* sub = NewMenu(form.get(), 2);
  TZefRibbonButton* opener = NewOpener(form.get(), menu, 10);
  auto* subItem = static_cast<TZefRibbonButton*>(menu->Children(1));
  subItem->SetDropDownControl(sub);
  opener->OpenDropDown();
  Click(*subItem, 20, 10);
  ASSERT_TRUE(sub->Visible());
  QWidget* line = edit->Widget();
  QTest::keyClick(line, Qt::Key_Escape);
  EXPECT_FALSE(sub->Visible());
  EXPECT_TRUE(menu->Visible());
  QTest::keyClick(form->Widget(), Qt::Key_Escape);
  EXPECT_FALSE(menu->Visible());
  EXPECT_EQ(formEscapes, 0);
  QTest::keyClick(form->Widget(), Qt::Key_Escape);
  EXPECT_EQ(formEscapes, 1);
  // Another key leaves an open menu alone.
  opener->OpenDropDown();
  QTest::keyClick(line, Qt::Key_A);
  EXPECT_TRUE(menu->Visible());
}

TEST(RibbonPopupMenu, AutoCloseAndCloseOnExecute) {
  TShownForm form(500, 400);
  TZefRibbonPopupMenu* a = NewMenu(form.get(), 2);
  TZefRibbonPopupMenu* b = NewMenu(form.get(), 2);
  TZefRibbonButton* openA = NewOpener(form.get(), a, 10);
  TZefRibbonButton* openB = NewOpener(form.get(), b, 100);
  openA->OpenDropDown();
  openB->OpenDropDown();
  EXPECT_FALSE(a->Visible());
  EXPECT_TRUE(b->Visible());
  b->SetAutoClose(false);
  openA->OpenDropDown();
  a->SetAutoClose(false);
  b->CloseMenu(false);
  openB->OpenDropDown();
  EXPECT_TRUE(a->Visible());
  EXPECT_TRUE(b->Visible());
  a->CloseMenu(false);
  b->CloseMenu(false);
  // Running an item closes its menu and the parent chain.
  TZefRibbonPopupMenu* sub = NewMenu(form.get(), 2);
  auto* subOpener = static_cast<TZefRibbonButton*>(a->Children(0));
  subOpener->SetDropDownControl(sub);
  int runs = 0;
  auto* leaf = static_cast<TZefRibbonButton*>(sub->Children(0));
  leaf->OnClick = [&](TControl*) { ++runs; };
  openA->OpenDropDown();
  subOpener->OpenDropDown();
  Click(*leaf, 10, 10);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(sub->Visible());
  EXPECT_FALSE(a->Visible());
  // With CloseOnExecute off the menu stays open.
  sub->SetCloseOnExecute(false);
  openA->OpenDropDown();
  subOpener->OpenDropDown();
  Click(*leaf, 10, 10);
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(sub->Visible());
  EXPECT_TRUE(a->Visible());
  // OpenAt: no opener, no watching, the other menus close.
  openB->OpenDropDown();
  b->SetAutoClose(true);
  a->OpenAt(50, 50);
  EXPECT_TRUE(a->Visible());
  EXPECT_FALSE(b->Visible());
  EXPECT_EQ(a->OpenerControl(), nullptr);
  EXPECT_EQ(a->HookedForm(), nullptr);
}

TEST(RibbonPopupMenu, MenusFreedOutOfOrderLeaveNoHandler) {
  TShownForm form(500, 400);
  int formPresses = 0;
  form->OnMouseDown = [&](TCommonCustomForm*, TMouseButton, TShiftState, float, float) { ++formPresses; };
  TZefRibbonPopupMenu* a = NewMenu(form.get(), 1);
  TZefRibbonPopupMenu* b = NewMenu(form.get(), 1);
  a->SetAutoClose(false);
  b->SetAutoClose(false);
  TZefRibbonButton* openA = NewOpener(form.get(), a, 10);
  TZefRibbonButton* openB = NewOpener(form.get(), b, 100);
  openA->OpenDropDown();
  openB->OpenDropDown();
  ASSERT_TRUE(a->Visible() && b->Visible());
  delete a;  // freed while b, opened later, still watches
  delete b;
  Press(form->Widget(), 450, 350);
  EXPECT_EQ(formPresses, 1);
  // The opener forgets a freed menu.
  EXPECT_EQ(openA->DropDownControl(), nullptr);
  QApplication::processEvents();
}

TEST(RibbonPopupMenu, HostileSizesStayBounded) {
  TShownForm form(500, 400);
  TZefRibbonPopupMenu* big = NewMenu(form.get(), 1000);
  EXPECT_EQ(big->Height(), 6 + 1000 * 30 + 4);
  TZefRibbonButton* opener = NewOpener(form.get(), big, 10);
  opener->OpenDropDown();
  EXPECT_TRUE(big->Visible());
  EXPECT_EQ(big->Top(), 4);  // no room below or above: pinned to the top margin
  big->CloseMenu(true);
  // Fifty nested submenus, each opened from the previous one's item.
  std::vector<TZefRibbonPopupMenu*> chain;
  TZefRibbonButton* from = opener;
  TZefRibbonPopupMenu* first = NewMenu(form.get(), 1);
  opener->SetDropDownControl(first);
  chain.push_back(first);
  for (int i = 1; i < 50; ++i) {
    TZefRibbonPopupMenu* m = NewMenu(form.get(), 1);
    static_cast<TZefRibbonButton*>(chain.back()->Children(0))->SetDropDownControl(m);
    chain.push_back(m);
  }
  from->OpenDropDown();
  for (int i = 0; i + 1 < 50; ++i) static_cast<TZefRibbonButton*>(chain[i]->Children(0))->OpenDropDown();
  for (TZefRibbonPopupMenu* m : chain) EXPECT_TRUE(m->Visible());
  // The deepest item still finds nothing above the opener and paints.
  auto* deepest = static_cast<TZefRibbonButton*>(chain.back()->Children(0));
  EXPECT_EQ(ZefRibbonFindRibbon(deepest), nullptr);
  (void)deepest->MakeScreenshot();
  // Closing the deepest with its chain closes all.
  chain.back()->CloseMenu(true);
  for (TZefRibbonPopupMenu* m : chain) EXPECT_FALSE(m->Visible());
}
