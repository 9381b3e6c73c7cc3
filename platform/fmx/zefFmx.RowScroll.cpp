/*
 * Keeps one scroll position, FScrollY, for a column of rows and mirrors it in a scroll bar. The
 * wheel, the keys and the bar change it through SetScrollY, which clamps, updates the bar and
 * repaints. A control built on this supplies the rows and the selection through the virtual
 * methods and calls RowsChanged after its rows change.
 */
#include "platform/fmx/zefFmx.RowScroll.h"

#include <algorithm>

#include "platform/fmx/zefFmx.ScrollBar.h"

namespace {
constexpr float kBarWidth = 10;
// Rows moved by one notch of the wheel.
constexpr float kWheelRows = 3;
}  // namespace

TRowScrollControl::TRowScrollControl(TComponent* AOwner) : TControl(AOwner) {
  SetClipChildren(true);
  SetCanFocus(true);
  FBar = new TScrollBar(this);
  FBar->SetOrientation(TOrientation::Vertical);
  FBar->SetWidth(kBarWidth);
  FBar->SetParent(this);
  FBar->SetAlign(TAlignLayout::Right);
  FBar->SetVisible(false);
  FBar->OnChange = [this](TScrollBar* ABar) {
    if (!FSyncing) SetScrollY(static_cast<float>(ABar->Value()));
  };
}

float TRowScrollControl::MaxScroll() const {
  // 20 rows of 22 in a control 100 high give 440 - 100 = 340; rows that fit give 0.
  return std::max(0.0f, RowTop(RowCount()) - Height());
}

float TRowScrollControl::RowsWidth() const { return FBar->Visible() ? std::max(0.0f, Width() - FBar->Width()) : Width(); }

void TRowScrollControl::SetScrollY(float v) {
  v = std::clamp(v, 0.0f, MaxScroll());
  if (v == FScrollY) return;
  FScrollY = v;
  SyncBar();
  Repaint();
}

void TRowScrollControl::ScrollToRow(int32_t ARow) {
  if (ARow < 0 || ARow >= RowCount()) return;
  const float top = RowTop(ARow), bottom = RowTop(ARow + 1);
  // With height 100 and position 0, row 10 spans 220 to 242, so the position becomes 142 and the
  // row ends at the lower edge.
  if (top < FScrollY || Height() < bottom - top) SetScrollY(top);
  else if (bottom > FScrollY + Height()) SetScrollY(bottom - Height());
}

void TRowScrollControl::RowsChanged() {
  const float limit = MaxScroll();
  // After rows are removed the old position may lie past the new end.
  FScrollY = std::min(FScrollY, limit);
  FBar->SetSmallChange(kWheelRows * RowHeight);
  SyncBar();
  FBar->SetVisible(limit > 0);
  Repaint();
}

void TRowScrollControl::SyncBar() {
  // The bar's own change event would set the position back while the range moves.
  FSyncing = true;
  FBar->SetMax(static_cast<double>(RowTop(RowCount())));
  FBar->SetViewportSize(Height());
  // Set last, because the bar clamps the value by the range and viewport set just before.
  FBar->SetValue(FScrollY);
  FSyncing = false;
}

void TRowScrollControl::Resized() {
  TControl::Resized();
  RowsChanged();
}

void TRowScrollControl::MouseWheel(TShiftState AShift, int32_t AWheelDelta, bool& AHandled) {
  TControl::MouseWheel(AShift, AWheelDelta, AHandled);
  if (AHandled) return;
  // A notch is a delta of 120: at the default row height it moves 3 * 22 = 66, and a positive
  // delta scrolls up.
  SetScrollY(FScrollY - static_cast<float>(AWheelDelta) / 120.0f * kWheelRows * RowHeight);
  AHandled = true;
}

void TRowScrollControl::KeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) {
  TControl::KeyDown(AKey, AKeyChar, AShift);
  const int32_t count = RowCount();
  // A key of 0 was already consumed by the inherited handler.
  if (AKey == 0 || count == 0) return;
  const int32_t row = SelectedRow();
  // One row less than fits, so a row stays in sight as context: height 110 with rows of 22 gives
  // 4. At least 1, so the key always moves.
  const int32_t page = std::max(1, static_cast<int32_t>(Height() / RowHeight) - 1);
  int32_t target = 0;
  switch (AKey) {
    case vk::Up: target = row - 1; break;
    case vk::Down: target = row + 1; break;
    case vk::Home: target = 0; break;
    case vk::End: target = count - 1; break;
    case vk::PageUp: target = row - page; break;
    // Without a selection row is -1; the page then counts from row 0.
    case vk::PageDown: target = std::max(row, 0) + page; break;
    default: return;
  }
  SelectRow(std::clamp(target, 0, count - 1));
  AKey = 0;
  AKeyChar = 0;
}
