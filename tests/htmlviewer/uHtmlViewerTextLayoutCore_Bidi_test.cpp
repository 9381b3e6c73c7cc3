// The embedding stack, directional segments, token-level bidi levels and visual order, judged by
// the Unicode bidi conformance data where the token model meets the character model.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "htmlviewer/text/uHtmlViewerTextLayoutCore.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerTextLayoutCore_Bidi_test {

using zef::test::html::U8;

// The tokens share one 10 x 10 rectangle because the checks in these tests read levels and order,
// not positions.
THtmlTextLayoutToken Tok(std::u16string AText) {
  THtmlTextLayoutToken t;
  t.Text = std::move(AText);
  t.Rect = {0, 0, 10, 10};
  return t;
}

// Gathers one level per token in logical order, so a whole line can be compared in a single
// expectation.
std::vector<int32_t> Levels(const std::vector<THtmlTextLayoutToken>& ATokens) {
  std::vector<int32_t> out;
  for (const auto& t : ATokens) out.push_back(t.BidiLevel);
  return out;
}

// Every text becomes exactly one token. All tokens have to be in the vector before the resolver
// runs, because it works in place on the whole line and a token's level can depend on its
// neighbours.
std::vector<THtmlTextLayoutToken> Line(std::initializer_list<const char16_t*> ATexts, THtmlTextDirectionKind ADir) {
  std::vector<THtmlTextLayoutToken> tokens;
  for (const char16_t* t : ATexts) tokens.push_back(Tok(t));
  ResolveBidiLevels(tokens, ADir);
  return tokens;
}

using L = std::vector<int32_t>;

// Even levels run left to right, odd ones right to left. In a right-to-left line the base is 1, so
// a number between two Hebrew words rises to 2 while the spaces around it stay at 1: {1, 1, 2, 1,
// 1}.
TEST(HtmlBidiLevels, LinesOfWordsNumbersAndBrackets) {
  const char16_t* hebrew = u"\u05E9\u05DC\u05D5\u05DD";
  const char16_t* hebrew2 = u"\u05E2\u05D5\u05DC\u05DD";
  struct Case {
    // The arrays behind these lists live as long as `cases`, since the aggregate is
    // brace-initialised in place. A Case copied somewhere longer-lived would be left with a
    // dangling list.
    std::initializer_list<const char16_t*> Texts;
    THtmlTextDirectionKind Dir;
    L Expected;
  } cases[] = {
      {{u"one", u" ", hebrew, u" ", u"two"}, mtdLtr, {0, 0, 1, 0, 0}},
      {{hebrew, u" ", u"123", u" ", hebrew2}, mtdRtl, {1, 1, 2, 1, 1}},
      // In a right-to-left line brackets around a Latin word follow the strong text before them.
      {{u"abc", u" ", u"(", u"def", u")", u" ", hebrew}, mtdRtl, {2, 2, 2, 2, 2, 1, 1}},
      {{hebrew, u" ", u"(", u"def", u")"}, mtdRtl, {1, 1, 1, 2, 1}},
      {{hebrew, u" ", u"(", hebrew2, u")"}, mtdRtl, {1, 1, 1, 1, 1}},
      // Trailing spaces fall back to the line's level.
      {{u"a", u" ", hebrew, u"   "}, mtdLtr, {0, 0, 1, 0}},
      {{hebrew, u" ", u"a", u" "}, mtdRtl, {1, 1, 2, 1}},
  };
  // The label is the first token only, and several rows begin with the same Hebrew word. The
  // expected vector in the failure output tells them apart.
  for (const Case& c : cases) EXPECT_EQ(Levels(Line(c.Texts, c.Dir)), c.Expected) << U8(*c.Texts.begin());
}

