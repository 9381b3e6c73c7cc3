#include "platform/skia/zefSkia.Text.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

const char* kRoboto = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";

std::unique_ptr<TSkParagraph> Para(std::string_view text, float size, TSkTextAlign align = TSkTextAlign::Left,
                                   TSkTextDirection dir = TSkTextDirection::LTR) {
  TSkParagraphStyle ps;
  ps.TextStyle.FontFamilies = {"Roboto"};
  ps.TextStyle.FontSize = size;
  ps.TextAlign = align;
  ps.TextDirection = dir;
  TSkParagraphBuilder b(ps, nullptr, true);
  b.AddText(text);
  return b.Build();
}

// The advance of the text in font units as hb-shape (HarfBuzz's own tool) shapes it.
double HbShapeWidth(const std::string& text) {
  auto r = RunProgram({"hb-shape", "--no-glyph-names", "--no-clusters", kRoboto, text});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  double sum = 0;
  std::regex adv(R"(\+(-?\d+))");
  for (auto it = std::sregex_iterator(r.Output.begin(), r.Output.end(), adv); it != std::sregex_iterator(); ++it)
    sum += std::stod((*it)[1]);
  return sum;
}

TEST(SkParagraph, LineWidthsAgreeWithHbShape) {
  ZEF_REQUIRE_TOOLS("hb-shape");
  ZEF_REQUIRE_FILES(kRoboto);
  for (const std::string text : {"Hallo Welt", "Grüße, Straße: 5 €", "office fiancée AVATAR"}) {
    auto p = Para(text, 2048);  // Roboto's em: one unit per font unit
    p->Layout(1e6f);
    ASSERT_EQ(p->LineMetrics().size(), 1u);
    EXPECT_NEAR(p->LineMetrics()[0].Width, HbShapeWidth(text), 0.5) << text;
    EXPECT_NEAR(p->MaxIntrinsicWidth(), HbShapeWidth(text), 0.5) << text;
  }
}

TEST(SkParagraph, WrapsAtWordsAlignsAndReportsLineMetrics) {
  auto p = Para("eins zwei drei vier", 20);
  const float word = [] {
    auto q = Para("zwei", 20);
    q->Layout(1e6f);
    return q->LongestLine();
  }();
  p->Layout(word * 2.2f);
  const auto lines = p->LineMetrics();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].StartIndex, 0u);
  EXPECT_EQ(lines[1].StartIndex, 10u);  // "drei vier"
  EXPECT_EQ(lines[0].EndExcludingWhitespaces, 9u);
  EXPECT_GT(lines[1].Baseline, lines[0].Baseline);
  EXPECT_NEAR(p->Height(), lines[1].Baseline + lines[1].Descent, 0.01);
  // A word wider than the line breaks between characters.
  auto long_ = Para("Donaudampfschifffahrt", 20);
  long_->Layout(word);
  EXPECT_GT(long_->LineMetrics().size(), 2u);
  // Right and centre alignment move the line, justify stretches all but the last line.
  auto right = Para("eins zwei drei vier", 20, TSkTextAlign::Right);
  right->Layout(word * 2.2f);
  EXPECT_NEAR(right->LineMetrics()[0].Left + right->LineMetrics()[0].Width, word * 2.2f, 0.01);
  auto just = Para("eins zwei drei vier", 20, TSkTextAlign::Justify);
  just->Layout(word * 2.2f);
  EXPECT_NEAR(just->LineMetrics()[0].Width, word * 2.2f, 0.01);
  EXPECT_LT(just->LineMetrics()[1].Width, word * 2.2f);
  // Hard breaks and an empty last line.
  auto hard = Para("a\nb\n", 20);
  hard->Layout(1000);
  ASSERT_EQ(hard->LineMetrics().size(), 3u);
  EXPECT_EQ(hard->LineMetrics()[1].StartIndex, 2u);
  EXPECT_TRUE(hard->LineMetrics()[0].HardBreak);
}

