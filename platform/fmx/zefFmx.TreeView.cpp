/*
 * Paints a tree of titled items as rows and turns clicks and keys into selecting, opening and
 * closing them. Each item owns its children, while FGlobal and FSelected only borrow pointers into
 * that tree. Adding, clearing and expanding end in Changed, which renumbers the items, recounts
 * the shown rows and tells the base class, unless an update is open. Painting, hit testing and row
 * selection build ShownItems afresh, so a row number is an index into that list and holds only
 * until the next change.
 */
#include "platform/fmx/zefFmx.TreeView.h"

#include <algorithm>
#include <string_view>

namespace {

// A row holds one line: line breaks in a title (a bookmark ending in one, say) show as a space
// instead of a second line that would run into the next row; breaks at the end show as nothing.
std::string RowText(const std::string& AText) {
  std::string out;
  out.reserve(AText.size());
  bool broken = false;  // breaks met since the last character kept
  for (size_t i = 0; i < AText.size(); ++i) {
    const std::string_view rest(AText.data() + i, AText.size() - i);
    size_t skip = 0;
    if (AText[i] == '\n' || AText[i] == '\r' || AText[i] == '\v' || AText[i] == '\f') skip = 1;
    else if (rest.starts_with("\xC2\x85")) skip = 2;  // NEL
    else if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) skip = 3;  // LS, PS
    if (skip > 0) {
      broken = true;
      // The loop's own ++i passes the last byte of the break, hence one less here.
      i += skip - 1;
      continue;
    }
    // The space is written only once a further character arrives, so breaks at the start or end
    // leave nothing and a run gives one space: "a\r\nb" becomes "a b", and "a\n b" keeps just the
    // space it has.
    if (broken && !out.empty() && out.back() != ' ' && AText[i] != ' ') out += ' ';
    broken = false;
    out += AText[i];
  }
  return out;
}

}  // namespace

void TTreeViewItem::SetExpanded(bool v) {
  if (v == FExpanded) return;
  FExpanded = v;
  if (FTree) FTree->Changed();
}

int32_t TTreeViewItem::Level() const {
  int32_t level = 0;
  for (const TTreeViewItem* p = FParent; p; p = p->FParent) ++level;
  return level;
}

TTreeView::TTreeView(TComponent* AOwner) : TRowScrollControl(AOwner) { Font.Size = 12; }

TTreeView::~TTreeView() = default;

// The returned pointer is borrowed: the parent's list, or the tree's for a null AParent, owns the
// item until Clear or the tree's end. AParent must belong to this tree, since the item's FTree is
// set to this without a check.
TTreeViewItem* TTreeView::AddItem(TTreeViewItem* AParent, const std::string& AText, void* ATagObject) {
  auto item = std::make_unique<TTreeViewItem>();
  item->FText = AText;
  item->TagObject = ATagObject;
  item->FParent = AParent;
  item->FTree = this;
  TTreeViewItem* raw = item.get();
  (AParent ? AParent->FItems : FItems).push_back(std::move(item));
  Changed();
  return raw;
}

void TTreeView::Clear() {
  const bool hadSelection = FSelected != nullptr;
  // The borrowed pointers go along with the items here, because Changed returns early during an
  // update and would leave FGlobal pointing at destroyed items. OnChange runs last, when its
  // handler already finds an empty tree.
  FSelected = nullptr;
  FItems.clear();
  FGlobal.clear();
  SetScrollY(0);
  Changed();
  if (hadSelection && OnChange) OnChange(this);
}

void TTreeView::EndUpdate() {
  // Updates nest: only the call that brings the count to 0 refreshes the tree.
  if (FUpdating > 0) --FUpdating;
  if (FUpdating == 0) Changed();
}

void TTreeView::Changed() {
  if (FUpdating > 0) return;
  Renumber();
  // RowCount answers with this number, so it must be current before RowsChanged runs.
  FShownCount = static_cast<int32_t>(ShownItems().size());
  RowsChanged();
}

void TTreeView::Renumber() {
  FGlobal.clear();
  // Depth-first with an explicit stack: deep trees must not exhaust the call stack.
  std::vector<TTreeViewItem*> stack;
  // Pushed in reverse, the first item is popped first. A with children B and C, followed by D,
  // gets A 0, B 1, C 2, D 3.
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    TTreeViewItem* item = stack.back();
    stack.pop_back();
    item->FGlobalIndex = static_cast<int32_t>(FGlobal.size());
    FGlobal.push_back(item);
    for (auto it = item->FItems.rbegin(); it != item->FItems.rend(); ++it) stack.push_back(it->get());
  }
}

TTreeViewItem* TTreeView::ItemByGlobalIndex(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= GlobalCount()) return nullptr;
  return FGlobal[static_cast<size_t>(AIndex)];
}

void TTreeView::SetSelected(TTreeViewItem* AItem) {
  if (AItem) {
    // A selection nobody can see helps nobody: its branch opens and its row comes into sight.
    BeginUpdate();
    // Each SetExpanded that changes something calls Changed; the update around the loop folds
    // these into one refresh, after which the row can be looked up.
    for (TTreeViewItem* p = AItem->FParent; p; p = p->FParent) p->SetExpanded(true);
    EndUpdate();
    const auto shown = ShownItems();
    const auto at = std::find(shown.begin(), shown.end(), AItem);
    if (at != shown.end()) ScrollToRow(static_cast<int32_t>(at - shown.begin()));
  }
  // Tested only after the scrolling, so selecting the current item again still brings its row back
  // into sight without firing OnChange.
  if (AItem == FSelected) return;
  FSelected = AItem;
  Repaint();
  if (OnChange) OnChange(this);
}

