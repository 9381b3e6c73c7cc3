// The SVG image control: defaults, collections, the pixel size it asks for, colours and what an
// offscreen grab shows.
#include <gtest/gtest.h>

#include "ui/ribbon/zefRibbon.Glyphs.h"
#include "ui/ribbon/zefRibbon.SVGImage.h"

using namespace zef::ribbon::detail;

namespace {

// The drawing tests set properties on an image control, grab it with MakeScreenshot, and check
// either the pixels or the pixel size it last asked for. The glyph service and the scale override
// are shared beyond the single control, so the fixture resets the service around each test and
// removes the override afterwards. Visible reduces a grab to the bounds of its drawn pixels, which
// makes placement comparable as four numbers.
class SvgImage : public ::testing::Test {
 protected:
  void SetUp() override { ResetGlyphService(); }
  void TearDown() override {
    SetGlyphSceneScaleOverride(0);
    ResetGlyphService();
  }
  TZefSvgImage Image{nullptr};
};

const std::string kSquare =
    R"~(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10"><rect width="10" height="10" fill="#00FF00"/></svg>)~";

// The extent of visible pixels of a grab: left, top, right, bottom (exclusive).
std::array<int, 4> Visible(const TBitmap& B) {
  // The bounds start inverted, so a fully transparent grab returns 0 as its right edge; the tests
  // use that as the sign that nothing was drawn.
  std::array<int, 4> r{B.Width(), B.Height(), 0, 0};
  for (int32_t y = 0; y < B.Height(); ++y)
    for (int32_t x = 0; x < B.Width(); ++x)
      if (B.Pixel(x, y) >> 24) r = {std::min(r[0], x), std::min(r[1], y), std::max(r[2], x + 1), std::max(r[3], y + 1)};
  return r;
}

}  // namespace

TEST_F(SvgImage, Defaults) {
  EXPECT_EQ(Image.Width(), 32);
  EXPECT_EQ(Image.Height(), 32);
  EXPECT_TRUE(Image.KeepAspect());
  EXPECT_EQ(Image.FixedColor(), 0u);
  EXPECT_EQ(Image.CollectionList(), (std::vector<std::string>{"RibbonIconsColor", "RibbonIconsWhite"}));
}

// Commas and semicolons both separate names, blanks are trimmed and empty entries dropped; a list
// with no names left falls back to the default pair.
TEST_F(SvgImage, CollectionList) {
  struct TCase {
    const char* Value;
    std::vector<std::string> List;
  } cases[] = {
      {"RibbonIconsWhite, RibbonIconsColor", {"RibbonIconsWhite", "RibbonIconsColor"}},
      {"", {"RibbonIconsColor", "RibbonIconsWhite"}},
      {";;", {"RibbonIconsColor", "RibbonIconsWhite"}},
      {" , ;QuickAccessColor", {"QuickAccessColor"}},
  };
  for (const TCase& c : cases) {
    Image.SetGlyphCollections(c.Value);
    EXPECT_EQ(Image.CollectionList(), c.List) << c.Value;
  }
}

TEST_F(SvgImage, AsksForTheDevicePixels) {
  Image.SetGlyph("zoom_in");
  SetGlyphSceneScaleOverride(2);
  // The pixel size is recorded while drawing, so a grab must precede each check: 32 units at scale
  // 2 give 64.
  Image.MakeScreenshot();
  EXPECT_EQ(Image.LastPixelWidth(), 64);
  EXPECT_EQ(Image.LastPixelHeight(), 64);
  SetGlyphSceneScaleOverride(1);
  Image.SetSize(40, 20);
  // With KeepAspect the shorter side decides, so 40 × 20 asks for 20 × 20.
  Image.MakeScreenshot();
  EXPECT_EQ(Image.LastPixelWidth(), 20);
  EXPECT_EQ(Image.LastPixelHeight(), 20);
  Image.SetKeepAspect(false);
  Image.MakeScreenshot();
  EXPECT_EQ(Image.LastPixelWidth(), 40);
  EXPECT_EQ(Image.LastPixelHeight(), 20);
}

TEST_F(SvgImage, KeepAspectPlacesTheDrawing) {
  // The square SVG fills the centred square with KeepAspect, and is fitted centred without.
  Image.SetSvgText(kSquare);
  Image.SetSize(40, 20);
  // The 20 wide square is centred in 40, leaving (40 - 20) / 2 = 10 on each side.
  EXPECT_EQ(Visible(Image.MakeScreenshot()), (std::array<int, 4>{10, 0, 30, 20}));
  Image.SetKeepAspect(false);
  EXPECT_EQ(Visible(Image.MakeScreenshot()), (std::array<int, 4>{10, 0, 30, 20}));
  Image.SetSize(20, 40);
  EXPECT_EQ(Visible(Image.MakeScreenshot()), (std::array<int, 4>{0, 10, 20, 30}));
}

TEST_F(SvgImage, Colours) {
  Image.SetGlyph("color_swatch");
  Image.SetSize(24, 24);
  // Colour 0 keeps the document's own colours: the base colour and an unpainted accent.
  const TBitmap own = Image.MakeScreenshot();
  // Searching for one exact match avoids depending on where the base colour lies in the glyph.
  bool base = false;
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 24; ++x)
      if (own.Pixel(x, y) == 0xFF2F3B46) base = true;
  EXPECT_TRUE(base);
  EXPECT_EQ(own.Pixel(12, 12), 0xFF000000u);  // currentColor without a colour is black
  Image.SetFixedColor(0xFFFFFFFF);
  const TBitmap white = Image.MakeScreenshot();
  EXPECT_EQ(white.Pixel(12, 12), 0xFFFFFFFFu);
  // A second point, away from the centre, shows that the fixed colour replaces more than the
  // accent.
  EXPECT_EQ(white.Pixel(3, 12), 0xFFFFFFFFu);
}

TEST_F(SvgImage, SvgTextBeforeGlyphAndUnknownGlyphs) {
  Image.SetGlyph("zoom_in");
  Image.SetSvgText(kSquare);
  EXPECT_EQ(Image.MakeScreenshot().Pixel(16, 16), 0xFF00FF00u);
  Image.SetSvgText("");
  const TBitmap glyph = Image.MakeScreenshot();
  EXPECT_NE(Visible(glyph)[2], 0);
  EXPECT_NE(glyph.Pixel(16, 16), 0xFF00FF00u);
  Image.SetGlyph("no_such_glyph");
  // An unknown name draws nothing at all, not even the glyph shown before.
  EXPECT_EQ(Visible(Image.MakeScreenshot())[2], 0);
}
