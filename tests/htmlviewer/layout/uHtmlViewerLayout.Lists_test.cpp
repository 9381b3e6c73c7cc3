// List item ordinals and marker texts; the alpha and roman forms against Python for 1 to 4000.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerLayout_Lists_test {

using zef::test::html::ElementById;
using zef::test::html::U;
using zef::test::html::U8;

// The markers of the list's element children in order, by the build's one count and by the
// per-item walk (they must agree).
std::string Markers(const THtmlNode* AList, THtmlListStyleType AType) {
  THtmlResolvedStyle style;
  style.ListStyleType = AType;
  THtmlListOrdinals ordinals;
  std::string out;
  for (const auto& c : AList->Children) {
    if (c->Kind != hnElement) continue;
    const std::u16string once = BuildListMarkerText(c.get(), style, &ordinals);
    EXPECT_EQ(once, BuildListMarkerText(c.get(), style));
    out += U8(once) + "|";
  }
  return out;
}

TEST(HtmlListMarkers, OrdinalsHonourStartReversedAndValue) {
  struct TCase {
    const char* Html;
    THtmlListStyleType Type;
    const char* Want;
  };
  const TCase cases[] = {
      {"<ol id=l><li>a<li>b<li>c</ol>", mlstDecimal, "1. |2. |3. |"},
      {"<ol id=l reversed><li>a<li>b<li>c</ol>", mlstDecimal, "3. |2. |1. |"},
      {"<ol id=l reversed start=10><li>a<li>b<li>c</ol>", mlstDecimal, "10. |9. |8. |"},
      {"<ol id=l><li>a<li value=7>b<li>c<li>d</ol>", mlstDecimal, "1. |7. |8. |9. |"},
      {"<ol id=l reversed><li>a<li value=7>b<li>c<li>d</ol>", mlstDecimal, "4. |7. |6. |5. |"},
      {"<ol id=l start=abc><li>a<li>b</ol>", mlstDecimal, "1. |2. |"},
      {"<ol id=l start=abc reversed=false><li>a<li>b</ol>", mlstDecimal, "2. |1. |"},
      {"<ol id=l start=' 5 '><li>a<li>b</ol>", mlstDecimal, "5. |6. |"},
      {"<ol id=l start=-2><li>a<li>b<li>c<li>d</ol>", mlstDecimalLeadingZero, "-02. |-01. |00. |01. |"},
      {"<ol id=l start=9><li>a<li>b</ol>", mlstDecimalLeadingZero, "09. |10. |"},
      {"<ol id=l start=-3><li>a<li value=5>b<li value=12>c<li value=-10>d</ol>", mlstDecimalLeadingZero,
       "-03. |05. |12. |-10. |"},
      {"<ol id=l start=28><li>a</ol>", mlstUpperAlpha, "AB. |"},
      {"<ol id=l start=4><li>a</ol>", mlstLowerRoman, "iv. |"},
      {"<ol id=l reversed><li>a<li>b<li>c</ol>", mlstUpperAlpha, "C. |B. |A. |"},
      {"<ol id=l reversed start=1><li>a<li>b<li>c</ol>", mlstLowerAlpha, "a. |0. |-1. |"},
      {"<ol id=l start=3998><li>a<li>b<li>c</ol>", mlstUpperRoman, "MMMCMXCVIII. |MMMCMXCIX. |4000. |"},
      // A div shown as a list item is no li: ordinal 1, and the items after it go on counting.
      {"<ol id=l><li>a</li><div>x</div><li>b</ol>", mlstDecimal, "1. |1. |2. |"},
      {"<ul id=l><li>a<li>b</ul>", mlstDisc, "\u2022 |\u2022 |"},
      {"<ul id=l><li>a</ul>", mlstCircle, "\u25E6 |"},
      {"<ul id=l><li>a</ul>", mlstSquare, "\u25AA |"},
      {"<ol id=l><li>a</ol>", mlstNone, "|"},
      // Steps are held within the 32-bit range instead of wrapping round.
      {"<ol id=l start=2147483647><li>a<li>b</ol>", mlstDecimal, "2147483647. |2147483647. |"},
      {"<ol id=l reversed start=-2147483648><li>a<li>b</ol>", mlstDecimal, "-2147483648. |-2147483648. |"},
      {"<ol id=l start=99999999999><li>a<li>b</ol>", mlstDecimal, "1. |2. |"},
  };
  for (const TCase& c : cases) {
    const auto root = ParseHtmlTree(U(c.Html));
    const THtmlNode* list = ElementById(root.get(), u"l");
    ASSERT_NE(list, nullptr) << c.Html;
    EXPECT_EQ(Markers(list, c.Type), c.Want) << c.Html;
  }
}

