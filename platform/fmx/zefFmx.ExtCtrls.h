// Standard controls that paint themselves (so that they scale with their content): the speed
// button, a flat button without focus, the horizontal track bar and the splitter.
#pragma once

#include <algorithm>
#include <functional>

#include "platform/fmx/zefFmx.Controls.h"

// A flat button: transparent until the pointer is over it or presses it.
class TSpeedButton : public TTextControl {
 public:
  explicit TSpeedButton(TComponent* AOwner);
  const char* ClassName() const override { return "TSpeedButton"; }
  // Colours of the hovered and pressed state.
  TAlphaColor HotColor = 0x1F808080;
  TAlphaColor PressedColor = 0x3F808080;
  // A toggle button of a group shows its pressed state until told otherwise.
  bool IsPressed() const { return FPressedState; }
  void SetIsPressed(bool v);

 protected:
  void Paint(TCanvas& ACanvas) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void DoMouseEnter() override;
  void DoMouseLeave() override;

 private:
  bool FDown = false;
  bool FPressedState = false;
};

// A horizontal slider from Min to Max; values snap to multiples of Frequency above Min.
class TTrackBar : public TControl {
 public:
  explicit TTrackBar(TComponent* AOwner);
  const char* ClassName() const override { return "TTrackBar"; }
  float Min() const { return FMin; }
  float Max() const { return FMax; }
  // The value is kept inside the new range.
  void SetRange(float AMin, float AMax);
  float Frequency() const { return FFrequency; }
  void SetFrequency(float AValue);
  float Value() const { return FValue; }
  // Clamped to the range and snapped to the frequency; OnChange runs when the value changed.
  void SetValue(float AValue);
  // Each change of the value, by code or by the pointer.
  std::function<void(TControl*)> OnChange;
  TAlphaColor TrackColor = 0xFFA0A0A0;
  TAlphaColor ThumbColor = 0xFF4A7BD0;
  // The value under a local x position (the thumb's centre runs between the ends inset by
  // the thumb's radius).
  float ValueAt(float X) const;

 protected:
  void Paint(TCanvas& ACanvas) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void MouseMove(TShiftState AShift, float X, float Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override;

 private:
  float ThumbRadius() const;
  float FMin = 0, FMax = 10, FFrequency = 1, FValue = 0;
  bool FDragging = false;
};

// A bar between a control aligned to one side of the parent and the rest of it: dragging the
// bar resizes that control, which is the one set with SetControl or else the nearest visible
// sibling before the bar with the same alignment. The control never gets smaller than
// MinSize, and never so large that the parent's client-aligned sibling gets smaller than
// MinRestSize (or, without one, that the control leaves less than MinRestSize of the parent).
class TSplitter : public TControl {
 public:
  explicit TSplitter(TComponent* AOwner);
  const char* ClassName() const override { return "TSplitter"; }
  float MinSize() const { return FMinSize; }
  void SetMinSize(float v) { FMinSize = std::max(0.0f, v); }
  float MinRestSize() const { return FMinRestSize; }
  void SetMinRestSize(float v) { FMinRestSize = std::max(0.0f, v); }
  void SetControl(TControl* AControl) { FControl = AControl; }
  // The control a drag resizes now; nullptr when there is none.
  TControl* ResizedControl() const;
  bool Dragging() const { return FDragging; }
  // Moves the bar by ADelta along its axis (positive: right or down), within the limits; the
  // control's new width or height. OnMoved runs when it changed.
  float MoveBy(float ADelta);
  // After every change of the control's size by the bar.
  std::function<void(TSplitter*)> OnMoved;

 protected:
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void MouseMove(TShiftState AShift, float X, float Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void DoMouseEnter() override;

 private:
  bool Vertical() const;  // resizes heights (aligned to the top or the bottom)
  // The sizes the control may take, from its and the client's sizes now.
  void Limits(TControl* AControl, float& AMin, float& AMax) const;
  TControl* FControl = nullptr;
  float FMinSize = 20;
  float FMinRestSize = 20;
  bool FDragging = false;
  float FStart = 0;      // pointer position in absolute coordinates at the press
  float FStartSize = 0;  // the control's size then
};
