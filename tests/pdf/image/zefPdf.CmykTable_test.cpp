#include "pdf/image/zefPdf.CmykTable.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

int Entry(int c, int m, int y, int k) { return ((c * 9 + m) * 9 + y) * 9 + k; }

void ExpectEntry(int c, int m, int y, int k, int r, int g, int b) {
  const uint8_t* e = PdfCmykTable[Entry(c, m, y, k)];
  EXPECT_EQ(e[0], r) << c << "," << m << "," << y << "," << k;
  EXPECT_EQ(e[1], g) << c << "," << m << "," << y << "," << k;
  EXPECT_EQ(e[2], b) << c << "," << m << "," << y << "," << k;
}

}  // namespace

TEST(CmykTable, AnchorColours) {
  ExpectEntry(0, 0, 0, 0, 255, 255, 255);
  const int grey[8][3] = {{224, 226, 227}, {198, 200, 202}, {172, 174, 176}, {147, 149, 151},
                          {123, 125, 127}, {98, 99, 102},   {70, 70, 72},    {34, 31, 31}};
  const int cyan[8][3] = {{218, 241, 252}, {184, 229, 250}, {149, 217, 248}, {109, 207, 246},
                          {52, 197, 244},  {0, 188, 242},   {0, 180, 240},   {0, 173, 239}};
  for (int i = 1; i <= 8; ++i) {
    ExpectEntry(0, 0, 0, i, grey[i - 1][0], grey[i - 1][1], grey[i - 1][2]);
    ExpectEntry(i, 0, 0, 0, cyan[i - 1][0], cyan[i - 1][1], cyan[i - 1][2]);
  }
  ExpectEntry(0, 8, 0, 0, 236, 0, 139);
  ExpectEntry(0, 0, 8, 0, 255, 241, 0);
  ExpectEntry(8, 8, 0, 0, 46, 48, 146);
  ExpectEntry(8, 0, 8, 0, 0, 165, 80);
  ExpectEntry(0, 8, 8, 0, 237, 28, 36);
  ExpectEntry(8, 8, 8, 0, 54, 54, 57);
  ExpectEntry(4, 4, 4, 4, 82, 74, 72);
  ExpectEntry(8, 8, 8, 8, 0, 0, 0);
}

// Black ink never lightens a colour, more ink of any kind hardly does (clipping to the sRGB
// gamut bends a few out-of-gamut mixes), and neighbouring entries stay close: the table is a
// smooth characterisation in the K-fastest order, not a patchwork around its anchors.
TEST(CmykTable, SmoothAndMonotonic) {
  int worstStep = 0;
  for (int c = 0; c < 9; ++c)
    for (int m = 0; m < 9; ++m)
      for (int y = 0; y < 9; ++y)
        for (int k = 0; k < 9; ++k) {
          const uint8_t* e = PdfCmykTable[Entry(c, m, y, k)];
          const double lum = 0.2126 * e[0] + 0.7152 * e[1] + 0.0722 * e[2];
          const int next[4][4] = {{c + 1, m, y, k}, {c, m + 1, y, k}, {c, m, y + 1, k}, {c, m, y, k + 1}};
          for (int axis = 0; axis < 4; ++axis) {
            const auto& n = next[axis];
            if (n[axis] > 8) continue;
            const uint8_t* f = PdfCmykTable[Entry(n[0], n[1], n[2], n[3])];
            EXPECT_LE(0.2126 * f[0] + 0.7152 * f[1] + 0.0722 * f[2], lum + 8) << c << m << y << k << " axis " << axis;
            for (int i = 0; i < 3; ++i) {
              if (axis == 3) {
                EXPECT_LE(f[i], e[i] + 2) << c << m << y << k;
              }
              worstStep = std::max(worstStep, std::abs(f[i] - e[i]));
            }
          }
        }
  EXPECT_LE(worstStep, 90);  // one eighth of an ink, at most
}
