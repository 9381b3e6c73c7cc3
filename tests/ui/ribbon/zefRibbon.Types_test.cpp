// The ribbon's shared routines: presentation mode, estimates and the bounded text caches, with
// HarfBuzz's own shaper (hb-shape) judging the measured widths.
#include "ui/ribbon/zefRibbon.Types.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "platform/fmx/zefFmx.AppFonts.h"
#include "platform/fmx/graphics/zefFmx.TextEngine.h"
#include "tests/common/TestSupport.h"
#include "tests/common/TestPaths.h"

using namespace zef::test;
using zef::ribbon::TextCacheStats;

namespace {

// Restores the shared measuring canvas's font after a case changed it.
struct TMeasureFont {
  // Takes the whole font, not just one field, so a case may change family, size and style and
  // still leave the canvas as found. The canvas is shared, so a change left behind would alter the
  // widths later cases measure. Declare the object before the first change.
  TMeasureFont() : Saved(FmxMeasureCanvas()->Font) {}
  ~TMeasureFont() { FmxMeasureCanvas()->Font = Saved; }
  TFont Saved;
};

// The expected side of the width checks: it copies the canvas's font, replaces size and style and
// measures directly, past ZefRibbonTextWidth. The family stays the canvas's current one, and the
// result lacks the 2 pixels of padding, so callers add them.
float CanvasWidthAt(float ASize, uint8_t AStyle, std::string_view AText) {
  TFont f = FmxMeasureCanvas()->Font;
  f.Size = ASize;
  f.Style = AStyle;
  return FmxMeasureText(f, AText).Width;
}

}  // namespace

TEST(RibbonTypes, PresentationModeAndRange) {
  // Only rpmAuto is resolved to something else; a mode set explicitly comes back unchanged.
  EXPECT_EQ(ZefRibbonResolvePresentationMode(rpmAuto), rpmClassic);
  EXPECT_EQ(ZefRibbonResolvePresentationMode(rpmMacToolbar), rpmMacToolbar);
  EXPECT_EQ(ZefRibbonResolvePresentationMode(rpmClassic), rpmClassic);
  // The arguments are value, lowest, highest, both ends included: 5 in 1 to 3 gives 3, -5 gives 1.
  EXPECT_EQ(ZefRibbonEnsureRange(5, 1, 3), 3);
  EXPECT_EQ(ZefRibbonEnsureRange(-5, 1, 3), 1);
  EXPECT_EQ(ZefRibbonEnsureRange(2, 1, 3), 2);
}

