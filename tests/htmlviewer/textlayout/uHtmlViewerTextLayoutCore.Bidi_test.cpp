// The embedding stack, directional segments, token-level bidi levels and visual order, judged by
// the Unicode bidi conformance data where the token model meets the character model.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "htmlviewer/textlayout/uHtmlViewerTextLayoutCore.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerTextLayoutCore_Bidi_test {

using zef::test::html::U8;

// Builds a token whose box is a fixed 10 by 10, so tokens made here differ only in their text.
THtmlTextLayoutToken Tok(std::u16string AText) {
  THtmlTextLayoutToken t;
  t.Text = std::move(AText);
  t.Rect = {0, 0, 10, 10};
  return t;
}

std::vector<int32_t> Levels(const std::vector<THtmlTextLayoutToken>& ATokens) {
  std::vector<int32_t> out;
  for (const auto& t : ATokens) out.push_back(t.BidiLevel);
  return out;
}

// Makes one token per text and resolves the levels in place, with ADir as the direction of the
// whole line. Callers see the tokens in logical order, since nothing here reorders them.
std::vector<THtmlTextLayoutToken> Line(std::initializer_list<const char16_t*> ATexts, THtmlTextDirectionKind ADir) {
  std::vector<THtmlTextLayoutToken> tokens;
  for (const char16_t* t : ATexts) tokens.push_back(Tok(t));
  ResolveBidiLevels(tokens, ADir);
  return tokens;
}

using L = std::vector<int32_t>;

