// CSS value layer: lengths, percentages, calc(), min(), max(), clamp(), var() with its bounds,
// splitting, the screen size, table display kinds; colours, borders and linear gradients.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "platform/rtl/zefRtl.Screen.h"
#include "tests/common/DecimalCommaLocale.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerStyles_Values_test {

using zef::test::html::U;
using zef::test::html::U8;

// No row expects this as a real length, so a result equal to it means the parser gave the caller's
// default back.
constexpr float D = -777;  // the caller's default in the tables

// Eight upper-case digits with alpha first, so a failed comparison prints its channels readably:
// half-transparent red shows as 80FF0000.
std::string Hex(TAlphaColor c) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", c);
  return b;
}

// The tables hold one row per rule. A default in the Expected column says the text must be refused
// under those bases, not read as 0.
TEST(HtmlCssValues, LengthTable) {
  // A base of 0 stands for "not known". Then 50% and 2em give the default, while 2ex falls back to
  // 8 px per unit and gives 16; with an em of 14 it takes half an em and gives 14. PercentBase
  // also serves vw: 50vw of 800 is 400. It does not serve vh or vmax.
  struct TCase {
    const char16_t* Value;
    float PercentBase, EmBase, Expected;
  };
  // Some rows traced: 12pt is 12 * 96 / 72 = 16, and calc(100%/3 - 2*10px) on 600 is 200 - 20 =
  // 180. The product (480px - 100%) * 480 turns into a switch on the width: on 600 it is -120 *
  // 480 = -57600, on 400 it is 80 * 480 = 38400. An unknown unit such as "qz" reads as pixels, and
  // a comma serves as the decimal point.
  const TCase cases[] = {
      {u"12pt", 0, 0, 16},          {u"1in", 0, 0, 96},          {u"2.54cm", 0, 0, 96},
      {u"10mm", 0, 0, 37.795277f},  {u"1pc", 0, 0, 16},          {u"1rem", 0, 0, 16},
      {u"2em", 0, 0, D},            {u"2em", 0, 14, 28},         {u"2ex", 0, 0, 16},
      {u"2ex", 0, 14, 14},          {u"3ch", 0, 0, 24},          {u"50vw", 800, 0, 400},
      {u"50vw", 0, 0, D},           {u"50vh", 800, 0, D},        {u"5vmax", 800, 0, D},
      {u"12", 0, 0, 12},            {u"12px", 0, 0, 12},         {u"12qz", 0, 0, 12},
      {u",5px", 0, 0, 0.5f},        {u"-.25px", 0, 0, -0.25f},   {u"50%", 0, 0, D},
      {u"50%", 600, 0, 300},        {u"calc(100% - 20px)", 500, 0, 480},
      {u"calc(2em + 10px)", 0, 16, 12}, {u"calc((100% - 20px) / 2)", 500, 0, 240},
      {u"calc()", 500, 0, D},       {u"calc(10px - -5px)", 0, 0, 5},
      {u"CALC(50% + 1px)", 0, 0, D}, {u"min(10px, 20px, 5px)", 0, 0, 10}, {u"min(10px)", 0, 0, D},
      {u"clamp(10px, 5px, 20px)", 0, 0, 10}, {u"clamp(30px, 40px, 20px)", 0, 0, 20},
      {u"clamp(1px, 15px, 20px)", 0, 0, 15}, {u"max(1em, 30px)", 0, 16, 30},
      {u"max(min(1px, 2px), calc(1px + 2px))", 0, 0, 3},
      {u"12px !IMPORTANT", 0, 0, 12}, {u"'12px'", 0, 0, 12}, {u"", 0, 0, D}, {u"auto", 0, 0, D},
      {u"px", 0, 0, D},
      // Plain numbers and pixels, and near misses of them read the long way.
      {u"0", 0, 0, 0}, {u"007px", 0, 0, 7}, {u" 1.5PX ", 0, 0, 1.5f}, {u"2.px", 0, 0, 2}, {u"3pxx", 0, 0, 3},
      // A number a float cannot hold, or a product that overflows one, is unreadable.
      {u"11111111111111111111111111111111111111111111111111px", 0, 0, D},
      {u"300000000000000000000000000000000000000in", 0, 0, D},
      {u"calc(300000000000000000000000000000000000000px + 300000000000000000000000000000000000000px)", 0, 0, D},
      // Products, quotients and parentheses: a number on one side of a product, a non-zero number
      // right of a quotient, like with like in a sum; a Fab Four width resolves against its base.
      {u"calc((480px - 100%) * 480)", 600, 0, -57600}, {u"calc((480px - 100%) * 480)", 400, 0, 38400},
      {u"calc(100% / 3)", 600, 0, 200},     {u"calc(2 * 100% - 10px)", 300, 0, 590},
      {u"calc(100%/3 - 2*10px)", 600, 0, 180}, {u"calc(calc(50% + 10px) * 2)", 100, 0, 120},
      {u"calc((10px + 5px) * -2)", 0, 0, -30}, {u"calc(100% / 0)", 600, 0, D},
      {u"calc(10px * 5px)", 0, 0, D},       {u"calc(10px / 2px)", 0, 0, D},
      {u"calc((10px + 2) * 3)", 0, 0, D},   {u"calc(2 * 3)", 0, 0, D},
      {u"calc((100% - 20px) / 2)", 0, 0, D}, {u"calc((10px + 5px)", 0, 0, D},
      {u"calc(10px * (2)))", 0, 0, D},       {u"calc(min(1px, 2px) * 2)", 0, 0, D},
      {u"calc(300000000000000000000000000000000000000px * 10)", 0, 0, D},
  };
  for (const TCase& c : cases) {
    const float got = ParseCssLength(c.Value, D, c.PercentBase, c.EmBase);
    // The absolute tolerance takes up rounding in values such as 37.795277. Neighbouring floats
    // near 57600 lie about 0.004 apart, so that row must match exactly.
    EXPECT_NEAR(got, c.Expected, 1e-4) << U8(c.Value) << " base " << c.PercentBase << " em " << c.EmBase;
  }
  // This form is given no em base, so a text in em can only return the default passed in, here 3.
  EXPECT_EQ(ParseCssLengthPx(u"2em", 3), 3);
}

