// Pages rendered by poppler (pdftoppm) as plain RGB rasters, for pixel comparisons.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"

namespace zef::test {

struct TRaster {
  int W = 0, H = 0;
  std::vector<uint8_t> Rgb;  // rows from the top
  const uint8_t* At(int x, int y) const { return &Rgb[(static_cast<size_t>(y) * W + x) * 3]; }
};

// Page APage (1-based) of the file at ADpi; an empty raster when pdftoppm fails.
inline TRaster RenderPage(const std::string& APdf, int APage, int ADpi) {
  const std::string base = APdf + ".p" + std::to_string(APage);
  RunProgram({"pdftoppm", "-r", std::to_string(ADpi), "-f", std::to_string(APage), "-l", std::to_string(APage),
              "-singlefile", APdf, base});
  const std::string data = ReadText(base + ".ppm");
  TRaster r;
  // "P6\n<w> <h>\n255\n" then the samples.
  size_t pos = 0;
  auto token = [&]() {
    while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
    size_t s = pos;
    while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
    return data.substr(s, pos - s);
  };
  if (token() != "P6") return r;
  r.W = std::atoi(token().c_str());
  r.H = std::atoi(token().c_str());
  token();
  ++pos;
  if (data.size() < pos + static_cast<size_t>(r.W) * r.H * 3) return {};
  r.Rgb.assign(data.begin() + pos, data.begin() + pos + static_cast<size_t>(r.W) * r.H * 3);
  return r;
}

// Pixels whose channels differ by more than AFuzz (0..255), as ImageMagick's AE metric
// with -fuzz counts them; pixels for which ASkip(x, y) is true are not compared.
template <typename F>
int DifferentPixels(const TRaster& A, const TRaster& B, int AFuzz, F&& ASkip) {
  if (A.W != B.W || A.H != B.H) return -1;
  int n = 0;
  for (int y = 0; y < A.H; ++y)
    for (int x = 0; x < A.W; ++x) {
      if (ASkip(x, y)) continue;
      const uint8_t *p = A.At(x, y), *q = B.At(x, y);
      for (int c = 0; c < 3; ++c)
        if (std::abs(p[c] - q[c]) > AFuzz) {
          ++n;
          break;
        }
    }
  return n;
}

// Pixels of A with no pixel of B within ARadius (in x and y) that is within AFuzz: what
// remains beyond antialiasing and hinting, which move edges by a pixel at most.
inline int PixelsWithoutNearMatch(const TRaster& A, const TRaster& B, int AFuzz, int ARadius) {
  if (A.W != B.W || A.H != B.H) return -1;
  int n = 0;
  for (int y = 0; y < A.H; ++y)
    for (int x = 0; x < A.W; ++x) {
      const uint8_t* p = A.At(x, y);
      bool near = false;
      for (int dy = -ARadius; dy <= ARadius && !near; ++dy)
        for (int dx = -ARadius; dx <= ARadius && !near; ++dx) {
          const int u = x + dx, v = y + dy;
          if (u < 0 || v < 0 || u >= B.W || v >= B.H) continue;
          const uint8_t* q = B.At(u, v);
          near = std::abs(p[0] - q[0]) <= AFuzz && std::abs(p[1] - q[1]) <= AFuzz && std::abs(p[2] - q[2]) <= AFuzz;
        }
      if (!near) ++n;
    }
  return n;
}

}  // namespace zef::test