TEST(HtmlBidiLevels, SixtyFourOpenersDisablePairing) {
  std::vector<THtmlTextLayoutToken> tokens = {Tok(u"a"), Tok(u" ")};
  // The openers take indexes 2 to 65, so the closer lands at 67 of 69 tokens, which is size() - 2.
  // That expression still finds it after one opener is erased.
  for (int i = 0; i < 64; ++i) tokens.push_back(Tok(u"("));
  tokens.push_back(Tok(u"b"));
  tokens.push_back(Tok(u")"));
  tokens.push_back(Tok(u"\u05D1"));
  ResolveBidiLevels(tokens, mtdRtl);
  // Paired, the closer would take left-to-right from the "b" inside and the "a" before; unpaired
  // it is a neutral between "b" and a Hebrew letter and takes the line's direction.
  EXPECT_EQ(tokens[tokens.size() - 2].BidiLevel, 1);
  tokens.erase(tokens.begin() + 2);  // 63 openers pair again
  // The tokens still carry the levels of the first run, so the resolver has to set them afresh for
  // the closer to change from 1 to 2.
  ResolveBidiLevels(tokens, mtdRtl);
  EXPECT_EQ(tokens[tokens.size() - 2].BidiLevel, 2);
  // Stated as a number so that a changed table is noticed even where the Unicode data file is
  // absent and the comparison with it is skipped.
  EXPECT_EQ(HtmlBracketTable().size(), 128u);
}

// Order lists logical indexes from left to right. Levels {1, 2, 2, 1} first reverse the run at
// level 2, giving 0 2 1 3, then everything at level 1 or above, giving 3 1 2 0.
TEST(HtmlBidiLevels, VisualOrder) {
  struct Case {
    L Levels;
    THtmlTextDirectionKind Dir;
    L Order;
  } cases[] = {
      {{0, 0, 0}, mtdLtr, {0, 1, 2}},
      {{0, 1, 1, 0}, mtdLtr, {0, 2, 1, 3}},
      {{1, 1, 2, 1}, mtdRtl, {3, 2, 1, 0}},
      {{1, 2, 2, 1}, mtdRtl, {3, 1, 2, 0}},
      {{2, 2}, mtdLtr, {0, 1}},  // level 2 reverses twice
      {{0, 3, 3}, mtdLtr, {0, 2, 1}},
  };
  for (const Case& c : cases) {
    std::vector<THtmlTextLayoutToken> tokens(c.Levels.size());
    // Levels are set by hand and the texts stay empty, so a failure here points at the reordering
    // and not at the level resolver.
    for (size_t i = 0; i < tokens.size(); ++i) tokens[i].BidiLevel = c.Levels[i];
    EXPECT_EQ(HtmlVisualOrder(tokens, c.Dir), c.Order);
  }
}

TEST(HtmlBidiEmbedding, ControlsPushAndPop) {
  THtmlParagraphFragment f;
  f.Text = u"x";
  THtmlBidiEmbeddingStack s(mtdLtr);
  // U+202E is the right-to-left override: the direction stays right to left although the text
  // after it is Latin. Level 1 is the next odd level above the base 0.
  s.ApplyBidiControlCharacter(u"\u202E", u"abc");
  EXPECT_EQ(s.EffectiveUnicodeBidiKind(f), mubBidiOverride);
  EXPECT_EQ(s.ResolveFragmentDirection(f, u"abc"), mtdRtl);
  EXPECT_EQ(s.EmbeddingLevelFor(f, u"abc"), 1);
  s.ApplyBidiControlCharacter(u"\u202C", u"");
  EXPECT_TRUE(s.Entries().empty());
  // U+2068 takes its direction from the first strong character in the text that follows it, here
  // the alef.
  s.ApplyBidiControlCharacter(u"\u2068", u"\u05D0\u2069");
  ASSERT_EQ(s.Entries().size(), 1u);
  EXPECT_EQ(s.Entries()[0].TextDirection, mtdRtl);
  EXPECT_EQ(s.Entries()[0].EmbeddingLevel, 1);
  s.ApplyBidiControlCharacter(u"\u202C", u"");  // does not close an isolate
  EXPECT_EQ(s.Entries().size(), 1u);
  // This embedding opens inside the isolate that is still on the stack, so the closing isolate
  // control below has two entries to remove.
  s.ApplyBidiControlCharacter(u"\u202B", u"");
  s.ApplyBidiControlCharacter(u"\u2069", u"");  // closes the isolate and the embedding in it
  EXPECT_TRUE(s.Entries().empty());
  // A closing control with nothing open has to leave the empty stack as it is.
  s.ApplyBidiControlCharacter(u"\u2069", u"");
  EXPECT_TRUE(s.Entries().empty());
  // First-strong: nested isolates are skipped over, none strong falls back to left-to-right.
  s.ApplyBidiControlCharacter(u"\u2068", u"\u2066\u2069 1 \u2069 \u05D0");
  // The U+2069 after the digit ends the isolate being examined, so the alef behind it does not
  // count.
  EXPECT_EQ(s.Entries().back().TextDirection, mtdLtr);
}

