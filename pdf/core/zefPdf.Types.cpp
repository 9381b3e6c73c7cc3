/*
 * Normalises, combines and transforms rectangles and matrices as plain values, and converts them
 * from and to PDF number arrays. Missing or short arrays and singular matrices give a default or
 * the identity instead of an error, so callers need no error path.
 */
#include "pdf/core/zefPdf.Types.h"

#include <algorithm>
#include <cmath>

#include "pdf/core/zefPdf.Objects.h"

TpdfRect TpdfRect::Create(double left, double bottom, double right, double top) {
  return {std::min(left, right), std::min(bottom, top), std::max(left, right), std::max(bottom, top)};
}

TpdfRect TpdfRect::FromArray(const TpdfArray* a, const TpdfRect& def) {
  if (!a || a->Count() < 4) return def;
  return Create(a->NumberAt(0, 0), a->NumberAt(1, 0), a->NumberAt(2, 0), a->NumberAt(3, 0));
}

std::unique_ptr<TpdfArray> TpdfRect::ToArray() const { return TpdfArray::FromNumbers({Left, Bottom, Right, Top}); }

TpdfRect TpdfRect::Intersect(const TpdfRect& r) const {
  TpdfRect x;
  x.Left = std::max(Left, r.Left);
  x.Bottom = std::max(Bottom, r.Bottom);
  // The outer max keeps disjoint rectangles normalised: 0..10 and 20..30 give Left 20 and Right
  // 20, an empty result.
  x.Right = std::max(x.Left, std::min(Right, r.Right));
  x.Top = std::max(x.Bottom, std::min(Top, r.Top));
  return x;
}

TpdfRect TpdfRect::Union(const TpdfRect& r) const {
  // An empty operand adds nothing, so a zero rectangle does not stretch the union to the origin.
  if (IsEmpty()) return r;
  if (r.IsEmpty()) return *this;
  return {std::min(Left, r.Left), std::min(Bottom, r.Bottom), std::max(Right, r.Right), std::max(Top, r.Top)};
}

TpdfMatrix TpdfMatrix::Rotate(double degrees) {
  double r = degrees * 0.017453292519943295;
  double c = std::cos(r), s = std::sin(r);
  // The cosine of 90 degrees comes out near 6e-17; snapping makes a quarter turn exactly {0, 1,
  // -1, 0, 0, 0}.
  if (std::fabs(c) < 1e-12) c = 0;
  if (std::fabs(s) < 1e-12) s = 0;
  return {c, s, -s, c, 0, 0};
}

TpdfMatrix TpdfMatrix::FromArray(const TpdfArray* a) {
  if (!a || a->Count() < 6) return Identity();
  return {a->NumberAt(0, 0), a->NumberAt(1, 0), a->NumberAt(2, 0), a->NumberAt(3, 0), a->NumberAt(4, 0), a->NumberAt(5, 0)};
}

TpdfMatrix TpdfMatrix::Invert() const {
  double det = A * D - B * C;
  if (std::fabs(det) < 1e-15) return Identity();
  return {D / det, -B / det, -C / det, A / det, (C * F - D * E) / det, (B * E - A * F) / det};
}

// Rotation or skew can make any corner an extreme, so all four are mapped.
TpdfRect TpdfMatrix::ApplyRect(const TpdfRect& r) const {
  TpdfPoint p[4] = {Apply(r.Left, r.Bottom), Apply(r.Right, r.Bottom), Apply(r.Left, r.Top), Apply(r.Right, r.Top)};
  TpdfRect o{p[0].X, p[0].Y, p[0].X, p[0].Y};
  for (const auto& q : p) {
    o.Left = std::min(o.Left, q.X);
    o.Right = std::max(o.Right, q.X);
    o.Bottom = std::min(o.Bottom, q.Y);
    o.Top = std::max(o.Top, q.Y);
  }
  return o;
}

// Square root of the area scale: Scale(2, 8) gives 4.
double TpdfMatrix::ScaleFactor() const { return std::sqrt(std::fabs(A * D - B * C)); }

std::unique_ptr<TpdfArray> TpdfMatrix::ToArray() const { return TpdfArray::FromNumbers({A, B, C, D, E, F}); }
