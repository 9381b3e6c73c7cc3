/*
 * Drives the UTF-16 and the byte-based regular expression classes from low-level searches up to
 * replacing and splitting. The low-level Match takes a start offset and fills the caller's vector
 * with start and end pairs, the whole match first and then the groups, so a caller walks a text by
 * passing the last end back in. The calls that take just a text return match records or new
 * strings instead. Positions count units of the subject, UTF-16 units or bytes, not characters.
 * Bad patterns and searches that hit the matching limit are expected as exceptions, never as "no
 * match".
 */
#include "platform/rtl/zefRtl.RegularExpressions.h"

#include <gtest/gtest.h>

#include "platform/rtl/zefRtl.Unicode.h"

namespace {

TEST(RtlRegEx16, PositionsAreUtf16CodeUnits) {
  TRegEx16 re(u"(b)(?<n>c)?", roNone);
  std::vector<int64_t> g;
  // The pair takes units 0 and 1 and the lone surrogate unit 2, so "b" spans 3 to 4. Counting code
  // points would give 2.
  const std::u16string s = u"😀\xD800" u"b";  // a pair, a lone surrogate, then "b"
  ASSERT_TRUE(re.Match(s, 0, g));
  // Three pairs: the whole match, group 1, and the optional group 2, which took no part and so
  // reads -1, -1.
  EXPECT_EQ(g, (std::vector<int64_t>{3, 4, 3, 4, -1, -1}));
  EXPECT_EQ(re.GroupCount(), 2);
  EXPECT_EQ(re.GroupNumber(u"n"), 2);
  EXPECT_EQ(re.GroupNumber(u"x"), -1);
  // Offset 4 is the end of the text and 99 lies past it; both report no match instead of raising.
  EXPECT_FALSE(re.Match(s, 4, g));
  EXPECT_FALSE(re.Match(s, 99, g));
}

TEST(RtlRegEx16, OptionsErrorsAndLimits) {
  std::vector<int64_t> g;
  EXPECT_TRUE(TRegEx16(u"Ä", roIgnoreCase).Match(u"xä", 0, g));
  EXPECT_TRUE(TRegEx16(u"^b", roMultiLine).Match(u"a\nb", 0, g));
  EXPECT_FALSE(TRegEx16(u"^b", roNone).Match(u"a\nb", 0, g));
  // x* could match just the empty string in "abc", and roNotEmpty rules that out.
  EXPECT_FALSE(TRegEx16(u"x*", roNotEmpty).Match(u"abc", 0, g));
  EXPECT_THROW(TRegEx16(u"(", roNone), ERegularExpressionError);
  // Both branches take the same letter, so 40 of them can be split in 2^40 ways before the final
  // "b" defeats the pattern. The search has to give up with an error.
  TRegEx16 slow(u"^(a|a)+$", roNone);
  EXPECT_THROW(slow.Match(std::u16string(40, u'a') + u"b", 0, g), ERegularExpressionError);
}

TEST(RtlRegEx16, WellFormedSubjectsWalkLongTexts) {
  // Two hundred thousand matches through one long text, each search starting after the last:
  // without the per-call scan of the rest this stays linear.
  std::u16string text;
  for (int i = 0; i < 200000; ++i) text += u"1.ä😀";
  // The lookbehind needs the digit in front of the dot, so the whole text is passed with an
  // offset; a cut-off remainder would lose that context.
  TRegEx16 re(u"(?<=\\d)\\.(?=\\p{L})", roWellFormed);
  std::vector<int64_t> g;
  size_t from = 0, n = 0;
  while (re.Match(text, from, g)) {
    ++n;
    // g[1] is the end of the whole match. The match is one unit long, so the offset grows every
    // round and the loop ends.
    from = static_cast<size_t>(g[1]);
  }
  EXPECT_EQ(n, 200000u);
  EXPECT_TRUE(TRegEx16(u"ä", roWellFormed | roIgnoreCase).Match(u"xÄ", 0, g));
  EXPECT_EQ(g[0], 1);
  // Compiled to machine code, the search is bounded all the same.
  TRegEx16 slow(u"^(a|a)+$", roWellFormed);
  EXPECT_THROW(slow.Match(std::u16string(40, u'a') + u"b", 0, g), ERegularExpressionError);
}


TEST(RtlRegEx16, FurtherOptions) {
  struct Row {
    const char16_t* Pattern;
    uint32_t Options;
    const char16_t* Input;
    bool Matches;
    int32_t Groups;
  };
  // Under roExplicitCapture the plain group (a) is not counted, which leaves 1 group where roNone
  // gives 2.
  const Row rows[] = {
      {u"a.b", roNone, u"a\nb", false, 0},
      {u"a.b", roSingleLine, u"a\nb", true, 0},
      {u"a b # note", roIgnorePatternSpace, u"ab", true, 0},
      {u"a b", roNone, u"ab", false, 0},
      {u"(a)(?<n>b)", roExplicitCapture, u"ab", true, 1},
      {u"(a)(?<n>b)", roNone, u"ab", true, 2},
      {u"(a|b)+c", roCompiled | roIgnoreCase, u"xABc", true, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Utf16ToUtf8(r.Pattern));
    TRegEx16 re(r.Pattern, r.Options);
    EXPECT_EQ(re.IsMatch(r.Input), r.Matches);
    EXPECT_EQ(re.GroupCount(), r.Groups);
  }
  // A limit hit is told apart from a pattern error, compiled or not.
  for (uint32_t o : {uint32_t{roNone}, uint32_t{roCompiled}}) {
    TRegEx16 slow(u"^(a|a)+$", o);
    EXPECT_THROW(slow.IsMatch(std::u16string(40, u'a') + u"b"), ERegExLimitError);
  }
}

TEST(RtlRegEx16, MatchesReplaceSplitEscape) {
  // Group 1, also named d, takes the first digit and group 2 the rest, which may be empty: "12"
  // gives "1" and "2", "3" gives "3" and "".
  TRegEx16 num(u"(?<d>\\d)(\\d*)", roNotEmpty);
  const TMatch m = num.Match(u"ab12c");
  ASSERT_TRUE(m.Success);
  EXPECT_EQ(m.Index, 2);
  EXPECT_EQ(m.Length, 2);
  EXPECT_EQ(m.Value, u"12");
  ASSERT_EQ(m.Groups.size(), 3u);
  EXPECT_EQ(m.Groups[1].Value, u"1");
  EXPECT_FALSE(num.Match(u"abc").Success);
  const TMatchCollection all = num.Matches(u"a1b22c333");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].Index, 6);
  EXPECT_EQ(all[2].Value, u"333");
  // For "12", $2 is "2", $1 and ${d} are "1", $$ is a plain dollar sign and the unknown group $9
  // yields nothing. For "3", $2 is empty as well.
  EXPECT_EQ(num.Replace(u"a12b3", u"<$2|$1|${d}|$$|$9>"), u"a<2|1|1|$|>b<|3|3|$|>");
  EXPECT_EQ(num.Replace(u"a12b3", [](const TMatch& x) { return x.Value + x.Value; }), u"a1212b33");
  // Neighbouring separators and one at the end each leave an empty piece, so no field is lost.
  EXPECT_EQ(TRegEx16(u",\\s*", roNotEmpty).Split(u"a, b,,c,"), (std::vector<std::u16string>{u"a", u"b", u"", u"c", u""}));
  EXPECT_EQ(TRegEx16(u";", roNone).Split(u""), (std::vector<std::u16string>{u""}));
  // Without roNotEmpty an empty match is reported and the walk moves on by one code point, a
  // surrogate pair as a whole.
  const TMatchCollection empty = TRegEx16(u"x*", roNone).Matches(u"a😀");
  // The empty matches lie at 0, 1 and 3; index 2 would fall inside the surrogate pair.
  ASSERT_EQ(empty.size(), 3u);
  EXPECT_EQ(empty[1].Index, 1);
  EXPECT_EQ(empty[2].Index, 3);
  EXPECT_EQ(TRegEx16(u"x*", roNone).Replace(u"ab", u"-"), u"-a-b-");
  EXPECT_TRUE(TRegEx16(u"x*", roNotEmpty).Matches(u"ab").empty());
  const std::u16string odd = u"a.b*c?(d)[e]{f}|^$+\\g";
  // The anchors force the escaped text to match from end to end, so a metacharacter left active
  // would show up as a wrong length.
  EXPECT_EQ(TRegEx16(u"^" + TRegEx16::Escape(odd) + u"$", roNone).Match(u"" + odd).Length,
            static_cast<int64_t>(odd.size()));
  // With true the text is a file mask: * becomes .* and ? becomes a dot, while the literal dot is
  // still escaped.
  EXPECT_EQ(TRegEx16::Escape(u"*.txt?", true), u".*\\.txt.");
  EXPECT_TRUE(TRegEx16(u"^" + TRegEx16::Escape(u"*.txt", true) + u"$", roNone).IsMatch(u"notes.txt"));
}

}  // namespace

