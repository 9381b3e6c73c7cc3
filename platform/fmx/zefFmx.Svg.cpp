/*
 * Parses the SVG text once, when the source is set, and renders the kept document at the control's
 * size on each paint.
 */
#include "platform/fmx/zefFmx.Svg.h"

#include <span>

#include "platform/skia/zefSkia.Image.h"

TSkSvg::TSkSvg(TComponent* AOwner) : TControl(AOwner) {}

TSkSvg::~TSkSvg() = default;

void TSkSvg::SetSource(std::string ASource) {
  FSource = std::move(ASource);
  FDocument = TSkSvgDocument::Make(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(FSource.data()), FSource.size()));
  Repaint();
}

void TSkSvg::Paint(TCanvas& ACanvas) {
  if (!FDocument || Width() <= 0 || Height() <= 0) return;
  // The renderer fits the document's view box into the viewport.
  if (AbsoluteOpacity() < 1) {
    // The layer fades the finished picture as a whole; fading each shape separately would let
    // overlapping ones show through each other.
    TSkPaint layer;
    layer.SetAlphaF(AbsoluteOpacity());
    ACanvas.Sk()->SaveLayer(&layer);
    FDocument->Render(*ACanvas.Sk(), Width(), Height());
    ACanvas.Sk()->Restore();
  } else {
    FDocument->Render(*ACanvas.Sk(), Width(), Height());
  }
}