std::vector<TTreeViewItem*> TTreeView::ShownItems() const {
  std::vector<TTreeViewItem*> shown;
  std::vector<TTreeViewItem*> stack;
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    TTreeViewItem* item = stack.back();
    stack.pop_back();
    shown.push_back(item);
    // The same walk as in Renumber, except that children of a closed item are skipped, even those
    // that are expanded themselves.
    if (item->FExpanded)
      for (auto it = item->FItems.rbegin(); it != item->FItems.rend(); ++it) stack.push_back(it->get());
  }
  return shown;
}

TTreeViewItem* TTreeView::ItemAt(float, float Y) const {
  const auto shown = ShownItems();
  const float row = (Y + ScrollY()) / RowHeight;
  // The sign is tested before the cast, which would turn -0.5 into row 0. With a RowHeight of 20
  // and a scroll of 30, Y = 15 gives 2.25 and so row 2.
  if (row < 0 || row >= static_cast<float>(shown.size())) return nullptr;
  return shown[static_cast<size_t>(row)];
}

void TTreeView::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft) return;
  TTreeViewItem* item = ItemAt(X, Y);
  if (!item) return;
  const float arrowLeft = 4 + static_cast<float>(item->Level()) * Indent;
  // With an Indent of 16, an item at level 1 has its arrow from 20 up to 36. A press there toggles
  // the item and goes on to select it; a double click toggles and stops, and on an item without
  // children does nothing.
  if ((AShift & ssDouble) || (X >= arrowLeft && X < arrowLeft + Indent && item->Count() > 0)) {
    if (item->Count() > 0) item->SetExpanded(!item->IsExpanded());
    if (AShift & ssDouble) return;
  }
  SetSelected(item);
  if (OnItemClick) OnItemClick(this, item);
}

int32_t TTreeView::SelectedRow() const {
  if (!FSelected) return -1;
  const auto shown = ShownItems();
  const auto at = std::find(shown.begin(), shown.end(), FSelected);
  // A selected item hidden under a closed parent stays selected but has no row.
  return at == shown.end() ? -1 : static_cast<int32_t>(at - shown.begin());
}

void TTreeView::SelectRow(int32_t ARow) {
  const auto shown = ShownItems();
  if (ARow >= 0 && ARow < static_cast<int32_t>(shown.size())) SetSelected(shown[static_cast<size_t>(ARow)]);
}

void TTreeView::KeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) {
  if (FSelected && (AKey == vk::Right || AKey == vk::Left)) {
    if (AKey == vk::Right && FSelected->Count() > 0) FSelected->SetExpanded(true);
    else if (AKey == vk::Left && FSelected->IsExpanded()) FSelected->SetExpanded(false);
    else if (AKey == vk::Left && FSelected->FParent) SetSelected(FSelected->FParent);
    // Left and Right are used up whenever an item is selected, even if nothing moved, such as
    // Right on an item without children.
    AKey = 0;
    AKeyChar = 0;
    return;
  }
  TRowScrollControl::KeyDown(AKey, AKeyChar, AShift);
}

void TTreeView::Paint(TCanvas& ACanvas) {
  const float opacity = AbsoluteOpacity();
  if (BackgroundColor != TAlphaColors::Null) {
    ACanvas.Fill = {bkSolid, BackgroundColor};
    ACanvas.FillRect(LocalRect(), 0, 0, opacity);
  }
  const auto shown = ShownItems();
  const float scroll = ScrollY(), width = RowsWidth();
  // Starts at the row cut by the upper edge: with a scroll of 50 and a RowHeight of 20 that is row
  // 2, drawn from -10.
  const int32_t first = std::max(0, static_cast<int32_t>(scroll / RowHeight));
  ACanvas.Font = Font;
  for (size_t i = static_cast<size_t>(first); i < shown.size(); ++i) {
    const float top = static_cast<float>(i) * RowHeight - scroll;
    if (top > Height()) break;
    TTreeViewItem* item = shown[i];
    const TRectF row{0, top, width, top + RowHeight};
    if (item == FSelected) {
      ACanvas.Fill = {bkSolid, SelectionColor};
      ACanvas.FillRect(row, 0, 0, opacity);
    }
    // MouseDown computes the arrow's place with the same formula; both must change together.
    const float left = 4 + static_cast<float>(item->Level()) * Indent;
    if (item->Count() > 0) {
      // A small triangle: pointing right when closed, down when open.
      const float cx = left + Indent / 2, cy = top + RowHeight / 2;
      TPathData arrow(item->IsExpanded() ? "M-4 -2L4 -2L0 3Z" : "M-2 -4L3 0L-2 4Z");
      arrow.Translate(cx, cy);
      ACanvas.Fill = {bkSolid, TextColor};
      ACanvas.FillPath(arrow, opacity * 0.7f);
    }
    ACanvas.Fill = {bkSolid, TextColor};
    // Items without an arrow leave its room empty, so titles of one level line up. Only the
    // painted text loses its line breaks; Text() keeps them.
    ACanvas.FillText({left + Indent, top, width - 2, top + RowHeight}, RowText(item->Text()), taLeading, taCenter,
                     opacity);
  }
}
