// The CSS value parsers under hostile and random input: every routine returns its default or
// False, never a non-finite number and never an exception; huge values stay bounded.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerStyles_Hostile_test {

using zef::test::NoHang;
using zef::test::html::U8;

// Passed as the default to the length parsers, so a result of -777 means the text was not
// readable. It is finite and therefore passes the finiteness checks, and it is an unlikely result
// for any text used here.
constexpr float D = -777;

// Every float the value parsers write into a record.
std::vector<float> RecordFloats(const THtmlResolvedStyle& s) {
  // The list is kept by hand: a float field that is not named here is not looked at by the last
  // check of FeedAll, so a new one has to be added.
  std::vector<float> v = {s.FontSize, s.LineHeight, s.LineHeightMultiplier, s.MarginTop, s.MarginBottom, s.MarginLeft,
                          s.MarginRight, s.PaddingLeft, s.PaddingTop, s.PaddingRight, s.PaddingBottom,
                          s.PaddingLeftPercent, s.PaddingTopPercent, s.PaddingRightPercent, s.PaddingBottomPercent,
                          s.FlexGrow, s.FlexShrink, s.FlexBasisPx, s.FlexBasisPercent, s.FlexBasisIntrinsicSize.LimitPx,
                          s.FlexBasisIntrinsicSize.LimitPercent, s.BackgroundWidthPercent, s.BackgroundHeightPercent,
                          s.BackgroundWidthPx, s.BackgroundHeightPx, s.BackgroundPositionXPercent,
                          s.BackgroundPositionYPercent, s.BackgroundPositionXPx, s.BackgroundPositionYPx,
                          s.ObjectPositionXPercent, s.ObjectPositionYPercent, s.ObjectPositionXPx, s.ObjectPositionYPx,
                          s.PositionLeftPx, s.PositionTopPx, s.PositionRightPx, s.PositionBottomPx};
  // The number of stops varies, so their offsets are added one by one after the fixed fields.
  for (const THtmlLinearGradientStop& st : s.LinearGradientStops) v.push_back(st.Offset);
  return v;
}

