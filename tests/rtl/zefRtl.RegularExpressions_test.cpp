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

}  // namespace
