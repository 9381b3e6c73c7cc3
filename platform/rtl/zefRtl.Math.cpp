/*
 * Rounds doubles to int64_t by applying the wanted rounding first and passing the whole number
 * through Saturate, which maps NaN and out-of-range values to defined results.
 */
#include "platform/rtl/zefRtl.Math.h"

#include <limits>

namespace {
// The literal rounds to 2^63 as a double, so the >= test in Saturate stops every value whose cast
// would overflow.
constexpr double kInt64Limit = 9223372036854775807.0;
int64_t Saturate(double x) {
  if (std::isnan(x)) return 0;
  if (x >= kInt64Limit) return std::numeric_limits<int64_t>::max();
  if (x <= -kInt64Limit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(x);
}
}  // namespace

int64_t RoundHalfEven(double x) {
  if (std::isnan(x)) return 0;
  // nearbyint follows the current rounding mode, which is round-to-nearest-even.
  return Saturate(std::nearbyint(x));
}

int64_t Trunc(double x) { return Saturate(std::trunc(x)); }
int64_t Floor(double x) { return Saturate(std::floor(x)); }
int64_t Ceil(double x) { return Saturate(std::ceil(x)); }

bool SameValue(double a, double b, double epsilon) {
  if (epsilon == 0) {
    double m = std::fmax(std::fabs(a), std::fabs(b));
    epsilon = std::fmax(m * 1e-12, 1e-12);
  }
  return std::fabs(a - b) <= epsilon;
}