// Runs one text through every parser; false names the first one that produced a non-finite
// number or left its stated failure value.
std::string FeedAll(const std::u16string& t) {
  // An empty result means that all checks passed. The order of the calls matters in places,
  // because variables such as f, c and s are reused and carry the result of one routine into the
  // next.
  const auto finite = [](float f) { return std::isfinite(f); };
  // 500 is the length that percentages count against, so 1% reads as 5.
  if (!finite(ParseCssLength(t, D, 500, 16))) return "ParseCssLength";
  if (!finite(ParseCssLengthPx(t, D)) || !finite(ParseCssLength16(t, D))) return "ParseCssLengthPx";
  const float pct = ParseCssPercent(t);
  // Range checks are written as a negated "inside the range". Every comparison with NaN is false,
  // so this form reports a NaN, which "below 0 or above 100" would let through.
  if (!(pct >= 0 && pct <= 100)) return "ParseCssPercent";
  if (!finite(EvaluateCssCalcLength(t, D, 500))) return "EvaluateCssCalcLength";
  const float cp = EvaluateCssCalcPercent(t);
  if (!(cp >= 0 && cp <= 100)) return "EvaluateCssCalcPercent";
  float f = 0;
  // f goes in as 0 and has to come out as D on failure, which shows that the routine writes its
  // default itself.
  if (!TryEvaluateCssMinMaxLength(t, f, D, 500, 16) && f != D) return "TryEvaluateCssMinMaxLength";
  if (!finite(f)) return "TryEvaluateCssMinMaxLength";
  // Here failure means 0, and f still holds the result of the call before, so a routine that
  // returns False without writing is noticed unless that result was 0.
  if (!TryEvaluateCssMinMaxPercent(t, f) && f != 0) return "TryEvaluateCssMinMaxPercent";
  if (!finite(f)) return "TryEvaluateCssMinMaxPercent";
  if (!ParseCalcTerm(500, t, f) && f != 0) return "ParseCalcTerm";
  if (!finite(f) || !finite(CssStrToFloat(ExtractCssNumberText(t), D))) return "CssStrToFloat";
  (void)SplitCssDeclarations(t);
  (void)SplitCssValueTokens(t, true);
  (void)HasCssDeclaration(t, u"color");
  (void)FindTopLevelComma(t);

  THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
  SetCssCustomProperty(s, u"--a", t);
  std::u16string out;
  // The text is also the value of --a, and it can contain var(--a itself, so the property may
  // refer to itself. When that cannot be resolved, the output has to be the input unchanged.
  if (!TryResolveCssVariables(t + u" var(--a) var(--a, x)", s, out) && out != t + u" var(--a) var(--a, x)")
    return "TryResolveCssVariables";

  TAlphaColor c = 0;
  (void)ParseCssColor(t, 1);
  // Calls cast to void have no failure value to compare here; they just have to return. For the
  // Try routines a False has to come with 0 in c, even if the previous call left a colour there.
  if (!TryParseCssHexColor(t, c) && c != 0) return "TryParseCssHexColor";
  if (!TryParseCssColorFunction(t, c) && c != 0) return "TryParseCssColorFunction";
  (void)TryParseCssNamedColor(t, c);
  (void)ParseCssBackgroundColor(t, 2, 3);
  THtmlBorderSideColors sides{};
  (void)TryParseCssBorderSideColors(t, 4, sides);
  // The default colour 5 differs from the 0 used above, so a failure has to hand back the caller's
  // value and not simply clear it.
  if (!TryExtractCssBorderColor(t, 5, c) && c != 5) return "TryExtractCssBorderColor";
  if (!TryParseCssBorderWidth(t, f, D) && f != D) return "TryParseCssBorderWidth";
  if (!finite(f)) return "TryParseCssBorderWidth";
  float angle = 0;
  // Starts with one stop in the list, so a failing parser has to empty it and cannot pass by
  // leaving it alone.
  std::vector<THtmlLinearGradientStop> stops{{1, 1}};
  if (!TryParseCssLinearGradient(t, angle, stops) && !stops.empty()) return "TryParseCssLinearGradient";
  // Holds for both outcomes: the angle has to lie in [0, 360) even when the gradient was refused.
  if (stops.size() > kCssGradientMaxStops || !(angle >= 0 && angle < 360)) return "TryParseCssLinearGradient";
  for (const THtmlLinearGradientStop& st : stops)
    if (!(st.Offset >= 0 && st.Offset <= 1)) return "TryParseCssLinearGradient offsets";
  const float ga = ParseCssGradientAngle(t);
  if (!(ga >= 0 && ga < 360)) return "ParseCssGradientAngle";
  (void)HasVisibleCssBoxShadow(t);

  if (!finite(ParseCssFontSize(t, D, 16)) || !finite(LegacyFontSizeToPx(t, D))) return "ParseCssFontSize";
  if (!finite(ParseCssLineHeight(t, 16, D))) return "ParseCssLineHeight";
  // f still holds the line height read just before, so the 0 expected on failure has to be written
  // by this call.
  if (!IsUnitlessCssLineHeight(t, f) && f != 0) return "IsUnitlessCssLineHeight";
  (void)NormalizeCssFontFamilyList(t);
  (void)ExtractCssUrl(t);
  (void)ExtractBackgroundShorthandSize(t);
  (void)ParseCssBackgroundRepeat(t, mbrRepeat);
  THtmlIntrinsicSizeSpec spec;
  // On failure the record has to equal a freshly made one, with no half-read limit left in it.
  if (!TryParseCssIntrinsicSize(t, spec, 500) && !(spec == THtmlIntrinsicSizeSpec{})) return "TryParseCssIntrinsicSize";
  (void)ParseCssItemAlignment(t, mfaStart);
  (void)ParseCssContentDistribution(t, mfjStart);
  std::u16string a, b;
  SplitCssPlaceShorthand(t, a, b);
  SplitCssStartEndPair(t, a, b);
  int32_t i1 = 0, i2 = 0, i3 = 0;
  bool b1 = false;
  ParseCssGridLinePair(t, i1, i2, b1, i3);
  // i3 went in as 0, so the routine has to write at least 1 there whatever the text says.
  if (i3 < 1) return "ParseCssGridLinePair";
  (void)IsCssGridAreaName(t);
  (void)StripCssQuotedStrings(t);
  float w = 0, h = 0;
  if (!TryParseCssAspectRatio(t, w, h) && !(finite(w) && finite(h))) return "TryParseCssAspectRatio";
  THtmlListStyleType kind = mlstDisc;
  (void)TryParseCssListStyleShorthand(t, kind);

  // Left without values on purpose: the parser has to fill all seven numbers, whether it succeeds
  // or not.
  float tr[7];
  if (!TryParseCssTransform(t, tr[0], tr[1], tr[2], tr[3], tr[4], tr[5], tr[6])) {
    const float neutral[7] = {0, 0, 1, 1, 0, 0, 0};
    // False allows a small distance from the neutral values: 0.01, and 0.011 for the two scale
    // factors. A factor of 1.0105 is 0.0105 away and passes, while 1.02 is reported.
    for (int k = 0; k < 7; ++k)
      if (std::fabs(tr[k] - neutral[k]) > 0.01f + (k >= 2 && k <= 3 ? 0.001f : 0)) return "TryParseCssTransform";
  }
  // Needed after the comparison above as well, because a NaN is never greater than the tolerance
  // and would slip through there.
  for (const float v : tr)
    if (!finite(v)) return "TryParseCssTransform";
  // These flags have no starting value. The inset check below reads all four after a failure, so
  // the parser has to have set them to false.
  bool p1, p2, p3, p4;
  float x = 0, y = 0;
  (void)TryParseCssTransformOrigin(t, x, y, p1, p2);
  if (!finite(x) || !finite(y)) return "TryParseCssTransformOrigin";
  float ins[4];
  if (!TryParseCssClipPathInset(t, ins[0], ins[1], ins[2], ins[3], p1, p2, p3, p4) &&
      (ins[0] != 0 || ins[1] != 0 || ins[2] != 0 || ins[3] != 0 || p1 || p2 || p3 || p4))
    return "TryParseCssClipPathInset";
  for (const float v : ins)
    if (!finite(v)) return "TryParseCssClipPathInset";
  float fb = 0, fr = 0, fg = 0;
  // The neutral filter is 0, 1, 0. The second number went in as 0, so the parser has to write the
  // 1 itself.
  if (!TryParseCssFilter(t, fb, fr, fg) && (fb != 0 || fr != 1 || fg != 0)) return "TryParseCssFilter";
  if (!finite(fb) || !finite(fr) || !(fg >= 0 && fg <= 1)) return "TryParseCssFilter";

  // All routines write into the same record without a reset, so each also meets the values left by
  // those before it.
  ApplyCssFontShorthand(t, s);
  ApplyCssBackgroundSize(t, s);
  ApplyCssBackgroundPosition(t, s);
  ApplyCssObjectPosition(t, s);
  ApplyCssFlexBasis(t, s);
  ApplyCssFlexShorthand(t, s);
  ApplyCssFlexFlow(t, s);
  ApplyCssGridArea(t, s);
  ApplyCssGridTemplate(t, s);
  ApplyCssGridAutoFlow(t, s);
  ApplyCssMarginShorthand(t, s);
  ApplyCssPaddingShorthand(t, s);
  ApplyCssInsetShorthand(t, s);
  // A NaN would pass these two comparisons, but the loop below catches it, since FontSize is in
  // its list.
  if (s.FontSize < 1 || s.FontSize > 144) return "ApplyCssFontShorthand";
  // The values are checked once after all routines, so the message cannot say which of them wrote
  // the bad number.
  for (const float v : RecordFloats(s))
    if (!finite(v)) return "a record field";
  return "";
}