// A percentage has no caller's default: text that is no percentage gives 0, the same as a true 0%.
// A caller that must tell the two apart cannot do it from this result.
TEST(HtmlCssValues, PercentAndNumberTable) {
  // Results are held within 0 to 100 after the arithmetic: 90% + 30% is 120 and gives 100, and -5%
  // gives 0. Pixels anywhere in a calc() make the whole value 0 here.
  const std::pair<const char16_t*, float> percents[] = {
      {u"150%", 100}, {u"-5%", 0},          {u"20px", 0},           {u"calc(50% + 10%)", 60},
      {u"calc(50% + 10px)", 0}, {u"min(30%, 20%)", 20}, {u"clamp(10%, 50%, 40%)", 40},
      {u"auto", 0},   {u"", 0},             {u"12,5%", 12.5f},      {u"calc(90% + 30%)", 100},
      {u"calc(100% / 3)", 100.0f / 3},      {u"calc((50% + 10%) * 2)", 100}, {u"calc(100% / 4 - 10px)", 0},
      {u"calc(50% * 50%)", 0}};
  for (const auto& [v, want] : percents) EXPECT_FLOAT_EQ(ParseCssPercent(v), want) << U8(v);

  // The extracted text is brought into one form: the comma becomes a point, a missing leading zero
  // is added, and a plus sign or a point without digits after it is handled as the rows show.
  // Reading stops at the first character that does not fit, so "1e5" gives "1". Digits outside
  // ASCII, such as U+0663, do not count.
  const std::pair<const char16_t*, const char16_t*> numbers[] = {
      {u",5em", u"0.5"}, {u"-.25", u"-0.25"}, {u"+,5", u"+0.5"}, {u"  12.5px", u"12.5"},
      {u"em", u""},      {u"1e5", u"1"},      {u"'7' !important", u"7"}, {u"12.px", u"12"},
      {u"\t-3,75x", u"-3.75"}, {u"-", u""},     {u"+.", u""},     {u"\u0663px", u""}};
  for (const auto& [v, want] : numbers) EXPECT_EQ(U8(ExtractCssNumberText(v)), U8(want)) << U8(v);
  EXPECT_EQ(CssStrToFloat(u"1.5", 0), 1.5f);
  // Unlike the extraction above, this reader takes no comma and returns the caller's default for
  // it.
  EXPECT_EQ(CssStrToFloat(u"1,5", 9), 9);
  // The C library's strtof would accept "inf" and "nan"; they must be refused here, since such a
  // value would spread through every later sum. 400 nines exceed a float's range and are refused
  // too.
  EXPECT_EQ(CssStrToFloat(u"inf", 9), 9);
  EXPECT_EQ(CssStrToFloat(u"nan", 9), 9);
  EXPECT_EQ(CssStrToFloat(std::u16string(400, u'9'), 9), 9);
}

// A percentage with pixels beside it is kept in its parts for the containing block: the share,
// the pixels added to it and the plain lengths a min(), max() or clamp() holds it between.
TEST(HtmlCssValues, PercentLengthPartsTable) {
  // Works as a marker because no row has a negative bound.
  constexpr float N = -1;  // no bound
  struct TRow {
    const char16_t* Value;
    bool Read;
    // Of600 is the final length in a containing block 600 px wide, with the bounds applied.
    float Percent, Px, Low, High, Of600;
  };
  // Division acts on both parts: (100% - 20px) / 2 is 50% and -10 px, so 300 - 10 = 290. The
  // bounds come last: clamp(200px, 50%, 250px) finds 300 and gives 250. 10% - 100px would be -40
  // and gives 0. Refused are texts without a share, a plain 50%, a second percentage as a bound, a
  // product of two percentages, and a minus sign without blanks round it.
  const TRow rows[] = {
      {u"calc(100% - 40px)", true, 100, -40, N, N, 560},
      {u"calc((100% - 20px) / 2)", true, 50, -10, N, N, 290},
      {u"calc(2% + 8px)", true, 2, 8, N, N, 20},
      {u"calc(2em + 50%)", true, 50, 32, N, N, 332},
      {u"calc(100% / 3 - 2 * 10px)", true, 100.0f / 3, -20, N, N, 180},
      {u"min(100%, 400px)", true, 100, 0, N, 400, 400},
      {u"max(50%, 320px)", true, 50, 0, 320, N, 320},
      {u"clamp(200px, 50%, 250px)", true, 50, 0, 200, 250, 250},
      {u"min(calc(50% + 10px), 600px)", true, 50, 10, N, 600, 310},
      {u"calc(10% - 100px)", true, 10, -100, N, N, 0},
      {u"calc(50%)", true, 50, 0, N, N, 300},
      {u"calc(100%-40px)", false},
      {u"calc(50% * 50%)", false},
      {u"min(10%, 20%)", false},
      {u"clamp(10%, 200px, 300px)", false},
      {u"calc(20px + 10px)", false},
      {u"50%", false},
      {u"calc(50vw - 10px)", false},
      {u"calc(12300px - 2000%)", false},  // a share below 0 only where asked for
  };
  for (const TRow& r : rows) {
    float percent = 0;
    // A fresh record for each row, so that a bound left by one row cannot pass for a result of the
    // next.
    THtmlPercentExtra extra;
    // The em base of 16 is what turns 2em into the 32 px of its row.
    ASSERT_EQ(TryParseCssPercentLength(r.Value, percent, extra, 16), r.Read) << U8(r.Value);
    // A refused row has no parts to compare; its remaining fields are just zeros.
    if (!r.Read) continue;
    EXPECT_FLOAT_EQ(percent, r.Percent) << U8(r.Value);
    EXPECT_FLOAT_EQ(extra.Px, r.Px) << U8(r.Value);
    EXPECT_EQ(extra.HasLow, r.Low != N) << U8(r.Value);
    EXPECT_EQ(extra.HasHigh, r.High != N) << U8(r.Value);
    if (extra.HasLow) EXPECT_FLOAT_EQ(extra.LowPx, r.Low) << U8(r.Value);
    if (extra.HasHigh) EXPECT_FLOAT_EQ(extra.HighPx, r.High) << U8(r.Value);
    // A share of 100 / 3 is not exact in a float, hence the tolerance.
    EXPECT_NEAR(ResolvePercentLength(percent, extra, 600), r.Of600, 1e-3) << U8(r.Value);
  }
  // Hybrid columns: a share below 0 that the pixels beside it lift, 300 px in 600 and none in 800.
  float percent = 0;
  THtmlPercentExtra extra;
  // The last argument admits the negative share; without it the same text is refused in the table
  // above. On 600 the result is 12300 - 20 * 600 = 300, on 800 it is 12300 - 16000 = -3700, which
  // is held at 0.
  ASSERT_TRUE(TryParseCssPercentLength(u"calc(12300px - 2000%)", percent, extra, 16, true));
  EXPECT_FLOAT_EQ(percent, -2000);
  EXPECT_FLOAT_EQ(extra.Px, 12300);
  EXPECT_NEAR(ResolvePercentLength(percent, extra, 600), 300, 1e-3);
  EXPECT_EQ(ResolvePercentLength(percent, extra, 800), 0);
}

