// CSS property values: font sizes, families and the font shorthand, line heights, urls and
// background size, repeat and position, box shadows; intrinsic sizes, flex, alignment, grid
// placement, aspect ratio, box sides and list styles; transforms, origins, clips and filters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerStyles_Properties_test {

using zef::test::html::U8;

// Passed as the fallback value: getting it back shows that the parser could not read the text. It
// lies far from every expected result, including the negative line height of -2 below.
constexpr float D = -777;

TEST(HtmlCssFonts, FontSizeLegacySizeAndFamilies) {
  struct TSize {
    const char16_t* Value;
    float Default, Parent, Expected;
  };
  // Relative words use a factor of 1.2: larger makes 20 into 24, smaller makes 12 into 10, and a
  // size of 1 gets no smaller. Percentages and em count from the parent size. When that is 0, em
  // counts from Default, and from 16 if that is 0 as well, so 2em gives 20 and 32. The absolute
  // word medium ignores the parent.
  const TSize sizes[] = {{u"medium", 0, 40, 16},   {u"smaller", 0, 12, 10}, {u"smaller", 0, 1, 1},
                         {u"larger", 0, 20, 24},   {u"150%", 0, 20, 30},      {u"2em", 0, 0, 32},
                         {u"2em", 10, 0, 20},      {u"XX-Large", 0, 0, 32},   {u"12pt", 0, 0, 16},
                         {u"", D, 20, D},          {u"big", D, 20, D}};
  for (const TSize& s : sizes)
    EXPECT_FLOAT_EQ(ParseCssFontSize(s.Value, s.Default, s.Parent), s.Expected) << U8(s.Value) << " " << s.Parent;

  // Signed sizes count from 3; every size is kept within 1 to 7; text after the digits is ignored.
  const std::pair<const char16_t*, float> legacy[] = {
      {u"3", 16},  {u"7", 48},  {u"0", 10},   {u"8", 48},  {u"x", D},   {u"+2", 24},  {u" 1 ", 10}, {u"-1", 13},
      {u"-5", 10}, {u"+9", 48}, {u"4px", 18}, {u"+", D},   {u"", D},    {u"+ 1", D},  {u"99999999999", 48}};
  // For example "+2" is 3 + 2 = 5, which is 24 px, and "-5" comes to -2, is raised to 1 and gives
  // 10 px. A sign must be followed directly by a digit, or the fallback is returned. A number too
  // large for 32 bits ends at size 7 instead of wrapping round.
  for (const auto& [v, want] : legacy) EXPECT_FLOAT_EQ(LegacyFontSizeToPx(v, D), want) << U8(v);

  // Duplicates are found without regard to case, and the first spelling wins: "Arial, ARIAL" gives
  // "Arial". Empty entries are dropped and the quotes of ordinary names removed. The order of the
  // rest is kept, since it decides which font is tried first.
  const std::pair<const char16_t*, const char*> families[] = {
      {u"'Arial'", "Arial"},
      {u"Arial, ARIAL", "Arial"},
      {u"Georgia,,serif", "Georgia, serif"},
      {u"Arial, 'Helvetica Neue', arial, sans-serif", "Arial, Helvetica Neue, sans-serif"},
      {u" , ", ","},
      {u"", ""},
      // A quoted generic keyword is a family name and stays apart from the generic.
      {u"Verdana, 'sans-serif', sans-serif", "Verdana, \"sans-serif\", sans-serif"},
      {u"\"Serif\", ' monospace '", "\"Serif\", \"monospace\""},
      {u"'Sans'", "Sans"},
      // A lone family installed only through a stand-in stays quoted, apart from the one the text
      // layer hands out under that name; in a list, or installed, it needs no quotes.
      {u"Segoe UI", "\"Segoe UI\""},
      {u"'Consolas', consolas", "\"Consolas\""},
      {u"Segoe UI, Arial", "Segoe UI, Arial"},
      {u"Times New Roman", "Times New Roman"}};
  for (const auto& [v, want] : families) EXPECT_EQ(U8(NormalizeCssFontFamilyList(v)), want) << U8(v);

  // Decides which word of a font shorthand is the size. A size may carry its line height behind a
  // solidus, as in "12px/1.5".
  for (const char16_t* yes : {u"12px", u"1.5EM", u"larger", u"12px/1.5", u"calc(1px)", u"50%"})
    EXPECT_TRUE(IsCssFontSizeToken(yes)) << U8(yes);
  // A bare number is refused, since it could equally be a weight such as 700, and so is a number
  // with an unknown unit.
  for (const char16_t* no : {u"12", u"bold", u"12qz", u""}) EXPECT_FALSE(IsCssFontSizeToken(no)) << U8(no);
}