TEST(SkParagraph, StylesRightToLeftAndFallbackPaint) {
  ZEF_REQUIRE_FILES(kRoboto);
  TSkParagraphStyle ps;
  ps.TextStyle.FontFamilies = {"Roboto"};
  ps.TextStyle.FontSize = 40;
  ps.TextStyle.Color = 0xFF000000;
  TSkParagraphBuilder b(ps, nullptr, true);
  b.AddText("ab");
  TSkTextStyle red = ps.TextStyle;
  red.Color = 0xFFFF0000;
  red.FontStyle.Weight = 700;
  red.Decorations = tdUnderline;
  b.PushStyle(red);
  b.AddText("WW");
  b.Pop();
  b.AddText(u"ש");  // Hebrew: not in Roboto, found through fontconfig
  auto p = b.Build();
  p->Layout(1000);
  auto s = TSkSurface::MakeRaster(300, 80);
  s->Canvas()->Clear(0xFFFFFFFF);
  p->Paint(*s->Canvas(), 0, 0);
  int red_ = 0, dark = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 300; ++x) {
      const uint8_t* px = s->Pixels() + y * s->Stride() + x * 4;  // BGRA
      if (px[2] > 200 && px[1] < 60 && px[0] < 60) ++red_;
      if (px[2] < 60 && px[1] < 60 && px[0] < 60) ++dark;
    }
  EXPECT_GT(red_, 200);
  EXPECT_GT(dark, 100);
  // A right-to-left paragraph aligns at the right by default.
  auto rtl = Para("שלום abc", 20, TSkTextAlign::Start, TSkTextDirection::RTL);
  rtl->Layout(500);
  EXPECT_NEAR(rtl->LineMetrics()[0].Left + rtl->LineMetrics()[0].Width, 500, 0.01);
  EXPECT_GT(rtl->LineMetrics()[0].Width, 20);
}

TEST(SkTypefaceFontProvider, ServesFamiliesFromMemory) {
  ZEF_REQUIRE_FILES(kRoboto);
  auto provider = std::make_shared<TSkTypefaceFontProvider>();
  EXPECT_FALSE(provider->RegisterTypeface({1, 2, 3}, "Kaputt"));
  TBytes data = ToBytes(ReadText(kRoboto));
  ASSERT_TRUE(provider->RegisterTypeface(data, "Hausschrift"));
  EXPECT_EQ(provider->Count(), 1);
  TSkParagraphStyle ps;
  ps.TextStyle.FontFamilies = {"HAUSSCHRIFT"};
  ps.TextStyle.FontSize = 2048;
  TSkParagraphBuilder b(ps, provider, false);
  b.AddText("Hallo Welt");
  auto p = b.Build();
  p->Layout(1e6f);
  EXPECT_NEAR(p->LongestLine(), 1461 + 1114 + 498 + 498 + 1168 + 508 + 1786 + 1086 + 498 + 670, 0.5);
}

