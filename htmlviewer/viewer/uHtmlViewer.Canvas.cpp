#include "htmlviewer/viewer/uHtmlViewer.Canvas.h"

THtmlViewerCanvas::THtmlViewerCanvas(TComponent* AOwner, IHtmlViewerCanvasViewport* AViewer)
    : TControl(AOwner), FViewer(AViewer) {
  SetHitTest(true);
  SetCanFocus(true);
}

void THtmlViewerCanvas::Paint(TCanvas& ACanvas) {
  TControl::Paint(ACanvas);
  if (!FViewer) return;
  THtmlLayerPainter painter(FViewer->SceneStructure(), FViewer->LayerPaintHost(), FViewer->LayerBitmapCache());
  PaintViewerCanvas(ACanvas, FViewer->CanvasPaintState(), &painter, FViewer->CanvasOverlays(),
                    FViewer->LivePaintMetrics());
}
