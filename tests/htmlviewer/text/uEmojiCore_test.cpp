// Grapheme clusters of the viewer's own segmentation, judged by the Unicode test files and ICU.
#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <fstream>
#include <sstream>

#include "htmlviewer/text/uEmojiCore.h"
#include "tests/htmlviewer/HtmlEditTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uEmojiCore_test {

using zef::test::html::U8;

std::u16string FromCodePoints(const std::vector<char32_t>& cps) {
  std::u16string s;
  for (char32_t cp : cps) {
    if (cp >= 0x10000) {
      s += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      s += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      s += static_cast<char16_t>(cp);
    }
  }
  return s;
}

// The cluster ends (0-based code units) of the whole text.
std::vector<size_t> ClusterEnds(std::u16string_view text) {
  std::vector<size_t> ends;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t before = pos;
    if (NextGraphemeCluster(text, pos).empty() || pos <= before) break;
    ends.push_back(pos);
  }
  return ends;
}

std::vector<size_t> IcuClusterEnds(std::u16string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.data()),
                                 static_cast<int32_t>(text.size()), &status);
  std::vector<size_t> ends;
  if (U_FAILURE(status)) return ends;
  ubrk_first(it);
  for (int32_t b = ubrk_next(it); b != UBRK_DONE; b = ubrk_next(it)) ends.push_back(static_cast<size_t>(b));
  ubrk_close(it);
  return ends;
}

TEST(EmojiCore, CodePointsAndClasses) {
  const std::u16string text = u"a\U0001F600\xD800x\xDC00";
  const struct {
    size_t Index;
    bool Ok;
    char32_t Cp;
    size_t Length;
  } kCases[] = {{0, true, u'a', 1}, {1, true, 0x1F600, 2}, {2, true, 0xDE00, 1}, {3, true, 0xD800, 1},
                {5, true, 0xDC00, 1}, {6, false, 0, 0}};
  for (const auto& c : kCases) {
    char32_t cp = 7;
    size_t len = 7;
    EXPECT_EQ(EmojiCodePointAt(text, c.Index, cp, len), c.Ok) << c.Index;
    EXPECT_EQ(cp, c.Cp) << c.Index;
    EXPECT_EQ(len, c.Length) << c.Index;
  }
  // Range ends of every class, and the neighbours just outside.
  for (char32_t cp : {0xFE00, 0xFE0F, 0xE0100, 0xE01EF}) EXPECT_TRUE(IsEmojiVariationSelector(cp)) << uint32_t(cp);
  for (char32_t cp : {0xFDFF, 0xFE10, 0xE00FF, 0xE01F0}) EXPECT_FALSE(IsEmojiVariationSelector(cp)) << uint32_t(cp);
  EXPECT_TRUE(IsEmojiSkinToneModifier(0x1F3FB) && IsEmojiSkinToneModifier(0x1F3FF));
  EXPECT_FALSE(IsEmojiSkinToneModifier(0x1F3FA) || IsEmojiSkinToneModifier(0x1F400));
  EXPECT_TRUE(IsRegionalIndicator(0x1F1E6) && IsRegionalIndicator(0x1F1FF));
  EXPECT_FALSE(IsRegionalIndicator(0x1F1E5) || IsRegionalIndicator(0x1F200));
  EXPECT_TRUE(IsEmojiTagCharacter(0xE0020) && IsEmojiTagCharacter(0xE007F));
  EXPECT_FALSE(IsEmojiTagCharacter(0xE001F) || IsEmojiTagCharacter(0xE0080));
  for (char32_t cp : {0x0300, 0x036F, 0x1AB0, 0x1AFF, 0x1DC0, 0x1DFF, 0x20D0, 0x20FF, 0xFE20, 0xFE2F})
    EXPECT_TRUE(IsCombiningDiacritic(cp) && IsGraphemeExtender(cp)) << uint32_t(cp);
  for (char32_t cp : {0x02FF, 0x0370, 0x1AAF, 0x1B00, 0x1DBF, 0x1E00, 0x20CF, 0x2100, 0xFE1F, 0xFE30})
    EXPECT_FALSE(IsCombiningDiacritic(cp)) << uint32_t(cp);
  EXPECT_TRUE(IsGraphemeExtender(0xFE0F) && IsGraphemeExtender(0x1F3FD) && IsGraphemeExtender(0xE0067));
  EXPECT_FALSE(IsGraphemeExtender(0x200D) || IsGraphemeExtender(0x1F1E6) || IsGraphemeExtender(0x0E34));
  EXPECT_EQ(SkipGraphemeExtenders(u"e\u0301\uFE0F\U0001F3FBx", 1), 5u);
  EXPECT_EQ(SkipGraphemeExtenders(u"e\u0301", 1), 2u);
  EXPECT_EQ(SkipGraphemeExtenders(u"ex", 1), 1u);
}

