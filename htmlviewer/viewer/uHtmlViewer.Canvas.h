// The viewer canvas: the control a viewport scrolls, painting the viewport's scene around the
// visible band. The control is thin: what and how it paints is the Qt-free canvas paint; the
// viewport answers what the paint reads through IHtmlViewerCanvasViewport (uHtmlViewerCanvasPaint.h).
#pragma once

#include "htmlviewer/viewer/uHtmlViewerCanvasPaint.h"
#include "htmlviewer/viewer/uHtmlViewerPaintLayers.h"
#include "platform/fmx/zefFmx.Controls.h"

class THtmlViewerCanvas : public TControl {
 public:
  // The viewport is borrowed; it frees the canvas.
  THtmlViewerCanvas(TComponent* AOwner, IHtmlViewerCanvasViewport* AViewer);
  const char* ClassName() const override { return "THtmlViewerCanvas"; }
  IHtmlViewerCanvasViewport* Viewer() const { return FViewer; }

 protected:
  void Paint(TCanvas& ACanvas) override;

 private:
  IHtmlViewerCanvasViewport* FViewer;
};
