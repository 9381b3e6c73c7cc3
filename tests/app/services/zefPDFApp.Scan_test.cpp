// Scanning through SANE: frames to pictures, and SANE's own test device.
#include "app/services/zefPDFApp.Scan.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/services/zefPDFApp.I18n.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_Scan_test {

using namespace zef::test;

TEST(Scan, FramesBecomePictures) {
  TBytes rgba;
  // One line of 10 lineart pixels: bit set is black.
  ASSERT_TRUE(ZpScanToRgba({10, 2, 1, 1, 1}, TBytes{0x80, 0x40}, rgba));
  ASSERT_EQ(rgba.size(), 40u);
  EXPECT_EQ(rgba[0], 0);
  EXPECT_EQ(rgba[4], 255);
  EXPECT_EQ(rgba[9 * 4], 0);
  // 16 bits per channel in host order: the high byte counts.
  const uint16_t rgb16[3] = {0xFF00, 0x8000, 0x0100};
  TBytes data(6);
  std::memcpy(data.data(), rgb16, 6);
  ASSERT_TRUE(ZpScanToRgba({1, 6, 1, 3, 16}, data, rgba));
  EXPECT_EQ((TBytes{rgba[0], rgba[1], rgba[2], rgba[3]}), (TBytes{0xFF, 0x80, 0x01, 0xFF}));
  // Descriptions the bytes do not fill, odd depths and images beyond the bound are refused.
  const TzpScanFrame bad[] = {{10, 10, 3, 1, 8}, {10, 1, 1, 1, 8}, {4, 4, 1, 1, 4}, {0, 4, 1, 1, 8},
                              {1 << 20, 1 << 20, 1, 1, 8}};
  for (const TzpScanFrame& f : bad) EXPECT_FALSE(ZpScanToRgba(f, TBytes(20, 0), rgba)) << f.PixelsPerLine;
  TBytes huge(100000, 0);
  EXPECT_FALSE(ZpScanToRgba({100000, 100000, 1 << 10, 1, 8}, huge, rgba));
}

TEST(Scan, TheSaneTestDeviceGivesAPicture) {
  if (!ZpScanAvailable()) GTEST_SKIP() << "libsane1 is not installed";
  EXPECT_FALSE(ZpScanHasSystemDialog());
  UseSaneTestDevice();
  TBytes image{1, 2};
  std::string error;
  ASSERT_TRUE(ZpScan(smGray, 75, image, error)) << error;
  EXPECT_EQ(error, "");
  ASSERT_GT(image.size(), 24u);
  EXPECT_EQ(ToString(TBytes(image.begin() + 1, image.begin() + 4)), "PNG");
  const auto be32 = [&](size_t at) { return image[at] << 24 | image[at + 1] << 16 | image[at + 2] << 8 | image[at + 3]; };
  EXPECT_GT(be32(16), 100);  // width and height from the device's default area
  EXPECT_GT(be32(20), 100);
}

}  // namespace zefPDFApp_Scan_test