// The text cases, one table: each case checks what it is named after.
TEST(RibbonTypes, TextCases) {
  TBitmap target(200, 60);
  TCanvas& canvas = target.Canvas();
  canvas.Font.Family = "DejaVu Sans";
  canvas.Fill.Color = 0xFF000000;
  // The cases run in table order and share the process's caches and counters. Counters are
  // therefore compared with a reading taken inside the case, and a case that needs an empty cache
  // clears it first.
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"estimate bold three letters", [] { EXPECT_NEAR(ZefRibbonEstimateTextWidth("Neu", fsBold, 0, 0, 0), 22.32f, 1e-4); }},
      {"estimate ten characters with a space",
       [] { EXPECT_NEAR(ZefRibbonEstimateTextWidth("Neue Datei", 0, 10, 0, 0), 59.0f, 1e-4); }},
      {"estimate never below 8", [] { EXPECT_NEAR(ZefRibbonEstimateTextWidth("ab", 0, 3, 0, 0), 2 * 8 * 0.56f, 1e-4); }},
      {"empty text is 0 and no call",
       [] {
         // Even the call counter must stand still: empty text returns before it is counted, unlike
         // a cache hit.
         const uint64_t calls = TextCacheStats().TextCalls;
         EXPECT_EQ(ZefRibbonTextWidth("", 0, 12, 0, 0), 0);
         EXPECT_EQ(TextCacheStats().TextCalls, calls);
       }},
      {"minimum 9 over size 7",
       [] { EXPECT_NEAR(ZefRibbonTextWidth("Drucken", 0, 7, 0, 9), CanvasWidthAt(9, 0, "Drucken") + 2, 1e-3); }},
      {"size 0 takes the canvas size 13 and delta -1",
       [] {
         TMeasureFont keep;
         FmxMeasureCanvas()->Font.Size = 13;
         // Size 0 means the canvas's 13, and the delta of -1 makes it 12; the expected value is
         // the bold width at 12 plus the padding of 2.
         EXPECT_NEAR(ZefRibbonTextWidth("Ansicht", fsBold, 0, -1, 0), CanvasWidthAt(12, fsBold, "Ansicht") + 2, 1e-3);
         EXPECT_EQ(FmxMeasureCanvas()->Font.Size, 13);  // put back after measuring
         EXPECT_EQ(FmxMeasureCanvas()->Font.Style, 0);
       }},
      {"a repeat is a hit",
       [] {
         // An earlier test of the process may have measured the bold tab caption already.
         ZefRibbonClearTextCaches();
         // Fills the cache; the return value does not matter here.
         ZefRibbonTextWidth("Seiten", 0, 12, 0, 0);
         const auto before = TextCacheStats();
         ZefRibbonTextWidth("Seiten", 0, 12, 0, 0);
         // A hit counts as a call but not as a measurement, so the two counters together tell a
         // cached answer from a fresh one.
         EXPECT_EQ(TextCacheStats().TextCalls, before.TextCalls + 1);
         EXPECT_EQ(TextCacheStats().TextsMeasured, before.TextsMeasured);
         ZefRibbonTextWidth("Seiten", fsBold, 12, 0, 0);  // another style is another key
         EXPECT_EQ(TextCacheStats().TextsMeasured, before.TextsMeasured + 1);
       }},
      {"cleared whole at 20000",
       [] {
         ZefRibbonClearTextCaches();
         // The oldest entry, looked up again at the end to show that it went with the rest.
         ZefRibbonTextWidth("erste", 0, 12, 0, 0);
         // Each number makes a new key, so "erste" and w1 to w19999 fill the cache to exactly
         // 20000 entries.
         for (int i = 1; TextCacheStats().Widths < 20000; ++i) ZefRibbonTextWidth("w" + std::to_string(i), 0, 12, 0, 0);
         EXPECT_EQ(TextCacheStats().Widths, 20000u);
         // The next new key does not push out a single entry: the cache is emptied and then holds
         // this text alone.
         ZefRibbonTextWidth("neu", 0, 12, 0, 0);
         EXPECT_EQ(TextCacheStats().Widths, 1u);
         const uint64_t measured = TextCacheStats().TextsMeasured;
         ZefRibbonTextWidth("erste", 0, 12, 0, 0);
         EXPECT_EQ(TextCacheStats().TextsMeasured, measured + 1);
       }},
      {"canvas width and height cached, also 0",
       [&] {
         const float w = ZefRibbonCanvasTextWidth(&canvas, "Start");
         EXPECT_NEAR(w, canvas.TextWidth("Start"), 1e-4);
         EXPECT_GT(ZefRibbonCanvasTextHeight(&canvas, "Start"), 10);
         // Read after both width and height were asked for, so the repeat below must come from the
         // cache.
         const uint64_t measured = TextCacheStats().TextsMeasured;
         EXPECT_EQ(ZefRibbonCanvasTextWidth(&canvas, "Start"), w);
         EXPECT_EQ(TextCacheStats().TextsMeasured, measured);
         EXPECT_EQ(ZefRibbonCanvasTextWidth(nullptr, "Start"), 0);
         EXPECT_EQ(ZefRibbonCanvasTextWidth(&canvas, ""), 0);
       }},
      {"single line reuses its layout in a wider rectangle",
       [&] {
         // Builds the layout in a box 80 wide. The second call has a box 180 wide and another
         // alignment; neither may be part of an unwrapped text's key.
         ZefRibbonFillText(&canvas, {0, 0, 80, 20}, "Einfügen", false, 1, 0, taCenter, taCenter);
         const auto before = TextCacheStats();
         ZefRibbonFillText(&canvas, {10, 30, 190, 50}, "Einfügen", false, 1, 0, taTrailing, taCenter);
         EXPECT_EQ(TextCacheStats().LayoutsBuilt, before.LayoutsBuilt);
         EXPECT_EQ(TextCacheStats().DrawCalls, before.DrawCalls + 1);
       }},
      {"word wrap builds one layout per rectangle size",
       [&] {
         const auto before = TextCacheStats();
         ZefRibbonFillText(&canvas, {0, 0, 60, 40}, "Seite einfügen", true, 1, 0, taCenter, taLeading);
         ZefRibbonFillText(&canvas, {0, 0, 90, 40}, "Seite einfügen", true, 1, 0, taCenter, taLeading);
         // Moved by 5 pixels but again 90 × 40, so it shares the second call's layout: three
         // calls, two layouts. Position does not count, size does, since the width decides the
         // line breaks.
         ZefRibbonFillText(&canvas, {5, 5, 95, 45}, "Seite einfügen", true, 1, 0, taCenter, taLeading);
         EXPECT_EQ(TextCacheStats().LayoutsBuilt, before.LayoutsBuilt + 2);
       }},
      {"zero width draws nothing and counts no call",
       [&] {
         const auto before = TextCacheStats();
         ZefRibbonFillText(&canvas, {10, 0, 10, 20}, "Leer", false, 1, 0, taLeading, taLeading);
         // The same rule for height: 20 wide but 0 high.
         ZefRibbonFillText(&canvas, {0, 0, 20, 0}, "Leer", false, 1, 0, taLeading, taLeading);
         EXPECT_EQ(TextCacheStats().DrawCalls, before.DrawCalls);
       }},
  };
  // The checks are EXPECTs, so a failing case does not stop the ones after it; the trace puts its
  // name into the message.
  for (const auto& [name, check] : cases) {
    SCOPED_TRACE(name);
    check();
  }
  // The figures vary from run to run, so only the fixed German wording is checked; rfind from
  // position 0 tests for a prefix.
  const std::string stats = ZefRibbonTextStatsText();
  EXPECT_EQ(stats.rfind("Text: ", 0), 0u) << stats;
  EXPECT_NE(stats.find(" gemessen, "), std::string::npos) << stats;
  EXPECT_NE(stats.find(" ms; Zeichnen: "), std::string::npos) << stats;
  EXPECT_NE(stats.find(" Layouts, "), std::string::npos) << stats;
}