TEST(EmojiCore, Clusters) {
  const struct {
    std::u16string Text;
    std::vector<size_t> Ends;
  } kCases[] = {
      {u"", {}},
      {u"e\u0301x", {2, 3}},
      {u"ab\u0301c", {1, 3, 4}},                                   // a Latin letter takes the mark after it
      {u"\u0E01\u0E34", {1, 2}},                                    // Thai signs are no extenders
      {u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", {4, 8}},        // two flags
      {u"\U0001F1E9\U0001F1EA\U0001F1EB", {4, 6}},                  // a pair and a single
      {u"\U0001F1E9\U0001F1EA\u0301", {4, 5}},                      // a pair takes no extender
      {u"\U0001F469\u200D\U0001F4BB!", {5, 6}},                     // woman, joiner, laptop
      {u"\U0001F44D\U0001F3FD", {4}},                               // thumbs-up with skin tone
      {u"1\uFE0F\u20E3", {3}},                                      // keycap one
      {u"\r\n\u0301", {2, 3}},                                      // CR LF takes no extender
      {u"\r\u0301\n", {2, 3}},
      {u"a\u200D", {2}},                                            // a joiner at the end
      {u"a\u200D\u200Db", {3, 4}},                                  // a joiner joins a joiner
      {u"\u0301\u0302a", {2, 3}},                                   // no base: its own cluster
      {u"\xDC00\u0301\xD800", {2, 3}},                              // lone surrogates are bases
      {u"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F", {14}},  // tag flag
  };
  for (const auto& c : kCases) EXPECT_EQ(ClusterEnds(c.Text), c.Ends) << U8(c.Text);
  size_t pos = 5;
  EXPECT_EQ(NextGraphemeCluster(u"ab", pos), u"");
  EXPECT_EQ(pos, 5u);
  pos = 1;
  EXPECT_EQ(NextGraphemeCluster(u"ae\u0301b", pos), u"e\u0301");
  EXPECT_EQ(pos, 3u);
}

// The full rules of the test file against ours, on the cases made only of what ours claim: CR LF,
// regional-indicator pairs, our extenders, joiner sequences over pictographs and plain bases.
TEST(EmojiCore, AgreesWithGraphemeBreakTestWhereTheRulesMeet) {
  std::ifstream in("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");
  ASSERT_TRUE(in) << "unicode-data is missing";
  enum TClass { kBase, kCr, kLf, kRi, kExtend, kZwj, kPict, kOther };
  auto classOf = [](char32_t cp) {
    const int gcb = u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_GRAPHEME_CLUSTER_BREAK);
    const bool pict = u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_EXTENDED_PICTOGRAPHIC);
    if (cp == 0x0D) return kCr;
    if (cp == 0x0A) return kLf;
    if (cp == 0x200D) return kZwj;
    if (gcb == U_GCB_REGIONAL_INDICATOR) return kRi;
    if (gcb == U_GCB_EXTEND) return IsGraphemeExtender(cp) ? kExtend : kOther;
    if (gcb == U_GCB_OTHER && !IsGraphemeExtender(cp)) return pict ? kPict : kBase;
    return kOther;
  };
  size_t compared = 0, lines = 0, agreeing = 0;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::vector<char32_t> cps;
    std::vector<size_t> wantEnds;  // in code points
    std::string w;
    while (words >> w) {
      if (w == "\xC3\xB7") {  // the break sign
        if (!cps.empty()) wantEnds.push_back(cps.size());
      } else if (w != "\xC3\x97") {
        cps.push_back(static_cast<char32_t>(std::stoul(w, nullptr, 16)));
      }
    }
    if (cps.empty()) continue;
    {
      const std::u16string all = FromCodePoints(cps);
      std::vector<size_t> wantAll;
      for (size_t e : wantEnds) wantAll.push_back(FromCodePoints({cps.begin(), cps.begin() + e}).size());
      ++lines;
      agreeing += ClusterEnds(all) == wantAll;
    }
    // Left out where the simplified rules part from the full ones by design: other classes
    // (controls, Hangul, prepend and spacing marks), extenders or joiners after CR, LF or a
    // regional indicator, and a joiner followed by anything but a pictograph after a pictograph.
    bool claimed = true;
    for (size_t i = 0; i < cps.size() && claimed; ++i) {
      const TClass k = classOf(cps[i]);
      if (k == kOther) claimed = false;
      if (i == 0) continue;
      const TClass prev = classOf(cps[i - 1]);
      if ((k == kExtend || k == kZwj) && (prev == kCr || prev == kLf || prev == kRi)) claimed = false;
      if (prev == kZwj) {
        size_t j = i - 1;
        while (j > 0 && classOf(cps[j - 1]) == kExtend) --j;
        if (k != kPict || j == 0 || classOf(cps[j - 1]) != kPict) claimed = false;
      }
    }
    if (!claimed) continue;
    const std::u16string text = FromCodePoints(cps);
    std::vector<size_t> want;
    for (size_t e : wantEnds) want.push_back(FromCodePoints({cps.begin(), cps.begin() + e}).size());
    EXPECT_EQ(ClusterEnds(text), want) << line;
    ++compared;
  }
  EXPECT_GT(compared, 100u);  // the filter must leave the file's substance
  // Over the whole file the small rules part from the full ones on 120 lines, all of them cases
  // the filter above leaves out; a change of this count is a change of the rules.
  EXPECT_EQ(lines, 602u);
  EXPECT_EQ(agreeing, 482u);
}

