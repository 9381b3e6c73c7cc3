// Rasterisation (sizes, fitting, thinning, notices), the glyph bitmap cache and the device-pixel
// helpers; rsvg-convert judges our pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/common/RenderCompare.h"
#include "tests/common/TestSupport.h"
#include "ui/ribbon/zefRibbon.GlyphData.h"
#include "ui/ribbon/zefRibbon.Glyphs.h"

using namespace zef::ribbon::detail;

namespace {

// The order matters: a bitmap request tries the collections from first to last, so the colour
// drawing wins where both have the name.
const std::vector<std::string> kRibbon{"RibbonIconsColor", "RibbonIconsWhite"};

// Each test starts from the state at program start, with the default settings.
class Glyphs : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // Runs before and after each test because these settings belong to the process, not to the
  // fixture. The reset afterwards also removes the notice hook, which holds a pointer to the
  // fixture and must not outlive it.
  static void Reset() {
    ResetGlyphService();
    SetGlyphStopwatchClock(nullptr);
    SetGlyphSceneScaleOverride(0);
    ZefRibbonSetNoticeHook(nullptr);
    ZefRibbonGlyphThinning = 0;
    ZefRibbonGlyphThinMinPixels = 0;
    ZefRibbonGlyphThinMaxPixels = 2147483647;
  }
  std::vector<std::string> Notices;
  // Notices are delivered through the thread queue, so a test calls TThread::CheckSynchronize
  // before it reads the list.
  void CatchNotices() {
    ZefRibbonSetNoticeHook([this](const std::string& s) { Notices.push_back(s); });
  }
};

// Gives the same directory on each call within a process; the process id keeps test runs in
// parallel apart. The caller removes it with all its contents.
std::filesystem::path TempDir() {
  const auto d = std::filesystem::temp_directory_path() / ("zef_ribbon_" + std::to_string(getpid()));
  std::filesystem::create_directories(d);
  return d;
}

// Turns the pixels into bytes in the order red, green, blue, alpha, row by row from the top:
// 0xFF102030 becomes 10 20 30 FF.
TBytes Rgba(const TBitmap& B) {
  TBytes out;
  for (int32_t y = 0; y < B.Height(); ++y)
    for (int32_t x = 0; x < B.Width(); ++x) {
      const TAlphaColor c = B.Pixel(x, y);
      out.insert(out.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c),
                             static_cast<uint8_t>(c >> 24)});
    }
  return out;
}

// Adds up the alpha of all pixels and, on request, finds the centre of gravity weighted by it.
// Pixels count at their middle, hence the 0.5: a single opaque pixel at column 3 has its centre at
// 3.5. The centre needs at least one visible pixel, since the sum is the divisor.
double AlphaSum(const TBitmap& B, double* ACentreX = nullptr, double* ACentreY = nullptr) {
  double sum = 0, sx = 0, sy = 0;
  for (int32_t y = 0; y < B.Height(); ++y)
    for (int32_t x = 0; x < B.Width(); ++x) {
      const double a = B.Pixel(x, y) >> 24;
      sum += a;
      sx += a * (x + 0.5);
      sy += a * (y + 0.5);
    }
  if (ACentreX) *ACentreX = sx / sum;
  if (ACentreY) *ACentreY = sy / sum;
  return sum;
}

// Our bitmap of an SVG against rsvg-convert's at its natural size.
void ExpectLikeRsvg(const std::string& ASvg, int32_t AWidth, int32_t AHeight, const std::string& AName) {
  const auto dir = TempDir();
  const std::string in = (dir / (AName + ".svg")).string(), out = (dir / (AName + ".png")).string();
  std::ofstream(in) << ASvg;
  // No size is passed, so the PNG gets the width and height written in the SVG; AWidth and AHeight
  // must equal these or the size check below fails.
  ASSERT_EQ(std::system(("rsvg-convert -b white -o " + out + " " + in).c_str()), 0);
  const std::unique_ptr<TBitmap> ours = RenderSvgText(ASvg, AWidth, AHeight);
  ASSERT_TRUE(ours);
  const zef::test::TImageDiff d = zef::test::CompareWithPng(Rgba(*ours), AWidth, AHeight, out);
  EXPECT_TRUE(d.SameSize) << d.Message;
  EXPECT_LT(d.DifferentFraction, 0.01) << AName << ": " << d.Message;
  std::filesystem::remove_all(dir);
}

}  // namespace