// Builds random texts from pieces of CSS. Purely random characters would seldom spell a function
// name and would be turned down at once; these pieces get further into the parsers, with
// parentheses, units and signs in the wrong places.
class TGarbage {
 public:
  explicit TGarbage(uint64_t seed) : FRng(seed) {}
  std::u16string Text() {
    // Besides names and units there are a lone surrogate, U+FFFF and a no-break space. The numbers
    // sit at the edges of float: 3.4e38 still fits, 1e-45 is about the smallest value above zero,
    // and the long row of nines is too large.
    static const char16_t* const kPieces[] = {
        u"calc(", u"min(", u"max(", u"clamp(", u"var(--a", u"rgb(", u"rgba(", u"hsl(", u"hsla(", u"#", u"url(",
        u"linear-gradient(", u"inset(", u"translate(", u"scale(", u"rotate(", u"matrix(", u"blur(", u"brightness(",
        u"grayscale(", u"fit-content(", u"span ", u")", u"(", u",", u"/", u";", u"'", u"\"", u" ", u"\t", u"%",
        u"px", u"em", u"rem", u"in", u"deg", u"turn", u"rad", u"grad", u"-", u"+", u".", u",5", u"e", u"!important",
        u"none", u"auto", u"center", u"left", u"top", u"bold", u"italic", u"red", u"transparent", u"currentcolor",
        u"inherit", u"round", u"\xD800", u"\xFFFF", u"\x00A0", u"0", u"1", u"12", u"99999999999999999999999999999999999999999",
        u"3.4e38", u"1e-45", u"340282350000000000000000000000000000000"};
    std::u16string t;
    // Gives 0 to 23 pieces, so the empty text comes up too.
    const int n = Pick(24);
    for (int i = 0; i < n; ++i) {
      // About one piece in six is a single ASCII character, which may be a control character or
      // the null character.
      if (Pick(6) == 0) t += static_cast<char16_t>(Pick(0x80));
      else t += kPieces[Pick(static_cast<int>(std::size(kPieces)))];
    }
    return t;
  }

