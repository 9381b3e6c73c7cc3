// The layer's flow layout, vertical scroll box, tree view and check list box, driven by real
// mouse events on offscreen widgets.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fmx/zefFmx.CheckListBox.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.Layouts.h"
#include "platform/fmx/zefFmx.ScrollBar.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/fmx/zefFmx.TreeView.h"
#include "tests/platform/fmx/FmxTestSupport.h"

namespace {

// Delivers a press and a release straight to the control's widget, in its local coordinates,
// before returning. With ADouble the double-click event takes the place of the press; the ordinary
// click that would precede it on a real mouse is not sent.
void Press(TControl* C, float X, float Y, bool ADouble = false) {
  const QPointF at(X, Y);
  QMouseEvent down(ADouble ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, at, at, Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(C->Widget(), &down);
  QMouseEvent up(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(C->Widget(), &up);
}

TEST(FmxPanelControls, FlowLayoutWrapsRowsWithItsGaps) {
  TFlowLayout flow(nullptr);
  flow.SetHorizontalGap(12);
  flow.SetVerticalGap(10);
  // Two tiles need 232 + 12 + 232 = 476 of the 500 units; a third would need 720, so it wraps.
  flow.SetSize(500, 300);
  TControl* tiles[4];
  for (TControl*& t : tiles) {
    t = new TLayout(&flow);
    t->SetSize(232, 96);
    t->SetParent(&flow);
  }
  // The second row starts at the tallest tile plus the gap, 120 + 10 = 130. The content height
  // then adds 96 with no gap after the last row.
  tiles[1]->SetHeight(120);
  flow.Realign();
  EXPECT_EQ(tiles[1]->Left(), 244);
  EXPECT_EQ(tiles[2]->Left(), 0);
  EXPECT_EQ(tiles[2]->Top(), 130) << "below the tallest of the row";
  EXPECT_EQ(flow.ContentHeight(), 130 + 96);
  tiles[0]->SetVisible(false);
  flow.Realign();
  EXPECT_EQ(tiles[1]->Left(), 0) << "a hidden tile takes no place";
}

TEST(FmxPanelControls, VertScrollBoxStacksTopAlignedChildrenAcrossItsWidth) {
  Application().Initialize();
  TForm form(nullptr);
  // The box fills the 300 by 200 form, so the fifth child starts at 4 * 100 = 400 and 500 units of
  // content leave 300 to scroll. The target of 250 lies within that range.
  form.SetClientWidth(300);
  form.SetClientHeight(200);
  auto* box = new TVertScrollBox(&form);
  box->SetParent(&form);
  box->SetAlign(TAlignLayout::Client);
  for (int i = 0; i < 5; ++i) {
    auto* c = new TLayout(&form);
    c->SetHeight(100);
    c->SetParent(box);
    c->SetAlign(TAlignLayout::Top);
  }
  auto* last = static_cast<TControl*>(box->Children(4));
  EXPECT_EQ(last->Top(), 400);
  EXPECT_EQ(last->Width(), 300);
  EXPECT_EQ(box->ContentHeight(), 500);
  form.Show();
  // Lets the events queued by Show run before the scroll position is set and read.
  Application().ProcessMessages();
  box->ScrollTo(250);
  EXPECT_NEAR(box->ViewportPositionY(), 250, 1);
}

TEST(FmxPanelControls, TreeViewSelectsTogglesAndCountsAllLevels) {
  Application().Initialize();
  TForm form(nullptr);
  form.SetClientWidth(300);
  form.SetClientHeight(200);
  auto* tree = new TTreeView(&form);
  tree->SetParent(&form);
  tree->SetAlign(TAlignLayout::Client);
  int changes = 0;
  TTreeViewItem* clicked = nullptr;
  tree->OnChange = [&](TTreeView*) { ++changes; };
  tree->OnItemClick = [&](TTreeView*, TTreeViewItem* AItem) { clicked = AItem; };
  tree->BeginUpdate();
  TTreeViewItem* a = tree->AddItem(nullptr, "A");
  tree->AddItem(a, "A1");
  TTreeViewItem* b = tree->AddItem(nullptr, "B");
  tree->EndUpdate();
  // The global order is depth first and includes closed branches: A is 0, A1 is 1 and B is 2. The
  // shown rows leave A1 out.
  EXPECT_EQ(tree->GlobalCount(), 3);
  EXPECT_EQ(tree->ItemByGlobalIndex(2), b);
  EXPECT_EQ(tree->ShownItems().size(), 2u) << "A is closed";

  Press(tree, 100, 22 + 5);  // the second row: B
  EXPECT_EQ(tree->Selected(), b);
  EXPECT_EQ(clicked, b);
  EXPECT_EQ(changes, 1);
  Press(tree, 4 + 8, 5);  // A's arrow opens it
  EXPECT_TRUE(a->IsExpanded());
  // The same point hit B before; opening A has pushed A1 into the second row.
  EXPECT_EQ(tree->ItemAt(100, 27)->Text(), "A1");
  tree->Clear();
  EXPECT_EQ(tree->Selected(), nullptr);
  EXPECT_EQ(tree->GlobalCount(), 0);
}

TEST(FmxPanelControls, ListBoxDoubleClickSelectsTheRowFirst) {
  Application().Initialize();
  TForm form(nullptr);
  form.SetClientWidth(300);
  form.SetClientHeight(200);
  auto* list = new TListBox(&form);
  list->SetParent(&form);
  list->SetAlign(TAlignLayout::Client);
  list->SetItems({"eins", "zwei", "drei"});
  std::vector<int32_t> seen;  // the selection when each double click arrives
  // Reads the selection at the moment the handler runs. If the double click were reported before
  // selecting, the second entry would be 1 instead of 2.
  list->OnDblClick = [&](TListBox* l) { seen.push_back(l->ItemIndex()); };
  zef::test::DoubleClickListRow(list, 1);
  zef::test::DoubleClickListRow(list, 2);
  // Below the last row nothing is pointed at: no double click, the selection stays.
  zef::test::DoubleClickListRow(list, -1);
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(list->ItemIndex(), 2);
  // A list without a handler takes the double click quietly.
  list->OnDblClick = nullptr;
  zef::test::DoubleClickListRow(list, 0);
  EXPECT_EQ(list->ItemIndex(), 0);
}

TEST(FmxPanelControls, CheckListBoxTicksOnlyEnabledRowsThroughTheBox) {
  Application().Initialize();
  TForm form(nullptr);
  form.SetClientWidth(300);
  form.SetClientHeight(200);
  auto* list = new TCheckListBox(&form);
  list->SetParent(&form);
  list->SetAlign(TAlignLayout::Client);
  list->SetShowCheckboxes(true);
  list->Add("eins");
  list->Add("zwei");
  // Disabling a row blocks its tick but not its selection, which the click at y = 33, the middle
  // of the second row, shows below.
  list->Items(1).Enabled = false;
  std::vector<int32_t> ticked;
  int dbl = 0;
  list->OnChangeCheck = [&](TCheckListBox*, int32_t i) { ticked.push_back(i); };
  list->OnDblClick = [&](TCheckListBox*) { ++dbl; };
  Press(list, 10, 11);  // the box of the first row
  EXPECT_TRUE(list->Items(0).IsChecked);
  EXPECT_EQ(list->ItemIndex(), 0);
  Press(list, 150, 11);  // the text: selects only
  EXPECT_TRUE(list->Items(0).IsChecked);
  Press(list, 10, 33);  // a disabled row
  EXPECT_FALSE(list->Items(1).IsChecked);
  EXPECT_EQ(list->ItemIndex(), 1);
  // One entry for three clicks: neither the text click nor the click on the disabled row reported
  // a change.
  EXPECT_EQ(ticked, (std::vector<int32_t>{0}));
  Press(list, 150, 11, true);
  EXPECT_EQ(dbl, 1);
  // An index past the two rows clears the selection rather than settling on the last row.
  list->SetItemIndex(5);
  EXPECT_EQ(list->ItemIndex(), -1);
}

// ADelta is the angle delta, with 120 for one notch and negative values scrolling down. The pixel
// delta stays empty, as with a plain mouse wheel.
void Wheel(TControl* C, float X, float Y, int ADelta) {
  const QPointF at(X, Y);
  QWheelEvent e(at, at, QPoint(), QPoint(0, ADelta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(C->Widget(), &e);
}

// Both row controls: the scroll bar shows only while the rows overflow, follows the wheel,
// moves the rows when dragged, and a selection out of sight scrolls into it.
TEST(FmxPanelControls, TreeAndListScrollWithAVisibleBarAndKeepTheSelectionInSight) {
  Application().Initialize();
  TForm form(nullptr);
  form.SetClientWidth(300);
  form.SetClientHeight(220);  // ten rows of 22
  auto* list = new TCheckListBox(&form);
  list->SetParent(&form);
  list->SetBounds(0, 0, 150, 220);
  auto* tree = new TTreeView(&form);
  tree->SetParent(&form);
  tree->SetBounds(150, 0, 150, 220);

  list->Add("eins");
  TTreeViewItem* root = tree->AddItem(nullptr, "Wurzel");
  EXPECT_FALSE(list->VScrollBar()->Visible()) << "one row fits";
  EXPECT_FALSE(tree->VScrollBar()->Visible());
  list->BeginUpdate();
  tree->BeginUpdate();
  TTreeViewItem* deep = nullptr;
  // This loop adds 39 rows to the one already there, and the next gives the root 39 children. Both
  // controls thus end with 40 rows once the root is open, so one loop can check them with the same
  // numbers.
  for (int i = 1; i < 40; ++i) list->Add("Zeile " + std::to_string(i));
  for (int i = 0; i < 39; ++i) deep = tree->AddItem(root, "Kind " + std::to_string(i));
  tree->EndUpdate();
  list->EndUpdate();
  EXPECT_FALSE(tree->VScrollBar()->Visible()) << "the children are closed";
  root->SetExpanded(true);

  for (TRowScrollControl* c : {static_cast<TRowScrollControl*>(list), static_cast<TRowScrollControl*>(tree)}) {
    TScrollBar* bar = c->VScrollBar();
    ASSERT_TRUE(bar->Visible()) << c->ClassName();
    EXPECT_EQ(bar->Left(), 140) << "at the right edge";
    EXPECT_EQ(bar->Height(), 220);
    EXPECT_EQ(c->RowsWidth(), 140);
    // Max is the full height of the rows, 880, not the furthest scroll position. That is Max less
    // the viewport, 880 - 220 = 660.
    EXPECT_EQ(bar->Max(), 40 * 22);
    EXPECT_EQ(bar->ViewportSize(), 220);
    Wheel(c, 50, 50, -120);  // one notch down: three rows
    EXPECT_EQ(c->ScrollY(), 66) << c->ClassName();
    EXPECT_EQ(bar->Value(), 66);
    // A hundred notches would move 6600 units, so the position has to stop at 660.
    Wheel(c, 50, 50, -12000);
    EXPECT_EQ(c->ScrollY(), 40 * 22 - 220) << "not past the last row";
    bar->SetValue(22);  // as a drag of the thumb would
    EXPECT_EQ(c->ScrollY(), 22);
    // With 22 units scrolled away, y = 5 lies at 27 in the content, which is row 1. In the tree
    // that is the root's first child.
    Press(c, 50, 5);  // the row drawn at the top is the second one
  }
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(tree->Selected(), root->Items(0));

  // Row 30 ends at 31 * 22 = 682, so the list scrolls down just far enough, to 462. Row 2 then
  // lies above the view and is brought to the top edge at 44.
  list->SetItemIndex(30);
  EXPECT_EQ(list->ScrollY(), 31 * 22 - 220) << "the row's bottom at the bottom edge";
  list->SetItemIndex(2);
  EXPECT_EQ(list->ScrollY(), 2 * 22) << "the row's top at the top edge";
  // Closing the root leaves one row of 22, which fits, so the bar hides and the old offset of 22
  // must go back to 0.
  root->SetExpanded(false);
  EXPECT_FALSE(tree->VScrollBar()->Visible());
  EXPECT_EQ(tree->ScrollY(), 0);
  // The item has no shown row until its branch is open, so opening must come before scrolling. It
  // is then the last of 40 rows, hence 660.
  tree->SetSelected(deep);
  EXPECT_TRUE(root->IsExpanded()) << "a selected item's branch opens";
  EXPECT_EQ(tree->ScrollY(), 40 * 22 - 220);
  list->Clear();
  EXPECT_FALSE(list->VScrollBar()->Visible());
  EXPECT_EQ(list->ScrollY(), 0);
}

// Wrapping rows grow to hold their lines; a click, the scroll range and bringing a row into
// sight follow the grown rows.
TEST(FmxPanelControls, CheckListBoxRowsWrapTheirText) {
  Application().Initialize();
  TForm form(nullptr);
  form.SetClientWidth(200);
  form.SetClientHeight(110);  // five rows of 22
  auto* list = new TCheckListBox(&form);
  list->SetParent(&form);
  list->SetBounds(0, 0, 200, 110);
  list->SetWordWrap(true);
  list->Add("kurz");
  std::string sentence;
  for (int i = 0; i < 12; ++i) sentence += "Die Rechnungsnummer fehlt ";
  list->Add(sentence);
  list->Add("auch kurz");
  // Despite its name, this holds the height of all three rows together, taken from the bar's
  // range.
  const float second = list->VScrollBar()->Max();
  EXPECT_GT(second, 3 * 22 + 3 * 14) << "the long finding takes several lines";
  ASSERT_TRUE(list->VScrollBar()->Visible());
  EXPECT_EQ(list->ItemAt(5, 5), 0);
  // The first row takes 22 units, so y = 30 is already in the long row. At y = 100 a list of
  // single-line rows would have given index 4 or none.
  EXPECT_EQ(list->ItemAt(5, 30), 1);
  EXPECT_EQ(list->ItemAt(5, 100), 1) << "still the long row";
  list->SetItemIndex(2);
  EXPECT_EQ(list->ScrollY(), second - 110) << "the last row's bottom at the bottom edge";
  // The last row is now flush with the bottom edge and covers y from 88 to 110.
  EXPECT_EQ(list->ItemAt(5, 105), 2);
  list->SetWordWrap(false);
  EXPECT_EQ(list->VScrollBar()->Max(), 3 * 22) << "one line per row again";
}

// Sends a press without a release. A hand-built QKeyEvent derives no text from its key code, so
// Space is given its character here and the other keys carry none.
void Key(TControl* C, int AKey) {
  QKeyEvent e(QEvent::KeyPress, AKey, Qt::NoModifier, AKey == Qt::Key_Space ? QStringLiteral(" ") : QString());
  QCoreApplication::sendEvent(C->Widget(), &e);
}

// The keys move the selection through the shown rows and keep it in sight; Right and Left open
// and close tree items, Space ticks a list row.
TEST(FmxPanelControls, KeysMoveTheSelectionOpenItemsAndTick) {
  Application().Initialize();
  TForm form(nullptr);
  form.SetClientWidth(300);
  form.SetClientHeight(110);  // five rows of 22
  auto* list = new TCheckListBox(&form);
  list->SetParent(&form);
  list->SetBounds(0, 0, 150, 110);
  list->SetShowCheckboxes(true);
  for (int i = 0; i < 20; ++i) list->Add("Zeile " + std::to_string(i));
  Key(list, Qt::Key_Down);
  EXPECT_EQ(list->ItemIndex(), 0) << "the first row without a selection";
  Key(list, Qt::Key_Space);
  EXPECT_TRUE(list->Items(0).IsChecked);
  Key(list, Qt::Key_PageDown);
  // Five rows are in sight, so a page moves four: from row 0 to row 4.
  EXPECT_EQ(list->ItemIndex(), 4) << "a page is the rows in sight but one";
  Key(list, Qt::Key_End);
  EXPECT_EQ(list->ItemIndex(), 19);
  EXPECT_EQ(list->ScrollY(), 20 * 22 - 110);
  // Down on the last row must neither wrap round nor drop the selection.
  Key(list, Qt::Key_Down);
  EXPECT_EQ(list->ItemIndex(), 19);
  Key(list, Qt::Key_Home);
  EXPECT_EQ(list->ItemIndex(), 0);
  EXPECT_EQ(list->ScrollY(), 0);

  auto* tree = new TTreeView(&form);
  tree->SetParent(&form);
  tree->SetBounds(150, 0, 150, 110);
  TTreeViewItem* a = tree->AddItem(nullptr, "A");
  TTreeViewItem* a1 = tree->AddItem(a, "A1");
  TTreeViewItem* b = tree->AddItem(nullptr, "B");
  Key(tree, Qt::Key_Down);
  EXPECT_EQ(tree->Selected(), a);
  Key(tree, Qt::Key_Down);
  EXPECT_EQ(tree->Selected(), b) << "A is closed";
  // Goes back from B to A first, since Right acts on the selected item.
  Key(tree, Qt::Key_Up);
  Key(tree, Qt::Key_Right);
  EXPECT_TRUE(a->IsExpanded());
  Key(tree, Qt::Key_Down);
  EXPECT_EQ(tree->Selected(), a1);
  // A1 has no children to close, so Left moves to the parent; the second Left finds A open and
  // closes it.
  Key(tree, Qt::Key_Left);
  EXPECT_EQ(tree->Selected(), a) << "Left on a closed item goes to its parent";
  Key(tree, Qt::Key_Left);
  EXPECT_FALSE(a->IsExpanded());
}

}  // namespace

namespace zefFmx_PanelControls_test {

// The rows a tree with these titles paints.
std::vector<uint8_t> TreeRows(const std::vector<std::string>& ATitles) {
  // Draws the tree into a bitmap without showing the form. Size and background are fixed, so two
  // results can differ only through the titles.
  TForm form(nullptr);
  form.SetClientWidth(240);
  form.SetClientHeight(120);
  auto* tree = new TTreeView(&form);
  tree->SetParent(&form);
  tree->SetAlign(TAlignLayout::Client);
  tree->BackgroundColor = TAlphaColors::White;
  for (const std::string& t : ATitles) tree->AddItem(nullptr, t);
  const TBitmap shot = tree->MakeScreenshot();
  const uint8_t* p = shot.Pixels();
  // Copies the pixels, four bytes each, because the bitmap ends with this function. For 240 by 120
  // that is 115200 bytes.
  return std::vector<uint8_t>(p, p + static_cast<size_t>(shot.Width()) * shot.Height() * 4);
}

}  // namespace zefFmx_PanelControls_test

// A title with line breaks (a bookmark ending in one) stays on its row: it paints as the title
// with the breaks as one space, and nothing of it reaches the next row.
TEST(FmxPanelControls, TreeRowTitlesWithLineBreaksStayOnOneLine) {
  using zefFmx_PanelControls_test::TreeRows;
  Application().Initialize();
  // Each case pairs the given titles with plain ones that must paint the same. Comparing pixels
  // lets a trailing break turn into a space or vanish, since a space at the end of a title paints
  // nothing. The unchanged second title would reveal text spilling into its row.
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases{
      {{"Kapitel\n", "Zweites"}, {"Kapitel", "Zweites"}},
      {{"Kapitel\r\n\r\n", "Zweites"}, {"Kapitel", "Zweites"}},
      {{"Erste\nZeile", "Zweites"}, {"Erste Zeile", "Zweites"}},
      {{"Erste\xE2\x80\xA8Zeile \n", "Zweites"}, {"Erste Zeile ", "Zweites"}},
  };
  for (const auto& [given, plain] : cases) EXPECT_TRUE(TreeRows(given) == TreeRows(plain)) << given[0];
  // Counter-check: titles one letter apart must paint differently. Without it, blank screenshots
  // would pass every comparison above.
  EXPECT_FALSE(TreeRows({"Kapitel", "Zweites"}) == TreeRows({"Kapitel", "Zweite"}));
}
