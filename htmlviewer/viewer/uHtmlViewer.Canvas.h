// The viewer canvas: the control a viewport scrolls, painting the viewport's scene around the
// visible band. The control is thin: what and how it paints is the Qt-free canvas paint; the
// viewport answers what the paint reads through IHtmlViewerCanvasViewport.
#pragma once

#include "htmlviewer/viewer/uHtmlViewerCanvasPaint.h"
#include "htmlviewer/viewer/uHtmlViewerPaintLayers.h"
#include "platform/fmx/zefFmx.Controls.h"

// What the canvas reads of its viewport (the viewport implements it).
class IHtmlViewerCanvasViewport {
 public:
  virtual ~IHtmlViewerCanvasViewport() = default;
  virtual THtmlCanvasPaintState CanvasPaintState() = 0;
  virtual THtmlSceneStructure& SceneStructure() = 0;
  virtual IHtmlLayerPaintHost& LayerPaintHost() = 0;
  virtual THtmlLayerBitmapCache& LayerBitmapCache() = 0;
  virtual IHtmlCanvasOverlays* CanvasOverlays() = 0;  // null: no overlays
  virtual THtmlLivePaintMetrics& LivePaintMetrics() = 0;
};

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
