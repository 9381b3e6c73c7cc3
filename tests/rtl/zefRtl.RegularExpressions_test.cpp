#include "platform/rtl/zefRtl.RegularExpressions.h"

#include <gtest/gtest.h>

namespace {

TEST(RtlRegEx16, PositionsAreUtf16CodeUnits) {
  TRegEx16 re(u"(b)(?<n>c)?", roNone);
  std::vector<int64_t> g;
  const std::u16string s = u"😀\xD800" u"b";  // a pair, a lone surrogate, then "b"
  ASSERT_TRUE(re.Match(s, 0, g));
  EXPECT_EQ(g, (std::vector<int64_t>{3, 4, 3, 4, -1, -1}));
  EXPECT_EQ(re.GroupCount(), 2);
  EXPECT_EQ(re.GroupNumber(u"n"), 2);
  EXPECT_EQ(re.GroupNumber(u"x"), -1);
  EXPECT_FALSE(re.Match(s, 4, g));
  EXPECT_FALSE(re.Match(s, 99, g));
}

TEST(RtlRegEx16, OptionsErrorsAndLimits) {
  std::vector<int64_t> g;
  EXPECT_TRUE(TRegEx16(u"Ä", roIgnoreCase).Match(u"xä", 0, g));
  EXPECT_TRUE(TRegEx16(u"^b", roMultiLine).Match(u"a\nb", 0, g));
  EXPECT_FALSE(TRegEx16(u"^b", roNone).Match(u"a\nb", 0, g));
  EXPECT_FALSE(TRegEx16(u"x*", roNotEmpty).Match(u"abc", 0, g));
  EXPECT_THROW(TRegEx16(u"(", roNone), ERegularExpressionError);
  TRegEx16 slow(u"^(a|a)+$", roNone);
  EXPECT_THROW(slow.Match(std::u16string(40, u'a') + u"b", 0, g), ERegularExpressionError);
}

TEST(RtlRegEx16, WellFormedSubjectsWalkLongTexts) {
  // Two hundred thousand matches through one long text, each search starting after the last:
  // without the per-call scan of the rest this stays linear.
  std::u16string text;
  for (int i = 0; i < 200000; ++i) text += u"1.ä😀";
  TRegEx16 re(u"(?<=\\d)\\.(?=\\p{L})", roWellFormed);
  std::vector<int64_t> g;
  size_t from = 0, n = 0;
  while (re.Match(text, from, g)) {
    ++n;
    from = static_cast<size_t>(g[1]);
  }
  EXPECT_EQ(n, 200000u);
  EXPECT_TRUE(TRegEx16(u"ä", roWellFormed | roIgnoreCase).Match(u"xÄ", 0, g));
  EXPECT_EQ(g[0], 1);
  // Compiled to machine code, the search is bounded all the same.
  TRegEx16 slow(u"^(a|a)+$", roWellFormed);
  EXPECT_THROW(slow.Match(std::u16string(40, u'a') + u"b", 0, g), ERegularExpressionError);
}

}  // namespace

TEST(RtlRegEx8, BytePositionsEscapeAndLimits) {
  TRegEx8 re("(b)(c)?", roNone);
  std::vector<int64_t> g;
  const std::string s = "\xC3\xA4\xFF" "b";  // ä, an invalid byte, then "b"
  ASSERT_TRUE(re.Match(s, 0, g));
  EXPECT_EQ(g, (std::vector<int64_t>{3, 4, 3, 4, -1, -1}));
  EXPECT_FALSE(re.Match(s, 9, g));
  const std::string uri = "http://a.b/ns(1)?x=[y]*+^$|\\{}";
  TRegEx8 literal("^" + TRegEx8::Escape(uri) + "$", roNone);
  EXPECT_TRUE(literal.IsMatch(uri));
  EXPECT_FALSE(literal.IsMatch("http://aXb/ns(1)?x=[y]*+^$|\\{}"));
  // "$" also matches before a final line feed, as written patterns expect.
  EXPECT_TRUE(TRegEx8("^[a-z]+$", roNone).IsMatch("de\n"));
  EXPECT_THROW(TRegEx8("(", roNone), ERegularExpressionError);
  EXPECT_THROW(TRegEx8("^(a|a)+$", roNone).IsMatch(std::string(40, 'a') + "b"), ERegularExpressionError);
}
