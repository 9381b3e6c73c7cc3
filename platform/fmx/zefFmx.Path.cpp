#include "platform/fmx/zefFmx.Path.h"

#include <algorithm>

TPath::TPath(TComponent* AOwner) : TShape(AOwner) {
  Fill.Kind = bkNone;
  SetSize(16, 16);
}

TPathData TPath::PlacedPath() const {
  TPathData p(Data.Data());
  if (p.IsEmpty() || WrapMode == TPathWrapMode::Original) return p;
  const TRectF b = p.GetBounds();
  // Half the stroke stays inside, so that the outer lines are not cut.
  const float inset = Stroke.Kind == bkNone ? 0 : Stroke.Thickness / 2;
  const float w = std::max(0.0f, Width() - 2 * inset), h = std::max(0.0f, Height() - 2 * inset);
  // A straight line has no extent across: it is only moved there, never divided by zero.
  float sx = b.Width() > 0 ? w / b.Width() : 1, sy = b.Height() > 0 ? h / b.Height() : 1;
  if (WrapMode == TPathWrapMode::Fit) {
    const float k = std::min(b.Width() > 0 ? sx : sy, b.Height() > 0 ? sy : sx);
    sx = sy = k;
  }
  p.Translate(-b.Left, -b.Top);
  p.Scale(sx, sy);
  p.Translate(inset + (w - b.Width() * sx) / 2, inset + (h - b.Height() * sy) / 2);
  return p;
}

void TPath::Paint(TCanvas& ACanvas) {
  const TPathData p = PlacedPath();
  if (p.IsEmpty()) return;
  ACanvas.Fill = Fill;
  ACanvas.Stroke = Stroke;
  if (Fill.Kind != bkNone) ACanvas.FillPath(p, AbsoluteOpacity());
  if (Stroke.Kind != bkNone) ACanvas.DrawPath(p, AbsoluteOpacity());
}
