// Rows (of one height unless a control says otherwise) that scroll vertically, the common part of the tree view and the check
// list box: a scroll bar at the right edge that shows only while the rows do not fit, the wheel,
// bringing a row into sight, and moving the selection with the keys.
#pragma once

#include "platform/fmx/zefFmx.Controls.h"

class TScrollBar;

class TRowScrollControl : public TControl {
 public:
  explicit TRowScrollControl(TComponent* AOwner);
  const char* ClassName() const override { return "TRowScrollControl"; }
  float ScrollY() const { return FScrollY; }
  // Kept within 0 and the rows' height minus the control's height.
  void SetScrollY(float v);
  // Scrolls the least that shows row ARow whole (its top when the control is lower than a row).
  void ScrollToRow(int32_t ARow);
  // Visible only while the rows are higher than the control.
  TScrollBar* VScrollBar() const { return FBar; }
  // Width the rows have beside the scroll bar when it shows.
  float RowsWidth() const;

  float RowHeight = 22;

 protected:
  // Rows there are to show now.
  virtual int32_t RowCount() const { return 0; }
  // The top of a row within all rows (ARow == RowCount() gives their height); rows of one
  // height unless a control lays them out otherwise.
  virtual float RowTop(int32_t ARow) const { return static_cast<float>(ARow) * RowHeight; }
  // The selected row (-1 without one), and selecting a row as the keys do.
  virtual int32_t SelectedRow() const { return -1; }
  virtual void SelectRow(int32_t) {}
  // Up, Down, Home, End, Page Up and Page Down move the selection and are consumed.
  void KeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) override;
  // Called after the rows changed in number or height: keeps the position in range and shows or
  // hides the scroll bar.
  void RowsChanged();
  void Resized() override;
  void MouseWheel(TShiftState AShift, int32_t AWheelDelta, bool& AHandled) override;

 private:
  float MaxScroll() const;
  void SyncBar();
  TScrollBar* FBar = nullptr;  // a child control; freed with the children
  float FScrollY = 0;
  bool FSyncing = false;
};
