// A scroll bar painted through TCanvas: a track and a thumb whose length shows the viewport's
// share of the range. Dragging the thumb, pressing the track (a page) and the wheel move it.
#pragma once

#include <functional>

#include "platform/fmx/zefFmx.Controls.h"

enum class TOrientation : uint8_t { Horizontal, Vertical };

class TScrollBar : public TControl {
 public:
  explicit TScrollBar(TComponent* AOwner);
  const char* ClassName() const override { return "TScrollBar"; }
  TOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TOrientation AValue);
  double Min() const { return FMin; }
  double Max() const { return FMax; }
  void SetMax(double AValue);
  double ViewportSize() const { return FViewportSize; }
  void SetViewportSize(double AValue);
  // Kept within Min .. Max − ViewportSize; OnChange fires when it changes.
  double Value() const { return FValue; }
  void SetValue(double AValue);
  double SmallChange() const { return FSmallChange; }
  void SetSmallChange(double AValue) { FSmallChange = AValue; }
  std::function<void(TScrollBar*)> OnChange;
  TAlphaColor TrackColor = 0x14000000;
  TAlphaColor ThumbColor = 0x60000000;

 protected:
  void Paint(TCanvas& ACanvas) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void MouseMove(TShiftState AShift, float X, float Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void MouseWheel(TShiftState AShift, int32_t AWheelDelta, bool& AHandled) override;

 private:
  TRectF ThumbRect() const;
  float TrackLength() const;
  TOrientation FOrientation = TOrientation::Horizontal;
  double FMin = 0, FMax = 100, FViewportSize = 0, FValue = 0, FSmallChange = 1;
  bool FDragging = false;
  float FDragOffset = 0;
};
