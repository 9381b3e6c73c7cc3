// Value records of PDF user space: point, rectangle and matrix.
#pragma once

#include <memory>

class TpdfArray;

struct TpdfPoint {
  double X = 0, Y = 0;
  static TpdfPoint Create(double x, double y) { return {x, y}; }
};

struct TpdfRect {
  double Left = 0, Bottom = 0, Right = 0, Top = 0;
  // Normalised: Left <= Right, Bottom <= Top.
  static TpdfRect Create(double left, double bottom, double right, double top);
  // First four items read as numbers (others count 0); the default for fewer than four.
  static TpdfRect FromArray(const TpdfArray* a, const TpdfRect& def);
  std::unique_ptr<TpdfArray> ToArray() const;
  double Width() const { return Right - Left; }
  double Height() const { return Top - Bottom; }
  bool IsEmpty() const { return Width() <= 0 || Height() <= 0; }
  bool Contains(const TpdfPoint& p) const { return Left <= p.X && p.X <= Right && Bottom <= p.Y && p.Y <= Top; }
  TpdfRect Intersect(const TpdfRect& r) const;
  TpdfRect Union(const TpdfRect& r) const;
  TpdfRect Inflate(double d) const { return Create(Left - d, Bottom - d, Right + d, Top + d); }
};

// PDF matrix [a b c d e f]; (x, y) maps to (x·A + y·C + E, x·B + y·D + F).
struct TpdfMatrix {
  double A = 1, B = 0, C = 0, D = 1, E = 0, F = 0;
  static TpdfMatrix Identity() { return {}; }
  static TpdfMatrix Create(double a, double b, double c, double d, double e, double f) { return {a, b, c, d, e, f}; }
  static TpdfMatrix Translate(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
  static TpdfMatrix Scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  // Counter-clockwise for positive degrees; near-zero sines and cosines are exact 0.
  static TpdfMatrix Rotate(double degrees);
  static TpdfMatrix FromArray(const TpdfArray* a);
  // This matrix followed by m.
  TpdfMatrix Multiply(const TpdfMatrix& m) const {
    return {A * m.A + B * m.C, A * m.B + B * m.D, C * m.A + D * m.C,
            C * m.B + D * m.D, E * m.A + F * m.C + m.E, E * m.B + F * m.D + m.F};
  }
  // The identity for a singular matrix.
  TpdfMatrix Invert() const;
  TpdfPoint Apply(const TpdfPoint& p) const { return Apply(p.X, p.Y); }
  TpdfPoint Apply(double x, double y) const { return {x * A + y * C + E, x * B + y * D + F}; }
  TpdfRect ApplyRect(const TpdfRect& r) const;
  double ScaleFactor() const;
  std::unique_ptr<TpdfArray> ToArray() const;
  bool operator==(const TpdfMatrix&) const = default;
};
