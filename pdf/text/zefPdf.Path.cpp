/*
 * Builds, copies and measures a path kept as two arrays: verbs, and the points they use up in
 * order, one for a move or line, three for a curve, none for a close. Code that walks a path must
 * step its point index by these amounts or it reads the wrong coordinates. New entries overwrite
 * spare slots first, so readers stop at VerbCount and PointCount, not at the vector sizes.
 */
#include "pdf/text/zefPdf.Path.h"

#include <algorithm>

void TpdfPath::MoveTo(double X, double Y) {
  AddVerb(pvMove);
  AddPoint(X, Y);
}

void TpdfPath::LineTo(double X, double Y) {
  if (VerbCount == 0) {
    MoveTo(X, Y);
    return;
  }
  AddVerb(pvLine);
  AddPoint(X, Y);
}

void TpdfPath::CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
  if (VerbCount == 0) MoveTo(X1, Y1);
  AddVerb(pvCurve);
  AddPoint(X1, Y1);
  AddPoint(X2, Y2);
  AddPoint(X3, Y3);
}

void TpdfPath::QuadTo(double X1, double Y1, double X2, double Y2) {
  // Exact degree elevation: the cubic traces the same curve.
  constexpr double k = 2.0 / 3.0;
  // From (0, 0) with control point (3, 3) and end (6, 0), the cubic's control points come out as
  // (2, 2) and (4, 2).
  const TpdfPoint p0 = CurrentPoint();
  CurveTo(p0.X + (X1 - p0.X) * k, p0.Y + (Y1 - p0.Y) * k, X2 + (X1 - X2) * k, Y2 + (Y1 - Y2) * k, X2, Y2);
}

void TpdfPath::Close() {
  if (VerbCount > 0) AddVerb(pvClose);
}

void TpdfPath::Rect(double X, double Y, double W, double H) {
  MoveTo(X, Y);
  LineTo(X + W, Y);
  LineTo(X + W, Y + H);
  LineTo(X, Y + H);
  Close();
}

void TpdfPath::Append(const TpdfPath& AOther) {
  // The loop below rereads AOther.VerbCount on each pass; on this same path the count would grow
  // with every verb added and the loop would not end.
  if (&AOther == this) {
    const TpdfPath copy = AOther;
    Append(copy);
    return;
  }
  int32_t p = 0;
  const auto& pts = AOther.Points;
  for (int32_t i = 0; i < AOther.VerbCount; ++i) {
    switch (AOther.Verbs[i]) {
      case pvMove:
        MoveTo(pts[p].X, pts[p].Y);
        p += 1;
        break;
      case pvLine:
        LineTo(pts[p].X, pts[p].Y);
        p += 1;
        break;
      case pvCurve:
        CurveTo(pts[p].X, pts[p].Y, pts[p + 1].X, pts[p + 1].Y, pts[p + 2].X, pts[p + 2].Y);
        p += 3;
        break;
      case pvClose:
        Close();
        break;
    }
  }
}

TpdfPoint TpdfPath::CurrentPoint() const {
  if (PointCount == 0) return {0, 0};
  if (VerbCount > 0 && Verbs[VerbCount - 1] == pvClose) {
    // A close has no point of its own, so the verbs are replayed to find the index of the last
    // move's point: after move, line, line, close, p is 3 and lastMove is 0.
    int32_t p = 0, lastMove = 0;
    for (int32_t i = 0; i < VerbCount; ++i) {
      switch (Verbs[i]) {
        case pvMove:
          lastMove = p;
          p += 1;
          break;
        case pvLine: p += 1; break;
        case pvCurve: p += 3; break;
        case pvClose: break;
      }
    }
    return Points[lastMove];
  }
  return Points[PointCount - 1];
}

TpdfPath TpdfPath::Transformed(const TpdfMatrix& M) const {
  TpdfPath r;
  r.Verbs.assign(Verbs.begin(), Verbs.begin() + VerbCount);
  r.Points.resize(PointCount);
  for (int32_t i = 0; i < PointCount; ++i) r.Points[i] = M.Apply(Points[i]);
  r.VerbCount = VerbCount;
  r.PointCount = PointCount;
  return r;
}

TpdfRect TpdfPath::Bounds() const {
  if (PointCount == 0) return TpdfRect::Create(0, 0, 0, 0);
  TpdfRect r{Points[0].X, Points[0].Y, Points[0].X, Points[0].Y};
  // Plain comparisons would skip NaN; NaN must reach the edges it takes part in.
  const auto lo = [](double& edge, double v) {
    // v != v holds only for NaN. An edge that has become NaN stays so, since no later comparison
    // with it is true.
    if (v < edge || v != v) edge = v;
  };
  const auto hi = [](double& edge, double v) {
    if (v > edge || v != v) edge = v;
  };
  for (int32_t i = 1; i < PointCount; ++i) {
    lo(r.Left, Points[i].X);
    hi(r.Right, Points[i].X);
    lo(r.Bottom, Points[i].Y);
    hi(r.Top, Points[i].Y);
  }
  return r;
}
