#include "platform/fmx/zefFmx.CheckListBox.h"

#include <algorithm>

namespace {
constexpr float kBoxSize = 14, kBoxLeft = 4;
}

TCheckListBox::TCheckListBox(TComponent* AOwner) : TRowScrollControl(AOwner) { Font.Size = 12; }

int32_t TCheckListBox::Add(const std::string& AText) {
  FItems.push_back({AText});
  if (FUpdating == 0) RowsChanged();
  return Count() - 1;
}

void TCheckListBox::Clear() {
  FItems.clear();
  SetItemIndex(-1);
  RowsChanged();
}

void TCheckListBox::EndUpdate() {
  if (FUpdating > 0) --FUpdating;
  if (FUpdating == 0) RowsChanged();
}

void TCheckListBox::SetItemIndex(int32_t AIndex) {
  if (AIndex < 0 || AIndex >= Count()) AIndex = -1;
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

int32_t TCheckListBox::ItemAt(float, float Y) const {
  const float row = (Y + ScrollY()) / RowHeight;
  if (row < 0 || row >= static_cast<float>(Count())) return -1;
  return static_cast<int32_t>(row);
}

void TCheckListBox::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft || (AShift & ssDouble)) return;
  const int32_t i = ItemAt(X, Y);
  if (i < 0) return;
  SetItemIndex(i);
  if (FShowCheckboxes && X >= kBoxLeft - 2 && X <= kBoxLeft + kBoxSize + 2 && Items(i).Enabled)
    SetChecked(i, !Items(i).IsChecked);
  if (OnItemClick) OnItemClick(this, i);
}

void TCheckListBox::KeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) {
  if (AKey == vk::Space && FShowCheckboxes && FItemIndex >= 0) {
    if (Items(FItemIndex).Enabled) SetChecked(FItemIndex, !Items(FItemIndex).IsChecked);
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
  const int32_t first = std::max(0, static_cast<int32_t>(scroll / RowHeight));
  for (int32_t i = first; i < Count(); ++i) {
    const float top = static_cast<float>(i) * RowHeight - scroll;
    if (top > Height()) break;
    const TCheckListBoxItem& item = Items(i);
    if (i == FItemIndex) {
      ACanvas.Fill = {bkSolid, SelectionColor};
      ACanvas.FillRect({0, top, width, top + RowHeight}, 0, 0, opacity);
    }
    float textLeft = 4;
    if (FShowCheckboxes) {
      const float boxTop = top + (RowHeight - kBoxSize) / 2;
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
    ACanvas.FillText({textLeft, top, width - 2, top + RowHeight}, item.Text, taLeading, taCenter, opacity);
  }
}
