// Colour arithmetic that the colour spaces and the ICC profiles share.
#pragma once

#include <cmath>

namespace zef::pdf::color_math {

// NaN becomes the lower bound, so damaged numbers never travel on.
inline double Clamp(double v, double lo, double hi) {
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}
inline double Clamp01(double v) { return Clamp(v, 0, 1); }

// The inverse of CIE L*a*b*'s cube-root curve.
inline double LabFInv(double t) {
  constexpr double d = 6.0 / 29.0;
  return t > d ? t * t * t : 3 * d * d * (t - 4.0 / 29.0);
}

// Linear light to the sRGB curve, clamped to 0..1.
inline double SRgbEncode(double x) {
  x = Clamp01(x);
  if (x >= 1) return 1;  // 1.055 - 0.055 is a hair below 1 in doubles
  return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
}

}  // namespace zef::pdf::color_math
