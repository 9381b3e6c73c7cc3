// Widths and heights of the viewer's text, its cache keys, and hb-shape as the judge of widths.
#include <gtest/gtest.h>

#include <thread>

#include "htmlviewer/text/uEmojiCore.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "platform/fmx/graphics/zefFmx.TextLayout.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/htmlviewer/HtmlTestSupport.h"
#include "tests/htmlviewer/HtmlTextTestSupport.h"

namespace uHtmlViewerTextMetrics_Measure_test {

using zef::test::html::U;
using zef::test::html::U8;
using zef::test::html::text::EngineFontFiles;
using zef::test::html::text::HbShapeWidth;
using zef::test::html::text::TRecordingCache;

std::u16string Ascii(const std::string& s) { return U(s); }

#define NEED_SHAPING_TOOLS()                                                                              \
  if (const std::string missing = zef::test::MissingPrograms({"hb-shape"}) +                              \
                                  zef::test::MissingPythonModule("fontTools");                            \
      !missing.empty()) {                                                                                 \
    if (zef::test::OnCi()) FAIL() << missing;                                                             \
    GTEST_SKIP() << missing;                                                                              \
  }

TEST(HtmlTextMeasure, CacheKeysAreExact) {
  const std::string md5 = HtmlTextDigest(u"word");
  EXPECT_EQ(HtmlTextWidthKey(u"word", 0, u"Arial", 13.35f, 0), Ascii("text-width|" + md5 + "|0|134|0|arial|ls=0"));
  EXPECT_EQ(HtmlTextWidthKey(u"word", 3, u"ARIAL", 16, 0.004f), Ascii("text-width|" + md5 + "|0|160|3|arial|ls=0"));
  // Halves go to the even neighbour.
  EXPECT_EQ(HtmlTextWidthKey(u"word", 0, u"Arial", 12.25f, 0.125f), Ascii("text-width|" + md5 + "|0|122|0|arial|ls=12"));
  EXPECT_EQ(HtmlTextWidthKey(u"word", 8, u"", 12.35f, 0.375f), Ascii("text-width|" + md5 + "|0|124|8||ls=38"));
  EXPECT_EQ(HtmlTextHeightKey(u"word", 1, u"Open Sans", 200.5f, 16, mtdRtl),
            Ascii("text-height|" + md5 + "|200|160|1|open sans|dir=2"));
  // The measuring functions key the text without its bidi controls and the family as passed.
  TRecordingCache cache;
  MeasureHtmlTextWidth(&cache, u"\u200Eword", 0, u"Arial", 13.35f, 0);
  MeasureHtmlTextHeight(&cache, u"word\u202C", 0, u"Arial", 100, 13.35f);
  ASSERT_EQ(cache.Values.size(), 2u);
  EXPECT_EQ(cache.Values.count(Ascii("text-width|" + md5 + "|0|134|0|arial|ls=0")), 1u);
  EXPECT_EQ(cache.Values.count(Ascii("text-height|" + md5 + "|100|134|0|arial|dir=1")), 1u);
}

TEST(HtmlTextMeasure, WidthsHeightsAndTheirCacheTraffic) {
  TRecordingCache cache;
  // Only bidi controls: nothing to measure, nothing asked.
  EXPECT_EQ(MeasureHtmlTextWidth(&cache, u"\u200E\u202B\u2069", 0, u"Arial", 16, 2), 0);
  EXPECT_EQ(MeasureHtmlTextHeight(&cache, u"\u200F", 0, u"Arial", 100, 16), 0);
  EXPECT_EQ(MeasureHtmlTextRunsWidth(&cache, u"\u061C", 0, u"Arial", mtdAuto, 16, 0), 0);
  EXPECT_TRUE(MeasureHtmlClusterAdvances(&cache, u"\u202A", 0, u"Arial", mtdAuto, 16, 0).empty());
  EXPECT_EQ(cache.Gets + cache.Stores, 0);
  // Emoji advance as the colour emoji face does; their height is at least the font size.
  EXPECT_NEAR(MeasureHtmlTextWidth(nullptr, u"\U0001F600", 0, u"Arial", 16, 0), 19.96f, 0.01f);
  EXPECT_EQ(MeasureHtmlTextWidth(nullptr, u"\U0001F44D\U0001F3FD", 0, u"Arial", 0.5f, 0), 1);
  EXPECT_GE(MeasureHtmlTextHeight(nullptr, u"a\U0001F600", 0, u"Arial", 100, 40), 40);
  EXPECT_GE(MeasureHtmlTextHeight(nullptr, u"\U0001F600", 0, u"Arial", 100, 0.25f), 1);
  // Letter spacing goes between clusters.
  const float ab = MeasureHtmlTextWidth(nullptr, u"ab", 0, u"Arial", 16, 0);
  EXPECT_GT(ab, 10);
  EXPECT_NEAR(MeasureHtmlTextWidth(nullptr, u"ab", 0, u"Arial", 16, 2), ab + 2, 1e-4);
  EXPECT_NEAR(MeasureHtmlTextWidth(nullptr, u"e\u0301", 0, u"Arial", 16, 2),
              MeasureHtmlTextWidth(nullptr, u"e\u0301", 0, u"Arial", 16, 0), 1e-4);
  // 0 and 0.004 share a key: the first measured fills it for both.
  const float spaced = MeasureHtmlTextWidth(&cache, u"xy", 0, u"Arial", 16, 0.004f);
  EXPECT_EQ(MeasureHtmlTextWidth(&cache, u"xy", 0, u"Arial", 16, 0), spaced);
  // Families differing in case share an entry; a hit is the stored value.
  const int stores = cache.Stores;
  MeasureHtmlTextWidth(&cache, u"xy", 0, u"ARIAL", 16, 0);
  EXPECT_EQ(cache.Stores, stores);
  cache.Values[HtmlTextWidthKey(u"xy", 0, u"Arial", 16, 0)] = 123;
  EXPECT_EQ(MeasureHtmlTextWidth(&cache, u"xy", 0, u"arial", 16, 0), 123);
  // A spacing that is no number counts as none rather than poisoning the entry of spacing 0.
  EXPECT_NEAR(MeasureHtmlTextWidth(nullptr, u"ab", 0, u"Arial", 16, std::numeric_limits<float>::quiet_NaN()), ab,
              1e-4);
  // A space has its advance, also at the end of a text.
  EXPECT_GT(MeasureHtmlTextWidth(nullptr, u" ", 0, u"Arial", 16, 0), 2);
  EXPECT_GT(MeasureHtmlTextWidth(nullptr, u"ab ", 0, u"Arial", 16, 0), ab + 2);
  // Bold is wider; wrapping makes a text taller.
  EXPECT_GT(MeasureHtmlTextWidth(nullptr, u"abcdef", fsBold, u"Arial", 16, 0),
            MeasureHtmlTextWidth(nullptr, u"abcdef", 0, u"Arial", 16, 0));
  const std::u16string para = u"one two three four five six seven eight nine ten";
  const float oneLine = MeasureHtmlTextHeight(nullptr, para, 0, u"Arial", 5000, 16);
  EXPECT_GT(oneLine, 14);
  EXPECT_GT(MeasureHtmlTextHeight(nullptr, para, 0, u"Arial", 60, 16), 3 * oneLine);
  EXPECT_EQ(MeasureHtmlTextHeight(nullptr, para, 0, u"Arial", 1, 16),
            MeasureHtmlTextHeight(nullptr, para, 0, u"Arial", 40, 16));  // never narrower than 40
}

TEST(HtmlTextMeasure, TextsBelowCombiningMarksAreOneTextRun) {
  // Units below U+0300 hold no emoji cluster, not even the keycap bases or the emoji-capable
  // signs without their selector: such a text measures as its one text run.
  for (std::u16string_view t : {u"#*0123456789", u"\u00A9\u00AE \u00A9x", u"a\r\nb", u"Nr. 12,50", u"\u00C4\u00DF\u00FF",
                                u"\u02FF\u0100 ~"}) {
    const std::vector<TEmojiTextRun> runs = SplitEmojiTextRuns(t);
    ASSERT_EQ(runs.size(), 1u) << U8(t);
    EXPECT_EQ(runs[0].Kind, etrText) << U8(t);
    EXPECT_EQ(MeasureHtmlTextWidth(nullptr, t, 0, u"Arial", 16, 0), MeasureHtmlTextRunWidth(t, 0, u"Arial", 16))
        << U8(t);
  }
  // Beside an emoji the runs are measured one by one, as before.
  const std::u16string mixed = u"ab\U0001F600cd";
  EXPECT_EQ(SplitEmojiTextRuns(mixed).size(), 3u);
  EXPECT_EQ(MeasureHtmlTextWidth(nullptr, mixed, 0, u"Arial", 16, 0),
            MeasureHtmlTextRunWidth(u"ab", 0, u"Arial", 16) + EmojiAdvanceForFontSize(16) +
                MeasureHtmlTextRunWidth(u"cd", 0, u"Arial", 16));
}

TEST(HtmlTextMeasure, MinContentAndRunWidths) {
  const auto w = [](std::u16string_view t) { return MeasureHtmlTextWidth(nullptr, t, 0, u"Arial", 16, 0); };
  const struct {
    std::u16string Text;
    std::vector<std::u16string> Pieces;
  } kCases[] = {
      {u"", {}},
      {u"  \t\n", {}},
      {u"WWWW-ii mm", {u"WWWW-", u"ii", u"mm"}},
      {u"a/bbbbbbbbbb?c", {u"a/", u"bbbbbbbbbb?", u"c"}},
      {u"x\\yyyy#", {u"x\\", u"yyyy#"}},
  };
  for (const auto& c : kCases) {
    float want = 0;
    for (const auto& p : c.Pieces) want = std::max(want, w(p));
    EXPECT_NEAR(MeasureHtmlMinContentWidth(nullptr, c.Text, 0, u"Arial", 16, 0), want, 1e-3) << U8(c.Text);
  }
  // Text of several runs is measured run by run; spacing joins neighbouring simple runs only.
  const std::u16string mixed = u"ab \u05E9\u05DC \u0645\u0631";
  const auto runs = BuildHtmlTextShapingRuns(mixed, u"Arial", mtdAuto);
  ASSERT_EQ(runs.size(), 3u);
  float sum = 0;
  for (const auto& r : runs) sum += MeasureHtmlTextWidth(nullptr, r.Text, 0, r.FontFamily, 16, 0);
  EXPECT_NEAR(MeasureHtmlTextRunsWidth(nullptr, mixed, 0, u"Arial", mtdAuto, 16, 0), sum, 1e-3);
  // Spacing inside "ab " (2) and "של " (2), one between those two runs, none in or at the
  // Arabic run, which needs complex shaping.
  EXPECT_NEAR(MeasureHtmlTextRunsWidth(nullptr, mixed, 0, u"Arial", mtdAuto, 16, 1), sum + 5, 1e-3);
}

TEST(HtmlTextMeasure, ClusterAdvancesOfSimpleRunsComeFromOneShapingPass) {
  TRecordingCache cache;
  const std::u16string text = u"hello world, caf\u00E9 \u2764 done";
  const std::vector<float> adv = MeasureHtmlClusterAdvances(&cache, text, 0, u"Arial", mtdAuto, 16, 0);
  const std::vector<std::u16string> clusters = SplitGraphemeClusters(text);
  ASSERT_EQ(adv.size(), clusters.size());
  // Measuring every prefix alone gives the same within 0.01 px, but with an entry each.
  std::u16string prefix;
  for (size_t i = 0; i < clusters.size(); ++i) {
    prefix += clusters[i];
    EXPECT_NEAR(adv[i], MeasureHtmlTextRunsWidth(nullptr, prefix, 0, u"Arial", mtdAuto, 16, 0), 0.01) << i;
    if (i > 0) { EXPECT_GE(adv[i], adv[i - 1]); }
  }
  EXPECT_EQ(cache.Stores, 0);
  // Letter spacing after every cluster but the last of each simple run.
  const std::vector<float> spaced = MeasureHtmlClusterAdvances(nullptr, u"abc", 0, u"Arial", mtdAuto, 16, 3);
  const std::vector<float> plain = MeasureHtmlClusterAdvances(nullptr, u"abc", 0, u"Arial", mtdAuto, 16, 0);
  ASSERT_EQ(spaced.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(spaced[i], plain[i] + 3 * static_cast<float>(i), 1e-3);
  // Complex runs measure each prefix, which shapes differently at its end; a surrogate pair is
  // one cluster and never cut.
  const std::u16string thai = u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35 \U0001F600";
  const std::vector<float> t = MeasureHtmlClusterAdvances(nullptr, thai, 0, u"Arial", mtdAuto, 16, 0);
  ASSERT_EQ(t.size(), GraphemeClusterCount(thai));
  EXPECT_NEAR(t.back(), MeasureHtmlTextRunsWidth(nullptr, thai, 0, u"Arial", mtdAuto, 16, 0), 0.01);
  EXPECT_NEAR(t.back() - t[t.size() - 2], EmojiAdvanceForFontSize(16), 1e-3);
}

TEST(HtmlTextMeasure, ClusterAdvancesOfALongComplexRunAreLinearWork) {
  std::u16string thai;
  for (int i = 0; i < 2000; ++i) thai += u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35";
  TRecordingCache cache;
  const double start = zef::test::CpuSeconds();
  const std::vector<float> adv = MeasureHtmlClusterAdvances(&cache, thai, 0, u"Arial", mtdAuto, 16, 0);
  ASSERT_EQ(adv.size(), thai.size());
  for (size_t i = 1; i < adv.size(); ++i) ASSERT_GE(adv[i], adv[i - 1]) << i;
  EXPECT_NEAR(adv.back(), MeasureHtmlTextWidth(nullptr, thai, 0, u"Arial", 16, 0), 0.05);
  EXPECT_EQ(cache.Stores, 0);  // not an entry per prefix
  EXPECT_TRUE(zef::test::NoHang(start));
}

TEST(HtmlTextMeasure, TenThousandMarksOnOneBase) {
  const std::u16string text = u"a" + std::u16string(10000, u'\u0301');
  const double start = zef::test::CpuSeconds();
  const std::vector<float> adv = MeasureHtmlClusterAdvances(nullptr, text, 0, u"Arial", mtdAuto, 16, 2);
  ASSERT_EQ(adv.size(), 1u);
  EXPECT_NEAR(adv[0], MeasureHtmlTextWidth(nullptr, u"a", 0, u"Arial", 16, 0), 0.5);
  EXPECT_GT(MeasureHtmlTextHeight(nullptr, text, 0, u"Arial", 100, 16), 0);
  EXPECT_TRUE(zef::test::NoHang(start));
}

TEST(HtmlTextMeasure, WidthsEqualHbShapeInTheResolvedFamilies) {
  NEED_SHAPING_TOOLS();
  const struct {
    std::u16string Family, Text;
    std::string FontFile;  // part of the face's file name
  } kCases[] = {
      {u"Arial", u"Gr\u00F6\u00DFen\u00E4nderung", "LiberationSans-Regular"},
      {u"Arial", u"\u0645\u0631\u062D\u0628\u0627", ""},
      {u"Arial", u"\u0928\u092E\u0938\u094D\u0924\u0947", "NotoSansDevanagari-Regular"},
      {u"Arial", u"\u6F22\u5B57\u304B\u306A", "wqy-microhei"},  // fontconfig's CJK face, as chromium's
      {u"Leelawadee UI", u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", "NotoSansThai-Regular"},
      {u"Arial", u"\u0EAA\u0EB0\u0E9A\u0EB2\u0E8D\u0E94\u0EB5", "NotoSansLao-Regular"},
      {u"Arial", u"\u1019\u1004\u103A\u1039\u1002\u101C\u102C", "NotoSansMyanmar-Regular"},
      {u"Arial", u"\u179F\u17BD\u179F\u17D2\u178F\u17B8", "NotoSansKhmer-Regular"},
      {u"Arial", u"\uC548\uB155", "wqy-microhei"},  // Droid has no Hangul: the fallback per character
      {u"DejaVu Sans", u"Hello", "DejaVuSans.ttf"},
      {u"Tahoma", u"Hello", "LiberationSerif-Regular"},  // not installed: the default, as in a browser
      {u"monospace", u"code()", "DejaVuSansMono.ttf"},
      {u"Malgun Gothic", u"\uC548\uB155", "wqy-microhei"},
      // Without the interface fonts' aliases this was DejaVu Sans.
      {u"Segoe UI", u"Hello", "NotoSans-Regular"},
  };
  for (const auto& c : kCases) {
    for (float size : {13.35f, 16.0f}) {
      const std::u16string family = ResolveTextFontFamily(c.Family, c.Text);
      const std::vector<std::string> files = EngineFontFiles(family, c.Text, size);
      ASSERT_EQ(files.size(), 1u) << U8(c.Text);
      EXPECT_NE(files[0].find(c.FontFile), std::string::npos) << files[0];
      // The face is sized in 64ths of a pixel, cut down, as chromium sizes it.
      const double want = HbShapeWidth(files[0], c.Text, std::floor(size * 64) / 64);
      ASSERT_GT(want, 0) << files[0];
      EXPECT_NEAR(MeasureHtmlTextWidth(nullptr, c.Text, 0, c.Family, size, 0), want, 0.01)
          << U8(c.Text) << " " << files[0] << " " << size;
    }
  }
}

// The width a text has shaped as one line, as the measuring routines shaped every text before.
float ShapedRunWidth(std::u16string_view text, uint8_t styles, std::u16string_view family, float size) {
  TTextLayout layout;
  layout.Text = Utf16ToUtf8(text);
  layout.Font.Size = HtmlCanvasFontSize(size);
  layout.Font.Style = styles & (fsBold | fsItalic);
  layout.Font.Family = Utf16ToUtf8(ResolveTextFontFamily(family, text));
  layout.MaxSize = {10000, 1000};
  layout.WordWrap = false;
  return std::max(0.0f, layout.PrefixWidths({text.size()}).front());
}

// Number texts are summed from their characters' advances once the face has met enough of them,
// except where a pair of them is kerned ("11" in Liberation Sans): those are shaped. Either way
// every width is the shaped one to the bit.
TEST(HtmlTextMeasure, NumberTextsMeasureAsShaped) {
  const std::u16string kTricky[] = {u"11",    u"1.000,00", u"-",     u"12:30",    u"31/12/2026", u"0",
                                    u"--1,-1", u",.:",     u"111111", u"7/1",     u"-9999",      u"1.1.1.1.1",
                                    u"211",    u"1211",    u"0110",  std::u16string(300, u'1'), std::u16string(300, u'7')};
  const struct {
    std::u16string Family;
    std::string FontFile;
    bool Kerned;  // "11"
  } kFaces[] = {{u"Segoe UI", "NotoSans-", false}, {u"Arial", "LiberationSans-", true}};
  for (const auto& face : kFaces) {
    for (const uint8_t styles : {uint8_t{0}, uint8_t{fsBold}}) {
      for (const float size : {14.0f, 13.35f}) {
        const std::vector<std::string> files = EngineFontFiles(ResolveTextFontFamily(face.Family, u"1"), u"1", size);
        if (files.size() != 1 || files[0].find(face.FontFile) == std::string::npos) GTEST_SKIP() << face.FontFile;
        ASSERT_EQ(face.Kerned, ShapedRunWidth(u"11", styles, face.Family, size) !=
                                   2 * ShapedRunWidth(u"1", styles, face.Family, size));
        ForgetHtmlTextMeasureMemo();  // the faces are probed anew
        const uint64_t probes = HtmlNumberFaceProbeCount();
        for (int i = 0; i < 300; ++i) {
          const std::u16string n = Ascii(std::to_string(1000 + 37 * i) + "," + std::to_string(i % 100));
          EXPECT_EQ(MeasureHtmlTextRunWidth(n, styles, face.Family, size), ShapedRunWidth(n, styles, face.Family, size));
        }
        EXPECT_EQ(HtmlNumberFaceProbeCount(), probes + 1) << "one probe per face and size";
        for (const std::u16string& t : kTricky)
          EXPECT_EQ(MeasureHtmlTextRunWidth(t, styles, face.Family, size), ShapedRunWidth(t, styles, face.Family, size))
              << U8(t) << " " << files[0] << " " << size;
        // Once probed, a number shapes again only where it holds a kerned pair.
        const uint64_t layouts = HtmlTextToolkitMeasureCount();
        for (const char* n : {"5000000", "2345", "98,76", "10.10", "4711", "1100", "31:12"})
          MeasureHtmlTextRunWidth(Ascii(n), styles, face.Family, size);
        EXPECT_EQ(HtmlTextToolkitMeasureCount() - layouts, face.Kerned ? 2u : 0u);
        EXPECT_EQ(HtmlNumberFaceProbeCount(), probes + 1);
      }
    }
  }
}

TEST(HtmlTextMeasure, EightThreadsMeasureAtOnce) {
  const std::u16string texts[] = {u"Hello world", u"\u0645\u0631\u062D\u0628\u0627", u"\u0E2A\u0E27\u0E31\u0E2A",
                                  u"ab \U0001F600 cd", u"\u6F22\u5B57"};
  std::vector<float> want;
  for (const auto& t : texts) want.push_back(MeasureHtmlTextRunsWidth(nullptr, t, 0, u"Arial", mtdAuto, 16, 1));
  TRecordingCache cache;
  std::vector<int> wrong(8, 0);
  std::vector<std::thread> threads;
  for (int k = 0; k < 8; ++k)
    threads.emplace_back([&, k] {
      for (int round = 0; round < 20; ++round)
        for (size_t i = 0; i < std::size(texts); ++i) {
          const float w = MeasureHtmlTextRunsWidth(round % 2 ? &cache : nullptr, texts[i], 0, u"Arial", mtdAuto, 16, 1);
          wrong[k] += std::abs(w - want[i]) > 1e-3;
          MeasureHtmlTextHeight(&cache, texts[i], 0, u"Arial", 80, 16);
          wrong[k] += ResolveTextFontFamily(u"Arial", texts[i]).empty() && i != 0;
        }
    });
  for (auto& t : threads) t.join();
  for (int k = 0; k < 8; ++k) EXPECT_EQ(wrong[k], 0) << k;
}

}  // namespace uHtmlViewerTextMetrics_Measure_test