 private:
  // n has to be above 0. The standard fixes the numbers of this generator for a given seed but not
  // those of its distributions, so the plain remainder keeps the texts the same with every
  // standard library.
  int Pick(int n) { return static_cast<int>(FRng() % static_cast<uint64_t>(n)); }
  std::mt19937_64 FRng;
};

TEST(HtmlCssValuesHostile, RandomAndGarbageTextKeepsEveryRoutineInBounds) {
  TGarbage g(143);
  const double start = zef::test::CpuSeconds();
  for (int i = 0; i < 3000; ++i) {
    const std::u16string t = g.Text();
    // Declared outside the macro so that it can be read after it. If FeedAll throws, it stays
    // empty: the exception is reported with its text and the loop goes on, whereas a named routine
    // ends the test.
    std::string failed;
    EXPECT_NO_THROW(failed = FeedAll(t)) << U8(t);
    ASSERT_EQ(failed, "") << U8(t);
  }
  EXPECT_TRUE(NoHang(start));
}

TEST(HtmlCssValuesHostile, OneMegabyteCalc) {
  std::u16string v = u"calc(";
  size_t terms = 0;
  // Each round adds 11 characters to the 5 of "calc(", so the loop ends after 95325 rounds. The
  // expected sum 4 * 95325 + 2 = 381302 is below 2^24, where a float holds each whole number
  // exactly, so the comparison can be exact.
  while (v.size() < (size_t{1} << 20)) {
    v += u"1px + 1% - ";
    ++terms;
  }
  // The last round ends in a minus sign, and the 0px gives it an operand without changing the sum.
  v += u"0px)";
  const double start = zef::test::CpuSeconds();
  // Terms are summed left to right with the sign before each: 1 + 5, then -1 + 5 per pair.
  EXPECT_EQ(ParseCssLength(v, D, 500, 0), 4.0f * static_cast<float>(terms) + 2);
  EXPECT_FLOAT_EQ(ParseCssPercent(v), 0);  // a term without "%" makes the percentage 0
  float f = 0;
  // The same sum inside max() is far above 1px, so it has to come out unchanged.
  EXPECT_TRUE(TryEvaluateCssMinMaxLength(u"max(" + v + u", 1px)", f, D, 500, 0));
  EXPECT_EQ(f, 4.0f * static_cast<float>(terms) + 2);
  EXPECT_TRUE(NoHang(start));
}

TEST(HtmlCssValuesHostile, RgbWithHundredThousandArguments) {
  std::u16string v = u"rgb(";
  for (int i = 0; i < 100000; ++i) v += u"1, ";
  v += u"1)";
  const double start = zef::test::CpuSeconds();
  // A colour with too many arguments is refused as a whole and the default comes back; the first
  // three are not used.
  EXPECT_EQ(ParseCssColor(v, 0x12345678), 0x12345678u);
  // The splitter itself sets no limit: 100000 arguments from the loop and the last one.
  EXPECT_EQ(SplitCssColorFunctionArgs(v).size(), 100001u);
  EXPECT_EQ(FeedAll(v), "");
  EXPECT_TRUE(NoHang(start));
}

TEST(HtmlCssValuesHostile, GradientWithHundredThousandStops) {
  std::u16string v = u"linear-gradient(90deg";
  for (int i = 0; i < 100000; ++i) v += u", red 1%";
  v += u")";
  float angle = 0;
  std::vector<THtmlLinearGradientStop> stops;
  const double start = zef::test::CpuSeconds();
  // Too many stops make the whole gradient fail with an empty list; it is not cut down to the
  // number allowed.
  EXPECT_FALSE(TryParseCssLinearGradient(v, angle, stops));
  EXPECT_TRUE(stops.empty());
  EXPECT_EQ(ParseCssColor(v, 7), 0xFFFF0000u);  // its fallback colour
  EXPECT_EQ(ParseCssBackgroundColor(v, 0, 7), 0xFFFF0000u);
  EXPECT_TRUE(NoHang(start));
}