// A weight between the installed faces resolves as browsers resolve it: lighter first below 400,
// 500 before 400, heavier first above 500 (fontconfig's nearest face differs for 250 and 550).
// Each width is hb-shape's for the face expected.
TEST(SkParagraph, WeightsTakeTheFaceBrowsersPick) {
  ZEF_REQUIRE_TOOLS("hb-shape");
  const std::string dir = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-";
  const std::vector<std::pair<int32_t, std::string>> cases = {
      {100, "Thin"},   {200, "Thin"},   {250, "Thin"}, {300, "Light"}, {400, "Regular"}, {450, "Medium"},
      {500, "Medium"}, {550, "Bold"},   {600, "Bold"}, {800, "Black"}, {900, "Black"},
  };
  const std::string text = "Hamburgefonstiv";
  for (const auto& [weight, face] : cases) {
    SCOPED_TRACE(weight);
    const std::string file = dir + face + ".ttf";
    ZEF_REQUIRE_FILES(file);
    auto r = RunProgram({"hb-shape", "--no-glyph-names", "--no-clusters", file, text});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    double expected = 0;
    std::regex adv(R"(\+(-?\d+))");
    for (auto it = std::sregex_iterator(r.Output.begin(), r.Output.end(), adv); it != std::sregex_iterator(); ++it)
      expected += std::stod((*it)[1]);
    TSkParagraphStyle ps;
    ps.TextStyle.FontFamilies = {"Roboto"};
    ps.TextStyle.FontSize = 2048;
    ps.TextStyle.FontStyle.Weight = weight;
    TSkParagraphBuilder b(ps, nullptr, true);
    b.AddText(text);
    auto p = b.Build();
    p->Layout(1e6f);
    EXPECT_NEAR(p->LongestLine(), expected, 0.5) << face;
  }
}

// Fonts of a document follow the same order: 600 between a regular and a black face is black.
TEST(SkTypefaceFontProvider, WeightsTakeTheFaceBrowsersPick) {
  const std::string dir = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-";
  ZEF_REQUIRE_FILES(dir + "Regular.ttf", dir + "Black.ttf");
  auto provider = std::make_shared<TSkTypefaceFontProvider>();
  ASSERT_TRUE(provider->RegisterTypeface(ToBytes(ReadText(dir + "Regular.ttf")), "Hausschrift"));
  ASSERT_TRUE(provider->RegisterTypeface(ToBytes(ReadText(dir + "Black.ttf")), "Hausschrift"));
  auto width = [&](int32_t AWeight) {
    TSkParagraphStyle ps;
    ps.TextStyle.FontFamilies = {"Hausschrift"};
    ps.TextStyle.FontSize = 2048;
    ps.TextStyle.FontStyle.Weight = AWeight;
    TSkParagraphBuilder b(ps, provider, false);
    b.AddText("Hallo Welt");
    auto p = b.Build();
    p->Layout(1e6f);
    return p->LongestLine();
  };
  EXPECT_NEAR(width(600), width(900), 0.5);
  EXPECT_NEAR(width(500), width(400), 0.5);
  EXPECT_GT(width(900) - width(400), 100);
}

}  // namespace

// Two right-to-left words shape into one run of several clusters: painted, and the canvas still
// draws what comes after (clusters out of cairo's order once left it in an error state).
TEST(SkParagraph, RightToLeftWordsPaintAndLeaveTheCanvasUsable) {
  ZEF_REQUIRE_FILES("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  auto s = TSkSurface::MakeRaster(200, 60);
  s->Canvas()->Clear(0xFFFFFFFF);
  auto dark = [&](int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint8_t* px = s->Pixels() + y * s->Stride() + x * 4;
        if (px[0] < 128 && px[1] < 128 && px[2] < 128) ++n;
      }
    return n;
  };
  for (const auto dir : {TSkTextDirection::RTL, TSkTextDirection::LTR}) {
    // One face for letters and space: the space is a one-byte cluster inside the Arabic run.
    TSkParagraphStyle ps;
    ps.TextStyle.FontFamilies = {"DejaVu Sans"};
    ps.TextStyle.FontSize = 20;
    ps.TextDirection = dir;
    TSkParagraphBuilder b(ps, nullptr, true);
    b.AddText("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD9\x83");
    auto p = b.Build();
    p->Layout(100);
    p->Paint(*s->Canvas(), dir == TSkTextDirection::RTL ? 0 : 100, 0);
  }
  auto after = Para("Weiter", 20);
  after->Layout(100);
  after->Paint(*s->Canvas(), 0, 30);
  EXPECT_GT(dark(0, 100, 0, 30), 20);
  EXPECT_GT(dark(100, 200, 0, 30), 20);
  EXPECT_GT(dark(0, 100, 30, 60), 20);
}