TEST_F(Glyphs, SvgSizes) {
  // A view box with four numbers wins over width and height, with spaces or commas between them.
  // With three numbers it is ignored and width and height count, their units and percent signs
  // dropped. If one of the two is unreadable both fall back, so "abc" by 3 gives 24 by 24, not 24
  // by 3.
  struct TCase {
    const char* Svg;
    float W, H;
  } cases[] = {
      {R"~(<svg viewBox="0 0 24 24">)~", 24, 24},
      {R"~(<svg viewBox="0,0,20,20" width="5" height="5">)~", 20, 20},
      {R"~(<svg viewBox="0 0 20" width="30" height="10">)~", 30, 10},
      {R"~(<svg width="100%" height="50%">)~", 100, 50},
      {R"~(<svg width="2em" height="3pt">)~", 2, 3},
      {R"~(<svg width="abc" height="3">)~", 24, 24},
      {"<svg>", 24, 24},
  };
  for (const TCase& c : cases) {
    const TZefSvgSize s = ParseSvgSize(c.Svg);
    EXPECT_EQ(s.Width, c.W) << c.Svg;
    EXPECT_EQ(s.Height, c.H) << c.Svg;
  }
  EXPECT_EQ(ParseSvgLength(" 12.5px "), 12.5f);
  EXPECT_EQ(ParseSvgLength("px"), 0);
}

TEST_F(Glyphs, RendersLikeRsvgConvert) {
  ZEF_REQUIRE_TOOLS("rsvg-convert");
  const std::string zoom = ZefRibbonGlyphSvg("ZRSVG_RibbonIconsColor__zoom_in");
  ExpectLikeRsvg(zoom, 24, 24, "zoom_in");
  // At 48 x 32 the 24 x 24 drawing is scaled by 4/3 and centred: 8 pixels free on either side.
  std::string wide = zoom;
  // The lengths 10 and 11 are those of the replaced texts, quotes included. The first match lies
  // in the root element, and the view box stays at 24 x 24, so the drawing has to be scaled into
  // the new area.
  wide.replace(wide.find("width=\"24\""), 10, "width=\"48\"");
  wide.replace(wide.find("height=\"24\""), 11, "height=\"32\"");
  ExpectLikeRsvg(wide, 48, 32, "zoom_in_wide");
  const std::unique_ptr<TBitmap> b = RenderSvgText(zoom, 48, 32);
  ASSERT_TRUE(b);
  // The drawing is 32 wide in a width of 48, so it covers columns 8 to 39. Columns 7 and 40 are
  // the free ones next to it, 0 and 47 the outermost.
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x : {0, 7, 40, 47}) EXPECT_EQ(b->Pixel(x, y) >> 24, 0u) << x << "," << y;
}

TEST_F(Glyphs, ThinningLowersCoverageWithoutMovingTheShape) {
  // A bold, lopsided shape: a ring and a bar.
  const std::string svg =
      R"~(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)~"
      R"~(<circle cx="9" cy="10" r="6" fill="none" stroke="#000" stroke-width="3"/><rect x="15" y="16" width="7" height="4"/></svg>)~";
  const std::unique_ptr<TBitmap> plain = RenderSvgText(svg, 16, 16);
  // The setting is read when a drawing is rendered, so the same call now gives a different bitmap.
  ZefRibbonGlyphThinning = 0.5f;
  const std::unique_ptr<TBitmap> thin = RenderSvgText(svg, 16, 16);
  ASSERT_TRUE(plain && thin);
  double px, py, tx, ty;
  const double a = AlphaSum(*plain, &px, &py), t = AlphaSum(*thin, &tx, &ty);
  // Thinning by 0.5 must remove more than a fifth of the coverage but keep more than a fifth of
  // it. The centre may shift by less than 0.3 pixels; the lopsided shape would reveal a drift to
  // one side.
  EXPECT_LT(t, a * 0.8);
  EXPECT_GT(t, a * 0.2);
  EXPECT_NEAR(tx, px, 0.3);
  EXPECT_NEAR(ty, py, 0.3);
  // Outside the range nothing is thinned.
  ZefRibbonGlyphThinMaxPixels = 15;
  // The bitmap is 16 pixels, one above the new upper bound of 15. The thinning is still 0.5, so
  // equal bytes show that the range alone switched it off.
  const std::unique_ptr<TBitmap> unchanged = RenderSvgText(svg, 16, 16);
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(Rgba(*unchanged), Rgba(*plain));
}

