// The control inside a select's drop-down popup: it paints the open list of its viewport and
// hands the list's clicks and keys to the viewport's form side.
#pragma once

#include "platform/fmx/zefFmx.Controls.h"

class THtmlViewerViewport;

class THtmlViewerSelectPopupSurface : public TControl {
 public:
  // The viewport is borrowed.
  THtmlViewerSelectPopupSurface(TComponent* AOwner, THtmlViewerViewport* AViewer);
  const char* ClassName() const override { return "THtmlViewerSelectPopupSurface"; }
  THtmlViewerViewport* Viewer() const { return FViewer; }
  // Public so that the popup's window and tests can hand presses and keys to the list.
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void KeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) override;

 protected:
  void Paint(TCanvas& ACanvas) override;

 private:
  THtmlViewerViewport* FViewer;
};