// Qt sets the C library's locale from the environment: numbers must read the same under a
// decimal comma.
TEST(HtmlCssValues, NumbersIgnoreTheCLocale) {
  zef::test::TTempDir dir;
  // An empty result means the locale was built; otherwise the text names what is lacking and
  // becomes the message of the requirement below.
  const std::string missing = zef::test::MakeDecimalCommaLocale(dir.Path());
  ZEF_REQUIRE(missing.empty(), missing);
  // The C library looks up locales in LOCPATH, so it has to be set before setlocale() can find the
  // one just built.
  setenv("LOCPATH", dir.Path().c_str(), 1);
  const bool set = std::setlocale(LC_NUMERIC, "de_XX") != nullptr;
  // The results are only collected here. Nothing is asserted until the locale is back, because a
  // failed ASSERT leaves the function and would pass the decimal comma on to the tests that
  // follow.
  const float length = ParseCssLength(u"1.5em", D, 0, 10);
  const TAlphaColor color = ParseCssColor(u"rgba(0, 0, 0, 0.5)", 0);
  float f = 0;
  const bool read = TryParseCssFloat(u"2.25e1", f);
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  // If the locale had not been set, the readings would have run with a decimal point and would
  // prove nothing.
  ASSERT_TRUE(set);
  EXPECT_EQ(length, 15);
  // Alpha 0.5 * 255 is 127.5, which rounds to 128, or 0x80. A reader that stopped at the point
  // would have found an alpha of 0.
  EXPECT_EQ(color, 0x80000000u);
  EXPECT_TRUE(read);
  EXPECT_EQ(f, 22.5f);
}

TEST(HtmlCssValues, CleaningAndSplitting) {
  EXPECT_EQ(U8(CleanCssValue(u"  'Arial' !important ")), "Arial");
  EXPECT_EQ(U8(CleanCssValue(u"!IMPORTANT")), "");
  // Quotes go only as a matching pair; a text that opens with one kind and ends with the other
  // keeps both.
  EXPECT_EQ(U8(CleanCssValue(u"\"x'")), "\"x'");
  // Without "!important": the quotes round a whole value go, a bare "!" stays.
  EXPECT_EQ(U8(CleanCssValue(u"  ' Arial '  ")), "Arial");
  EXPECT_EQ(U8(CleanCssValue(u" a ! b ")), "a ! b");
  // The marker is taken out wherever it stands, not just at the end.
  EXPECT_EQ(U8(CleanCssValue(u"a!important b")), "a b");
  // Semicolons inside parentheses or quotes do not split, and the blank declaration between two
  // semicolons is dropped: three parts remain, not six.
  const auto decls = SplitCssDeclarations(u"color: red; background: url(a;b.png); ;font: 'x;y'");
  ASSERT_EQ(decls.size(), 3u);
  EXPECT_EQ(U8(decls[1]), "background: url(a;b.png)");
  EXPECT_EQ(U8(decls[2]), "font: 'x;y'");
  EXPECT_TRUE(SplitCssDeclarations(u"  ").empty());
  // Commas follow the same rule as semicolons, and the empty entry between two commas is dropped.
  const auto commas = SplitCssCommaList(u"a, rgb(1,2,3) ,, 'b,c'");
  ASSERT_EQ(commas.size(), 3u);
  EXPECT_EQ(U8(commas[1]), "rgb(1,2,3)");
  // With true, a slash at the top level becomes a part of its own, which separates the font size
  // from the line height. With false, "12px/1.5" stays one part, as the count of 2 further down
  // shows.
  const auto font = SplitCssValueTokens(u"12px/1.5 Arial", true);
  ASSERT_EQ(font.size(), 4u);
  EXPECT_EQ(U8(font[1]), "/");
  EXPECT_EQ(U8(font[2]), "1.5");
  EXPECT_EQ(U8(font[3]), "Arial");
  // Parts at the text's two ends, a slash among them.
  const auto edges = SplitCssValueTokens(u"/\t1px/", true);
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ(U8(edges[1]), "1px");
  EXPECT_EQ(U8(edges[2]), "/");
  EXPECT_EQ(SplitCssValueTokens(u"12px/1.5 Arial", false).size(), 2u);
  // Blanks within parentheses do not split, so the colour stays whole beside the width.
  EXPECT_EQ(SplitCssValueTokens(u"rgb(0, 0, 0) 2px", true).size(), 2u);
  // An unbalanced closing parenthesis does not push the depth below 0.
  EXPECT_EQ(SplitCssCommaList(u"a), b").size(), 2u);
  // Names compare without regard to case or surrounding blanks. A name without a colon after it is
  // no declaration, and an empty name matches nothing.
  EXPECT_TRUE(HasCssDeclaration(u"color:red; Margin-Top : 2px", u" margin-top"));
  EXPECT_FALSE(HasCssDeclaration(u"color:red; margin", u"margin"));
  EXPECT_FALSE(HasCssDeclaration(u"color:red", u""));
  // The comma at index 3 lies inside the parentheses and is passed over; the one at index 6 is the
  // first at depth 0.
  EXPECT_EQ(FindTopLevelComma(u"f(a,b),c"), 6u);
  EXPECT_EQ(FindTopLevelComma(u"f(a,b)"), kHtmlNoPosition);
}

