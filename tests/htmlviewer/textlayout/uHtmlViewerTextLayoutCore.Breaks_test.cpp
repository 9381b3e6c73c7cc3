// Break units, white space and the cut of a too wide unit.
#include <gtest/gtest.h>

#include "htmlviewer/textlayout/uHtmlViewerTextLayoutCore.Internal.h"
#include "htmlviewer/textlayout/uHtmlViewerTextLayoutCore.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerTextLayoutCore_Breaks_test {

using zef::test::html::U8;

std::string Units(std::u16string AText, const THtmlParagraphFragment& AFragment) {
  std::string out;
  for (int guard = 0; !AText.empty() && guard < 1000; ++guard) {
    const std::u16string unit = TakeNextBreakUnit(AText, AFragment);
    if (!out.empty()) out += "|";
    out += U8(unit);
  }
  return out;
}

TEST(HtmlBreakUnits, WordsSpacesAndOpportunities) {
  THtmlParagraphFragment normal, preserve, nowrap, breakAll, keepAll, anywhere;
  preserve.PreserveWhitespace = true;
  nowrap.NoWrapText = true;
  breakAll.WordBreakKind = mwbBreakAll;
  keepAll.WordBreakKind = mwbKeepAll;
  anywhere.OverflowWrapKind = mowAnywhere;
  struct Case {
    const char16_t* Text;
    const THtmlParagraphFragment& Fragment;
    const char* Expected;
  } cases[] = {
      {u"   \t\nx", normal, " |x"},
      {u"   \t\nx", preserve, "   \t\n|x"},
      {u"a\u00A0b", normal, "a\u00A0b"},
      {u"\u00A0", normal, "\u00A0"},
      {u"a b c", nowrap, "a b c"},
      {u" a b c", nowrap, " |a b c"},
      {u"ab\u05E9\u05DC", normal, "ab|\u05E9\u05DC"},
      {u"12\u05E9\u05DC", normal, "12\u05E9\u05DC"},
      {u"12ab\u05E9", normal, "12ab|\u05E9"},
      {u"e\u0301x\u05E9", normal, "e\u0301x|\u05E9"},
      {u"co-op", normal, "co-|op"},
      {u"-x", normal, "-|x"},
      {u"3-4", normal, "3-|4"},
      {u"x- y", normal, "x-| |y"},
      {u"\u4E00\u4E8C\u4E09", normal, "\u4E00|\u4E8C|\u4E09"},
      // East Asian punctuation stays with its neighbour: none starts a line after closing marks,
      // none ends one at opening marks; keep-all joins CJK letters into words.
      {u"\u4E00\u3002\u300D\u4E8C\u300C\u4E09", normal, "\u4E00\u3002\u300D|\u4E8C|\u300C\u4E09"},
      {u"\u4E00\uFF08ab\uFF09\u4E8C", normal, "\u4E00|\uFF08ab\uFF09|\u4E8C"},
      {u"Hello\u3002World $\u4E00\u4E8C%", normal, "Hello\u3002|World| |$\u4E00|\u4E8C%"},
      {u"\u4E00\u4E8C\u4E09", keepAll, "\u4E00\u4E8C\u4E09"},
      {u"\u4E00x\uFF0C\u4E8C\u300C\u4E09", keepAll, "\u4E00x\uFF0C|\u4E8C|\u300C\u4E09"},
      {u"\u4E00\u3002\u4E8C", breakAll, "\u4E00\u3002|\u4E8C"},
      {u"ab\u200Bcd\u200B", normal, "ab\u200B|cd\u200B"},
      {u"ab\u2009cd\u3000ef\u2026gh\u2007ij", normal, "ab\u2009|cd\u3000|ef\u2026|gh\u2007ij"},
      {u"abc", breakAll, "a|b|c"},
      {u"a.b(c", breakAll, "a.|b|(c"},
      {u"abc", anywhere, "abc"},
      {u"a\U0001F468\u200D\U0001F469\u200D\U0001F467b", breakAll, "a|\U0001F468\u200D\U0001F469\u200D\U0001F467|b"},
      {u"ab\u202Bcd", normal, "ab|\u202B|cd"},
      {u" \u202B ", preserve, " |\u202B| "},
  };
  for (const Case& c : cases) EXPECT_EQ(Units(c.Text, c.Fragment), c.Expected) << U8(c.Text);
  std::u16string empty;
  EXPECT_EQ(TakeNextBreakUnit(empty, normal), u"");
}

