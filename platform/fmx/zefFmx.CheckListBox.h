// A list box painted through TCanvas: rows of text with an integer tag and a tag string, an
// optional check box per row, one selected row. A click selects a row (and flips its check box
// when it hit the box); a double click fires OnDblClick; the wheel and the scroll bar scroll, and
// a selected row is brought into sight. The arrow keys move the selection, Space ticks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/fmx/zefFmx.RowScroll.h"

struct TCheckListBoxItem {
  std::string Text;
  intptr_t Tag = 0;
  std::string TagString;
  bool IsChecked = false;
  // A disabled row shows its check box greyed and cannot be ticked by the user.
  bool Enabled = true;
};

class TCheckListBox : public TRowScrollControl {
 public:
  explicit TCheckListBox(TComponent* AOwner);
  const char* ClassName() const override { return "TCheckListBox"; }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TCheckListBoxItem& Items(int32_t i) { return FItems[static_cast<size_t>(i)]; }
  const TCheckListBoxItem& Items(int32_t i) const { return FItems[static_cast<size_t>(i)]; }
  // Appends a row; its index.
  int32_t Add(const std::string& AText);
  void Clear();
  void BeginUpdate() { ++FUpdating; }
  void EndUpdate();
  // -1 without a selection; an index outside the list clears it. OnChange fires on a change;
  // the selected row is scrolled into sight.
  int32_t ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int32_t AIndex);
  bool ShowCheckboxes() const { return FShowCheckboxes; }
  void SetShowCheckboxes(bool v);
  // Sets a row's tick as the user would: fires OnChangeCheck when it changed.
  void SetChecked(int32_t AIndex, bool AChecked);
  // The row under the local point, or -1.
  int32_t ItemAt(float X, float Y) const;

  TFont Font;
  // On: a row's text wraps at the list's width and the row grows to hold its lines.
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool AValue);
  TAlphaColor TextColor = TAlphaColors::Black;
  TAlphaColor SelectionColor = 0xFFCCE4F7;
  TAlphaColor BackgroundColor = TAlphaColors::Null;
  std::function<void(TCheckListBox*)> OnChange;
  std::function<void(TCheckListBox*, int32_t AIndex)> OnChangeCheck;
  std::function<void(TCheckListBox*, int32_t AIndex)> OnItemClick;
  std::function<void(TCheckListBox*)> OnDblClick;

 protected:
  void Paint(TCanvas& ACanvas) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void DblClick() override;
  int32_t RowCount() const override { return Count(); }
  float RowTop(int32_t ARow) const override;
  void Resized() override;
  int32_t SelectedRow() const override { return FItemIndex; }
  void SelectRow(int32_t ARow) override { SetItemIndex(ARow); }
  // Space ticks or unticks the selected row.
  void KeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) override;

 private:
  std::vector<TCheckListBoxItem> FItems;
  int32_t FItemIndex = -1;
  bool FShowCheckboxes = false;
  int32_t FUpdating = 0;
  bool FWordWrap = false;
  // Wrapped rows: the top of each row and the end, for the width they were laid out at.
  mutable std::vector<float> FTops;
  mutable float FTopsWidth = -1;
  float TextLeft() const;
  void LayOutRows() const;
};