TEST(HtmlCssFonts, FontShorthandTable) {
  // StartSize and StartBold go into the style before the call; the other columns are what is
  // expected afterwards.
  struct TCase {
    const char16_t* Value;
    float StartSize;
    bool StartBold;
    bool Italic, Bold;
    float Size, LineHeight;
    bool Unitless;
    float Multiplier;
    const char* Family;
  };
  // Words before the size set slant and weight; 700 counts as bold and 300 does not. The line
  // height is worked out from the new size: with a start of 10, 150% makes 15 and 2em then makes
  // 30, not 20. A size resets a line height that is not given to 0, which also stands for normal,
  // so an explicit zero needs a value of its own. Sizes end at 144. Without a size the whole
  // shorthand is dropped.
  const TCase cases[] = {
      {u"italic bold 12px/30px Georgia", 16, false, true, true, 12, 30, false, 0, "Georgia"},
      {u"700 16px Arial", 16, false, false, true, 16, 0, false, 0, "Arial"},
      {u"normal 16px Arial", 16, true, false, true, 16, 0, false, 0, "Arial"},
      {u"14px Arial", 16, false, false, false, 14, 0, false, 0, "Arial"},
      {u"bold Arial", 16, false, false, false, 16, 5, true, 2, "Times New Roman"},  // nothing changes
      // A size of 0 is a size (drawn at the least one), unitless too; so is a line height of 0.
      {u"0px Arial", 16, false, false, false, 1, 0, false, 0, "Arial"},
      {u"0/0 a", 16, false, false, false, 1, kHtmlZeroLineHeightPx, false, 0, "a"},
      {u"05px Arial", 16, false, false, false, 5, 0, false, 0, "Arial"},
      {u"200px Arial", 16, false, false, false, 144, 0, false, 0, "Arial"},
      {u"12px/1.5 Arial", 12, false, false, false, 12, 18, true, 1.5f, "Arial"},
      {u"small-caps 300 x-large/normal 'Open Sans', serif", 16, false, false, false, 24, 0, false, 0,
       "Open Sans, serif"},
      {u"oblique 150% / 2em monospace", 10, false, true, false, 15, 30, false, 0, "monospace"},
      {u"12px", 16, false, false, false, 12, 0, false, 0, "Times New Roman"},
  };
  for (const TCase& c : cases) {
    THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
    s.FontSize = c.StartSize;
    s.Bold = c.StartBold;
    // The line height fields start with values that no row with a size expects, so a field that is
    // not reset shows up. The "bold Arial" row expects exactly these values back.
    s.LineHeight = 5;
    s.LineHeightIsUnitless = true;
    s.LineHeightMultiplier = 2;
    ApplyCssFontShorthand(c.Value, s);
    EXPECT_EQ(s.Italic, c.Italic) << U8(c.Value);
    // The shorthand can add bold but does not take it away: a style that starts bold stays so
    // under "normal 16px Arial".
    EXPECT_EQ(s.Bold, c.Bold || c.StartBold) << U8(c.Value);
    EXPECT_FLOAT_EQ(s.FontSize, c.Size) << U8(c.Value);
    EXPECT_FLOAT_EQ(s.LineHeight, c.LineHeight) << U8(c.Value);
    EXPECT_EQ(s.LineHeightIsUnitless, c.Unitless) << U8(c.Value);
    EXPECT_FLOAT_EQ(s.LineHeightMultiplier, c.Multiplier) << U8(c.Value);
    // A value without a family, such as "12px", leaves the starting family in place.
    EXPECT_EQ(U8(s.FontFamily), c.Family) << U8(c.Value);
  }
}

TEST(HtmlCssFonts, LineHeightAndUrls) {
  // A bare number is a multiplier up to 10 and a pixel height at 12, so with a font size of 16,
  // "10" gives 160 but "12" gives 12. Percentages and em also count from the font size. A negative
  // number comes back unmultiplied, and words give the fallback.
  const std::pair<const char16_t*, float> heights[] = {
      {u"1.5", 24}, {u"12", 12}, {u"10", 160}, {u"150%", 24}, {u"2em", 32}, {u"20px", 20},
      {u"1rem", 16}, {u"12pt", 16}, {u"normal", D}, {u"", D}, {u"tall", D}, {u"-2", -2}};
  for (const auto& [v, want] : heights) EXPECT_FLOAT_EQ(ParseCssLineHeight(v, 16, D), want) << U8(v);
  // With no font size there is nothing for em to count from, so the fallback is returned.
  EXPECT_FLOAT_EQ(ParseCssLineHeight(u"2em", 0, D), D);
  struct TUnitless {
    const char16_t* Value;
    bool Ok;
    float Multiplier;
  };
  // Must agree with ParseCssLineHeight: "12" is read as pixels there and so is not unitless here.
  // Zero, a number without a leading digit and a decimal comma are refused too.
  for (const TUnitless& u : {TUnitless{u"1.5", true, 1.5f}, TUnitless{u"12", false, 0}, TUnitless{u".5", false, 0},
                             TUnitless{u"1,5", false, 0}, TUnitless{u"20px", false, 0}, TUnitless{u"0", false, 0}}) {
    // Starts at 9 to show that a refused value sets the multiplier to 0 instead of leaving it
    // alone.
    float m = 9;
    EXPECT_EQ(IsUnitlessCssLineHeight(u.Value, m), u.Ok) << U8(u.Value);
    EXPECT_FLOAT_EQ(m, u.Multiplier) << U8(u.Value);
  }
  // The url may stand anywhere in the value, and its surrounding quotes and blanks are removed.
  // The first closing parenthesis ends an unquoted url, which is why "url(a(b).png)" gives "a(b".
  const std::pair<const char16_t*, const char*> urls[] = {{u"url('a b.png')", "a b.png"},
                                                          {u"URL( 'x.png' )", "x.png"},
                                                          {u"red url(\"q.gif\") no-repeat", "q.gif"},
                                                          {u"url(a(b).png)", "a(b"},
                                                          {u"none", ""}};
  for (const auto& [v, want] : urls) EXPECT_EQ(U8(ExtractCssUrl(v)), want) << U8(v);

  // The attributes are added one after the other to the same node, so each check sees the earlier
  // ones as well.
  THtmlNode td(hnElement);
  td.TagName = u"td";
  EXPECT_EQ(U8(BackgroundImageFromAttributes(&td)), "");
  td.Attributes.Add(u"data-background", u" plain.png ");
  EXPECT_EQ(U8(BackgroundImageFromAttributes(&td)), "plain.png");
  td.Attributes.Add(u"data-bg", u"url(bg.png)");
  // With both attributes present data-bg wins over data-background, and its url() wrapper is taken
  // off.
  EXPECT_EQ(U8(BackgroundImageFromAttributes(&td)), "bg.png");
  // A null node is allowed and gives an empty text.
  EXPECT_EQ(U8(BackgroundImageFromAttributes(nullptr)), "");
}

