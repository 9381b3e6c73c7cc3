/*
 * Keeps rows of text with one selected index and paints and hit-tests them on top of the
 * row-scrolling base class. Without word wrap the rows are RowHeight high; with it, LayOutRows
 * measures the texts and caches the row tops for RowTop and ItemAt. Add, Clear, a change of
 * wrapping and a resize drop that cache by setting FTopsWidth to -1. Mouse and keys go through
 * SetItemIndex and SetChecked, so they fire the same events as calls from code.
 */
#include "platform/fmx/zefFmx.CheckListBox.h"

#include <algorithm>

#include "platform/fmx/graphics/zefFmx.TextLayout.h"

namespace {
constexpr float kBoxSize = 14, kBoxLeft = 4;
}

TCheckListBox::TCheckListBox(TComponent* AOwner) : TRowScrollControl(AOwner) { Font.Size = 12; }

int32_t TCheckListBox::Add(const std::string& AText) {
  FItems.push_back({AText});
  FTopsWidth = -1;
  if (FUpdating == 0) RowsChanged();
  return Count() - 1;
}

void TCheckListBox::Clear() {
  FItems.clear();
  FTopsWidth = -1;
  // The items are already gone here, and OnChange fires only if a row was selected before.
  SetItemIndex(-1);
  RowsChanged();
}

void TCheckListBox::EndUpdate() {
  // Nested pairs report the change at the outermost end, and a surplus call cannot push the
  // counter below zero.
  if (FUpdating > 0) --FUpdating;
  if (FUpdating == 0) RowsChanged();
}

void TCheckListBox::SetItemIndex(int32_t AIndex) {
  if (AIndex < 0 || AIndex >= Count()) AIndex = -1;
  // Comes before the equality test, so that selecting the current row again still brings it back
  // into sight.
  ScrollToRow(AIndex);
  if (AIndex == FItemIndex) return;
  FItemIndex = AIndex;
  Repaint();
  if (OnChange) OnChange(this);
}

void TCheckListBox::SetShowCheckboxes(bool v) {
  FShowCheckboxes = v;
  Repaint();
}

void TCheckListBox::SetChecked(int32_t AIndex, bool AChecked) {
  if (AIndex < 0 || AIndex >= Count()) return;
  TCheckListBoxItem& item = Items(AIndex);
  if (item.IsChecked == AChecked) return;
  item.IsChecked = AChecked;
  Repaint();
  if (OnChangeCheck) OnChangeCheck(this, AIndex);
}

void TCheckListBox::SetWordWrap(bool AValue) {
  if (FWordWrap == AValue) return;
  FWordWrap = AValue;
  FTopsWidth = -1;
  RowsChanged();
}

void TCheckListBox::Resized() {
  FTopsWidth = -1;
  TRowScrollControl::Resized();
}

// With check boxes the text starts at 4 + 14 + 6 = 24, otherwise at 4.
float TCheckListBox::TextLeft() const { return FShowCheckboxes ? kBoxLeft + kBoxSize + 6 : 4; }

void TCheckListBox::LayOutRows() const {
  // The width without the scroll bar: the bar shows once the rows are higher than the list, and
  // rows laid out narrower than needed leave only a few pixels unused.
  const float width = std::max(1.0f, Width() - 10 - TextLeft() - 2);
  // Comparing the width also catches a switch of the check boxes, which moves TextLeft.
  if (FTopsWidth == width && FTops.size() == FItems.size() + 1) return;
  // The list has one entry more than there are rows: heights of 20 and 38 give 0, 20, 58, the last
  // being the end of the content.
  FTops.assign(1, 0.0f);
  FTops.reserve(FItems.size() + 1);
  for (const TCheckListBoxItem& item : FItems) {
    TTextLayout layout;
    layout.Text = item.Text;
    layout.Font = Font;
    layout.WordWrap = true;
    layout.MaxSize = {width, 100000};
    // The extra 6 pixels are the 3 above and 3 below the text that Paint leaves free.
    const float h = item.Text.empty() ? RowHeight : std::max(RowHeight, std::ceil(layout.TextHeight()) + 6);
    FTops.push_back(FTops.back() + h);
  }
  FTopsWidth = width;
}

float TCheckListBox::RowTop(int32_t ARow) const {
  if (!FWordWrap) return TRowScrollControl::RowTop(ARow);
  LayOutRows();
  return FTops[static_cast<size_t>(std::clamp<int32_t>(ARow, 0, Count()))];
}

