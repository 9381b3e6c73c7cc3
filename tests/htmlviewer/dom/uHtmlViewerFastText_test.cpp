#include "htmlviewer/dom/uHtmlViewerFastText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"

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

// The block scans against plain loops, on texts of every length around the block size, with
// hits at the first, the last and inner positions and letters in both cases.
TEST(HtmlFastText, BlockScansAgreeWithPlainLoops) {
  const std::u16string alphabet = u"aA<b-B>\xD800\xDC00z";
  uint32_t seed = 208;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % alphabet.size();
  };
  auto lower = [](char16_t c) { return AsciiLowerChar(c); };
  for (size_t n = 0; n <= 72; ++n) {  // past two blocks of sixteen units
    for (int round = 0; round < 20; ++round) {
      std::u16string text;
      for (size_t i = 0; i < n; ++i) text.push_back(round % 5 == 0 ? u'z' : alphabet[next()]);
      for (const std::u16string_view sub : {u"a", u"B", u"<b", u"-b>", u"zz"}) {
        size_t first = kHtmlNoPosition;
        size_t last = kHtmlNoPosition;
        for (size_t p = 0; p + sub.size() <= n; ++p) {
          size_t k = 0;
          while (k < sub.size() && lower(text[p + k]) == lower(sub[k])) ++k;
          if (k == sub.size()) {
            if (first == kHtmlNoPosition) first = p;
            last = p;
          }
        }
        EXPECT_EQ(AsciiPosText(sub, text), first) << n;
        EXPECT_EQ(AsciiLastPosText(sub, text), last) << n;
        const size_t from = n / 3;
        size_t fromHit = kHtmlNoPosition;
        for (size_t p = from; p + sub.size() <= n && fromHit == kHtmlNoPosition; ++p)
          if (AsciiStartsText(sub, std::u16string_view(text).substr(p))) fromHit = p;
        EXPECT_EQ(AsciiPosText(sub, text, from), fromHit) << n;
      }
      size_t surrogate = kHtmlNoPosition;
      size_t lastLt = kHtmlNoPosition;
      for (size_t p = 0; p < n; ++p) {
        if (surrogate == kHtmlNoPosition && text[p] >= 0xD800 && text[p] <= 0xDFFF) surrogate = p;
        if (text[p] == u'<' || text[p] == u'>') lastLt = p;
      }
      EXPECT_EQ(FindSurrogateUnit(text, 0), surrogate) << n;
      EXPECT_EQ(FindLastEitherUnit(text, n, u'<', u'>'), lastLt) << n;
    }
  }
}

TEST(HtmlFastText, FindTextIsExactFind) {
  const std::u16string t = u"ab=3D x=3d =3D";
  for (const std::u16string_view sub : {u"=3D", u"=3d", u"", u"x", u"D", u"=3D!", u"ab=3D x=3d =3D"})
    for (size_t from = 0; from <= t.size() + 1; ++from)
      EXPECT_EQ(FindText(t, sub, from), std::u16string_view(t).find(sub, from)) << from;
}

// The last place a case-insensitive pattern matches, as the pattern itself finds it: the long s
// and the Kelvin sign stand for s and k, other letters fold only A-Z.
TEST(HtmlFastText, PatternLastPositionsAgreeWithThePattern) {
  const struct {
    std::u16string Sub, Text;
  } kCases[] = {
      {u"</style>", u"<style>a</style><p>b</p>"},
      {u"</style>", u"<style>a</STYLE><p>\u017F</p><style>b</\u017Ftyle>tail"},
      {u"</style>", u"</style ></styl></\u017F\u0074yle>"},
      {u"</style>", u"no closer at all, only <style> and </sty"},
      {u"</style>", u"</\u00DFtyle></Style>"},
      {u"</script>", u"</SCRIPT></\u017Fcript>x</script"},
      {u"</link>", u"</lin\u212A></link><b>"},
      {u"kb", u"xKB\u212Ab\u212A"},
      {u"s", u"\u017F"},
      {u"</style>", u"</style>"},
      {u"</style>", u"</styl"},
  };
  for (const auto& c : kCases) {
    const TMatchCollection all = TCachedRegEx::Matches(c.Text, u"(?i)" + TCachedRegEx::Escape(c.Sub));
    // The pattern's matches do not overlap; these needles cannot overlap themselves either.
    const size_t want = all.empty() ? kHtmlNoPosition : static_cast<size_t>(all.back().Index);
    EXPECT_EQ(PatternLastPosText(c.Sub, c.Text), want) << std::string(c.Text.begin(), c.Text.end());
  }
}