// Even levels read left to right and odd ones right to left. In the second case the Hebrew words
// and the spaces take the line's level 1, while "123" goes one higher to 2, so its digits still
// read left to right inside the right-to-left line.
TEST(HtmlBidiLevels, LinesOfWordsNumbersAndBrackets) {
  const char16_t* hebrew = u"\u05E9\u05DC\u05D5\u05DD";
  const char16_t* hebrew2 = u"\u05E2\u05D5\u05DC\u05DD";
  // The initializer_list only points at its texts and owns no copy. They live as long as the cases
  // array, so a Case must not outlive the test.
  struct Case {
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
      // Bullets, curly quotes and dashes raise no level in a left-to-right line; a Hebrew word or
      // an Arabic-Indic digit beside them still does.
      {{u"\u25AA", u" ", u"it\u2019s", u" \u2014 ", u"\u201Cok\u201D"}, mtdLtr, {0, 0, 0, 0, 0}},
      {{u"\u25AA", u" ", u"it\u2019s", u" \u2014 ", hebrew}, mtdLtr, {0, 0, 0, 0, 1}},
      {{u"\u2022", u" ", u"\u0661"}, mtdLtr, {0, 0, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(Levels(Line(c.Texts, c.Dir)), c.Expected) << U8(*c.Texts.begin());
}

// The tokens are "a", a space, 64 openers, "b", a closer and a Hebrew letter, 69 in all, so the
// closer is the last but one, at index 67. Erasing index 2 takes away one opener, and the closer
// is still the last but one.
TEST(HtmlBidiLevels, SixtyFourOpenersDisablePairing) {
  std::vector<THtmlTextLayoutToken> tokens = {Tok(u"a"), Tok(u" ")};
  for (int i = 0; i < 64; ++i) tokens.push_back(Tok(u"("));
  tokens.push_back(Tok(u"b"));
  tokens.push_back(Tok(u")"));
  tokens.push_back(Tok(u"\u05D1"));
  ResolveBidiLevels(tokens, mtdRtl);
  // Paired, the closer would take left-to-right from the "b" inside and the "a" before; unpaired
  // it is a neutral between "b" and a Hebrew letter and takes the line's direction.
  EXPECT_EQ(tokens[tokens.size() - 2].BidiLevel, 1);
  tokens.erase(tokens.begin() + 2);  // 63 openers pair again
  // These tokens already carry levels from the first call. The closer has to go from 1 to 2, so
  // the result must come from the texts and not from the levels left behind.
  ResolveBidiLevels(tokens, mtdRtl);
  EXPECT_EQ(tokens[tokens.size() - 2].BidiLevel, 2);
  // Holds the table to its size even where the data file is absent and the oracle test below is
  // skipped.
  EXPECT_EQ(HtmlBracketTable().size(), 128u);
}

// Each position of Order, from left to right, holds the logical index of the token shown there.
// For levels 1, 2, 2, 1 the run at level 2 is reversed first, giving 0, 2, 1, 3, then everything
// from level 1 up, giving 3, 1, 2, 0.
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
    // The tokens have no text and their levels are set by hand, so a failure here lies in the
    // reordering and not in the level resolution.
    std::vector<THtmlTextLayoutToken> tokens(c.Levels.size());
    for (size_t i = 0; i < tokens.size(); ++i) tokens[i].BidiLevel = c.Levels[i];
    EXPECT_EQ(HtmlVisualOrder(tokens, c.Dir), c.Order);
  }
}

// The second argument is the text that follows the control, which matters for U+2068, the isolate
// that takes its direction from its first strong character. One stack runs through the whole test,
// so each step depends on the entries left by the step before it.
TEST(HtmlBidiEmbedding, ControlsPushAndPop) {
  THtmlParagraphFragment f;
  f.Text = u"x";
  THtmlBidiEmbeddingStack s(mtdLtr);
  // A right-to-left override on a left-to-right base at level 0 goes to the next odd level, 1. It
  // also gives the Latin "abc" the direction right to left.
  s.ApplyBidiControlCharacter(u"\u202E", u"abc");
  EXPECT_EQ(s.EffectiveUnicodeBidiKind(f), mubBidiOverride);
  EXPECT_EQ(s.ResolveFragmentDirection(f, u"abc"), mtdRtl);
  EXPECT_EQ(s.EmbeddingLevelFor(f, u"abc"), 1);
  s.ApplyBidiControlCharacter(u"\u202C", u"");
  EXPECT_TRUE(s.Entries().empty());
  // The Hebrew letter before the closing U+2069 is the first strong character, so the isolate
  // becomes right to left at level 1.
  s.ApplyBidiControlCharacter(u"\u2068", u"\u05D0\u2069");
  ASSERT_EQ(s.Entries().size(), 1u);
  EXPECT_EQ(s.Entries()[0].TextDirection, mtdRtl);
  EXPECT_EQ(s.Entries()[0].EmbeddingLevel, 1);
  s.ApplyBidiControlCharacter(u"\u202C", u"");  // does not close an isolate
  EXPECT_EQ(s.Entries().size(), 1u);
  s.ApplyBidiControlCharacter(u"\u202B", u"");
  s.ApplyBidiControlCharacter(u"\u2069", u"");  // closes the isolate and the embedding in it
  EXPECT_TRUE(s.Entries().empty());
  // A closer with nothing open must leave the stack empty.
  s.ApplyBidiControlCharacter(u"\u2069", u"");
  EXPECT_TRUE(s.Entries().empty());
  // First-strong: nested isolates are skipped over, none strong falls back to left-to-right.
  s.ApplyBidiControlCharacter(u"\u2068", u"\u2066\u2069 1 \u2069 \u05D0");
  // Inside the isolate stand only a nested empty isolate, spaces and a digit. The Hebrew letter
  // comes after the closing U+2069 and must not count.
  EXPECT_EQ(s.Entries().back().TextDirection, mtdLtr);
}

// A segment runs on while the direction holds. An opening bracket goes with the strong text after
// it: "abc(" before a Hebrew letter is cut to "abc", but "abc(d)" stays whole. A combining mark
// stays with its base letter.
TEST(HtmlBidiEmbedding, DirectionalSegments) {
  struct Case {
    const char16_t* Text;
    const char* Segment;
  } cases[] = {
      {u"abc\u05D0", "abc"},   {u"abc", "abc"},       {u"12\u05D0", "12"},
      {u"abc(\u05D0)", "abc"}, {u"abc(d)", "abc(d)"}, {u"a-1", "a"},
      {u"1.5", "1.5"},         {u" x", " "},           {u"!!", "!!"},
      {u"ab\u0301\u05D0", "ab\u0301"}, {u"ab1\u05D0", "ab"}, {u"ab \u05D0", "ab "},
  };
  for (const Case& c : cases) {
    std::u16string text = c.Text;
    EXPECT_EQ(U8(SplitDirectionalSegment(text, true)), c.Segment) << U8(c.Text);
  }
}

// ---- conformance data ---------------------------------------------------------------------

constexpr const char* kBidiCharacterTest = "/usr/share/unicode/BidiCharacterTest.txt";
constexpr const char* kBidiBrackets = "/usr/share/unicode/BidiBrackets.txt";

// This is a macro because FAIL and GTEST_SKIP return from the function they stand in; inside a
// helper they would leave the test running without its data. Absent data fails the test on CI and
// skips it elsewhere.
#define NEED_UNICODE_DATA(path)                                                \
  if (const std::string missing = zef::test::MissingFiles({path}); !missing.empty()) { \
    if (zef::test::OnCi()) FAIL() << missing;                                  \
    GTEST_SKIP() << missing;                                                   \
  }

// Checks both ways: each entry of the data must be found in the table with the same kind and
// partner, and the equal counts at the end show up table entries that the data lacks.
TEST(HtmlBidiOracle, BracketTableIsTheUnicodeData) {
  NEED_UNICODE_DATA(kBidiBrackets);
  std::ifstream in(kBidiBrackets);
  std::string line;
  size_t entries = 0;
  while (std::getline(in, line)) {
    // Without a '#', find gives npos and substr keeps the whole line. Lines that are blank or only
    // a comment then fail the three-field scan and are skipped.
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
  EXPECT_EQ(entries, HtmlBracketTable().size());
}

}  // namespace uHtmlViewerTextLayoutCore_Bidi_test

namespace uHtmlViewerTextLayoutCore_Bidi_test {

// Levels runs parallel to CodePoints. Order holds logical indices from left to right and leaves
// out the characters whose level is -1.
struct TOracleLine {
  std::vector<char32_t> CodePoints;
  int Direction = 0;
  std::vector<int> Levels;  // -1 where the data has x
  std::vector<int> Order;
};

std::vector<TOracleLine> ReadOracle() {
  std::vector<TOracleLine> out;
  std::ifstream in(kBidiCharacterTest);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream ss(line);
    for (std::string f; std::getline(ss, f, ';');) fields.push_back(f);
    // Guards the access to fields[4]. A line that ends right after its fourth semicolon yields
    // four fields, because getline returns no empty last field, and is skipped as well.
    if (fields.size() < 5) continue;
    TOracleLine o;
    o.Direction = std::stoi(fields[1]);
    // Only lines with a stated direction are kept, since the test must hand ResolveBidiLevels
    // either mtdLtr or mtdRtl.
    if (o.Direction != 0 && o.Direction != 1) continue;
    std::stringstream cps(fields[0]);
    bool explicitControls = false;
    for (std::string h; cps >> h;) {
      const char32_t cp = static_cast<char32_t>(std::stoul(h, nullptr, 16));
      explicitControls = explicitControls || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
      o.CodePoints.push_back(cp);
    }
    // Lines with embedding, override or isolate controls are dropped: the test resolves bare
    // tokens and applies no embedding stack to them.
    if (explicitControls) continue;
    std::stringstream lv(fields[3]);
    for (std::string v; lv >> v;) o.Levels.push_back(v == "x" ? -1 : std::stoi(v));
    std::stringstream od(fields[4]);
    for (int v; od >> v;) o.Order.push_back(v);
    out.push_back(std::move(o));
  }
  return out;
}

// Code points from 0x10000 up become a surrogate pair. For U+1F468 the remainder is 0xF468; its
// upper bits 0x3D give 0xD83D and its lower ten bits 0x68 give 0xDC68.
std::u16string FromCodePoint(char32_t ACodePoint) {
  std::u16string s;
  if (ACodePoint >= 0x10000) {
    s.push_back(static_cast<char16_t>(0xD800 + ((ACodePoint - 0x10000) >> 10)));
    s.push_back(static_cast<char16_t>(0xDC00 + ((ACodePoint - 0x10000) & 0x3FF)));
  } else {
    s.push_back(static_cast<char16_t>(ACodePoint));
  }
  return s;
}

// Why a line of the data may come out otherwise with one token per character; empty when it
// must agree.
std::string IntendedDifference(const TOracleLine& ALine) {
  const std::vector<char32_t>& cps = ALine.CodePoints;
  std::vector<THtmlUnicodeBidiClass> cls;
  for (char32_t cp : cps) cls.push_back(HtmlUnicodeBidiClassOf(cp));
  auto has = [&](THtmlUnicodeBidiClass c) { return std::find(cls.begin(), cls.end(), c) != cls.end(); };
  for (char32_t cp : cps)
    if (cp == 0x2329 || cp == 0x232A || cp == 0x3008 || cp == 0x3009)
      return "canonically equivalent brackets do not pair";
  // Pairs as the bracket rule finds them; the brackets of a pair with strong text or numbers in
  // it become strong, those of any other pair stay neutrals.
  std::vector<std::pair<size_t, const THtmlBracketEntry*>> stack;
  // Marks the brackets, by index, that the pair rule turns strong; the neutral check further down
  // passes over them.
  std::vector<bool> strongBracket(cps.size(), false);
  bool anyPair = false;
  for (size_t i = 0; i < cps.size(); ++i) {
    const THtmlBracketEntry* b = FindHtmlBracket(cps[i]);
    if (!b) continue;
    if (b->IsOpening) {
      if (stack.size() < 63) stack.emplace_back(i, b);
      continue;
    }
    // Searches from the newest opener down for the closer's partner. A closer without a partner
    // leaves the stack as it is.
    for (size_t k = stack.size(); k-- > 0;) {
      if (stack[k].second->PairId != b->PairId) continue;
      anyPair = true;
      // One strong or numeric character between the brackets is enough to mark both. The
      // comparison relies on those classes standing no later than hubcArabicNumber in the
      // enumeration.
      for (size_t j = stack[k].first + 1; j < i; ++j)
        if (cls[j] <= hubcArabicNumber) strongBracket[stack[k].first] = strongBracket[i] = true;
      // Drops the matched opener together with the unclosed ones above it: in "([)" the square
      // bracket can no longer pair.
      stack.resize(k);
      break;
    }
  }
  if (anyPair)
    for (size_t i = 0; i < cps.size(); ++i)
      if ((cls[i] == hubcNeutral || cls[i] == hubcWhitespace) && !strongBracket[i])
        return "neutrals beside bracket pairs resolve in the first neutral pass, before the pairs";
  // The first reason that fits is returned, so a line with several of these features is counted
  // under the earliest check alone.
  if (has(hubcArabicNumber) || (has(hubcArabicLetter) && has(hubcEuropeanNumber)))
    return "a neutral between two numbers resolves left-to-right in the first neutral pass";
  if (anyPair && has(hubcBoundaryNeutral))
    return "a boundary neutral between a bracket and its mark is a token of its own";
  return {};
}

TEST(HtmlBidiOracle, CharacterTestAgreesOneTokenPerCharacter) {
  NEED_UNICODE_DATA(kBidiCharacterTest);
  const std::vector<TOracleLine> lines = ReadOracle();
  // Without this floor, a file that parsed to nothing would pass with no line compared.
  ASSERT_GT(lines.size(), 1000u);
  // Only lines that really agree count here, not the excused ones. The check at the end wants at
  // least 95 in 100 of them, which keeps the list of excuses from swallowing a broad regression.
  size_t agree = 0;
  std::map<std::string, size_t> excused;
  std::vector<std::string> failures;
  for (const TOracleLine& o : lines) {
    std::vector<THtmlTextLayoutToken> tokens;
    // One token per code point, surrogate pairs included, keeps token indices equal to the indices
    // in the data's levels and order.
    for (char32_t cp : o.CodePoints) tokens.push_back(Tok(FromCodePoint(cp)));
    const THtmlTextDirectionKind dir = o.Direction == 1 ? mtdRtl : mtdLtr;
    ResolveBidiLevels(tokens, dir);
    bool same = true;
    for (size_t i = 0; i < tokens.size() && same; ++i)
      if (o.Levels[i] >= 0 && o.Levels[i] != tokens[i].BidiLevel) same = false;
    std::vector<int> order;
    // The characters marked x have no place in the data's order, so they are left out of ours
    // before the two are compared.
    for (int32_t i : HtmlVisualOrder(tokens, dir))
      if (o.Levels[static_cast<size_t>(i)] >= 0) order.push_back(i);
    same = same && order == o.Order;
    if (same) {
      ++agree;
      continue;
    }
    // Reasons are sought only after a mismatch: a line that has one of the listed features but
    // comes out right still counts as agreeing.
    const std::string why = IntendedDifference(o);
    if (!why.empty()) {
      ++excused[why];
      continue;
    }
    if (failures.size() < 100000) {
      std::string f;
      for (char32_t cp : o.CodePoints) {
        char b[16];
        std::snprintf(b, sizeof b, "%04X ", static_cast<unsigned>(cp));
        f += b;
      }
      f += ";" + std::to_string(o.Direction) + "; want";
      for (int l : o.Levels) f += " " + (l < 0 ? std::string("x") : std::to_string(l));
      f += "; got";
      for (const auto& t : tokens) f += " " + std::to_string(t.BidiLevel);
      failures.push_back(f);
    }
  }
  std::string report;
  for (const auto& [why, n] : excused) report += why + ": " + std::to_string(n) + "\n";
  // When the variable names a file, the totals, the reasons and the kept failures go there; the
  // assertion below prints only the first failure.
  if (const char* dump = std::getenv("ZEF_BIDI_ORACLE_DUMP")) {
    std::ofstream out(dump);
    out << agree << " of " << lines.size() << " agree\n" << report;
    for (const auto& f : failures) out << f << "\n";
  }
  // The token-level rules differ from the character algorithm only where the reasons above say.
  EXPECT_GE(agree * 100, lines.size() * 95);
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << lines.size() << " lines differ (" << agree
                                << " agree)\n" << report << (failures.empty() ? "" : failures[0]);
}

}  // namespace uHtmlViewerTextLayoutCore_Bidi_test