TEST(RtlRegEx8, BytePositionsEscapeAndLimits) {
  TRegEx8 re("(b)(c)?", roNone);
  std::vector<int64_t> g;
  // The ä takes bytes 0 and 1 and the invalid byte is 2, so "b" is found at 3 without the subject
  // being refused as bad UTF-8.
  const std::string s = "\xC3\xA4\xFF" "b";  // ä, an invalid byte, then "b"
  ASSERT_TRUE(re.Match(s, 0, g));
  EXPECT_EQ(g, (std::vector<int64_t>{3, 4, 3, 4, -1, -1}));
  EXPECT_FALSE(re.Match(s, 9, g));
  const std::string uri = "http://a.b/ns(1)?x=[y]*+^$|\\{}";
  TRegEx8 literal("^" + TRegEx8::Escape(uri) + "$", roNone);
  EXPECT_TRUE(literal.IsMatch(uri));
  // An unescaped dot would accept the X here.
  EXPECT_FALSE(literal.IsMatch("http://aXb/ns(1)?x=[y]*+^$|\\{}"));
  // "$" also matches before a final line feed, as written patterns expect.
  EXPECT_TRUE(TRegEx8("^[a-z]+$", roNone).IsMatch("de\n"));
  EXPECT_THROW(TRegEx8("(", roNone), ERegularExpressionError);
  EXPECT_THROW(TRegEx8("^(a|a)+$", roNone).IsMatch(std::string(40, 'a') + "b"), ERegularExpressionError);
}