TEST_F(Glyphs, NothingVisibleOrTooLargeGivesNone) {
  EXPECT_FALSE(RenderSvgText(R"~(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24"><rect width="9" height="9" fill="none" stroke="none"/></svg>)~", 24, 24));
  EXPECT_FALSE(RenderSvgText("not svg", 24, 24));
  const std::string svg = ZefRibbonGlyphSvg("ZRSVG_RibbonIconsColor__zoom_in");
  // The limit is 4096 pixels a side: 4097 is refused, while 4096 by 1 below still renders.
  EXPECT_FALSE(RenderSvgText(svg, 4097, 24));
  EXPECT_FALSE(ZefRibbonRenderSvg(svg, 0, 24, 0, 0));
  EXPECT_TRUE(RenderSvgText(svg, 4096, 1));
  // A drawing that cannot be rendered is a matter of that drawing alone. If it switched the
  // backend off, no later glyph would appear.
  EXPECT_FALSE(GlyphBackendUnavailable());
}

TEST_F(Glyphs, HostileSvgTexts) {
  const auto dir = TempDir();
  const std::string png = (dir / "red.png").string();
  {
    // The picture really exists and is readable, so when the SVG that refers to it gives no
    // bitmap, the cause is that the reference is not followed and not that the file is missing.
    TBitmap red(8, 8);
    red.Canvas().Clear(0xFFFF0000);
    const std::vector<uint8_t> bytes = red.EncodePng();
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // The rectangle at the end would be visible, so an empty result means that the text was refused
  // for its number of elements, not that there was nothing to draw.
  std::string million = R"~(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24">)~";
  million.reserve(8100000);
  for (int i = 0; i < 1000000; ++i) million += "<g/>";
  million += R"~(<rect width="24" height="24"/></svg>)~";
  // Nested entities: a stands for ten characters and each letter up to k for ten times the one
  // before it, so the single reference to k would expand to 10 to the power of 11 characters.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"aaaaaaaaaa\">";
  for (char c = 'b'; c <= 'k'; ++c) {
    laughs += std::string("<!ENTITY ") + c + " \"";
    for (int i = 0; i < 10; ++i) laughs += std::string("&") + static_cast<char>(c - 1) + ";";
    laughs += "\">";
  }
  laughs += R"~(]><svg xmlns="http://www.w3.org/2000/svg" width="24" height="24"><text>&k;</text></svg>)~";
  const std::string huge = R"~(<svg xmlns="http://www.w3.org/2000/svg" width="1e30" height="1e30"><rect width="1e30" height="1e30"/></svg>)~";
  const std::string image = R"~(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="24" height="24"><image xlink:href="file://)~" + png + R"~(" href="file://)~" + png + R"~(" width="24" height="24"/></svg>)~";
  const std::string braces = R"~(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24"><style>.a{)~" +
                             std::string(100000, '{') + R"~(}</style><rect class="a" width="24" height="24"/></svg>)~";
  // No crash, bounded work; what is not drawable gives none.
  EXPECT_FALSE(ZefRibbonRenderSvg(laughs, 24, 24, 0, 0));
  const std::unique_ptr<TBitmap> h = ZefRibbonRenderSvg(huge, 24, 24, 0, 0);  // scaled down to fit
  ASSERT_TRUE(h);
  EXPECT_EQ(h->Width(), 24);
  EXPECT_FALSE(ZefRibbonRenderSvg(image, 24, 24, 0, 0));
  const std::unique_ptr<TBitmap> b = ZefRibbonRenderSvg(braces, 24, 24, 0, 0);
  ASSERT_TRUE(b);  // the class has no fill: the rectangle is black
  EXPECT_EQ(b->Pixel(12, 12), 0xFF000000u);
  EXPECT_FALSE(ZefRibbonRenderSvg(million, 24, 24, 0, 0));
  EXPECT_FALSE(GlyphBackendUnavailable());
  std::filesystem::remove_all(dir);
}

TEST_F(Glyphs, OneNoticePerRun) {
  CatchNotices();
  const Exception boom("boom"), blank("  ");
  // Two different failures in a row must give one notice, and its text is that of the first.
  NotifySkiaUnavailable(&boom);
  NotifyGlyphInitFailed(&boom);
  // The notice is queued and reaches the hook only here.
  TThread::CheckSynchronize();
  ASSERT_EQ(Notices.size(), 1u);
  EXPECT_EQ(Notices[0].rfind("Skia konnte nicht geladen werden.", 0), 0u);
  EXPECT_NE(Notices[0].find("\n\nErwartete Runtime-Datei: librsvg-2.so.2\n\nTechnische Meldung: boom"),
            std::string::npos);
  EXPECT_TRUE(GlyphBackendUnavailable());
  // Once off, nothing renders and the counter stays.
  EXPECT_EQ(ZefRibbonGlyphBitmap("zoom_in", kRibbon, 24, 0, 0), nullptr);
  EXPECT_EQ(GlyphRenderCount(), 0);
  EXPECT_FALSE(RenderSvgText(ZefRibbonGlyphSvg("ZRSVG_RibbonIconsColor__zoom_in"), 24, 24));

  // The reset allows a new notice and switches the backend on again. The fixture's list is not
  // cleared, so the second notice is at index 1.
  ResetGlyphService();
  NotifyGlyphDataUnavailable(&blank);
  TThread::CheckSynchronize();
  // The exception's message consists of blanks, so the line with the technical message is left out
  // altogether.
  ASSERT_EQ(Notices.size(), 2u);
  EXPECT_EQ(Notices[1].find("Technische Meldung"), std::string::npos);
}

TEST_F(Glyphs, BrokenGlyphDataSwitchesTheBackendOff) {
  CatchNotices();
  // A table that is already built would not run the hook, and the failure would not happen.
  ResetGlyphTable();
  SetGlyphTableBuildHook([] {
    ZefRibbonRegisterGlyph("ZRSVG_Test__x", "x", "<svg/>");
    ZefRibbonRegisterGlyph("ZRSVG_Test__x", "x", "<svg/>");
  });
  EXPECT_EQ(ZefRibbonGlyphBitmap("zoom_in", kRibbon, 24, 0, 0), nullptr);
  // This second lookup meets the same broken data. Neither call lets the exception out, and
  // together they give the one notice checked below.
  EXPECT_FALSE(ZefRibbonGlyphExists("zoom_in"));
  SetGlyphTableBuildHook(nullptr);
  TThread::CheckSynchronize();
  ASSERT_EQ(Notices.size(), 1u);
  EXPECT_EQ(Notices[0].rfind("Die SVG-Glyph-Daten konnten nicht initialisiert werden.", 0), 0u);
  EXPECT_NE(Notices[0].find("Technische Meldung: Doppelter Glyph-Schlüssel: ZRSVG_Test__x"), std::string::npos);
  EXPECT_TRUE(GlyphBackendUnavailable());
}

TEST_F(Glyphs, CacheKeyAndCounters) {
  // The key holds the size, the accent colour, the glyph colour and the stroke and thinning
  // settings. Since the settings are part of it, changing one cannot bring back a bitmap rendered
  // under the old value. Colours are padded to eight digits, so 0x12 becomes 00000012.
  EXPECT_EQ(GlyphCacheKey("ZRSVG_RibbonIconsColor__zoom_in", 24, 24, 0xFF0078D4, 0xFF2F3B46),
            "ZRSVG_RibbonIconsColor__zoom_in|24x24|FF0078D4|FF2F3B46|stroke=1|thin=0|thinrange=0-2147483647");
  ZefRibbonGlyphThinning = 0.5f;
  EXPECT_EQ(GlyphCacheKey("k", 1, 2, 0, 0x12), "k|1x2|00000000|00000012|stroke=1|thin=0.5|thinrange=0-2147483647");
  ZefRibbonGlyphThinning = 0;

  // The cache keeps ownership of the bitmap, so the pointer is not freed here. An equal pointer in
  // the next calls proves a cache hit: blanks around the name and its letter case make no
  // difference.
  TBitmap* a = ZefRibbonGlyphBitmap("zoom_in", kRibbon, 24, 0xFF0078D4, 0xFF2F3B46);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ZefRibbonGlyphBitmap("zoom_in", kRibbon, 24, 0xFF0078D4, 0xFF2F3B46), a);
  EXPECT_EQ(ZefRibbonGlyphBitmap(" Zoom_In ", kRibbon, 24, 0xFF0078D4, 0xFF2F3B46), a);
  EXPECT_EQ(ZefRibbonGlyphBitmap("ZOOM_IN", kRibbon, 24, 0xFF0078D4, 0xFF2F3B46), a);
  EXPECT_EQ(GlyphRenderCount(), 1);
  // Another size or accent is another entry.
  EXPECT_NE(ZefRibbonGlyphBitmap("zoom_in", kRibbon, 16, 0xFF0078D4, 0xFF2F3B46), nullptr);
  EXPECT_NE(ZefRibbonGlyphBitmap("zoom_in", kRibbon, 24, 0xFFFF0000, 0xFF2F3B46), nullptr);
  EXPECT_EQ(GlyphRenderCount(), 3);
  // A name no collection holds costs one attempt per collection, every time.
  EXPECT_EQ(ZefRibbonGlyphBitmap("no_such_glyph", kRibbon, 24, 0, 0), nullptr);
  EXPECT_EQ(ZefRibbonGlyphBitmap("no_such_glyph", kRibbon, 24, 0, 0), nullptr);
  // Three renderings so far plus two calls with two collections each make 7. Failed attempts are
  // counted but not cached.
  EXPECT_EQ(GlyphRenderCount(), 7);
  // Names resolve to the spelling of the name list; table keys keep their letter case.
  EXPECT_EQ(ZefRibbonGlyphBitmap("mail_add", {"RibbonIconsWhite"}, 24, 0, 0), nullptr);
  EXPECT_EQ(ZefRibbonGlyphBitmap("arrow_hook_up_left", kRibbon, 24, 0, 0), nullptr);
  EXPECT_NE(ZefRibbonGlyphBitmap("arrow_hook_up_left", {"QuickAccessColor"}, 24, 0, 0), nullptr);
  EXPECT_NE(ZefRibbonGlyphBitmap("mail_add", kRibbon, 24, 0, 0), nullptr);
  // Arguments that ask for nothing.
  EXPECT_EQ(ZefRibbonGlyphBitmap("zoom_in", kRibbon, 0, 0, 0), nullptr);
  EXPECT_EQ(ZefRibbonGlyphBitmap("zoom_in", {}, 24, 0, 0), nullptr);
  EXPECT_EQ(ZefRibbonGlyphBitmap("  ", kRibbon, 24, 0, 0), nullptr);
  EXPECT_TRUE(ZefRibbonGlyphExists("ZOOM_IN"));
  // Unlike the bitmap request, this check ignores case but does not trim blanks.
  EXPECT_FALSE(ZefRibbonGlyphExists(" zoom_in"));
}

