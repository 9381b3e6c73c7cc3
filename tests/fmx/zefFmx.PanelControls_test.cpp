// The layer's flow layout, vertical scroll box, tree view and check list box, driven by real
// mouse events on offscreen widgets.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/fmx/zefFmx.CheckListBox.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.Layouts.h"
#include "platform/fmx/zefFmx.TreeView.h"

namespace {

// Sends a press and a release straight to the control's widget, in its own coordinates, and
// returns once both are handled. With ADouble the double-click event takes the place of the press,
// and no plain click comes before it.
void Press(TControl* C, float X, float Y, bool ADouble = false) {
  const QPointF at(X, Y);
  QMouseEvent down(ADouble ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, at, at, Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(C->Widget(), &down);
  QMouseEvent up(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(C->Widget(), &up);
}

// A tile that no longer fits the width starts a new row. The second tile begins at 232 + 12 = 244
// and ends at 476; the third would end at 720, beyond the 500 available, so it wraps.
TEST(FmxPanelControls, FlowLayoutWrapsRowsWithItsGaps) {
  TFlowLayout flow(nullptr);
  flow.SetHorizontalGap(12);
  flow.SetVerticalGap(10);
  flow.SetSize(500, 300);
  TControl* tiles[4];
  for (TControl*& t : tiles) {
    t = new TLayout(&flow);
    t->SetSize(232, 96);
    t->SetParent(&flow);
  }
  // One taller tile makes the row height matter: the second row starts at 120 + 10 = 130, not at
  // 96 + 10.
  tiles[1]->SetHeight(120);
  flow.Realign();
  EXPECT_EQ(tiles[1]->Left(), 244);
  EXPECT_EQ(tiles[2]->Left(), 0);
  EXPECT_EQ(tiles[2]->Top(), 130) << "below the tallest of the row";
  EXPECT_EQ(flow.ContentHeight(), 130 + 96);
  // Hiding has to free the gap as well as the width, so the second tile moves to 0 and not to 12.
  tiles[0]->SetVisible(false);
  flow.Realign();
  EXPECT_EQ(tiles[1]->Left(), 0) << "a hidden tile takes no place";
}

// Five children of height 100 stack to 500 in a box 200 high, so the last one starts at 400 and
// the view can scroll by up to 300. The children set no width of their own; the 300 comes from the
// box.
TEST(FmxPanelControls, VertScrollBoxStacksTopAlignedChildrenAcrossItsWidth) {
  Application().Initialize();
  TForm form(nullptr);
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
  // Positions are read before the form is shown, so the stacking must not depend on a visible
  // window.
  auto* last = static_cast<TControl*>(box->Children(4));
  EXPECT_EQ(last->Top(), 400);
  EXPECT_EQ(last->Width(), 300);
  EXPECT_EQ(box->ContentHeight(), 500);
  form.Show();
  Application().ProcessMessages();
  // 250 lies within the scroll range of 300, so the target is reached and not cut off at the end;
  // the check allows a difference of 1.
  box->ScrollTo(250);
  EXPECT_NEAR(box->ViewportPositionY(), 250, 1);
}

// Counting by global index takes in the children of closed items, in tree order: A is 0, A1 is 1
// and B is 2. The rows shown leave A1 out until A is opened.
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
  // The items are added inside an update bracket; counts and rows are read only after it is
  // closed.
  tree->BeginUpdate();
  TTreeViewItem* a = tree->AddItem(nullptr, "A");
  tree->AddItem(a, "A1");
  TTreeViewItem* b = tree->AddItem(nullptr, "B");
  tree->EndUpdate();
  EXPECT_EQ(tree->GlobalCount(), 3);
  EXPECT_EQ(tree->ItemByGlobalIndex(2), b);
  EXPECT_EQ(tree->ShownItems().size(), 2u) << "A is closed";

  // Rows are 22 high, so y = 27 falls into the second one. That is B for as long as A is closed.
  Press(tree, 100, 22 + 5);  // the second row: B
  EXPECT_EQ(tree->Selected(), b);
  EXPECT_EQ(clicked, b);
  EXPECT_EQ(changes, 1);
  // The press lands on the arrow at the left of the first row. Once A is open, the point that hit
  // B before belongs to A1.
  Press(tree, 4 + 8, 5);  // A's arrow opens it
  EXPECT_TRUE(a->IsExpanded());
  EXPECT_EQ(tree->ItemAt(100, 27)->Text(), "A1");
  // Clearing must also drop the selection, or the tree would go on pointing to an item it no
  // longer holds.
  tree->Clear();
  EXPECT_EQ(tree->Selected(), nullptr);
  EXPECT_EQ(tree->GlobalCount(), 0);
}

// The place of the click decides: x = 10 hits the box and x = 150 the text. With rows 22 high, y =
// 11 and y = 33 are the middles of the first and second row.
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
  list->Items(1).Enabled = false;
  std::vector<int32_t> ticked;
  int dbl = 0;
  // Records the row of each change event, so the check further down proves that neither the click
  // on the text nor the one on the disabled row raised it.
  list->OnChangeCheck = [&](TCheckListBox*, int32_t i) { ticked.push_back(i); };
  list->OnDblClick = [&](TCheckListBox*) { ++dbl; };
  Press(list, 10, 11);  // the box of the first row
  EXPECT_TRUE(list->Items(0).IsChecked);
  EXPECT_EQ(list->ItemIndex(), 0);
  Press(list, 150, 11);  // the text: selects only
  EXPECT_TRUE(list->Items(0).IsChecked);
  // A disabled row refuses the tick but can still be selected.
  Press(list, 10, 33);  // a disabled row
  EXPECT_FALSE(list->Items(1).IsChecked);
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(ticked, (std::vector<int32_t>{0}));
  Press(list, 150, 11, true);
  EXPECT_EQ(dbl, 1);
  // An index past the last row clears the selection; it is not limited to row 1.
  list->SetItemIndex(5);
  EXPECT_EQ(list->ItemIndex(), -1);
}

}  // namespace
