#include "htmlviewer/dom/uHtmlViewerFastText.h"

#include <gtest/gtest.h>

#include <vector>

TEST(HtmlFastText, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(AsciiSameText(u"TD", u"td"));
  EXPECT_FALSE(AsciiSameText(u"\u00C4", u"\u00E4"));
  EXPECT_TRUE(AsciiSameText(u"", u""));
  EXPECT_FALSE(AsciiSameText(u"td", u"tdx"));
  // "@" and "[" lie next to A and Z: folding must not touch them.
  EXPECT_FALSE(AsciiSameText(u"@[", u"`{"));
  EXPECT_EQ(AsciiIndexText(u"B", {u"a", u"b", u"B"}), 1);
  EXPECT_EQ(AsciiIndexText(u"c", {u"a", u"b"}), -1);
  EXPECT_EQ(AsciiIndexText(u"c", {}), -1);
  EXPECT_TRUE(AsciiMatchText(u"TBODY", {u"thead", u"tbody"}));
  const std::vector<std::u16string> names{u"x", u"Td", u"td"};
  EXPECT_EQ(AsciiIndexText(u"TD", names), 1);
  EXPECT_FALSE(AsciiMatchText(u"t", names));
  EXPECT_EQ(AsciiIndexText(u"t", std::vector<std::u16string>{}), -1);
}

TEST(HtmlFastText, StartsEndsAndPositions) {
  EXPECT_TRUE(AsciiStartsText(u"", u""));
  EXPECT_TRUE(AsciiEndsText(u"", u"x"));
  EXPECT_TRUE(AsciiStartsText(u"DATA-", u"data-zef"));
  EXPECT_FALSE(AsciiStartsText(u"data-zef", u"data"));
  EXPECT_TRUE(AsciiEndsText(u"ZEF", u"data-zef"));
  EXPECT_FALSE(AsciiEndsText(u"xdata", u"data"));
  // The five characters a, "-->", b: found at 0-based 1 from 0 or 1, not from 2.
  const std::u16string_view t = u"a-->b";
  EXPECT_EQ(AsciiPosText(u"-->", t, 0), 1u);
  EXPECT_EQ(AsciiPosText(u"-->", t, 1), 1u);
  EXPECT_EQ(AsciiPosText(u"-->", t, 2), kHtmlNoPosition);
  EXPECT_EQ(AsciiPosText(u"-->", t, 99), kHtmlNoPosition);
  EXPECT_EQ(AsciiPosText(u"B", t, 0), 4u);
  EXPECT_EQ(AsciiPosText(u"", t, 0), kHtmlNoPosition);
  EXPECT_FALSE(AsciiContainsText(t, u""));
  EXPECT_TRUE(AsciiContainsText(u"X@MEDIA y", u"@media"));
  EXPECT_EQ(AsciiPosText(u"abc", u"ab", 0), kHtmlNoPosition);
}
