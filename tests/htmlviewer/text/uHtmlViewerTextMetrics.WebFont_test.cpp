// Web fonts registered from their bytes: refusals, coverage, measuring and drawing with one face.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.Internal.h"
#include "htmlviewer/text/uHtmlViewerWebFontContainer.h"
#include "tests/htmlviewer/HtmlTestSupport.h"
#include "tests/htmlviewer/HtmlTextTestSupport.h"

namespace uHtmlViewerTextMetrics_WebFont_test {

using zef::test::TTempDir;
using zef::test::html::U8;
using zef::test::html::text::CmapOf;
using zef::test::html::text::EngineFontFiles;
using zef::test::html::text::HbShapeWidth;
using zef::test::html::text::SubsetFont;

#define NEED_FONT_TOOLS()                                                                                 \
  if (const std::string missing = zef::test::MissingPrograms({"hb-shape"}) +                              \
                                  zef::test::MissingPythonModule("fontTools") +                           \
                                  zef::test::MissingPythonModule("brotli");                               \
      !missing.empty()) {                                                                                 \
    if (zef::test::OnCi()) FAIL() << missing;                                                             \
    GTEST_SKIP() << missing;                                                                              \
  }

int32_t ProviderFaces() { return SkDefaultTypefaceProvider()->Count(); }

TEST(HtmlWebFonts, RefusalsChangeNothing) {
  NEED_FONT_TOOLS();
  TTempDir dir;
  const TBytes ttf = SubsetFont(dir, "AB");
  const TBytes woff = SubsetFont(dir, "AB", "woff");
  const TBytes woff2 = SubsetFont(dir, "AB", "woff2");
  ASSERT_FALSE(ttf.empty() || woff.empty() || woff2.empty());
  ASSERT_EQ(std::string(woff.begin(), woff.begin() + 4), "wOFF");
  ASSERT_EQ(std::string(woff2.begin(), woff2.begin() + 4), "wOF2");
  TBytes tooBig = ttf;
  tooBig.resize(kMaxWebFontBytes + 1);  // a readable font with zeros after it
  const struct {
    const char* Name;
    std::u16string Family;
    TBytes Data;
  } kCases[] = {
      {"empty family", u"  ", ttf},
      {"11 bytes", u"Zef Refused", TBytes(11, 0)},
      {"12 bytes, no font", u"Zef Refused", TBytes(12, 0)},
      {"8 MiB and one byte", u"Zef Refused", tooBig},
      {"WOFF", u"Zef Refused", woff},
      {"WOFF2", u"Zef Refused", woff2},
      {"text", u"Zef Refused", zef::test::ToBytes("<html>not a font at all</html>")},
  };
  const int32_t faces = ProviderFaces();
  for (const auto& c : kCases) EXPECT_FALSE(RegisterWebFont(c.Family, c.Data)) << c.Name;
  EXPECT_EQ(ProviderFaces(), faces);
  EXPECT_FALSE(IsRegisteredWebFontFamily(u"Zef Refused"));
  EXPECT_TRUE(TypefaceCoversText(u"Zef Refused", u"xyz"));
  std::vector<uint8_t> decoded{1, 2, 3};
  EXPECT_FALSE(TryDecodeWebFontContainer(woff, decoded));
  EXPECT_TRUE(decoded.empty());
  // Exactly 8 MiB is still a font.
  TBytes largest = ttf;
  largest.resize(kMaxWebFontBytes);
  EXPECT_TRUE(RegisterWebFont(u"Zef Largest", largest));
}

TEST(HtmlWebFonts, TextsOfTheSameUnitsShareTheirResolvedFamily) {
  // A face of four letters: a text's family turns on whether every unit of it is covered, so
  // texts kept by their units must resolve as each does alone, in any order and repetition.
  NEED_FONT_TOOLS();
  TTempDir dir;
  const TBytes ab = SubsetFont(dir, "ABab");
  ASSERT_FALSE(ab.empty());
  EXPECT_TRUE(RegisterWebFont(u"Zef Unit Face", ab));
  const std::u16string_view lists[] = {u"'Zef Unit Face', serif", u"'Zef Unit Face', Helvetica", u"Zef Unit Face",
                                       u"Arial", u""};
  std::vector<std::u16string> texts = {u"Ab",    u"bA",      u"AbbA",   u"Abc",      u"cbA",    u"a\r\nb",
                                       u"\r\n",  u"12,50",   u"05,21",  u"\u00C4b",  u"b\u00C4", u"A\u0301",
                                       u"A\u05D0", u"\u05D0A", u"A\U0001F600", u"",  u"  ",     u"A\u00A0b"};
  for (char16_t u = 1; u < 0x300; ++u) {
    texts.push_back(u"A" + std::u16string(1, u));
    texts.push_back(std::u16string(1, u) + u"b");
  }
  for (std::u16string_view list : lists)
    for (const std::u16string& t : texts)
      EXPECT_EQ(ResolveFontFamilyForText(list, t), zef::html::text::ResolveFontFamilyForTextFresh(list, t))
          << U8(list) << " / " << U8(t);
}

TEST(HtmlWebFonts, RegisteredFamilyResolvesCoversMeasuresAndDrawsWithOneFace) {
  NEED_FONT_TOOLS();
  TTempDir dir;
  const TBytes ab = SubsetFont(dir, "ABab");
  const TBytes cd = SubsetFont(dir, "CD");
  ASSERT_FALSE(ab.empty() || cd.empty());
  const int32_t faces = ProviderFaces();
  EXPECT_TRUE(RegisterWebFont(u"  Zef Web Face ", ab));
  EXPECT_TRUE(RegisterWebFont(u"zef web face", ab));  // the same data: one registration
  EXPECT_EQ(ProviderFaces(), faces + 1);
  for (std::u16string_view name : {u"Zef Web Face", u"ZEF WEB FACE", u" zef web face"}) {
    EXPECT_TRUE(IsRegisteredWebFontFamily(name)) << U8(name);
    EXPECT_TRUE(IsFontFamilyAvailable(name)) << U8(name);
  }
  // Coverage is the cmap as fontTools reads it.
  const std::set<char32_t> cmap = CmapOf(dir, ab);
  ASSERT_FALSE(cmap.empty());
  for (char32_t cp = 0x21; cp < 0x250; ++cp) {
    if (cp == 0xA0) continue;  // a blank: never asked for
    std::u16string t;
    AppendUtf16(t, cp);
    EXPECT_EQ(TypefaceCoversText(u"Zef Web Face", t), cmap.count(cp) > 0) << std::hex << uint32_t(cp);
  }
  EXPECT_TRUE(TypefaceCoversText(u"zef web face", u"A b\u00A0\u200E"));  // blanks and controls need no glyph
  EXPECT_EQ(ResolveTextFontFamily(u"'Zef Web Face', serif", u"Ab"), u"Zef Web Face");
  // A character the face lacks: on to the aliases, then to the last resort.
  EXPECT_EQ(ResolveTextFontFamily(u"'Zef Web Face', serif", u"Abc"), u"Times New Roman");
  EXPECT_EQ(ResolveTextFontFamily(u"'Zef Web Face', Helvetica", u"Abc"), u"Helvetica");
  EXPECT_EQ(ResolveTextFontFamily(u"'Zef Web Face'", u"Abc"), u"Times New Roman");
  // Measured and drawn with the registered face, nothing from disk.
  EXPECT_EQ(EngineFontFiles(u"Zef Web Face", u"AB", 16), (std::vector<std::string>{""}));
  const std::string abFile = dir.File("ab.ttf");
  zef::test::WriteText(abFile, zef::test::ToString(ab));
  EXPECT_NEAR(MeasureHtmlTextWidth(nullptr, u"ABab", 0, u"Zef Web Face", 16, 0), HbShapeWidth(abFile, u"ABab", 16),
              0.01);
  // Other data under the family takes the face's place everywhere.
  EXPECT_TRUE(RegisterWebFont(u"Zef Web Face", cd));
  EXPECT_TRUE(TypefaceCoversText(u"Zef Web Face", u"CD"));
  EXPECT_FALSE(TypefaceCoversText(u"Zef Web Face", u"A"));
  const std::string cdFile = dir.File("cd.ttf");
  zef::test::WriteText(cdFile, zef::test::ToString(cd));
  EXPECT_NEAR(MeasureHtmlTextWidth(nullptr, u"CD", 0, u"Zef Web Face", 16, 0), HbShapeWidth(cdFile, u"CD", 16), 0.01);
  EXPECT_EQ(ProviderFaces(), faces + 1);
}

TEST(HtmlWebFonts, APagesFontNeverReplacesTheProgramsOwn) {
  NEED_FONT_TOOLS();
  TTempDir dir;
  // The program's face is of weight 500, the page's of the 400 asked for, at a tenth of the widths.
  const TBytes own = zef::test::html::text::EditedFont(dir, "MW", "f['OS/2'].usWeightClass = 500");
  const TBytes page = zef::test::html::text::EditedFont(
      dir, "MW", "m = f['hmtx'].metrics\nfor g in m: m[g] = (m[g][0] // 10, m[g][1])");
  ASSERT_FALSE(own.empty() || page.empty());
  ASSERT_TRUE(SkDefaultTypefaceProvider()->RegisterTypeface(own, "Zef Program Face"));
  // A page naming the program's font: the program's face keeps drawing the interface, although
  // the page's face has the better weight.
  EXPECT_TRUE(RegisterWebFont(u"Zef Program Face", page));
  EXPECT_TRUE(RegisterWebFont(u"Zef Page Face", page));
  const float squeezed = MeasureHtmlTextWidth(nullptr, u"MW", 0, u"Zef Page Face", 16, 0);
  EXPECT_GT(squeezed, 0);
  const std::string ownFile = dir.File("own.ttf");
  zef::test::WriteText(ownFile, zef::test::ToString(own));
  const float own16 = MeasureHtmlTextWidth(nullptr, u"MW", 0, u"Zef Program Face", 16, 0);
  EXPECT_NEAR(own16, HbShapeWidth(ownFile, u"MW", 16), 0.01);
  EXPECT_LT(squeezed * 5, own16);
}

TEST(HtmlWebFonts, EightThreadsRegisterResolveAndMeasureAtOnce) {
  NEED_FONT_TOOLS();
  TTempDir dir;
  const TBytes font = SubsetFont(dir, "XYZxyz");
  ASSERT_FALSE(font.empty());
  const int32_t faces = ProviderFaces();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int k = 0; k < 8; ++k)
    threads.emplace_back([&] {
      for (int round = 0; round < 25; ++round) {
        failures += !RegisterWebFont(u"Zef Threads", font);
        failures += ResolveTextFontFamily(u"'Zef Threads', sans-serif", u"xyz") != u"Zef Threads";
        failures += !(MeasureHtmlTextWidth(nullptr, u"XYZ", 0, u"Zef Threads", 16, 0) > 0);
        failures += IsFontFamilyAvailable(u"Zef Other " + zef::test::html::U(std::to_string(round)));
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(ProviderFaces(), faces + 1);
}

// The bound is the process's: it is used up in a child process of its own, so that the web fonts
// of the tests after this one still register when all of them run in one process.
int UseUpTheBound() {
  TTempDir dir;
  const TBytes font = SubsetFont(dir, "Q");
  if (font.empty()) return 2;
  // Distinct data: the same font with a different tail each time.
  auto variant = [&](uint32_t i) {
    TBytes v = font;
    for (int b = 0; b < 4; ++b) v.push_back(static_cast<uint8_t>(i >> (8 * b)));
    return v;
  };
  size_t accepted = 0;
  for (uint32_t i = 0; i < kMaxWebFontFaces + 10; ++i)
    if (RegisterWebFont(u"Zef Bound " + zef::test::html::U(std::to_string(i)), variant(i))) ++accepted;
    else break;
  if (accepted > kMaxWebFontFaces) return 3;
  if (accepted + 8 < kMaxWebFontFaces) return 4;  // the tests before this one in the process may have used some
  if (RegisterWebFont(u"Zef Bound Late", variant(100000))) return 5;
  if (IsRegisteredWebFontFamily(u"Zef Bound Late")) return 6;
  // What is registered stays usable, and registering it again is still the no-op it was.
  if (!RegisterWebFont(u"Zef Bound 0", variant(0))) return 7;
  if (ResolveTextFontFamily(u"'Zef Bound 0'", u"Q") != u"Zef Bound 0") return 8;
  // An ordinary name now, and installed nowhere: the default family.
  if (ResolveTextFontFamily(u"'Zef Bound Late'", u"Q") != u"Times New Roman") return 9;
  return 0;
}

TEST(HtmlWebFonts, BoundsRefuseBeyondTheirLimits) {
  NEED_FONT_TOOLS();
  // A fresh process runs this test alone up to the statement (fontconfig and Skia keep threads).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(UseUpTheBound()), ::testing::ExitedWithCode(0), "");
  TTempDir dir;
  const TBytes font = SubsetFont(dir, "Q");
  ASSERT_FALSE(font.empty());
  // This process's bound is untouched.
  EXPECT_TRUE(RegisterWebFont(u"Zef Bound After", font));
  EXPECT_TRUE(IsRegisteredWebFontFamily(u"Zef Bound After"));
}

}  // namespace uHtmlViewerTextMetrics_WebFont_test