TEST(EmojiCore, EveryFullyQualifiedEmojiIsOneCluster) {
  std::ifstream in("/usr/share/unicode/emoji/emoji-test.txt");
  ASSERT_TRUE(in) << "unicode-data is missing";
  size_t sequences = 0;
  std::vector<char32_t> notEmoji;
  std::string line;
  while (std::getline(in, line)) {
    const size_t semi = line.find(';');
    if (line.empty() || line[0] == '#' || semi == std::string::npos) continue;
    if (line.find("fully-qualified", semi) == std::string::npos) continue;
    std::istringstream words(line.substr(0, semi));
    std::vector<char32_t> cps;
    std::string w;
    while (words >> w) cps.push_back(static_cast<char32_t>(std::stoul(w, nullptr, 16)));
    const std::u16string text = FromCodePoints(cps);
    const std::vector<size_t> whole{text.size()};
    EXPECT_EQ(ClusterEnds(text), whole) << line;
    EXPECT_EQ(IcuClusterEnds(text), whole) << line;
    // Arrows that are emoji only with U+FE0F lie outside the capable ranges.
    if (!IsEmojiCluster(text)) notEmoji.push_back(cps.front());
    ++sequences;
  }
  EXPECT_EQ(sequences, 3655u);
  EXPECT_EQ(notEmoji, (std::vector<char32_t>{0x2B06, 0x2B07, 0x2B05, 0x2934, 0x2935}));  // in file order
}