TEST_F(Glyphs, ColourVariantComesFirstAndColoursApply) {
  // The colour collection's zoom_in takes the glyph colour; the white one stays white.
  TBitmap* c = ZefRibbonGlyphBitmap("zoom_in", kRibbon, 24, 0, 0xFF102030);
  TBitmap* w = ZefRibbonGlyphBitmap("zoom_in", {"RibbonIconsWhite"}, 24, 0, 0xFF102030);
  ASSERT_TRUE(c && w);
  bool sawColour = false, sawWhite = false;
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 24; ++x) {
      // The exact value appears only where a pixel is fully covered; antialiased edges have a
      // lower alpha and do not match.
      if (c->Pixel(x, y) == 0xFF102030) sawColour = true;
      if (w->Pixel(x, y) == 0xFFFFFFFF) sawWhite = true;
    }
  EXPECT_TRUE(sawColour);
  EXPECT_TRUE(sawWhite);
}

TEST_F(Glyphs, StatsTextWithAFakeStopwatch) {
  double now = 0;
  SetGlyphStopwatchClock([&now] { return now += 4; });  // each attempt takes 4 ms
  ZefRibbonGlyphBitmap("zoom_in", kRibbon, 24, 0, 0);
  ZefRibbonGlyphBitmap("zoom_out", kRibbon, 24, 0, 0);
  ZefRibbonGlyphBitmap("zoom_fit", kRibbon, 24, 0, 0);
  ZefRibbonGlyphBitmap("zoom_fit", kRibbon, 24, 0, 0);
  // Three renderings at 4 ms each make 12. The repeated zoom_fit comes from the cache and adds
  // neither to the count nor to the time.
  EXPECT_EQ(ZefRibbonGlyphStatsText(), "Symbole: 3 gerastert, 12 ms");
}

