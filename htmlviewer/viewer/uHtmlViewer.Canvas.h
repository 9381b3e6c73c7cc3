// The viewer canvas: the control a viewport scrolls, painting the viewport's scene around the
// visible band. The control is thin: what and how it paints is the Qt-free canvas paint; the
// viewport answers what the paint reads through IHtmlViewerCanvasViewport (uHtmlViewerCanvasPaint.h).
#pragma once

#include "htmlviewer/viewer/core/uHtmlViewerCanvasPaint.h"
#include "htmlviewer/viewer/core/uHtmlViewerPaintLayers.h"
#include "platform/fmx/zefFmx.Controls.h"

class THtmlViewerCanvas : public TControl {
 public:
  // The viewport is borrowed; it frees the canvas.
  THtmlViewerCanvas(TComponent* AOwner, IHtmlViewerCanvasViewport* AViewer);
  const char* ClassName() const override { return "THtmlViewerCanvas"; }
  IHtmlViewerCanvasViewport* Viewer() const { return FViewer; }
  // The viewport's input that mouse, keys, focus and composed text go to (null: none).
  void SetInput(class THtmlViewerInput* AInput) { FInput = AInput; }
  // The canvas takes no drag itself: it hands it to the viewer that owns its viewport, so that a
  // drop target set on the viewer gets the drags over its document.
  void DragOver(const TDragObject& AData, const TPointF& APoint, TDragOperation& AOperation) override;
  void DragDrop(const TDragObject& AData, const TPointF& APoint) override;

 protected:
  void Paint(TCanvas& ACanvas) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void MouseMove(TShiftState AShift, float X, float Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void DoMouseLeave() override;
  void KeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) override;
  void DoEnter() override;
  void DoExit() override;
  bool AcceptsInputMethod() const override { return true; }
  bool AcceptsDrops() const override { return true; }
  // Tab moves between the page's form controls first.
  bool WantsTabKey() const override { return true; }
  void InputMethodEvent(const std::string& APreedit, const std::string& ACommit) override;
  TRectF InputMethodCursorRect() override;
  std::u16string InputMethodSurroundingText() override;
  int32_t InputMethodCursorPosition() override;
  int32_t InputMethodAnchorPosition() override;

 private:
  IHtmlViewerCanvasViewport* FViewer;
  class THtmlViewerInput* FInput = nullptr;
};