TEST(HtmlCssBackgrounds, SizeRepeatAndShorthandSize) {
  struct TSize {
    const char16_t* Value;
    THtmlBackgroundSizeKind Kind;
    bool HasW, HasH;
    float WPct, HPct, WPx, HPx;
  };
  // The record starts with width 7 px and height 9 % so that "cover" shows what it keeps.
  const TSize sizes[] = {{u"50% auto", mbsAuto, true, false, 50, 0, 0, 0},
                         {u"2000%", mbsAuto, true, false, 1000, 0, 0, 0},
                         {u"-5px", mbsAuto, false, false, 0, 0, 0, 0},
                         {u"cover", mbsCover, false, true, 0, 9, 7, 0},
                         {u"CONTAIN !important", mbsContain, false, true, 0, 9, 7, 0},
                         {u"auto 20px", mbsAuto, false, false, 0, 0, 0, 20},
                         {u"2em 10%", mbsAuto, false, true, 0, 10, 2, 0}};
  for (const TSize& c : sizes) {
    // A fresh style for each row, so that no row depends on the one before.
    THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
    s.BackgroundWidthPx = 7;
    s.HasBackgroundHeightPercent = true;
    s.BackgroundHeightPercent = 9;
    ApplyCssBackgroundSize(c.Value, s);
    EXPECT_EQ(s.BackgroundSize, c.Kind) << U8(c.Value);
    EXPECT_EQ(s.HasBackgroundWidthPercent, c.HasW) << U8(c.Value);
    EXPECT_EQ(s.HasBackgroundHeightPercent, c.HasH) << U8(c.Value);
    EXPECT_FLOAT_EQ(s.BackgroundWidthPercent, c.WPct) << U8(c.Value);
    EXPECT_FLOAT_EQ(s.BackgroundHeightPercent, c.HPct) << U8(c.Value);
    EXPECT_FLOAT_EQ(s.BackgroundWidthPx, c.WPx) << U8(c.Value);
    EXPECT_FLOAT_EQ(s.BackgroundHeightPx, c.HPx) << U8(c.Value);
  }
  // The size is what follows the solidus outside quotes and parentheses, so the one in 'x/y' does
  // not count. Reading stops at the first word that cannot belong to the size: "cover 20px" gives
  // only "cover", and "repeat" gives nothing.
  const std::pair<const char16_t*, const char*> shorthand[] = {
      {u"url(a/b.png) center / 50% auto no-repeat", "50% auto"},
      {u"center / cover 20px", "cover"},
      {u"url('x/y') 'a/b' left top", ""},
      {u"left/ 10px", "10px"},
      {u"center / repeat", ""}};
  for (const auto& [v, want] : shorthand) EXPECT_EQ(U8(ExtractBackgroundShorthandSize(v)), want) << U8(v);

  // Two words are read as horizontal, then vertical: "repeat no-repeat" repeats along x only.
  // Words not known here and an empty value return the second argument, which is also how "space"
  // gets mbrRepeatX.
  const std::pair<const char16_t*, THtmlBackgroundRepeatKind> repeats[] = {
      {u"repeat no-repeat", mbrRepeatX}, {u"no-repeat repeat", mbrRepeatY}, {u"url(x.png) no-repeat", mbrNoRepeat},
      {u"REPEAT-Y", mbrRepeatY},         {u"space", mbrRepeatX},            {u"", mbrRepeatX}};
  for (const auto& [v, want] : repeats) EXPECT_EQ(ParseCssBackgroundRepeat(v, mbrRepeatX), want) << U8(v);
}