int32_t TCheckListBox::ItemAt(float, float Y) const {
  const float y = Y + ScrollY();
  if (y < 0 || Count() == 0 || y >= RowTop(Count())) return -1;
  if (!FWordWrap) return static_cast<int32_t>(y / RowHeight);
  // With tops 0, 20, 58 and y = 25, upper_bound stops at 58, index 2, which gives row 1.
  LayOutRows();
  // The last row whose top is at or above the point.
  return static_cast<int32_t>(std::upper_bound(FTops.begin(), FTops.end(), y) - FTops.begin()) - 1;
}

void TCheckListBox::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseDown(AButton, AShift, X, Y);
  // The second press of a double click is left out, as it would flip the box back and report the
  // row twice.
  if (AButton != mbLeft || (AShift & ssDouble)) return;
  const int32_t i = ItemAt(X, Y);
  if (i < 0) return;
  SetItemIndex(i);
  // The box takes hits from X = 2 to 20, two pixels more on each side. A disabled row is still
  // selected and reported.
  if (FShowCheckboxes && X >= kBoxLeft - 2 && X <= kBoxLeft + kBoxSize + 2 && Items(i).Enabled)
    SetChecked(i, !Items(i).IsChecked);
  if (OnItemClick) OnItemClick(this, i);
}

void TCheckListBox::KeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) {
  if (AKey == vk::Space && FShowCheckboxes && FItemIndex >= 0) {
    if (Items(FItemIndex).Enabled) SetChecked(FItemIndex, !Items(FItemIndex).IsChecked);
    // Both values are zeroed even when the row is disabled, so Space counts as handled.
    AKey = 0;
    AKeyChar = 0;
    return;
  }
  TRowScrollControl::KeyDown(AKey, AKeyChar, AShift);
}

void TCheckListBox::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TCheckListBox::Paint(TCanvas& ACanvas) {
  const float opacity = AbsoluteOpacity();
  if (BackgroundColor != TAlphaColors::Null) {
    ACanvas.Fill = {bkSolid, BackgroundColor};
    ACanvas.FillRect(LocalRect(), 0, 0, opacity);
  }
  ACanvas.Font = Font;
  const float scroll = ScrollY(), width = RowsWidth();
  // ItemAt gives -1 for an empty list, which the max turns into 0.
  const int32_t first = FWordWrap ? std::max(0, ItemAt(0, 0)) : std::max(0, static_cast<int32_t>(scroll / RowHeight));
  for (int32_t i = first; i < Count(); ++i) {
    const float top = RowTop(i) - scroll, rowHeight = RowTop(i + 1) - RowTop(i);
    if (top > Height()) break;
    const TCheckListBoxItem& item = Items(i);
    if (i == FItemIndex) {
      ACanvas.Fill = {bkSolid, SelectionColor};
      ACanvas.FillRect({0, top, width, top + rowHeight}, 0, 0, opacity);
    }
    float textLeft = 4;
    if (FShowCheckboxes) {
      // Centred within one row height, so that the box of a taller, wrapped row stays near its
      // first line.
      const float boxTop = top + (std::min(rowHeight, RowHeight) - kBoxSize) / 2;
      const TRectF box{kBoxLeft, boxTop, kBoxLeft + kBoxSize, boxTop + kBoxSize};
      const float o = item.Enabled ? opacity : opacity * 0.45f;
      ACanvas.Stroke = {bkSolid, TextColor, 1};
      ACanvas.DrawRect(box, 2, 2, o);
      if (item.IsChecked) {
        TPathData tick("M3 7L6 10L11 4");
        tick.Translate(box.Left, box.Top);
        ACanvas.Stroke = {bkSolid, TextColor, 1.8f, scRound, sjRound};
        ACanvas.DrawPath(tick, o);
      }
      textLeft = kBoxLeft + kBoxSize + 6;
    }
    ACanvas.Fill = {bkSolid, TextColor};
    if (FWordWrap)
      ACanvas.FillText({textLeft, top + 3, textLeft + std::max(1.0f, Width() - 10 - textLeft - 2), top + rowHeight - 3},
                       item.Text, true, opacity, taLeading, taLeading);
    else
      ACanvas.FillText({textLeft, top, width - 2, top + RowHeight}, item.Text, taLeading, taCenter, opacity);
  }
}