// Each row as chromium breaks it in a 1 px wide box.
TEST(HtmlBreakUnits, DashesBreakAfterThemselvesUnlessWhatFollowsHoldsOn) {
  const THtmlParagraphFragment normal;
  const struct {
    const char16_t* Text;
    const char* Expected;
  } cases[] = {
      {u"NIS2-Richtlinie", "NIS2-|Richtlinie"},
      {u"E-Mail-Adresse", "E-|Mail-|Adresse"},
      {u"\u00E9-\u00FC", "\u00E9-|\u00FC"},
      {u"\u0430-\u0431", "\u0430-|\u0431"},
      // A digit after a hyphen-minus: a minus sign unless ASCII letters or digits stand before it.
      {u"a-5", "a-|5"},
      {u"10-20", "10-|20"},
      {u"x -5", "x| |-5"},
      {u"(-5)", "(-5)"},
      {u"\u00E9-5", "\u00E9-5"},
      {u"x -y", "x| |-|y"},
      {u"-\u00E9t\u00E9", "-\u00E9t\u00E9"},
      {u"a--b", "a-|-|b"},
      // Closing punctuation, quotes and dashes stay with the dash before them.
      {u"a-.b", "a-.b"},
      {u"a-,b", "a-,b"},
      {u"a-$5", "a-$5"},
      {u"a-\u201Cb\u201D", "a-\u201Cb\u201D"},
      {u"a-\"b\"", "a-|\"b\""},
      {u"a-(b)", "a-|(b)"},
      {u"a-", "a-"},
      {u"a\u2011b", "a\u2011b"},
      {u"a\u2010b", "a\u2010|b"},
      {u"a\u2013b", "a\u2013|b"},
      {u"1\u20132", "1\u2013|2"},
      {u"a\u2013\"b\"", "a\u2013\"b\""},
      {u"x \u2013y", "x| |\u2013y"},
      {u"x \u20135", "x| |\u2013|5"},
      {u"a\u2014b", "a|\u2014|b"},
      {u"a\u2014\u2014b", "a|\u2014\u2014|b"},
      {u"(\u2014b", "(\u2014|b"},
      {u"a\u2014\u00A0b", "a|\u2014\u00A0b"},
  };
  for (const auto& c : cases) EXPECT_EQ(Units(c.Text, normal), c.Expected) << U8(c.Text);
}

TEST(HtmlBreakUnits, AsciiClustersCutAsTheClusterRulesCutThem) {
  // ASCII punctuation, digits and white space beside CR LF, combining marks, no-break spaces,
  // bidi controls, brackets and right-to-left letters: the units, each unit's first strong
  // direction and each text's first directional segment.
  struct TCase {
    std::u16string_view Text;
    std::u16string_view Units;
    const char* Directions;
    size_t Segment;
  };
  const TCase cases[] = {
      {u"Nr. 12345.", u"Nr.| |12345.", "100", 4},
      {u"abc,def 12.50 -5", u"abc,def| |12.50| |-5", "10000", 8},
      {u"a\r\nb \r\n\tc", u"a| |b| |c", "10101", 3},
      {u"e\u0301. x\u0308!", u"e\u0301.| |x\u0308!", "101", 4},
      {u"1\uFE0F\u20E3 #!", u"1\uFE0F\u20E3| |#!", "000", 4},
      {u"a\u00A0b  c\u202F.", u"a\u00A0b| |c\u202F.", "101", 4},
      {u"\u202Babc\u202C d\u200F.", u"\u202B|abc|\u202C| |d|\u200F|.", "0100120", 6},
      {u"(\u05D0\u05D1) abc", u"(\u05D0\u05D1)| |abc", "201", 5},
      {u"abc(\u05D0)", u"abc(|\u05D0)", "12", 3},
      {u"abc(12)", u"abc(12)", "1", 3},
      {u"\u05D0\u05D1.12", u"\u05D0\u05D1.12", "2", 2},
      {u"abc.12", u"abc.12", "1", 3},
      {u"US$5,00;x", u"US$5,00;x", "1", 2},
      {u"well-known co-op", u"well-|known| |co-|op", "11011", 11},
      {u"\u0661\u0662,3", u"\u0661\u0662,3", "0", 3},
      {u"x\r", u"x| ", "10", 2},
      {u"...", u"...", "0", 3},
  };
  THtmlParagraphFragment f;
  for (const TCase& c : cases) {
    std::u16string units;
    std::string directions;
    for (size_t pos = 0; pos < c.Text.size();) {
      size_t consumed = 0;
      const std::u16string_view u = html_layout_core::NextBreakUnitAt(c.Text, pos, f, consumed);
      if (consumed == 0) break;
      if (!units.empty()) units += u'|';
      units += u;
      directions += std::to_string(static_cast<int>(FirstStrongTextDirection(u)));
      pos += consumed;
    }
    EXPECT_EQ(U8(units), U8(c.Units)) << U8(c.Text);
    EXPECT_EQ(directions, c.Directions) << U8(c.Text);
    EXPECT_EQ(html_layout_core::DirectionalSegmentLength(c.Text), c.Segment) << U8(c.Text);
  }
}