TEST(EmojiCore, EmojiClustersAndTheirAssetKeys) {
  const struct {
    std::u16string Cluster;
    bool Emoji;
    std::vector<std::string> Keys;
  } kCases[] = {
      {u"", false, {}},
      {u"1", false, {}},
      {u"1\uFE0F\u20E3", true, {"31-fe0f-20e3", "31-20e3"}},
      {u"\u2764", false, {}},  // an emoji of text presentation: text unless U+FE0F follows
      {u"\u2764\uFE0F", true, {"2764-fe0f", "2764"}},
      {u"\u2705", true, {"2705"}},
      {u"\u2605", false, {}},
      {u"\u00A9", false, {}},
      {u"\u00A9\uFE0F", true, {"a9-fe0f", "a9"}},
      {u"\u2190\uFE0E", false, {}},  // capable, but the text selector asks for text
      {u"\U0001F600", true, {"1f600"}},
      {u"\U0001F1E9\U0001F1EA", true, {"1f1e9-1f1ea"}},
      {u"\U0001F44D\U0001F3FD\uFE0F", true, {"1f44d-1f3fd-fe0f", "1f44d-1f3fd", "1f44d-fe0f", "1f44d"}},
      {u"\U0001F469\U0001F3FB\u200D\U0001F4BB",
       true,
       {"1f469-1f3fb-200d-1f4bb", "1f469-200d-1f4bb", "1f469"}},
      {u"\u0E01", false, {}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(IsEmojiCluster(c.Cluster), c.Emoji) << U8(c.Cluster);
    EXPECT_EQ(EmojiAssetKeyCandidates(c.Cluster), c.Keys) << U8(c.Cluster);
  }
  // Other variation selectors and the joiner stay in a key unless it stops there.
  EXPECT_EQ(EmojiAssetKeyOf(u"a\uFE01\u200Db", false, false, false), "61-fe01-200d-62");
  EXPECT_EQ(EmojiAssetKeyOf(u"\U0010FFFF", true, true, false), "10ffff");
  EXPECT_NEAR(EmojiAdvanceForFontSize(14), 17.47f, 0.01f);  // as chromium lays out Noto Color Emoji
  EXPECT_NEAR(EmojiAdvanceForFontSize(20), 24.95f, 0.02f);
  EXPECT_EQ(EmojiAdvanceForFontSize(0.5f), 1);
  EXPECT_EQ(EmojiAdvanceForFontSize(-3), 1);
}

TEST(EmojiCore, TextAndEmojiRuns) {
  const struct {
    std::u16string Text;
    std::vector<std::pair<std::u16string, std::string>> Runs;  // text, asset key ("" for text)
    size_t Clusters;
  } kCases[] = {
      {u"", {}, 0},
      {u"ab\U0001F600cd", {{u"ab", ""}, {u"\U0001F600", "1f600"}, {u"cd", ""}}, 5},
      {u"\U0001F600\U0001F601", {{u"\U0001F600", "1f600"}, {u"\U0001F601", "1f601"}}, 2},
      {u"e\u0301 \u00A9\uFE0F", {{u"e\u0301 ", ""}, {u"\u00A9\uFE0F", "a9-fe0f"}}, 3},
  };
  for (const auto& c : kCases) {
    const std::vector<TEmojiTextRun> runs = SplitEmojiTextRuns(c.Text);
    std::vector<std::pair<std::u16string, std::string>> got;
    for (const auto& r : runs) {
      EXPECT_EQ(r.Kind == etrEmoji, !r.AssetKey.empty()) << U8(c.Text);
      got.push_back({r.Text, r.AssetKey});
    }
    EXPECT_EQ(got, c.Runs) << U8(c.Text);
    EXPECT_EQ(GraphemeClusterCount(c.Text), c.Clusters) << U8(c.Text);
    EXPECT_EQ(SplitGraphemeClusters(c.Text).size(), c.Clusters) << U8(c.Text);
  }
}

// Text below U+0300 without CR counts its units as clusters without splitting them; the count is
// the split's at the edges of that range (CR LF, a mark at U+0300, a letter at U+02FF).
TEST(EmojiCore, UnitsBelowCombiningMarksAreClustersOfTheirOwn) {
  const struct { std::u16string Text; bool Own; size_t Clusters; } kCases[] = {
      {u"", true, 0},           {u"Rechnung", true, 8},    {u"Gr\u00FC\u00DFe", true, 5},
      {u"\u02FFa", true, 2},    {u"a\u0300", false, 1},    {u"a\r\nb", false, 3},
      {u"a\rb", false, 3},      {u"a\u200Db", false, 1},   {u"\U0001F600", false, 1},
      {u"x\uFE0F", false, 1},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(IsEveryUnitItsOwnCluster(c.Text), c.Own) << U8(c.Text);
    EXPECT_EQ(GraphemeClusterCount(c.Text), c.Clusters) << U8(c.Text);
    EXPECT_EQ(SplitGraphemeClusters(c.Text).size(), c.Clusters) << U8(c.Text);
  }
}

TEST(EmojiCore, TenThousandMarksOnOneBaseAreOneCluster) {
  std::u16string text = u"a" + std::u16string(10000, u'\u0301') + u"b";
  EXPECT_EQ(SplitGraphemeClusters(text), (std::vector<std::u16string>{text.substr(0, 10001), u"b"}));
}

TEST(EmojiCore, RandomTextWithLoneSurrogatesIsCoveredWithoutGaps) {
  static const char16_t kUnits[] = {u'a', u'\r', u'\n', 0x0301, 0x200D, 0xFE0F, 0xD83C, 0xDDE9, 0xD83D, 0xDE00,
                                    0xDB40, 0xDC67, 0xD83C, 0xDFFB, 0xDC00, 0xD800, 0x20E3, u' '};
  zef::test::html::edit::TRandom rnd(146);
  for (int round = 0; round < 2000; ++round) {
    std::u16string text;
    const size_t n = rnd.Pick(24);
    for (size_t i = 0; i < n; ++i) text += kUnits[rnd.Pick(std::size(kUnits))];
    std::u16string joined;
    size_t pos = 0;
    while (pos < text.size()) {
      const size_t start = pos;
      const std::u16string cluster = NextGraphemeCluster(text, pos);
      ASSERT_FALSE(cluster.empty()) << U8(text);
      ASSERT_EQ(pos, start + cluster.size());
      ASSERT_EQ(GraphemeClusterEnd(text, start), pos);
      // A pair of surrogates is never cut.
      ASSERT_FALSE(pos < text.size() && text[pos] >= 0xDC00 && text[pos] <= 0xDFFF && text[pos - 1] >= 0xD800 &&
                   text[pos - 1] <= 0xDBFF);
      joined += cluster;
    }
    ASSERT_EQ(joined, text);
  }
}

}  // namespace uEmojiCore_test