TEST(HtmlCssValues, CustomPropertiesAndVarTable) {
  THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
  // The blanks round the value are trimmed before it is stored, which is why the table below
  // expects "4px".
  SetCssCustomProperty(s, u"--gap", u" 4px ");
  SetCssCustomProperty(s, u"--other", u"x");
  SetCssCustomProperty(s, u"--GAP", u"4px");  // same name: replaced in place
  // A blank name is ignored, so the count stays at two.
  SetCssCustomProperty(s, u"  ", u"lost");
  // Names and values are two parallel lists joined by index; a change to one without the other
  // would pair names with the wrong values.
  ASSERT_EQ(s.CustomPropertyNames.size(), 2u);
  ASSERT_EQ(s.CustomPropertyValues.size(), 2u);
  EXPECT_EQ(IndexOfCssCustomProperty(s, u"--Gap"), 0);
  EXPECT_EQ(IndexOfCssCustomProperty(s, u"--none"), -1);
  // Filled beforehand to show that a failed lookup empties the output.
  std::u16string v = u"stale";
  EXPECT_FALSE(TryGetCssCustomProperty(s, u"--none", v));
  EXPECT_TRUE(v.empty());

  // Nine references are one more than a call replaces: eight become 4px and the ninth stays in the
  // text as written.
  std::u16string nine;
  for (int i = 0; i < 9; ++i) nine += u"var(--gap) ";
  const std::pair<std::u16string, const char*> cases[] = {
      {u"var(--gap)", "4px"},
      {u"var(--GAP)", "4px"},
      {u"var(--none, 2px)", "2px"},
      {u"var(--none, var(--gap))", "4px"},
      {u"var(--none, f(a, b))", "f(a, b)"},
      {u"var(--none)", ""},
      {u"calc(var(--gap) + var(--gap))", "calc(4px + 4px)"},
      {nine, "4px 4px 4px 4px 4px 4px 4px 4px var(--gap) "},
      {u"var(--gap", "var(--gap"},
  };
  // A fallback may hold references or commas of its own and runs to the closing parenthesis. An
  // undefined name without a fallback gives nothing, and a reference that is never closed stays as
  // it is.
  for (const auto& [text, want] : cases) EXPECT_EQ(U8(ResolveCssVariables(text, s)), want) << U8(text);
}

// The issue's chain: each level made of eight references to the one before grows eightfold.
// Every stored value stays within the limit, the chain stops being stored where it would pass
// it, and resolving the deepest reference is bounded.
TEST(HtmlCssValues, VarChainGrowthIsBounded) {
  THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
  SetCssCustomProperty(s, u"--a", u"0123456789");
  std::u16string prev = u"--a";
  // Starts at 1 for --a, which is already stored.
  size_t stored = 1;
  for (char c = 'b'; c <= 'z'; ++c) {
    std::u16string value;
    for (int i = 0; i < 8; ++i) value += u"var(" + prev + u") ";
    std::u16string resolved;
    const std::u16string name = u"--" + std::u16string(1, static_cast<char16_t>(c));
    // The resolved text is stored, not the references, so each level carries the full size of the
    // one before. --a has 10 units, --b 8 * 11 = 88 less the trimmed last blank, --c 703, --d 5631
    // and --e 45055.
    if (TryResolveCssVariables(value, s, resolved)) {
      SetCssCustomProperty(s, name, resolved);
      // Every pass but that of --f gets here: 24 of the 25 letters, and --a makes 25.
      ++stored;
    }
    // Advances even when nothing was stored, so --g refers to the undefined --f and comes out
    // blank.
    prev = name;
  }
  for (const std::u16string& val : s.CustomPropertyValues) EXPECT_LE(val.size(), kCssVarMaxLength);
  // About 11 · 8^k code units: --e holds some 45,000, --f would pass the limit and is not
  // stored, so the levels after it hold the empty value of an undefined reference.
  EXPECT_EQ(stored, 25u);
  EXPECT_EQ(IndexOfCssCustomProperty(s, u"--f"), -1);
  // Values are appended in the order they are set, --a at 0 to --e at 4; the next line relies on
  // this index, hence the ASSERT.
  ASSERT_EQ(IndexOfCssCustomProperty(s, u"--e"), 4);
  EXPECT_GT(s.CustomPropertyValues[4].size(), 40000u);
  std::u16string z;
  ASSERT_TRUE(TryGetCssCustomProperty(s, u"--z", z));
  EXPECT_TRUE(z.empty());
  std::u16string out;
  // The limit holds for the text being built as well as for stored values: --z adds nothing, but
  // six copies of --e come to some 270,000 code units. One copy alone resolves in full.
  EXPECT_FALSE(TryResolveCssVariables(u"var(--z) var(--e) var(--e) var(--e) var(--e) var(--e) var(--e)", s, out));
  EXPECT_EQ(U8(ResolveCssVariables(u"var(--e)", s)).size(), s.CustomPropertyValues[4].size());

  // A stored value above the limit is refused and leaves the property as it was.
  SetCssCustomProperty(s, u"--a", std::u16string(kCssVarMaxLength + 1, u'x'));
  std::u16string a;
  ASSERT_TRUE(TryGetCssCustomProperty(s, u"--a", a));
  EXPECT_EQ(U8(a), "0123456789");
}