TEST_F(Glyphs, DevicePixels) {
  TControl c(nullptr);
  c.SetScale({0.5f, 0.5f});
  // A scale below 1 is raised to 1, so glyphs are not rendered with fewer pixels than their
  // nominal size.
  EXPECT_EQ(ZefRibbonGlyphScale(&c), 1);
  c.SetScale({2, 1});
  EXPECT_EQ(ZefRibbonGlyphScale(&c), 2);
  EXPECT_EQ(ZefRibbonGlyphScale(nullptr), 1);
  c.SetScale({1, 1});
  SetGlyphSceneScaleOverride(2);
  EXPECT_EQ(ZefRibbonGlyphPixels(&c, 16), 32);
  // A size of 0 counts as 1, which the scale of 2 turns into 2 pixels.
  EXPECT_EQ(ZefRibbonGlyphPixels(&c, 0), 2);
  SetGlyphSceneScaleOverride(1.5f);
  // 16.2 times 1.5 is 24.3, and the result is rounded up to 25.
  EXPECT_EQ(ZefRibbonGlyphPixels(&c, 16.2f), 25);

  // Each edge moves to the nearest whole device pixel and back: at scale 2, 10.7 becomes 21.4,
  // then 21, then 10.5. The scale 0.5 counts as 1, which is why 10.7 gives 11 there; a real 0.5
  // would give 10.
  struct TSnap {
    TRectF In;
    float Scale;
    TRectF Out;
  } snaps[] = {
      {{0.3f, 0.3f, 10.7f, 10.2f}, 2, {0.5f, 0.5f, 10.5f, 10}},
      {{0.3f, 0.3f, 10.7f, 10.2f}, 0.5f, {0, 0, 11, 10}},
      {{0.5f, 1.5f, 2.5f, 3.5f}, 1, {0, 2, 2, 4}},  // halves to even
  };
  for (const TSnap& s : snaps) {
    const TRectF r = ZefRibbonSnapRect(s.In, s.Scale);
    EXPECT_EQ(r.Left, s.Out.Left);
    EXPECT_EQ(r.Top, s.Out.Top);
    EXPECT_EQ(r.Right, s.Out.Right);
    EXPECT_EQ(r.Bottom, s.Out.Bottom);
  }

  // The centre 10.4 is rounded to 10 first. Half of the width 7 becomes 4, so the base runs from 6
  // to 14, and half of the height 4 puts it between 3 and 7. Width is the horizontal extent for
  // left and right too. A direction outside the enumeration draws like zrtdDown.
  struct TTri {
    TZefRibbonTriangleDirection Dir;
    float W, H;
    std::array<TPointF, 3> Points;
  } tris[] = {
      {zrtdDown, 7, 4, {{{6, 3}, {14, 3}, {10, 7}}}},
      {zrtdUp, 6, 4, {{{7, 7}, {13, 7}, {10, 3}}}},
      {zrtdLeft, 6, 4, {{{13, 3}, {13, 7}, {7, 5}}}},
      {zrtdRight, 1, 4, {{{9, 3}, {9, 7}, {11, 5}}}},  // width 1 draws as width 2
      {static_cast<TZefRibbonTriangleDirection>(9), 7, 4, {{{6, 3}, {14, 3}, {10, 7}}}},
  };
  for (const TTri& t : tris) {
    const auto p = TrianglePoints(nullptr, {10.4f, 5}, t.Dir, t.W, t.H);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(p[i].X, t.Points[i].X) << int(t.Dir) << " " << i;
      EXPECT_EQ(p[i].Y, t.Points[i].Y) << int(t.Dir) << " " << i;
    }
  }
  // The chevron fills its triangle.
  TBitmap bmp(20, 10);
  bmp.Canvas().Clear(0);
  ZefRibbonDrawChevron(nullptr, &bmp.Canvas(), {10.4f, 5}, zrtdDown, 0xFF0000FF, 7, 4, 1);
  EXPECT_EQ(bmp.Pixel(10, 4), 0xFF0000FFu);
  // The tip lies at y = 7, so row 8 below it must stay transparent.
  EXPECT_EQ(bmp.Pixel(10, 8) >> 24, 0u);
  // Without a canvas the call must simply return.
  ZefRibbonDrawChevron(nullptr, nullptr, {10, 5}, zrtdDown, 0xFF0000FF, 7, 4, 1);
}

