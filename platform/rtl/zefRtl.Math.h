// Run-time library layer: rounding as the original platform does it.
#pragma once

#include <cmath>
#include <cstdint>

// Nearest integer, halves to even (the run-time library's Round). NaN gives 0,
// values outside the Int64 range saturate.
int64_t RoundHalfEven(double x);
inline int64_t Round(double x) { return RoundHalfEven(x); }
// Truncation toward zero, saturating.
int64_t Trunc(double x);
// Largest integer <= x / smallest >= x, saturating.
int64_t Floor(double x);
int64_t Ceil(double x);
// Delphi's SameValue with a relative epsilon.
bool SameValue(double a, double b, double epsilon = 0);
