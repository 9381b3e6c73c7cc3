// The engine's one vector path: move, line, cubic curve and close verbs over points.
#pragma once

#include <cstdint>
#include <vector>

#include "pdf/core/zefPdf.Types.h"

enum TpdfPathVerb : uint8_t { pvMove = 0, pvLine, pvCurve, pvClose };

// A value: copies never share storage. Only the first VerbCount verbs and PointCount
// points are in use; the rest is spare capacity kept for reuse.
struct TpdfPath {
  std::vector<TpdfPathVerb> Verbs;
  std::vector<TpdfPoint> Points;
  int32_t VerbCount = 0;
  int32_t PointCount = 0;

  void Clear() {
    VerbCount = 0;
    PointCount = 0;
  }
  void MoveTo(double X, double Y);
  // On an empty path: a move.
  void LineTo(double X, double Y);
  // On an empty path: a move to the first control point first.
  void CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3);
  // Quadratic curve from the current point, raised to a cubic one.
  void QuadTo(double X1, double Y1, double X2, double Y2);
  // Nothing on an empty path.
  void Close();
  void Rect(double X, double Y, double W, double H);
  // Replays AOther's verbs through the operations above (AOther may be this path).
  void Append(const TpdfPath& AOther);
  bool IsEmpty() const { return VerbCount == 0; }
  // After a close: the start of the closed subpath; (0, 0) without points.
  TpdfPoint CurrentPoint() const;
  // Same verbs, points mapped through M, no spare capacity.
  TpdfPath Transformed(const TpdfMatrix& M) const;
  // Box of all points in use, control points included; all zero without points.
  TpdfRect Bounds() const;

 private:
  void AddVerb(TpdfPathVerb v) {
    if (VerbCount >= static_cast<int32_t>(Verbs.size())) Verbs.resize(Verbs.size() * 2 < 16 ? 16 : Verbs.size() * 2);
    Verbs[VerbCount++] = v;
  }
  void AddPoint(double x, double y) {
    if (PointCount >= static_cast<int32_t>(Points.size())) Points.resize(Points.size() * 2 < 32 ? 32 : Points.size() * 2);
    Points[PointCount++] = {x, y};
  }
};