// Where a comment ends, as the HTML tokenizer reads it: its text, and the text after it.
TEST(HtmlFastText, CommentsCloseWhereTheTokenizerClosesThem) {
  const struct {
    std::u16string_view Html;
    size_t Start;
    std::u16string_view Body, After;  // Body "?" when the comment runs to the end
  } kCases[] = {
      {u"<!-->x", 0, u"", u"x"},
      {u"<!--->x", 0, u"", u"x"},
      {u"<!---->x", 0, u"", u"x"},
      {u"<!----->x", 0, u"-", u"x"},
      {u"<!-- a -->x", 0, u" a ", u"x"},
      {u"<!-- a --!>x", 0, u" a ", u"x"},
      {u"<!-- a -- b -->x", 0, u" a -- b ", u"x"},
      {u"<!-- a --!x -->y", 0, u" a --!x ", u"y"},
      {u"<!--x--->y", 0, u"x-", u"y"},
      {u"<!---!>x-->y", 0, u"-!>x", u"y"},
      {u"<!--<!-->x", 0, u"<!", u"x"},
      {u"<!---->", 0, u"", u""},
      {u"ab<!-->c-->d", 2, u"", u"c-->d"},
      {u"<!-- open", 0, u"?", u""},
      {u"<!-- a --", 0, u"?", u""},
      {u"<!-- a --! >x", 0, u"?", u""},
      {u"<!-- a --   >x", 0, u"?", u""},
      {u"<!--", 0, u"?", u""},
      {u"<!---", 0, u"?", u""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Html));
    const THtmlCommentSpan span = HtmlCommentSpan(c.Html, c.Start);
    if (c.Body == u"?") {
      EXPECT_EQ(span.BodyEnd, kHtmlNoPosition);
      EXPECT_EQ(span.Next, kHtmlNoPosition);
      continue;
    }
    ASSERT_NE(span.Next, kHtmlNoPosition);
    EXPECT_EQ(c.Html.substr(c.Start + 4, span.BodyEnd - c.Start - 4), c.Body);
    EXPECT_EQ(c.Html.substr(span.Next), c.After);
  }
}

// html5lib's tokenizer cases that open with a comment: a comment we close holds the text html5lib
// gives it, and the characters after it are html5lib's; one we leave open is the whole input but a
// closing dash sequence the end cut short, as html5lib's is.
TEST(HtmlFastText, CommentEndsAgreeWithHtml5libsTokenizer) {
  const std::string dir = "/work/shared/data/html5lib-tests/tokenizer";
  ZEF_REQUIRE_FILES(dir);
  const auto run = zef::test::RunProgram({"/usr/bin/python3", std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/html5lib_comments.py",
                                          dir});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  const auto unhex = [](const std::string& h) {
    std::string bytes;
    if (h == ".") return std::u16string();
    for (size_t i = 0; i + 1 < h.size(); i += 2) bytes += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    std::u16string s = Utf8ToUtf16(bytes);
    for (char16_t& ch : s)
      if (ch == 0) ch = 0xFFFD;  // the tokenizer's replacement of NUL
    return s;
  };
  std::istringstream lines(run.Output);
  std::string a, b, r;
  int cases = 0, closed = 0;
  while (lines >> a >> b >> r) {
    ++cases;
    const std::u16string input = unhex(a), data = unhex(b);
    SCOPED_TRACE(Utf16ToUtf8(input));
    const THtmlCommentSpan span = HtmlCommentSpan(input, 0);
    if (span.Next != kHtmlNoPosition) {
      ++closed;
      EXPECT_EQ(input.substr(4, span.BodyEnd - 4), data);
      if (r != "*") EXPECT_EQ(input.substr(span.Next), unhex(r));
      continue;
    }
    EXPECT_EQ(r, ".");
    const std::u16string body = input.substr(4);
    bool matches = false;
    for (std::u16string_view cut : {u"", u"-", u"--", u"--!"})
      matches = matches || (body.ends_with(cut) && body.substr(0, body.size() - cut.size()) == data);
    EXPECT_TRUE(matches) << Utf16ToUtf8(data);
  }
  EXPECT_GT(cases, 100);
  EXPECT_GT(closed, 10);
}
