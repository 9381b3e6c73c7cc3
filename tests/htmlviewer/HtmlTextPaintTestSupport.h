// Helpers of the text painting tests: small emoji assets made here, pictures read back through
// Pillow, and ink found in them.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "htmlviewer/paint/uEmojiImageRenderer.h"
#include "platform/fmx/graphics/zefFmx.Graphics.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"

namespace zef::test::html::textpaint {

// An 8 x 8 PNG of one colour.
inline std::vector<uint8_t> SolidPng(TAlphaColor AColor, int32_t ASide = 8) {
  TBitmap b(ASide, ASide);
  b.Canvas().Clear(AColor);
  return b.EncodePng();
}

inline void WriteBytes(const std::string& APath, const std::vector<uint8_t>& AData) {
  std::ofstream(APath, std::ios::binary).write(reinterpret_cast<const char*>(AData.data()),
                                               static_cast<std::streamsize>(AData.size()));
}

// Points the renderer at a source for one test and lets the next discover again.
class TEmojiSourceScope {
 public:
  explicit TEmojiSourceScope(const std::string& APath) { TEmojiImageRenderer::ConfigureAssetSource(Utf8ToUtf16(APath)); }
  ~TEmojiSourceScope() { TEmojiImageRenderer::ConfigureAssetSource(u""); }
};

struct TPicture {
  int W = 0, H = 0;
  std::vector<uint32_t> Rgb;  // flattened onto white
  uint32_t At(int x, int y) const { return Rgb[static_cast<size_t>(y) * W + x]; }
  static int Ch(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 255); }
  bool IsInk(int x, int y) const {
    const uint32_t c = At(x, y);
    return Ch(c, 16) + Ch(c, 8) + Ch(c, 0) < 3 * 200;
  }
  bool IsRed(int x, int y) const {
    const uint32_t c = At(x, y);
    return Ch(c, 16) > 200 && Ch(c, 8) < 60 && Ch(c, 0) < 60;
  }
};

// The bitmap written as PNG and read back by Pillow (python3-pil), so that what a file viewer
// would show is judged, not our own pixel accessor.
inline TPicture ReadThroughPil(const TBitmap& ABitmap) {
  TPicture p;
  TTempDir dir;
  WriteBytes(dir.File("shot.png"), ABitmap.EncodePng());
  const TRunResult r = RunProgram({"/usr/bin/python3", std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/png_pixels.py",
                                   dir.File("shot.png"), dir.File("shot.txt")});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  std::ifstream in(dir.File("shot.txt"));
  in >> p.W >> p.H;
  std::string row;
  for (int y = 0; y < p.H && in >> row; ++y)
    for (int x = 0; x < p.W; ++x) p.Rgb.push_back(std::stoul(row.substr(static_cast<size_t>(x) * 6, 6), nullptr, 16));
  if (p.Rgb.size() != size_t(p.W) * size_t(p.H)) p = {};
  return p;
}

// The box around the pixels that pass the test; Right and Bottom exclusive, empty when none.
template <class TTest>
TRect InkBox(const TPicture& APicture, TTest ATest) {
  TRect r{APicture.W, APicture.H, -1, -1};
  for (int y = 0; y < APicture.H; ++y)
    for (int x = 0; x < APicture.W; ++x)
      if (ATest(x, y)) {
        r.Left = std::min(r.Left, x), r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x + 1), r.Bottom = std::max(r.Bottom, y + 1);
      }
  if (r.Right < 0) return {};
  return r;
}

// Runs of columns that hold ink, left to right, as [start, end) pairs.
inline std::vector<std::pair<int, int>> InkColumnRuns(const TPicture& APicture) {
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < APicture.W; ++x) {
    bool ink = false;
    for (int y = 0; y < APicture.H && !ink; ++y) ink = APicture.IsInk(x, y);
    if (!ink) continue;
    if (!runs.empty() && runs.back().second == x)
      runs.back().second = x + 1;
    else
      runs.push_back({x, x + 1});
  }
  return runs;
}

inline std::string PilMissing() { return MissingPythonModule("PIL"); }

inline const std::u16string kPaintFamily = u"DejaVu Sans";

}  // namespace zef::test::html::textpaint

// Pictures are judged through Pillow: without it a test is skipped, or fails on CI.
#define ZEF_NEEDS_PIL()                                                        \
  do {                                                                         \
    const std::string zefMissing = zef::test::html::textpaint::PilMissing();   \
    if (!zefMissing.empty()) {                                                 \
      if (zef::test::OnCi()) FAIL() << zefMissing;                             \
      GTEST_SKIP() << zefMissing;                                              \
    }                                                                          \
  } while (0)

namespace zef::test::html::textpaint {

}  // namespace zef::test::html::textpaint