// The drawn pixels of a single line lie where the cached width says.
TEST(RibbonTypes, FillTextDrawsWhereMeasured) {
  TBitmap b(200, 30);
  b.Canvas().Clear(0xFFFFFFFF);
  b.Canvas().Font.Family = "DejaVu Sans";
  b.Canvas().Font.Size = 14;
  b.Canvas().Fill.Color = 0xFF000000;
  const float w = ZefRibbonCanvasTextWidth(&b.Canvas(), "HHHH");
  ZefRibbonFillText(&b.Canvas(), {0, 0, 200, 30}, "HHHH", false, 1, 0, taTrailing, taCenter);
  // Start values beyond both ends: if nothing is drawn they stay 200 and -1, and the checks below
  // fail.
  int left = 200, right = -1;
  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 30; ++y)
      if ((b.Pixel(x, y) & 0xFF) < 128) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  // right is the index of the last dark pixel, so its outer edge is one further. The tolerance of
  // 3 leaves room for the letters' side bearings and for soft edges too light to count as dark.
  EXPECT_NEAR(right + 1, 200, 3);
  EXPECT_NEAR(left, 200 - w, 3);
}

// hb-shape shapes the same captions in the brand font at 12 px: our width minus the padding.
TEST(RibbonTypes, WidthsAgreeWithHbShape) {
  ZEF_REQUIRE_TOOLS("hb-shape", "fc-match");
  const std::string regular = std::string(ZEF_BRAND_FONT_DIR) + "/ZefwerkSans-Regular.ttf";
  ZEF_REQUIRE_FILES(regular);
  // Without the registered file the family name below would fall back to another font, and the
  // widths would be compared with the wrong one.
  ASSERT_TRUE(FmxRegisterFontFile(regular));
  TMeasureFont keep;
  FmxMeasureCanvas()->Font.Family = "Zefwerk Sans";
  auto hbWidth = [](const std::string& font, const std::string& text) {
    // hb-shape prints whole-number advances, so it shapes at 100 times 12 pixels and the sum is
    // divided by 100: an advance of 7.23 pixels arrives as 723 instead of 7.
    const TRunResult r = RunProgram({"hb-shape", "--font-size=1200", "--output-format=json", "--no-glyph-names",
                                     font, text});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    double w = 0;
    for (const auto& g : nlohmann::json::parse(r.Output)) w += g["ax"].get<double>();
    return w / 100;
  };
  for (const char* caption : {"Größe anpassen", "Übersicht", "Straße", "Äußerst öde Würfel", "Ansicht"}) {
    SCOPED_TRACE(caption);
    // The 2 taken off is the padding ZefRibbonTextWidth adds, which the shaper knows nothing of.
    EXPECT_NEAR(ZefRibbonTextWidth(caption, 0, 12, 0, 0) - 2, hbWidth(regular, caption), 0.05);
  }
  // Arabic is not in the brand font: the installed font fontconfig names for it steps in.
  const std::string arabicFont = RunProgram({"fc-match", "-f", "%{file}", ":charset=0627"}).Output;
  const std::string arabic = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";  // مرحبا
  // Arabic letters change form, and with it their advance, where they join, so the widths agree
  // only if the text is shaped as a word and not letter by letter.
  EXPECT_NEAR(ZefRibbonTextWidth(arabic, 0, 12, 0, 0) - 2, hbWidth(arabicFont, arabic), 0.05) << arabicFont;
}