// Every glyph of the table rasterises to something visible at 24 px: the colour collections in a
// dark-theme glyph colour with an accent, the white ones as they are, on a dark sheet. With
// ZEF_GLYPH_SHEET set to a file name the sheet is written there as PNG to be looked at.
TEST_F(Glyphs, EveryGlyphRendersOnTheContactSheet) {
  std::vector<std::string> names;
  ZefRibbonGlyphNames(&names);
  const std::vector<std::pair<std::string, TAlphaColor>> collections{{"RibbonIconsColor", 0xFFD0D7DE},
                                                                     {"RibbonIconsWhite", 0},
                                                                     {"QuickAccessColor", 0xFFD0D7DE},
                                                                     {"QuickAccessWhite", 0}};
  // A cell of 28 holds a glyph of 24 with 2 pixels free on each side.
  constexpr int kColumns = 80, kCell = 28;
  std::vector<std::pair<std::string, std::string>> keys;
  for (const auto& [c, colour] : collections)
    for (const std::string& n : names)
      for (const std::string& spelling : {n, LowerCase(n)}) {
        const std::string key = "ZRSVG_" + c + "__" + spelling;
        // Both spellings of a name are probed one after the other, so comparing with the last key
        // is enough to drop the repeat of a lower-case name.
        if (!ZefRibbonGlyphSvg(key).empty() && (keys.empty() || keys.back().first != key)) keys.emplace_back(key, c);
      }
  ASSERT_EQ(keys.size(), 6154u);
  // Rounded up so that the last, partly filled row has room: 6154 keys in 80 columns need 77 rows.
  const int rows = static_cast<int>((keys.size() + kColumns - 1) / kColumns);
  TBitmap sheet(kColumns * kCell, rows * kCell);
  sheet.Canvas().Clear(0xFF1F1F1F);
  std::vector<std::string> blank;
  for (size_t i = 0; i < keys.size(); ++i) {
    const TAlphaColor colour = keys[i].second.find("Color") != std::string::npos ? 0xFFD0D7DE : 0;
    // The table's drawings need no cleanup: the recolouring is all the preparation they get here.
    const std::string svg = ApplySvgAccentColor(ApplySvgGlyphColor(ZefRibbonGlyphSvg(keys[i].first), colour), 0xFF4CC2FF);
    const std::unique_ptr<TBitmap> b = RenderSvgText(svg, 24, 24);
    if (!b) {
      // Failures are collected instead of stopping at the first, so the message can tell how many
      // glyphs are blank.
      blank.push_back(keys[i].first);
      continue;
    }
    // Index 81 is column 1 of row 1, so its glyph starts at 30, 30.
    const float x = static_cast<float>((i % kColumns) * kCell + 2), y = static_cast<float>((i / kColumns) * kCell + 2);
    sheet.Canvas().DrawBitmap(*b, {0, 0, 24, 24}, {x, y, x + 24, y + 24}, 1);
  }
  // The message is built only when the check fails, and then the list has a first entry.
  EXPECT_TRUE(blank.empty()) << blank.size() << " without pixels, first " << blank.front();
  if (const char* out = std::getenv("ZEF_GLYPH_SHEET")) {
    const std::vector<uint8_t> png = sheet.EncodePng();
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  }
}