// Stored values that still hold references after their own eight passes fan out on every
// level; the nesting depth and the work budget end it.
TEST(HtmlCssValues, VarNestingDepthIsBounded) {
  THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
  SetCssCustomProperty(s, u"--l0", u"x");
  // Each level refers 16 times to the one below. Followed to the end, --l12 would come to 16^12
  // expansions, some 280 million million.
  for (int level = 1; level <= 12; ++level) {
    std::u16string v;
    for (int i = 0; i < 16; ++i) v += u"var(--l" + U(std::to_string(level - 1)) + u")";
    // Stored unresolved on purpose: the resolver must bound what it meets.
    s.CustomPropertyNames.push_back(u"--l" + U(std::to_string(level)));
    // Pushed directly to both lists, in step, so that a name and its value share an index.
    s.CustomPropertyValues.push_back(v);
  }
  std::u16string out;
  const double start = zef::test::CpuSeconds();
  EXPECT_FALSE(TryResolveCssVariables(u"var(--l12)", s, out));
  // On refusal the output holds the text as it was passed in, not a half-expanded one.
  EXPECT_EQ(U8(out), "var(--l12)");
  // Measures processor time rather than the clock, so a busy machine does not fail the test.
  EXPECT_TRUE(zef::test::NoHang(start));
  // Two levels stay within the bounds, which shows that references inside stored values are
  // followed at all.
  EXPECT_TRUE(TryResolveCssVariables(u"var(--l2)", s, out));

  // One reference per level: the deepest nesting allowed still resolves, one more does not.
  THtmlResolvedStyle chain = DefaultHtmlResolvedStyle();
  SetCssCustomProperty(chain, u"--c0", u"x");
  // The chain is made one level longer than the depth allowed, so that both sides of the limit can
  // be tried on the same record. With a single reference per level, size and work stay small and
  // depth alone decides.
  for (int level = 1; level <= kCssVarMaxDepth + 1; ++level) {
    chain.CustomPropertyNames.push_back(u"--c" + U(std::to_string(level)));
    chain.CustomPropertyValues.push_back(u"var(--c" + U(std::to_string(level - 1)) + u")");
  }
  ASSERT_TRUE(TryResolveCssVariables(u"var(--c" + U(std::to_string(kCssVarMaxDepth)) + u")", chain, out));
  EXPECT_EQ(U8(out), "x");
  EXPECT_FALSE(TryResolveCssVariables(u"var(--c" + U(std::to_string(kCssVarMaxDepth + 1)) + u")", chain, out));
}

TEST(HtmlCssValues, CustomPropertiesShareStorageUntilWritten) {
  THtmlResolvedStyle root = DefaultHtmlResolvedStyle();
  SetCssCustomProperty(root, u"--big", std::u16string(kCssVarMaxLength, u'b'));
  // A thousand copies of a record whose value has the greatest size allowed. If copying a style
  // duplicated the text, each node in a document would pay for it.
  std::vector<THtmlResolvedStyle> nodes(1000, root);
  for (const THtmlResolvedStyle& n : nodes) EXPECT_TRUE(n.CustomPropertyValues.SharesWith(root.CustomPropertyValues));
  // A write copies: the record written changes, its source and siblings do not.
  SetCssCustomProperty(nodes[3], u"--big", u"small");
  // Adding a name writes to both lists, so the names must separate from the root's as well as the
  // values: the root still has one name, this node two.
  SetCssCustomProperty(nodes[4], u"--new", u"n");
  std::u16string v;
  ASSERT_TRUE(TryGetCssCustomProperty(root, u"--big", v));
  EXPECT_EQ(v.size(), kCssVarMaxLength);
  EXPECT_EQ(root.CustomPropertyNames.size(), 1u);
  ASSERT_TRUE(TryGetCssCustomProperty(nodes[3], u"--big", v));
  EXPECT_EQ(U8(v), "small");
  EXPECT_EQ(nodes[4].CustomPropertyNames.size(), 2u);
  EXPECT_TRUE(nodes[5] == root);
  EXPECT_FALSE(nodes[3] == root);
  // Equal contents compare equal without shared storage.
  THtmlResolvedStyle other = DefaultHtmlResolvedStyle();
  SetCssCustomProperty(other, u"--big", std::u16string(kCssVarMaxLength, u'b'));
  EXPECT_TRUE(other == root);
}

TEST(HtmlCssValues, ScreenSizeFromTheScreenFacts) {
  // The screen facts outlive a single test, so whatever an earlier one left is cleared first, and
  // the last line clears them again for those that follow.
  ClearScreenFacts();
  // Set to non-zero so that the check of Width shows a failed call resetting it.
  THtmlScreenSize size{5, 5};
  EXPECT_FALSE(TryGetHtmlScreenSize(size));
  EXPECT_EQ(size.Width, 0);
  // Without screen facts the argument is the answer, with a negative one raised to 0.
  EXPECT_EQ(HtmlScreenWidth(-5), 0);
  EXPECT_EQ(HtmlScreenHeight(600), 600);
  // One side of 0 makes the facts unusable as a whole: even the width falls back to the argument
  // of 1024 instead of 800.
  SetScreenFacts({800, 0, 1});
  EXPECT_FALSE(TryGetHtmlScreenSize(size));
  EXPECT_EQ(HtmlScreenWidth(1024), 1024);
  // With both sides positive the facts win over the argument, and the third field, 2 here, does
  // not scale them.
  SetScreenFacts({800, 800, 2});
  EXPECT_TRUE(TryGetHtmlScreenSize(size));
  EXPECT_EQ(HtmlScreenWidth(1), 800);
  EXPECT_EQ(HtmlScreenHeight(1), 800);
  ClearScreenFacts();
}

TEST(HtmlCssValues, TableElementsKeepTheirDisplay) {
  THtmlNode td(hnElement), tr(hnElement), div(hnElement);
  // In upper case on purpose: tag names must match whatever their case.
  td.TagName = u"TD";
  tr.TagName = u"tr";
  div.TagName = u"div";
  THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
  s.Display = mdBlock;
  ApplyTableElementDisplay(&td, s);
  EXPECT_EQ(s.Display, mdTableCell);
  // Hiding outranks the element's table role; otherwise a hidden cell would show again.
  s.Display = mdHidden;
  ApplyTableElementDisplay(&td, s);
  EXPECT_EQ(s.Display, mdHidden);
  s.Display = mdBlock;
  ApplyTableElementDisplay(&div, s);
  // A null node is accepted and changes nothing.
  ApplyTableElementDisplay(nullptr, s);
  EXPECT_EQ(s.Display, mdBlock);

  THtmlResolvedStyle row = DefaultHtmlResolvedStyle();
  // Margins, an automatic margin, padding, width, float and box sizing all leave their defaults
  // here, so the comparison at the end fails if the clearing misses one of them.
  row.MarginTop = row.MarginLeft = 10;
  row.MarginRightAuto = true;
  row.PaddingTopPercent = 5;
  row.WidthPercent = 50;
  row.FloatKind = mfLeft;
  row.BoxSizingKind = mbxBorderBox;
  THtmlResolvedStyle kept = row;
  // The clearing goes by the display kind and not by the tag. For a tr it therefore has to run
  // after ApplyTableElementDisplay(), as it does below.
  ClearTableRowBoxProperties(&tr, kept);  // not a row yet: unchanged
  EXPECT_TRUE(kept == row);
  ApplyTableElementDisplay(&tr, row);
  ClearTableRowBoxProperties(&tr, row);
  THtmlResolvedStyle want = DefaultHtmlResolvedStyle();
  want.Display = mdTableRow;
  EXPECT_TRUE(row == want);
}

