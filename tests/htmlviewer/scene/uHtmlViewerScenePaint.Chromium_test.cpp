// The CSS border triangle and linear gradients where the box painters mean the browser's look:
// Debian's chromium paints the CSS into a screenshot, Pillow reads it, and our painters draw
// the same boxes on white; shapes and colours agree within antialiasing and dithering.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "htmlviewer/scene/uHtmlViewerScenePaint.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerScenePaint_Chromium_test {

constexpr int kWidth = 460, kHeight = 150;

struct TImage {
  int W = 0, H = 0;
  std::vector<uint32_t> Rgb;
  uint32_t At(int x, int y) const { return Rgb[static_cast<size_t>(y) * W + x]; }
};

TImage ReadPixels(const std::string& path) {
  TImage im;
  std::ifstream in(path);
  in >> im.W >> im.H;
  std::string row;
  for (int y = 0; y < im.H && in >> row; ++y)
    for (int x = 0; x < im.W; ++x) im.Rgb.push_back(std::stoul(row.substr(static_cast<size_t>(x) * 6, 6), nullptr, 16));
  return im;
}

TImage FromBitmap(const TBitmap& b) {
  TImage im{b.Width(), b.Height(), {}};
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) im.Rgb.push_back(b.Pixel(x, y) & 0xFFFFFF);  // drawn on opaque white
  return im;
}

int Ch(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 255); }
// How red a pixel on white is: 0 white, 255 full red.
int Redness(uint32_t c) { return 255 - Ch(c, 8); }

}  // namespace uHtmlViewerScenePaint_Chromium_test

using namespace uHtmlViewerScenePaint_Chromium_test;

TEST(HtmlScenePaintChromium, TriangleAndGradientsLookLikeTheBrowsers) {
  const std::string missing = zef::test::MissingPrograms({"chromium"}) + zef::test::MissingPythonModule("PIL");
  if (!missing.empty()) {
    if (zef::test::OnCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  const float angles[] = {0, 45, 90, 180};
  std::string page =
      "<!DOCTYPE html><html><head><style>body{margin:0;background:#fff} div{position:absolute}"
      " #t{left:10px;top:10px;width:0;height:0;border-left:10px solid transparent;"
      "border-right:10px solid transparent;border-top:10px solid red}"
      " .g{top:40px;width:100px;height:100px}</style></head><body><div id=\"t\"></div>";
  for (int i = 0; i < 4; ++i)
    page += "<div class=\"g\" style=\"left:" + std::to_string(10 + 110 * i) + "px;background:linear-gradient(" +
            std::to_string(static_cast<int>(angles[i])) + "deg,red,blue)\"></div>";
  page += "</body></html>";
  zef::test::TTempDir dir;
  ASSERT_TRUE(zef::test::html::ChromiumScreenshot(page, kWidth, kHeight, dir.File("shot.png")));
  const auto read = zef::test::RunProgram({"/usr/bin/python3",
                                           std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/png_pixels.py",
                                           dir.File("shot.png"), dir.File("shot.txt")});
  ASSERT_EQ(read.ExitCode, 0) << read.Output;
  const TImage theirs = ReadPixels(dir.File("shot.txt"));
  ASSERT_EQ(theirs.W, kWidth);
  ASSERT_EQ(theirs.H, kHeight);

  // Ours: the triangle of a 1 px box centred at (20, 15) spans (10..30, 10..20) as the CSS one.
  TBitmap bmp(kWidth, kHeight);
  bmp.Canvas().Clear(0xFFFFFFFF);
  DrawHtmlBoxBorder(&bmp.Canvas(), {19.5f, 14.5f, 20.5f, 15.5f}, 0, {}, {10, 10, 0, 10},
                    {0xFFFF0000, 0, 0xFFFF0000, 0}, false, 0, 0);
  for (int i = 0; i < 4; ++i) {
    const float left = 10.0f + 110 * i;
    FillHtmlBoxBackground(&bmp.Canvas(), {left, 40, left + 100, 140}, 0, true, {{0xFFFF0000, 0}, {0xFF0000FF, 1}},
                          angles[i], 0);
  }
  const TImage ours = FromBitmap(bmp);

  // The triangle: the same box of red pixels (20 wide, 10 high), rows narrowing downwards,
  // coverage alike but for the antialiased diagonals.
  const auto shape = [](const TImage& im, int& w, int& h, std::vector<int>& rows) {
    int x0 = 1000, x1 = -1, y0 = 1000, y1 = -1;
    rows.clear();
    for (int y = 0; y < 35; ++y) {
      int n = 0;
      for (int x = 0; x < 40; ++x)
        if (Redness(im.At(x, y)) >= 96) {  // half-covered edge pixels count
          ++n;
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
      if (n) rows.push_back(n);
    }
    w = x1 - x0 + 1;
    h = y1 - y0 + 1;
  };
  int ow = 0, oh = 0, tw = 0, th = 0;
  std::vector<int> oRows, tRows;
  shape(ours, ow, oh, oRows);
  shape(theirs, tw, th, tRows);
  EXPECT_NEAR(tw, 20, 1);
  EXPECT_NEAR(th, 10, 1);
  EXPECT_NEAR(ow, tw, 1);
  EXPECT_NEAR(oh, th, 1);
  for (size_t i = 1; i < oRows.size(); ++i) EXPECT_LT(oRows[i], oRows[i - 1]) << "pointing down";
  double sum = 0;
  int worst = 0;
  for (int y = 0; y < 35; ++y)
    for (int x = 0; x < 40; ++x) {
      const int d = std::abs(Redness(ours.At(x, y)) - Redness(theirs.At(x, y)));
      sum += d;
      worst = std::max(worst, d);
    }
  EXPECT_LT(sum / (35 * 40), 8.0);
  EXPECT_LT(worst, 160);

  // The gradients, pixel by pixel inside each box.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(angles[i]);
    int bad = 0;
    for (int y = 41; y < 139; ++y)
      for (int x = 11 + 110 * i; x < 109 + 110 * i; ++x) {
        const uint32_t a = ours.At(x, y), b = theirs.At(x, y);
        bool far = false;
        for (const int s : {0, 8, 16}) far |= std::abs(Ch(a, s) - Ch(b, s)) > 6;
        if (far && ++bad <= 3) ADD_FAILURE() << x << "," << y << std::hex << " ours " << a << " chromium " << b;
      }
    EXPECT_EQ(bad, 0);
  }
}