TEST(HtmlBreakUnits, WhitespaceClassesLeaveNoBreakSpacesOut) {
  EXPECT_TRUE(IsBreakableWhitespaceText(u" \t\n\u0085"));
  // No-break spaces, and the typographic spaces, which are glyphs with a break after them.
  for (const char16_t* t : {u"\u00A0", u"\u2007", u"\u202F", u"\u2060", u"\u2009", u"\u3000", u"", u"a "})
    EXPECT_FALSE(IsBreakableWhitespaceText(t)) << U8(t);
  EXPECT_TRUE(IsWhitespaceOnlyText(u"  "));
  EXPECT_TRUE(ContainsWhitespaceCluster(u"a b"));
  EXPECT_FALSE(ContainsWhitespaceCluster(u"a\u00A0b"));
  EXPECT_TRUE(IsBidiControlCluster(u"\u200F"));
  EXPECT_FALSE(IsBidiControlCluster(u"\u200Fa"));
  // ASCII is told apart without the Unicode property lookup: the same answer for every unit, alone,
  // before a combining mark and after a space.
  for (char16_t u = 0; u < 0x80; ++u) {
    const bool white = UnicodeIsWhiteSpace(u);
    EXPECT_EQ(IsBreakableWhitespaceText(std::u16string(1, u)), white) << int(u);
    EXPECT_EQ(IsWhitespaceOnlyText(std::u16string(1, u)), white) << int(u);
    EXPECT_FALSE(IsWhitespaceOnlyText(std::u16string{u, u'\u0301'})) << int(u);
    EXPECT_EQ(IsWhitespaceOnlyText(std::u16string{u, u' '}), white) << int(u);
  }
}

constexpr const char16_t* kFamily = u"DejaVu Sans";

float Width(std::u16string_view AText) { return MeasureHtmlTextRunsWidth(nullptr, AText, 0, kFamily, mtdLtr, 16, 0); }

TEST(HtmlBreakUnits, SplitTextToWidthCutsAtTheLastFittingCluster) {
  const std::u16string text = u"abcdefghij";
  for (const float max : {25.0f, 40.0f, 70.0f}) {
    std::u16string head, tail;
    ASSERT_TRUE(SplitTextToWidth(text, 0, kFamily, mtdLtr, head, tail, max, 16, 0)) << max;
    EXPECT_EQ(head + tail, text);
    EXPECT_LE(Width(head), max + 0.01f) << U8(head);
    EXPECT_GT(Width(text.substr(0, head.size() + 1)), max) << U8(head);
  }
  std::u16string head = u"x", tail = u"y";
  EXPECT_FALSE(SplitTextToWidth(text, 0, kFamily, mtdLtr, head, tail, 2, 16, 0));
  EXPECT_TRUE(head.empty() && tail.empty());
  EXPECT_FALSE(SplitTextToWidth(text, 0, kFamily, mtdLtr, head, tail, 1000, 16, 0));
  // A first cluster wider than the room is the head; one cluster alone gives an empty tail.
  ASSERT_TRUE(SplitTextToWidth(u"WW", 0, kFamily, mtdLtr, head, tail, 3, 16, 0));
  EXPECT_EQ(U8(head), "W");
  ASSERT_TRUE(SplitTextToWidth(u"W", 0, kFamily, mtdLtr, head, tail, 3, 16, 0));
  EXPECT_EQ(U8(head), "W");
  EXPECT_TRUE(tail.empty());
}

TEST(HtmlBreakUnitsHostile, MegabyteWordIsCutFromOnePass) {
  const double start = zef::test::CpuSeconds();
  const std::u16string word(1 << 20, u'a');
  html_layout_core::MeasuredUnitCount() = 0;
  std::u16string head, tail;
  ASSERT_TRUE(SplitTextToWidth(word, 0, kFamily, mtdLtr, head, tail, 200, 16, 0));
  EXPECT_EQ(head.size() + tail.size(), word.size());
  EXPECT_LT(head.size(), 100u);
  // Every prefix measured alone would hand the engine about 5 * 10^11 units.
  EXPECT_LE(html_layout_core::MeasuredUnitCount(), 2u * word.size());
  EXPECT_TRUE(zef::test::NoHang(start));
}

}  // namespace uHtmlViewerTextLayoutCore_Breaks_test