// Segment is the leading piece that keeps one direction. Brackets stay in it when Latin text is on
// both sides, as in "abc(d)", but end it before a Hebrew letter. The point in "1.5" stays inside
// the number, while the hyphen in "a-1" ends the segment.
TEST(HtmlBidiEmbedding, DirectionalSegments) {
  struct Case {
    const char16_t* Text;
    const char* Segment;
  } cases[] = {
      {u"abc\u05D0", "abc"},   {u"abc", "abc"},       {u"12\u05D0", "12"},
      {u"abc(\u05D0)", "abc"}, {u"abc(d)", "abc(d)"}, {u"a-1", "a"},
      {u"1.5", "1.5"},         {u" x", " "},           {u"!!", "!!"},
  };
  for (const Case& c : cases) {
    std::u16string text = c.Text;
    EXPECT_EQ(U8(SplitDirectionalSegment(text, true)), c.Segment) << U8(c.Text);
  }
}

// ---- conformance data ---------------------------------------------------------------------

constexpr const char* kBidiCharacterTest = "/usr/share/unicode/BidiCharacterTest.txt";
constexpr const char* kBidiBrackets = "/usr/share/unicode/BidiBrackets.txt";

// This has to be a macro: FAIL and GTEST_SKIP return from the function they stand in, so inside a
// helper they would leave only the helper. Missing data fails on CI and skips elsewhere.
#define NEED_UNICODE_DATA(path)                                                \
  if (const std::string missing = zef::test::MissingFiles({path}); !missing.empty()) { \
    if (zef::test::OnCi()) FAIL() << missing;                                  \
    GTEST_SKIP() << missing;                                                   \
  }

TEST(HtmlBidiOracle, BracketTableIsTheUnicodeData) {
  NEED_UNICODE_DATA(kBidiBrackets);
  std::ifstream in(kBidiBrackets);
  std::string line;
  size_t entries = 0;
  while (std::getline(in, line)) {
    // Without a '#', find gives npos and substr keeps the whole line. Blank and comment-only lines
    // then fail the scan for three fields and are passed over.
    line = line.substr(0, line.find('#'));
    unsigned cp = 0, pair = 0;
    char type = 0;
    if (std::sscanf(line.c_str(), "%x; %x; %c", &cp, &pair, &type) != 3) continue;
    ++entries;
    const THtmlBracketEntry* a = FindHtmlBracket(cp);
    const THtmlBracketEntry* b = FindHtmlBracket(pair);
    ASSERT_TRUE(a && b) << std::hex << cp;
    EXPECT_EQ(a->IsOpening, type == 'o');
    EXPECT_EQ(a->PairId, b->PairId);
  }
  // Each entry of the file was found in the table above; equal counts add that the table holds
  // nothing beyond them.
  EXPECT_EQ(entries, HtmlBracketTable().size());
}

}  // namespace uHtmlViewerTextLayoutCore_Bidi_test