TEST(HtmlCssValuesHostile, FourHundredDigitNumbers) {
  const std::u16string digits(400, u'9');
  // The same 400 digits without a unit, with units, negative and as a percentage. They are far
  // beyond the range of float, so the expected result is the default and not infinity.
  for (const std::u16string& v : {digits, digits + u"px", u"-" + digits + u"em", digits + u"%", u"1" + digits + u"pt"}) {
    EXPECT_EQ(ParseCssLength(v, D, 500, 16), D) << U8(v);
    EXPECT_EQ(FeedAll(v), "") << U8(v);
  }
  // Digits after the point only: a readable small number.
  EXPECT_NEAR(ParseCssLengthPx(u"0." + digits + u"px", D), 1.0f, 1e-6);
  // One unreadable component is enough to give up the whole colour.
  EXPECT_EQ(ParseCssColor(u"rgb(" + digits + u", 0, 0)", 7), 7u);
  float f = 0;
  EXPECT_FALSE(TryParseCssFloat(digits, f));
  EXPECT_EQ(ParseCssFontSize(digits + u"px", D, 16), D);
}

// Thousands of transform and filter functions, each found and folded in one walk over the text.
TEST(HtmlCssValuesHostile, TwentyThousandTransformAndFilterFunctions) {
  std::u16string transform, filter;
  for (int i = 0; i < 20000; ++i) {
    transform += u"translate(1px, 2px) ";
    filter += u"blur(1px) ";
  }
  const double start = zef::test::CpuSeconds();
  float v[7];
  // Fatal, because v has no starting values and must not be read if the parser did not succeed.
  ASSERT_TRUE(TryParseCssTransform(transform, v[0], v[1], v[2], v[3], v[4], v[5], v[6]));
  // Repeated functions add up: 20000 times 1px across and 20000 times 2px down, small enough to be
  // exact in a float.
  EXPECT_EQ(v[0], 20000);
  EXPECT_EQ(v[1], 40000);
  float blur = 0, bright = 0, gray = 0;
  ASSERT_TRUE(TryParseCssFilter(filter, blur, bright, gray));
  EXPECT_EQ(blur, 20000);
  EXPECT_TRUE(NoHang(start));
}

// Every function left open, and nested far beyond its limit: no crash, no deep recursion, a
// bounded amount of work, and the stated failure values.
TEST(HtmlCssValuesHostile, UnbalancedParenthesesInEveryFunction) {
  const char16_t* const kFunctions[] = {u"calc(", u"min(", u"max(", u"clamp(", u"var(", u"rgb(", u"rgba(", u"hsl(",
                                        u"hsla(", u"url(", u"linear-gradient(", u"inset(", u"translate(", u"matrix(",
                                        u"blur(", u"brightness(", u"fit-content(", u"("};
  const double start = zef::test::CpuSeconds();
  for (const char16_t* fn : kFunctions) {
    std::u16string open, nested, closing;
    // Three shapes for each function: open never closes anything, nested is balanced but 200
    // levels deep, and closing begins with a parenthesis that nothing opened. The fourth text
    // below closes only the innermost of the 1000 open ones.
    for (int i = 0; i < 1000; ++i) open += fn;
    for (int i = 0; i < 200; ++i) nested += std::u16string(fn) + u"1px, ";
    nested += u"1px";
    for (int i = 0; i < 200; ++i) nested += u")";
    for (int i = 0; i < 1000; ++i) closing += std::u16string(u")") + fn + u"1px";
    for (const std::u16string& v : {open, nested, closing, open + u"1px)"}) ASSERT_EQ(FeedAll(v), "") << U8(fn);
  }
  // min() nested beyond its limit reads as unreadable instead of recursing.
  std::u16string deep;
  // Balanced, with 100000 levels, so recursion without a limit would run out of stack.
  for (int i = 0; i < 100000; ++i) deep += u"min(";
  deep += u"1px, 2px";
  for (int i = 0; i < 100000; ++i) deep += u", 3px)";
  EXPECT_EQ(ParseCssLength(deep, D, 0, 0), D);
  std::u16string shallow;
  // Exactly as many levels as are allowed: the innermost compares 1px and 2px, and each level
  // around it compares that 2 with 0px, so 2 comes out.
  for (int i = 0; i < kCssFunctionMaxDepth; ++i) shallow += u"max(";
  shallow += u"1px, 2px";
  for (int i = 0; i < kCssFunctionMaxDepth; ++i) shallow += u", 0px)";
  // At the limit the innermost max() still reads; one level more makes it the default, and the
  // levels around it take their 0px.
  EXPECT_EQ(ParseCssLength(shallow, D, 0, 0), 2);
  // The innermost level now counts as -777, which loses against the 0px one level further out, so
  // 0 travels up to the top.
  EXPECT_EQ(ParseCssLength(u"max(" + shallow + u", 0px)", D, 0, 0), 0);
  EXPECT_TRUE(NoHang(start));
}

}  // namespace uHtmlViewerStyles_Hostile_test