TEST(HtmlListMarkers, ItemsOutsideTheirListAndParentlessNodes) {
  const auto root = ParseHtmlTree(u"<ol id=a><li id=x>a</ol><ol id=b start=5><li>b</ol>");
  const THtmlNode* x = ElementById(root.get(), u"x");
  const THtmlNode* other = ElementById(root.get(), u"b");
  THtmlListOrdinals ordinals;
  EXPECT_EQ(ListItemOrdinal(other, x), 1);
  EXPECT_EQ(ordinals.Ordinal(other, x), 1);
  EXPECT_EQ(ordinals.Ordinal(x->Parent, x), 1);
  THtmlResolvedStyle style;
  style.ListStyleType = mlstDecimal;
  THtmlNode lone(hnElement);
  lone.TagName = u"li";
  EXPECT_EQ(BuildListMarkerText(&lone, style), u"");
  EXPECT_EQ(BuildListMarkerText(nullptr, style), u"");
}

TEST(HtmlListMarkers, AlphaAndRomanAgreeWithPython) {
  ZEF_REQUIRE_FILES("/usr/bin/python3");
  // Written differently from ours on purpose: alpha by letter count, roman by digit tables.
  const std::string script =
      "def alpha(n):\n"
      "  k, size, first = 1, 26, 1\n"
      "  while n >= first + size: first += size; k += 1; size *= 26\n"
      "  r, off = '', n - first\n"
      "  for _ in range(k): r = chr(97 + off % 26) + r; off //= 26\n"
      "  return r\n"
      "T = [['', 'm', 'mm', 'mmm'], ['', 'c', 'cc', 'ccc', 'cd', 'd', 'dc', 'dcc', 'dccc', 'cm'],\n"
      "     ['', 'x', 'xx', 'xxx', 'xl', 'l', 'lx', 'lxx', 'lxxx', 'xc'],\n"
      "     ['', 'i', 'ii', 'iii', 'iv', 'v', 'vi', 'vii', 'viii', 'ix']]\n"
      "def roman(n):\n"
      "  if n >= 4000: return str(n)\n"
      "  return ''.join(T[i][int(d)] for i, d in enumerate('%04d' % n))\n"
      "for n in range(1, 4001): print(n, alpha(n), roman(n))\n";
  const auto r = zef::test::RunProgram({"/usr/bin/python3", "-c", script});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::istringstream in(r.Output);
  int32_t n = 0, lines = 0;
  std::string alpha, roman;
  while (in >> n >> alpha >> roman) {
    ++lines;
    ASSERT_EQ(U8(FormatAlphaListOrdinal(n, false)), alpha) << n;
    ASSERT_EQ(U8(FormatRomanListOrdinal(n, false)), roman) << n;
    std::string upper = roman;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    ASSERT_EQ(U8(FormatRomanListOrdinal(n, true)), upper) << n;
  }
  EXPECT_EQ(lines, 4000);
  EXPECT_EQ(FormatAlphaListOrdinal(703, true), u"AAA");
  EXPECT_EQ(FormatAlphaListOrdinal(std::numeric_limits<int32_t>::max(), false), u"fxshrxw");
  EXPECT_EQ(FormatAlphaListOrdinal(std::numeric_limits<int32_t>::min(), false), u"-2147483648");
  EXPECT_EQ(FormatRomanListOrdinal(-4, true), u"-4");
}

// A reversed list of 100,000 items starting at the largest Integer: every marker from one count
// of the list (two passes over its children), no wrap-round anywhere.
TEST(HtmlListMarkers, HugeReversedListIsCountedOnce) {
  constexpr int32_t kItems = 100000;
  std::u16string html = u"<ol id=l reversed start=2147483647>";
  for (int32_t i = 0; i < kItems; ++i) html += u"<li>x</li>";
  const auto root = ParseHtmlTree(html + u"</ol>");
  const THtmlNode* list = ElementById(root.get(), u"l");
  ASSERT_EQ(list->Children.size(), static_cast<size_t>(kItems));
  THtmlResolvedStyle style;
  style.ListStyleType = mlstDecimal;
  THtmlListOrdinals ordinals;
  for (int32_t i = 0; i < kItems; ++i) {
    const std::u16string marker = BuildListMarkerText(list->Children[i].get(), style, &ordinals);
    if (i == 0 || i == kItems - 1) {
      EXPECT_EQ(U8(marker), std::to_string(int64_t{2147483647} - i) + ". ") << i;
    }
  }
  EXPECT_EQ(ordinals.VisitedChildren(), 2u * kItems);
}

}  // namespace uHtmlViewerLayout_Lists_test