TEST(HtmlCssBackgrounds, PositionTable) {
  struct TCase {
    // X and Y are the expected kinds. The four flags tell whether an offset exists and in which
    // unit, because an offset of 0, as in "0%", differs from having none.
    const char16_t* Value;
    THtmlBackgroundPositionKind X, Y;
    bool XPct, YPct, XPx, YPx;
    float XPercent, YPercent, XPixels, YPixels;
  };
  // Keywords choose their axis themselves, so "top left" and "bottom 10% right" work in either
  // order, and a number after a keyword is the offset from that edge. An axis that is not
  // mentioned becomes center. Percentages are limited to 100, so "150%" is stored as 100.
  const TCase cases[] = {
      {u"left", mbpLeft, mbpCenter, false, false, false, false, 0, 0, 0, 0},
      {u"top", mbpCenter, mbpTop, false, false, false, false, 0, 0, 0, 0},
      {u"center", mbpCenter, mbpCenter, false, false, false, false, 0, 0, 0, 0},
      {u"25% 75%", mbpLeft, mbpTop, true, true, false, false, 25, 75, 0, 0},
      {u"0%", mbpLeft, mbpCenter, true, false, false, false, 0, 0, 0, 0},
      {u"50% 100%", mbpCenter, mbpRight, true, true, false, false, 50, 100, 0, 0},
      {u"right 10px bottom 20px", mbpRight, mbpBottom, false, false, true, true, 0, 0, 10, 20},
      {u"bottom 10% right", mbpRight, mbpBottom, false, true, false, false, 0, 10, 0, 0},
      {u"top left", mbpLeft, mbpTop, false, false, false, false, 0, 0, 0, 0},
      {u"150%", mbpRight, mbpCenter, true, false, false, false, 100, 0, 0, 0},
      {u"10px 2em", mbpLeft, mbpTop, false, false, true, true, 0, 0, 10, 2},
      {u"url(top.png)", mbpCenter, mbpTop, false, false, false, false, 0, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
    ApplyCssBackgroundPosition(c.Value, s);
    EXPECT_EQ(s.BackgroundPositionX, c.X) << U8(c.Value);
    EXPECT_EQ(s.BackgroundPositionY, c.Y) << U8(c.Value);
    EXPECT_EQ(s.HasBackgroundPositionXPercent, c.XPct) << U8(c.Value);
    EXPECT_EQ(s.HasBackgroundPositionYPercent, c.YPct) << U8(c.Value);
    EXPECT_EQ(s.HasBackgroundPositionXPx, c.XPx) << U8(c.Value);
    EXPECT_EQ(s.HasBackgroundPositionYPx, c.YPx) << U8(c.Value);
    EXPECT_FLOAT_EQ(s.BackgroundPositionXPercent, c.XPercent) << U8(c.Value);
    EXPECT_FLOAT_EQ(s.BackgroundPositionYPercent, c.YPercent) << U8(c.Value);
    EXPECT_FLOAT_EQ(s.BackgroundPositionXPx, c.XPixels) << U8(c.Value);
    EXPECT_FLOAT_EQ(s.BackgroundPositionYPx, c.YPixels) << U8(c.Value);
  }
  // Cut at its solidus and no keyword is left: nothing changes.
  THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
  ApplyCssBackgroundPosition(u"url(img/top.png)", s);
  // Compares the whole style, so a change to any field that takes part in the comparison would be
  // noticed, not just the positions.
  EXPECT_TRUE(s == DefaultHtmlResolvedStyle());
  // Object positions follow the same rules on their own fields.
  ApplyCssObjectPosition(u"right 10px top", s);
  // The style is still at its defaults here, so these values can only come from the object
  // position.
  EXPECT_EQ(s.ObjectPositionX, mbpRight);
  EXPECT_TRUE(s.HasObjectPositionXPx);
  EXPECT_FALSE(s.HasObjectPositionXPercent);
  EXPECT_FLOAT_EQ(s.ObjectPositionXPx, 10);
  EXPECT_EQ(s.ObjectPositionY, mbpTop);
  // The background position keeps its default of mbpAuto, which proves that the two properties do
  // not share fields.
  EXPECT_EQ(s.BackgroundPositionX, mbpAuto);
}

TEST(HtmlCssBackgrounds, BoxShadowVisibility) {
  // One visible layer of the list is enough. A layer is visible when it has some length other than
  // zero and its color is not fully transparent; without a color it counts as visible. In the
  // two-layer row the first color has an alpha of 0, but the second, with 0.2, decides. A color
  // alone has no lengths and draws nothing.
  const std::pair<const char16_t*, bool> cases[] = {
      {u"0 0 0 black", false},      {u"2px 2px transparent", false}, {u"2px 2px rgba(0,0,0,0)", false},
      {u"2px 2px 4px", true},       {u"inset 0 0 3px red", true},    {u"none, 0 0 5px", true},
      {u"", false},                 {u"NONE !important", false},     {u"red", false},
      {u"1px 1px #0000, 0 0 1px rgba(0, 0, 0, 0.2)", true},         {u"px 2px", true}};
  for (const auto& [v, want] : cases) EXPECT_EQ(HasVisibleCssBoxShadow(v), want) << U8(v);
}

TEST(HtmlCssLayout, IntrinsicSizesAndFlex) {
  // The same record is used for all calls, so each result also shows that nothing of the one
  // before remains.
  THtmlIntrinsicSizeSpec spec;
  ASSERT_TRUE(TryParseCssIntrinsicSize(u"fit-content(300px)", spec, 800));
  EXPECT_EQ(spec, (THtmlIntrinsicSizeSpec{misFitContent, 300, 0, false}));
  ASSERT_TRUE(TryParseCssIntrinsicSize(u"fit-content(40%)", spec, 800));
  // The percentage is stored as it stands: neither the 300 px from before nor 40 % of the 800
  // passed in appears in LimitPx.
  EXPECT_EQ(spec, (THtmlIntrinsicSizeSpec{misFitContent, 0, 40, true}));
  ASSERT_TRUE(TryParseCssIntrinsicSize(u"FIT-CONTENT", spec, 0));
  EXPECT_EQ(spec.Kind, misFitContent);
  ASSERT_TRUE(TryParseCssIntrinsicSize(u"fit-content(-5px)", spec, 0));
  // A negative limit is raised to 0 rather than making the value unreadable.
  EXPECT_EQ(spec.LimitPx, 0);
  ASSERT_TRUE(TryParseCssIntrinsicSize(u"min-content", spec, 0));
  EXPECT_FALSE(TryParseCssIntrinsicSize(u"100px", spec, 0));
  // A failed parse resets the record to its defaults; the min-content from the call before is
  // gone.
  EXPECT_EQ(spec, THtmlIntrinsicSizeSpec{});

  struct TFlex {
    const char16_t* Value;
    float Grow, Shrink, BasisPx, BasisPercent;
    THtmlIntrinsicSizeKind Basis;
  };
  // The record starts with grow 5, shrink 6 and a basis of 7 px.
  const TFlex flex[] = {{u"1", 1, 1, 0, 0, misNone},           {u"2 3", 2, 3, 0, 0, misNone},
                        {u"1 200px", 1, 1, 200, 0, misNone},   {u"2 0 50%", 2, 0, 0, 50, misNone},
                        {u"-1", 0, 1, 0, 0, misNone},          {u"none", 0, 0, 0, 0, misNone},
                        {u"AUTO", 1, 1, 0, 0, misNone},        {u"initial", 0, 1, 0, 0, misNone},
                        {u"max-content", 1, 1, 0, 0, misMaxContent}, {u"x y 2em", 5, 6, 32, 0, misNone},
                        {u"", 5, 6, 7, 0, misNone}};
  for (const TFlex& f : flex) {
    THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
    s.FlexGrow = 5;
    s.FlexShrink = 6;
    s.FlexBasisPx = 7;
    ApplyCssFlexShorthand(f.Value, s);
    EXPECT_FLOAT_EQ(s.FlexGrow, f.Grow) << U8(f.Value);
    EXPECT_FLOAT_EQ(s.FlexShrink, f.Shrink) << U8(f.Value);
    EXPECT_FLOAT_EQ(s.FlexBasisPx, f.BasisPx) << U8(f.Value);
    EXPECT_FLOAT_EQ(s.FlexBasisPercent, f.BasisPercent) << U8(f.Value);
    EXPECT_EQ(s.FlexBasisIntrinsicSize.Kind, f.Basis) << U8(f.Value);
  }
  float factor = 0;
  EXPECT_TRUE(TryParseCssFlexFactor(u"1.5", factor));
  EXPECT_FLOAT_EQ(factor, 1.5f);
  // Only plain decimal numbers are factors: an exponent is refused, and so is a length, which
  // would otherwise be mistaken for a basis.
  for (const char16_t* no : {u"1e2", u"2px", u"auto", u""}) EXPECT_FALSE(TryParseCssFlexFactor(no, factor)) << U8(no);

  THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
  ApplyCssFlexBasis(u"2em", s);
  EXPECT_FLOAT_EQ(s.FlexBasisPx, 32);
  ApplyCssFlexBasis(u"25%", s);
  EXPECT_FLOAT_EQ(s.FlexBasisPercent, 25);
  // Pixels and percent exclude each other: setting one clears the other, so the layout never sees
  // two bases at once.
  EXPECT_FLOAT_EQ(s.FlexBasisPx, 0);
  ApplyCssFlexBasis(u"auto", s);
  EXPECT_FLOAT_EQ(s.FlexBasisPercent, 0);
  // The words may come in any order, and the reverse direction is stored as plain column.
  ApplyCssFlexFlow(u"column-reverse wrap", s);
  EXPECT_EQ(s.FlexDirection, mfdColumn);
  EXPECT_EQ(s.FlexWrap, mfwWrap);
  // When two words set the same thing, the later one wins: wrap is replaced by nowrap.
  ApplyCssFlexFlow(u"wrap row nowrap", s);
  EXPECT_EQ(s.FlexDirection, mfdRow);
  EXPECT_EQ(s.FlexWrap, mfwNoWrap);
}

TEST(HtmlCssLayout, AlignmentTables) {
  // The fallback is baseline so that it can be told from stretch: an empty value returns the
  // fallback, whereas "first" without baseline gives stretch. The words safe and unsafe carry no
  // alignment and are skipped.
  const std::pair<const char16_t*, THtmlFlexAlignItemsKind> items[] = {
      {u"safe center", mfaCenter}, {u"last baseline", mfaBaseline}, {u"first", mfaStretch},
      {u"self-end", mfaEnd},       {u"stretch", mfaStretch},        {u"Left", mfaStart},
      {u"", mfaBaseline}};
  for (const auto& [v, want] : items) EXPECT_EQ(ParseCssItemAlignment(v, mfaBaseline), want) << U8(v);
  // Here stretch has no value of its own and becomes start. Again only the empty value returns the
  // fallback.
  const std::pair<const char16_t*, THtmlFlexJustifyKind> content[] = {
      {u"unsafe space-evenly", mfjSpaceEvenly}, {u"bottom", mfjEnd}, {u"stretch", mfjStart},
      {u"space-between", mfjSpaceBetween},      {u"", mfjCenter}};
  for (const auto& [v, want] : content) EXPECT_EQ(ParseCssContentDistribution(v, mfjCenter), want) << U8(v);
  // One value serves both axes, and a solidus between the two is allowed. A value with nothing
  // before the solidus fills both parts from what follows.
  const std::tuple<const char16_t*, const char*, const char*> place[] = {
      {u"center", "center", "center"}, {u"start end", "start", "end"}, {u"safe center / end", "center", "end"},
      {u"/ end", "end", "end"},        {u"", "", ""}};
  for (const auto& [v, a, b] : place) {
    // Neither starting text is an expected result, so the last row shows that an empty value
    // clears both.
    std::u16string first = u"x", second = u"y";
    SplitCssPlaceShorthand(v, first, second);
    EXPECT_EQ(U8(first), a) << U8(v);
    EXPECT_EQ(U8(second), b) << U8(v);
  }
}

TEST(HtmlCssLayout, GridTables) {
  // End is a line number, or a count of tracks when EndIsSpan is set.
  struct TPair {
    const char16_t* Value;
    int32_t Start, End;
    bool EndIsSpan;
    int32_t Span;
  };
  // Two positive lines give the span as their difference: "1 / 3" makes 2. A negative end counts
  // from the far edge of a grid whose size is not known here, so it is kept and the span stays 1;
  // that also avoids subtracting INT32_MIN, which would overflow. Names and numbers that do not
  // fit 32 bits count as automatic, which is 0.
  const TPair pairs[] = {{u"2", 2, 0, false, 1},          {u"span 3", 0, 0, false, 3},
                         {u"1 / 3", 1, 3, false, 2},      {u"2 / span 2", 2, 2, true, 2},
                         {u"span 2 / 5", 0, 5, false, 2}, {u"1 / -1", 1, -1, false, 1},
                         {u"a / b", 0, 0, false, 1},      {u"span x", 0, 0, false, 1},
                         {u"1 / -2147483648", 1, INT32_MIN, false, 1},
                         {u"1 / 99999999999", 1, 0, false, 1}};
  for (const TPair& p : pairs) {
    // All four outputs start with values that no row expects in that combination, so each one must
    // be written, for unreadable input too.
    int32_t start = 9, end = 9, span = 9;
    bool isSpan = true;
    ParseCssGridLinePair(p.Value, start, end, isSpan, span);
    EXPECT_EQ(start, p.Start) << U8(p.Value);
    EXPECT_EQ(end, p.End) << U8(p.Value);
    EXPECT_EQ(isSpan, p.EndIsSpan) << U8(p.Value);
    EXPECT_EQ(span, p.Span) << U8(p.Value);
  }
  int32_t line = 9;
  bool span = false;
  // A span covers at least one track, so 0 is raised to 1.
  ParseCssGridLine(u"span 0", line, span);
  EXPECT_EQ(line, 1);
  EXPECT_TRUE(span);
  ParseCssGridLine(u"auto", line, span);
  EXPECT_EQ(line, 0);
  EXPECT_FALSE(span);

  THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
  s.GridColumnStart = 4;
  ApplyCssGridArea(u"Header", s);
  // Area names are stored in lower case, so they can be compared directly.
  EXPECT_EQ(U8(s.GridAreaName), "header");
  // A named area replaces placement by lines, so the starting column of 4 must go.
  EXPECT_EQ(s.GridColumnStart, 0);
  // The order is row start, column start, row end, column end; hence rows 1 to 3 and columns 2 to
  // 4, each spanning 2.
  ApplyCssGridArea(u"1 / 2 / 3 / 4", s);
  EXPECT_EQ(U8(s.GridAreaName), "");
  EXPECT_EQ((std::tuple{s.GridRowStart, s.GridRowEnd, s.GridRowEndIsSpan, s.GridRowSpan}), (std::tuple{1, 3, false, 2}));
  EXPECT_EQ((std::tuple{s.GridColumnStart, s.GridColumnEnd, s.GridColumnEndIsSpan, s.GridColumnSpan}),
            (std::tuple{2, 4, false, 2}));
  ApplyCssGridArea(u"3", s);
  EXPECT_EQ(U8(s.GridAreaName), "");
  EXPECT_EQ(s.GridRowStart, 0);
  EXPECT_EQ(s.GridRowSpan, 1);

  ApplyCssGridTemplate(u"\"a a\" 40px \"b b\" 1fr / auto 1fr", s);
  // The areas text keeps everything before the solidus, sizes included, while the rows text holds
  // the sizes alone, one for each quoted row.
  EXPECT_EQ(U8(s.GridTemplateAreasText), "\"a a\" 40px \"b b\" 1fr");
  EXPECT_EQ(U8(s.GridTemplateRowsText), "40px 1fr");
  EXPECT_EQ(U8(s.GridTemplateColumnsText), "auto 1fr");
  ApplyCssGridTemplate(u"none", s);
  EXPECT_EQ(U8(s.GridTemplateColumnsText), "none");
  EXPECT_EQ(U8(s.GridTemplateAreasText), "");
  EXPECT_EQ(U8(s.GridTemplateRowsText), "40px 1fr");
  ApplyCssGridAutoFlow(u"dense", s);
  // "dense" on its own names no direction, so the flow is by rows.
  EXPECT_EQ(s.GridAutoFlow, mgafRow);
  EXPECT_TRUE(s.GridAutoFlowDense);
  ApplyCssGridAutoFlow(u"column dense", s);
  EXPECT_EQ(s.GridAutoFlow, mgafColumn);
  EXPECT_TRUE(s.GridAutoFlowDense);

  struct TRatio {
    const char16_t* Value;
    bool Ok;
    float W, H;
  };
  // A single number is a width over a height of 1. "16/0" is refused, yet leaves 16 in w, so
  // callers may use the outputs only after a true result.
  for (const TRatio& r : {TRatio{u"16 / 9", true, 16, 9}, TRatio{u"1.5", true, 1.5f, 1}, TRatio{u"16/0", false, 16, 0},
                          TRatio{u"auto", false, 0, 0}, TRatio{u"-2", false, 0, 0}}) {
    // Starting at -1 shows that both outputs are written even when the value is refused.
    float w = -1, h = -1;
    EXPECT_EQ(TryParseCssAspectRatio(r.Value, w, h), r.Ok) << U8(r.Value);
    EXPECT_FLOAT_EQ(w, r.W) << U8(r.Value);
    EXPECT_FLOAT_EQ(h, r.H) << U8(r.Value);
  }
}

TEST(HtmlCssLayout, BoxSidesAndListStyles) {
  THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
  // Something other than 0, to show that the shorthand overwrites lengths already there.
  s.MarginTop = s.MarginBottom = 7;
  ApplyCssMarginShorthand(u"0 auto", s);
  // "auto" is kept as a flag with a length of 0, since the length alone could not tell it from a
  // plain zero margin.
  EXPECT_EQ((std::tuple{s.MarginTop, s.MarginBottom, s.MarginLeftAuto, s.MarginRightAuto}),
            (std::tuple{0.0f, 0.0f, true, true}));
  ApplyCssMarginShorthand(u"1px 2px 3px", s);
  // With three values the left side takes the second, the same as the right.
  EXPECT_EQ((std::tuple{s.MarginTop, s.MarginRight, s.MarginBottom, s.MarginLeft}), (std::tuple{1.0f, 2.0f, 3.0f, 2.0f}));
  EXPECT_FALSE(s.MarginLeftAuto);
  // Set by hand, so that the next call has flags to clear.
  s.MarginLeftAuto = s.MarginRightAuto = true;
  // A percentage is kept apart from the length, which it replaces, for the layout to resolve.
  ApplyCssMarginShorthand(u"10% -5%", s);
  EXPECT_EQ((std::tuple{s.MarginTop, s.MarginRight, s.MarginBottom, s.MarginLeft}), (std::tuple{0.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_EQ((std::tuple{s.MarginTopPercent, s.MarginRightPercent, s.MarginBottomPercent, s.MarginLeftPercent}),
            (std::tuple{10.0f, -5.0f, 10.0f, -5.0f}));
  EXPECT_FALSE(s.MarginLeftAuto || s.MarginRightAuto);
  ApplyCssMarginShorthand(u"1em 2px 3px 4px", s);
  // Four values run clockwise from the top, and 1em is 16 px here.
  EXPECT_EQ((std::tuple{s.MarginTop, s.MarginRight, s.MarginBottom, s.MarginLeft}), (std::tuple{16.0f, 2.0f, 3.0f, 4.0f}));
  // Lengths in turn clear the percentages from before; otherwise a side would have both.
  EXPECT_EQ(s.MarginTopPercent + s.MarginRightPercent + s.MarginBottomPercent + s.MarginLeftPercent, 0);

  ApplyCssPaddingShorthand(u"5% 10px", s);
  // Each side holds either a length or a percentage, and the other one is 0.
  EXPECT_EQ((std::tuple{s.PaddingTop, s.PaddingTopPercent, s.PaddingBottomPercent, s.PaddingLeft, s.PaddingLeftPercent,
                        s.PaddingRight}),
            (std::tuple{0.0f, 5.0f, 5.0f, 10.0f, 0.0f, 10.0f}));
  ApplyCssPaddingShorthand(u"-4px", s);
  // Negative padding is raised to 0, unlike margins, which may be negative, as -5 % above shows.
  EXPECT_EQ((std::tuple{s.PaddingTop, s.PaddingRight, s.PaddingBottom, s.PaddingLeft}), (std::tuple{0.0f, 0.0f, 0.0f, 0.0f}));

  ApplyCssInsetShorthand(u"auto 5px", s);
  // An inset of auto means the side is not positioned at all, so the flag is false; a 0 with the
  // flag set would pin the side to the edge.
  EXPECT_EQ((std::tuple{s.HasPositionTop, s.PositionTopPx, s.HasPositionRight, s.PositionRightPx}),
            (std::tuple{false, 0.0f, true, 5.0f}));
  std::u16string a, b;
  // One value serves both ends.
  SplitCssStartEndPair(u"1px", a, b);
  EXPECT_EQ(U8(a) + "|" + U8(b), "1px|1px");
  // Repeated blanks count as one separator, and a third value is ignored.
  SplitCssStartEndPair(u"1px  auto 3px", a, b);
  EXPECT_EQ(U8(a) + "|" + U8(b), "1px|auto");

  THtmlListStyleType kind = mlstDisc;
  EXPECT_TRUE(TryParseCssListStyleShorthand(u"none", kind));
  EXPECT_EQ(kind, mlstNone);
  EXPECT_TRUE(TryParseCssListStyleShorthand(u"Square\tinside", kind));
  EXPECT_EQ(kind, mlstSquare);
  // Without a list style word the result is false and kind keeps its last value, so a caller can
  // pass in the current style directly.
  EXPECT_FALSE(TryParseCssListStyleShorthand(u"url(dot.png) outside", kind));
  EXPECT_EQ(kind, mlstSquare);
  EXPECT_TRUE(TryParseCssListStyleType(u" Upper-Latin ", kind));
  // upper-latin is another name for upper-alpha and shares its value.
  EXPECT_EQ(kind, mlstUpperAlpha);
  EXPECT_FALSE(TryParseCssListStyleType(u"georgian", kind));
}

TEST(HtmlCssEffects, TransformTable) {
  struct TCase {
    const char16_t* Value;
    float Tx, Ty, Sx, Sy, Rot, Kx, Ky;
    bool Result;
  };
  // Functions of one kind add up into one field: translations 10 + 5 = 15, scales 2 x 1.5 = 3 and
  // 2 x 0.5 = 1, and angles are summed. The result is false when nothing is left to do, as when
  // 30deg and -30deg cancel out. A quarter turn and 100 grad are both 90 degrees. matrix() is
  // split into the same fields: (0, 1, -1, 0) is a rotation by 90 with scale 1. A matrix with too
  // few numbers is refused.
  const TCase cases[] = {
      {u"none", 0, 0, 1, 1, 0, 0, 0, false},
      {u"translate(10px, 20px)", 10, 20, 1, 1, 0, 0, 0, true},
      {u"translate(10px 20px) translateX(5px)", 15, 20, 1, 1, 0, 0, 0, true},
      {u"translate(50%)", 0, 0, 1, 1, 0, 0, 0, false},
      {u"scale(2) scale(1.5, 0.5)", 0, 0, 3, 1, 0, 0, 0, true},
      {u"rotate(0.25turn)", 0, 0, 1, 1, 90, 0, 0, true},
      {u"rotate(100grad)", 0, 0, 1, 1, 90, 0, 0, true},
      {u"rotate(3.14159rad)", 0, 0, 1, 1, 179.99985f, 0, 0, true},
      {u"rotate(30deg) rotate(-30deg)", 0, 0, 1, 1, 0, 0, 0, false},
      {u"skew(10deg, 5deg)", 0, 0, 1, 1, 0, 10, 5, true},
      {u"matrix(0, 1, -1, 0, 5, 6)", 5, 6, 1, 1, 90, 0, 0, true},
      {u"matrix(2, 0, 0, 2, 0, 0)", 0, 0, 2, 2, 0, 0, 0, true},
      {u"matrix(1, 0, 0, 1)", 0, 0, 1, 1, 0, 0, 0, false},
      {u"matrix3d(2,0,0,0, 0,3,0,0, 0,0,1,0, 7,8,0,1)", 7, 8, 2, 3, 0, 0, 0, true},
      {u"perspective(100px)", 0, 0, 1, 1, 0, 0, 0, false},
      {u"TRANSLATEY(1em) scaleX(2)", 0, 0, 2, 1, 0, 0, 0, true},
      // Scales whose product a float cannot hold make the transform unreadable.
      {u"scale(1e10) scale(10000000000000000000000000000000) scale(10000000000000000000000000000000)", 0, 0, 1, 1, 0, 0,
       0, false},
  };
  for (const TCase& c : cases) {
    // The 9s must be gone in every row: a false result also writes neutral values, which are scale
    // 1 and 0 for the rest.
    float v[7] = {9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(TryParseCssTransform(c.Value, v[0], v[1], v[2], v[3], v[4], v[5], v[6]), c.Result) << U8(c.Value);
    const float want[7] = {c.Tx, c.Ty, c.Sx, c.Sy, c.Rot, c.Kx, c.Ky};
    // A tolerance is needed because angles from radians and matrices are rounded; the field number
    // in the message follows the order of the want array.
    for (int k = 0; k < 7; ++k) EXPECT_NEAR(v[k], want[k], 1e-3) << U8(c.Value) << " field " << k;
  }
  EXPECT_FLOAT_EQ(ParseCssAngleDeg(u"x", 7), 7);
  EXPECT_FLOAT_EQ(ParseCssAngleDeg(u"xturn", 7), 0);
  // An angle without a unit is taken as degrees.
  EXPECT_FLOAT_EQ(ParseCssAngleDeg(u"-45", 7), -45);
}

TEST(HtmlCssEffects, OriginClipAndFilterTables) {
  struct TOrigin {
    const char16_t* Value;
    float X, Y;
    bool XPct, YPct;
  };
  // An axis that is not given stays at 50 %, so "top" is 50 % across and 0 % down. Two keywords
  // may come in either order, a comma between the values is accepted, and each axis has its own
  // unit flag.
  const TOrigin origins[] = {{u"top", 50, 0, true, true},        {u"right bottom", 100, 100, true, true},
                             {u"bottom left", 0, 100, true, true}, {u"10px 20%", 10, 20, false, true},
                             {u"25%, 75%", 25, 75, true, true},    {u"left", 0, 50, true, true},
                             {u"top 5px", 0, 5, false, false},     {u"", 50, 50, true, true}};
  for (const TOrigin& o : origins) {
    // Starts at 0 and false, so for an empty value the centre of 50 % and 50 % has to be written
    // by the parser.
    float x = 0, y = 0;
    bool xp = false, yp = false;
    TryParseCssTransformOrigin(o.Value, x, y, xp, yp);
    EXPECT_EQ((std::tuple{x, y, xp, yp}), (std::tuple{o.X, o.Y, o.XPct, o.YPct})) << U8(o.Value);
  }

  struct TClip {
    const char16_t* Value;
    bool Ok;
    float T, R, B, L;
    bool TP, RP, BP, LP;
  };
  // One to four values spread over the sides as margins do, each side with its own unit. What
  // follows "round" is a corner radius and does not take part. Other shapes, an empty list and a
  // missing closing parenthesis are refused.
  const TClip clips[] = {{u"inset(10px)", true, 10, 10, 10, 10, false, false, false, false},
                         {u"inset(5% 10px round 4px)", true, 5, 10, 5, 10, true, false, true, false},
                         {u"inset(1px 2px 3px)", true, 1, 2, 3, 2, false, false, false, false},
                         {u"inset(1px 2px 3px 4%)", true, 1, 2, 3, 4, false, false, false, true},
                         {u"circle(50%)", false, 0, 0, 0, 0, false, false, false, false},
                         {u"inset()", false, 0, 0, 0, 0, false, false, false, false},
                         {u"inset(10px", false, 0, 0, 0, 0, false, false, false, false}};
  for (const TClip& c : clips) {
    // Nonzero lengths and set flags at the start show that a refusal clears all eight outputs, so
    // nothing half read is left behind.
    float t = 9, r = 9, b = 9, l = 9;
    bool tp = true, rp = true, bp = true, lp = true;
    EXPECT_EQ(TryParseCssClipPathInset(c.Value, t, r, b, l, tp, rp, bp, lp), c.Ok) << U8(c.Value);
    EXPECT_EQ((std::tuple{t, r, b, l, tp, rp, bp, lp}), (std::tuple{c.T, c.R, c.B, c.L, c.TP, c.RP, c.BP, c.LP}))
        << U8(c.Value);
  }

  struct TFilter {
    const char16_t* Value;
    float Blur, Brightness, Gray;
    bool Ok;
  };
  // Brightness factors multiply, 0.5 x 3 = 1.5, and end at 8; a percentage is a hundredth, so 150%
  // is 1.5. Grayscale does not go above 1. A brightness of 1 is the neutral value, not 0, and
  // every refused row has to end with it.
  const TFilter filters[] = {{u"blur(4px)", 4, 1, 0, true},
                             {u"blur(-2px)", 0, 1, 0, false},
                             {u"brightness(0.5) brightness(3)", 0, 1.5f, 0, true},
                             {u"brightness(20)", 0, 8, 0, true},
                             {u"grayscale(1) grayscale(0.5)", 0, 1, 1, true},
                             {u"grayscale(30%)", 0, 1, 0.3f, true},
                             {u"brightness(150%)", 0, 1.5f, 0, true},
                             {u"brightness(900%)", 0, 8, 0, true},
                             {u"sepia(1)", 0, 1, 0, false},
                             {u"none", 0, 1, 0, false},
                             {u"blur()", 0, 1, 0, false}};
  for (const TFilter& f : filters) {
    float blur = 9, bright = 9, gray = 9;
    EXPECT_EQ(TryParseCssFilter(f.Value, blur, bright, gray), f.Ok) << U8(f.Value);
    EXPECT_NEAR(blur, f.Blur, 1e-6) << U8(f.Value);
    EXPECT_NEAR(bright, f.Brightness, 1e-6) << U8(f.Value);
    EXPECT_NEAR(gray, f.Gray, 1e-6) << U8(f.Value);
  }
  // 400 factors of 8 pass the double range: unreadable, neutral values.
  std::u16string many;
  // The product is 8 to the power of 400, or 2 to the power of 1200, while a double ends just
  // below 2 to the power of 1024. It is refused rather than held at 8, so the limit is not applied
  // factor by factor.
  for (int i = 0; i < 400; ++i) many += u"brightness(8) ";
  float blur = 9, bright = 9, gray = 9;
  EXPECT_FALSE(TryParseCssFilter(many, blur, bright, gray));
  EXPECT_EQ((std::tuple{blur, bright, gray}), (std::tuple{0.0f, 1.0f, 0.0f}));
}

}  // namespace uHtmlViewerStyles_Properties_test