// ---- colours ------------------------------------------------------------------------------

constexpr TAlphaColor DC = 0x12345678;

// The default has an alpha of 0x12 and differs from every colour the rows expect, so finding it
// means the text was refused.
TEST(HtmlCssColors, ColorTable) {
  // Channels are clamped first, so 300 gives FF and -5 gives 00. Halves round to the even
  // neighbour: 12.5 gives 0C, 13.5 gives 0E, and 50% is 127.5 and gives 80. Hues wrap round the
  // circle: -120 degrees is 240, which is blue. Both 0.5turn and 200grad are 180 degrees, which is
  // cyan.
  const std::pair<const char16_t*, TAlphaColor> cases[] = {
      {u"#f00", 0xFFFF0000},
      {u"#F00A", 0xAAFF0000},
      {u"#ff000080", 0x80FF0000},
      {u"#ff00 0", DC},
      {u"#12345", DC},
      {u"#ggg", DC},
      {u"rgb(255, 0, 0)", 0xFFFF0000},
      {u"rgba(255,0,0)", 0xFFFF0000},
      {u"rgb(255 0 0 / 50%)", 0x80FF0000},
      {u"rgba(255, 0, 0, 0.5)", 0x80FF0000},
      {u"rgb(100%, 50%, 0%)", 0xFFFF8000},
      {u"rgb(300, -5, 12.5)", 0xFFFF000C},
      {u"rgb(13.5, 1e1, 0)", 0xFF0E0A00},
      {u"rgb(255, 0)", DC},
      {u"rgb(1, 2, 3, 4, 5)", DC},
      {u"rgb(1, 2, x)", DC},
      {u"rgb(1e39, 0, 0)", DC},
      {u"rgba(0, 0, 0, none)", 0x00000000},
      {u"hsl(120, 100%, 50%)", 0xFF00FF00},
      {u"hsl(0.5turn 100% 50%)", 0xFF00FFFF},
      {u"hsl(-120deg, 100%, 50%)", 0xFF0000FF},
      {u"hsl(200grad, 100%, 50%)", 0xFF00FFFF},
      {u"hsl(0, 0%, 60%)", 0xFF999999},
      {u"hsla(120, 100%, 25%, 0.5)", 0x80008000},
      {u"hsl(120, 100, 50)", DC},
      {u"RED", 0xFFFF0000},
      {u"Red", 0xFFFF0000},
      {u"rebeccapurple", 0xFF663399},
      {u"buttonface", 0xFFF0F0F0},
      {u"Highlight", 0xFF3399FF},
      {u"transparent", 0},
      {u"null", 0},
      {u"currentcolor", DC},
      {u"reddish", DC},
      {u"'blue' !important", 0xFF0000FF},
      {u"linear-gradient(to right, #336699, red)", 0xFF336699},
      {u"linear-gradient(to right, navy, white)", 0xFFFFFFFF},
      {u"linear-gradient(darkred, navy)", 0xFFFF0000},
      {u"linear-gradient(red, transparent)", DC},
      {u"linear-gradient(rgba(0,0,0,0), blue)", DC},
      {u"", DC},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(Hex(ParseCssColor(v, DC)), Hex(want)) << U8(v);
}

TEST(HtmlCssColors, BackgroundAndBorderTable) {
  // Stands for the element's own text colour, which currentcolor must resolve to.
  const TAlphaColor C = 0xFF010203;
  // The last colour in the shorthand wins. In the next line "red" is part of a file name inside
  // url() and must not count as a colour.
  EXPECT_EQ(Hex(ParseCssBackgroundColor(u"url(a.png) red no-repeat blue", C, DC)), "FF0000FF");
  EXPECT_EQ(Hex(ParseCssBackgroundColor(u"url(red.png) no-repeat", C, DC)), Hex(DC));
  EXPECT_EQ(Hex(ParseCssBackgroundColor(u"currentcolor", C, DC)), Hex(C));
  EXPECT_EQ(Hex(ParseCssBackgroundColor(u"linear-gradient(#fff, #000)", C, 0)), "FFFFFFFF");

  THtmlBorderSideColors sides{1, 1, 1, 1};
  // The sides run top, right, bottom, left, as in CSS. Two values serve opposite pairs; with
  // three, the left side takes the second one, lime in the next case.
  ASSERT_TRUE(TryParseCssBorderSideColors(u"red currentcolor", C, sides));
  EXPECT_EQ(sides, (THtmlBorderSideColors{0xFFFF0000, C, 0xFFFF0000, C}));
  ASSERT_TRUE(TryParseCssBorderSideColors(u"red lime blue", C, sides));
  EXPECT_EQ(sides, (THtmlBorderSideColors{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF00FF00}));
  // A refused list must leave the sides untouched. "red 2px" fails only at its second part, so
  // writing sides while reading would show here.
  const THtmlBorderSideColors before = sides;
  EXPECT_FALSE(TryParseCssBorderSideColors(u"red red red red red", C, sides));
  EXPECT_FALSE(TryParseCssBorderSideColors(u"red 2px", C, sides));
  EXPECT_EQ(sides, before);

  struct TBorderColor {
    const char16_t* Value;
    bool Ok;
    TAlphaColor Color;
  };
  const TBorderColor colors[] = {{u"1px solid #00F", true, 0xFF0000FF},
                                 {u"1px solid #12345", true, DC},  // a match that is no colour
                                 {u"2px dotted rgb(1, 2, 3)", true, 0xFF010203},
                                 {u"thin solid Green", true, 0xFF008000},
                                 {u"1px solid", false, DC}};
  for (const TBorderColor& c : colors) {
    // Starts at 0 so that the row without a colour shows the default being written although the
    // call returns false.
    TAlphaColor got = 0;
    EXPECT_EQ(TryExtractCssBorderColor(c.Value, DC, got), c.Ok) << U8(c.Value);
    EXPECT_EQ(Hex(got), Hex(c.Color)) << U8(c.Value);
  }

  struct TWidth {
    const char16_t* Value;
    bool Ok;
    float Width;
  };
  // The width may stand anywhere in the shorthand, and the keywords medium and thick give 3 and 5.
  // Widths in em are refused, as the call has no em base, and so are negative ones. On refusal the
  // default is written to the output.
  const TWidth widths[] = {{u"1px solid red", true, 1}, {u"thick double", true, 5}, {u"solid 0", true, 0},
                           {u"2em solid", false, D},    {u"(2px,", true, 2},      {u"\tmedium", true, 3},
                           {u"-1px solid", false, D},   {u"", false, D}};
  for (const TWidth& w : widths) {
    float got = 0;
    EXPECT_EQ(TryParseCssBorderWidth(w.Value, got, D), w.Ok) << U8(w.Value);
    EXPECT_FLOAT_EQ(got, w.Width) << U8(w.Value);
  }
}

TEST(HtmlCssColors, ChannelReaders) {
  uint8_t b = 0;
  EXPECT_TRUE(TryParseCssAlphaChannel(u"0.5", b));
  EXPECT_EQ(b, 128);
  EXPECT_TRUE(TryParseCssAlphaChannel(u"50%", b));
  EXPECT_EQ(b, 128);
  EXPECT_TRUE(TryParseCssRgbChannel(u"127.5", b));
  EXPECT_EQ(b, 128);
  // Ties go to the even value: 12.5 becomes 12, while 127.5 above became 128. Rounding halves up
  // would give 13 here.
  EXPECT_TRUE(TryParseCssRgbChannel(u"12.5", b));
  EXPECT_EQ(b, 12);
  float h = 0;
  // A hue is brought into 0 up to but not including 360: -90 gives 270, and 720 gives 0.
  EXPECT_TRUE(TryParseCssHue(u"-90", h));
  EXPECT_FLOAT_EQ(h, 270);
  EXPECT_TRUE(TryParseCssHue(u"720deg", h));
  EXPECT_FLOAT_EQ(h, 0);
  // "none" is refused as a hue, though the colour table accepts it as an alpha of 0.
  EXPECT_FALSE(TryParseCssHue(u"none", h));
  float f = 0;
  EXPECT_TRUE(TryParseCssFloat(u" +1.5e2 ", f));
  EXPECT_FLOAT_EQ(f, 150);
  // The whole text must be a plain decimal number. strtof would take "inf", "nan" and "0x10", or
  // stop early at "1e" and "1.5x"; 1e39 lies above the largest float, about 3.4e38.
  for (const char16_t* bad : {u"", u"1e", u"1.5x", u"inf", u"nan", u"0x10", u"1e39", u"."})
    EXPECT_FALSE(TryParseCssFloat(bad, f)) << U8(bad);
}

TEST(HtmlCssColors, GradientTable) {
  // Offsets also fixes how many stops are expected; an empty list goes with each refused gradient.
  struct TCase {
    const char16_t* Value;
    bool Ok;
    float Angle;
    std::vector<float> Offsets;
  };
  // Stops without a position are spread evenly between their neighbours: green and blue between
  // 10% and 70% land on 30% and 50%. A stop never lies before the one ahead of it, so 20% after
  // 50% becomes 50%, and 150% is held at 1.
  const TCase cases[] = {
      {u"linear-gradient(red, blue)", true, 180, {0, 1}},
      {u"linear-gradient(to top right, red, lime 30%, blue)", true, 45, {0, 0.3f, 1}},
      {u"linear-gradient(45deg, red 50%, blue 20%)", true, 45, {0.5f, 0.5f}},
      {u"linear-gradient(red 10%, green, blue, white 70%)", true, 180, {0.1f, 0.3f, 0.5f, 0.7f}},
      {u"linear-gradient(-90deg, red, blue)", true, 270, {0, 1}},
      {u"linear-gradient(0.25turn, red, blue)", true, 180, {0, 1}},
      {u"repeating-linear-gradient(to left, #000 20px, rgba(0, 0, 0, 0.5) 150%)", true, 270, {0, 1}},
      {u"LINEAR-GRADIENT(to bottom left, red, blue)", true, 225, {0, 1}},
      {u"linear-gradient(90deg, red)", false, 90, {}},
      {u"linear-gradient(red, 10px)", false, 180, {}},
      {u"linear-gradient(red, blue", false, 180, {}},
      {u"linear-gradient()", false, 180, {}},
      {u"radial-gradient(red, blue)", false, 180, {}},
  };
  for (const TCase& c : cases) {
    float angle = -1;
    // One stop is put in beforehand to show that the list is emptied even when the gradient is
    // refused. The angle is written in that case too, 90 for "90deg, red", so only the return
    // value tells success.
    std::vector<THtmlLinearGradientStop> stops{{1, 1}};
    EXPECT_EQ(TryParseCssLinearGradient(c.Value, angle, stops), c.Ok) << U8(c.Value);
    EXPECT_FLOAT_EQ(angle, c.Angle) << U8(c.Value);
    // Has to stop the test on a mismatch, because the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ(stops.size(), c.Offsets.size()) << U8(c.Value);
    for (size_t i = 0; i < stops.size(); ++i) EXPECT_NEAR(stops[i].Offset, c.Offsets[i], 1e-6) << U8(c.Value);
  }
  float angle = 0;
  std::vector<THtmlLinearGradientStop> stops;
  ASSERT_TRUE(TryParseCssLinearGradient(u"linear-gradient(#f00, hsl(240, 100%, 50%) 80%)", angle, stops));
  EXPECT_EQ(Hex(stops[0].Color), "FFFF0000");
  EXPECT_EQ(Hex(stops[1].Color), "FF0000FF");
  // At the stop cap a gradient still reads; one stop more makes it unreadable.
  for (const size_t n : {kCssGradientMaxStops, kCssGradientMaxStops + 1}) {
    std::u16string v = u"linear-gradient(to right";
    for (size_t i = 0; i < n; ++i) v += i % 2 ? u", red" : u", blue";
    EXPECT_EQ(TryParseCssLinearGradient(v + u")", angle, stops), n == kCssGradientMaxStops) << n;
    // Past the cap the list comes back empty, not cut off at the cap.
    EXPECT_EQ(stops.size(), n == kCssGradientMaxStops ? n : 0u);
  }
}

// The oracle: tinycss2's CSS Color 3 parser (python3-tinycss2) and the keyword table of
// python3-webcolors judge the names exactly, hexadecimal colours exactly, and the comma syntax
// of the functions within one unit per channel (it rounds differently).
TEST(HtmlCssColors, AgreesWithTinycss2AndWebcolors) {
  ZEF_REQUIRE_PYTHON_MODULE("tinycss2");
  ZEF_REQUIRE_PYTHON_MODULE("webcolors");
  // A fixed seed keeps the values the same from run to run, so a failure can be repeated.
  std::mt19937_64 rng(143);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  std::vector<std::string> values;
  for (int i = 0; i < 400; ++i) {
    static const char* const kDigits = "0123456789abcdefABCDEF";
    static const int kLengths[] = {3, 4, 6, 8};
    std::string h = "#";
    // 22 digits to pick from: ten figures and the six letters in both cases.
    for (int k = kLengths[i % 4]; k > 0; --k) h += kDigits[pick(22)];
    values.push_back(h);
  }
  const auto num = [&](int lo, int hi) {
    const double v = lo + (hi - lo) * static_cast<double>(rng() % 100000) / 100000.0;
    std::ostringstream o;
    // The classic locale keeps the decimal point, whatever locale the process runs under.
    o.imbue(std::locale::classic());
    // About one value in three is whole, the others have up to two decimals.
    o << (pick(3) == 0 ? std::round(v) : std::round(v * 100) / 100);
    return o.str();
  };
  for (int i = 0; i < 400; ++i) {
    // CSS Color 3 has integer channels and hues; percentages and alpha may have decimals.
    const bool pct = pick(2) == 0;
    const auto integer = [&](int lo, int hi) { return std::to_string(lo + pick(hi - lo + 1)); };
    // pct is drawn once per colour, so its three channels are all percentages or all integers; CSS
    // Color 3 does not allow a mix. The ranges reach past both ends to exercise the clamping.
    const auto ch = [&] { return pct ? num(-10, 110) + "%" : integer(-20, 280); };
    const std::string alpha = num(-1, 2);
    switch (i % 4) {
      case 0: values.push_back("rgb(" + ch() + ", " + ch() + ", " + ch() + ")"); break;
      case 1: values.push_back("rgba(" + ch() + "," + ch() + "," + ch() + "," + alpha + ")"); break;
      case 2:
        // Saturation and lightness within 0..100: we clamp them, tinycss2 does not.
        values.push_back("hsl(" + integer(-400, 800) + ", " + num(0, 100) + "%, " + num(0, 100) + "%)");
        break;
      default:
        values.push_back("hsla(" + integer(-400, 800) + "," + num(0, 100) + "%," + num(0, 100) + "%," + alpha + ")");
    }
  }
  zef::test::TTempDir dir;
  std::string in;
  // One value per line: the answers carry no key and are matched by their position alone.
  for (const std::string& v : values) in += v + "\n";
  zef::test::WriteText(dir.File("in.txt"), in);
  const auto r = zef::test::RunProgram({"/usr/bin/python3",
                                        std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/css_colors.py",
                                        dir.File("in.txt"), dir.File("out.txt")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::istringstream out(zef::test::ReadText(dir.File("out.txt")));
  std::string line;
  size_t names = 0, compared = 0;
  // A line is either "name", a keyword and three integer channels, or a kind followed by four
  // channels as fractions, with "none" in place of the first when the value was refused.
  while (std::getline(out, line)) {
    std::istringstream f(line);
    std::string kind, text;
    f >> kind >> text;
    if (kind == "name") {
      unsigned rr, gg, bb;
      f >> rr >> gg >> bb;
      ++names;
      const TAlphaColor want = 0xFF000000u | (rr << 16) | (gg << 8) | bb;
      EXPECT_EQ(Hex(ParseCssColor(U(text), DC)), Hex(want)) << text;
      // Both name tables agree with what the parser of the functions reads.
      TAlphaColor named = 0;
      EXPECT_TRUE(TryParseCssNamedColor(U(text), named)) << text;
      continue;
    }
    // Only lines that are not names advance the counter, so the n-th of them belongs to the n-th
    // value written.
    const std::string value = values[compared++];
    const TAlphaColor got = ParseCssColor(U(value), DC);
    if (text == "none") {
      ADD_FAILURE() << "tinycss2 refuses " << value;
      continue;
    }
    double ch[4];
    // The first channel was read as text because "none" can stand in its place; it is converted
    // only after that check.
    ch[0] = std::stod(text);
    f >> ch[1] >> ch[2] >> ch[3];
    // Put into the order of the answer, red, green, blue, alpha, whereas the packed colour has
    // alpha on top.
    const int ours[4] = {static_cast<int>((got >> 16) & 255), static_cast<int>((got >> 8) & 255),
                         static_cast<int>(got & 255), static_cast<int>(got >> 24)};
    const bool exact = value[0] == '#';
    for (int k = 0; k < 4; ++k) {
      // The other parser may leave a channel outside 0 to 1, as with rgb(280, ...), while ours are
      // already clamped.
      const double theirs = std::clamp(ch[k], 0.0, 1.0) * 255;
      if (exact) EXPECT_EQ(ours[k], static_cast<int>(std::lround(theirs))) << value << " channel " << k;
      else EXPECT_NEAR(ours[k], theirs, 1.0) << value << " channel " << k;
    }
  }
  // Guards against a keyword table that came out short: every name read could agree and the test
  // would still have covered too little.
  EXPECT_EQ(names, 147u);
  // Each value must have had its answer; without this, output that broke off early would pass.
  EXPECT_EQ(compared, values.size());
}

}  // namespace uHtmlViewerStyles_Values_test
