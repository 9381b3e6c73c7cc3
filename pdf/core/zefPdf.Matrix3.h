// 3 × 3 matrices of the colour conversions, stored row by row.
#pragma once

#include <array>
#include <cmath>

// The inverse by cofactors; false, and AInverse untouched, when the matrix is (nearly) singular.
inline bool PdfInvert3(const double* m, std::array<double, 9>& AInverse) {
  const double c00 = m[4] * m[8] - m[5] * m[7], c01 = m[5] * m[6] - m[3] * m[8], c02 = m[3] * m[7] - m[4] * m[6];
  const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  if (!(std::fabs(det) >= 1e-12)) return false;
  AInverse = {c00 / det,
              (m[2] * m[7] - m[1] * m[8]) / det,
              (m[1] * m[5] - m[2] * m[4]) / det,
              c01 / det,
              (m[0] * m[8] - m[2] * m[6]) / det,
              (m[2] * m[3] - m[0] * m[5]) / det,
              c02 / det,
              (m[1] * m[6] - m[0] * m[7]) / det,
              (m[0] * m[4] - m[1] * m[3]) / det};
  return true;
}
