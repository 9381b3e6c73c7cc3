// Declaration blocks applied to a resolved style, and properties put back to their initial values.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerStyles_Apply_test {

using zef::test::html::U8;

// Colours are packed with alpha in the top byte, so FF there makes this red fully opaque; the same
// layout gives the 0xFF000000 black expected of unset text below.
constexpr TAlphaColor kRed = 0xFFFF0000;
// Include gives back the enlarged set, so the chain builds a constant that whole edge sets can be
// compared with.
constexpr THtmlBorderEdges kAllSides = THtmlBorderEdges{}.Include(hbeTop).Include(hbeRight).Include(hbeBottom).Include(hbeLeft);

// A record whose fields all differ from the initial ones that the resets below touch.
THtmlResolvedStyle Dirty() {
  // Starting from the defaults leaves unlisted fields equal on both sides of the comparison. A
  // field that a reset should clear therefore needs a non-initial value here, or its case cannot
  // tell a reset from no reset at all.
  THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
  s.Display = mdTable;
  s.IsFlexContainer = true;
  s.FlexDirection = mfdColumn;
  // The basis has three forms, intrinsic, pixels and percent, and all are set at once. That lets
  // the table tell flex-basis, which clears all three, from display, which clears pixels and
  // percent but leaves this one.
  s.FlexBasisIntrinsicSize.Kind = misMaxContent;
  s.FlexBasisPx = 5;
  s.FlexBasisPercent = 6;
  s.GridTemplateAreasText = u"a";
  s.GridAreaName = u"x";
  s.FontSize = 30;
  s.FontSizeFromLegacyFontTag = true;
  s.FontFamily = u"Arial";
  s.FontColor = kRed;
  s.BorderWidth = 3;
  // The dashed flag, edge set, side widths, side colours and overall colour are filled together,
  // because resetting a single border property is expected to clear all of them.
  s.BorderDashed = true;
  s.BorderEdges = kAllSides;
  s.BorderSideWidths = {3, 3, 3, 3};
  s.BorderSideColors = {kRed, kRed, kRed, kRed};
  s.BorderColor = kRed;
  s.PositionLeftPx = 1;
  s.PositionTopPx = 2;
  s.PositionRightPx = 3;
  s.PositionBottomPx = 4;
  // The offset and its flag are separate fields, since an offset of 0 can be a real position. A
  // reset has to clear both.
  s.HasPositionLeft = s.HasPositionTop = s.HasPositionRight = s.HasPositionBottom = true;
  s.MarginLeft = 7;
  s.MarginLeftAuto = true;
  // MarginBottom keeps its initial value, so the margin-block case below has just MarginTop to
  // show as changed.
  s.MarginTop = 8;
  // A height of 20 does not fit a multiplier of 2 at font size 30, which would give 60. The
  // mismatch is useful: the font-size case expects 20 to stay, so a reset that recomputed the line
  // height would be caught.
  s.LineHeight = 20;
  s.LineHeightIsUnitless = true;
  s.LineHeightMultiplier = 2;
  return s;
}

// Each case edits one dirty record by hand and resets another through the function, then compares
// the whole records. That catches a field the reset missed as well as one it should have left
// alone.
TEST(HtmlCssReset, EachNameResetsItsOwnFieldsOnly) {
  const THtmlResolvedStyle d = DefaultHtmlResolvedStyle();
  struct TCase {
    const char16_t* Name;
    std::function<void(THtmlResolvedStyle&)> Expect;  // applied to Dirty() to give the wanted record
  };
  const TCase cases[] = {
      {u"flex-basis", [&](auto& s) { s.FlexBasisIntrinsicSize = {}; s.FlexBasisPx = 0; s.FlexBasisPercent = 0; }},
      {u"display", [&](auto& s) {
         // Resetting display also clears the flex and grid state listed here, and the direction
         // returns to row. Sizes, fonts, borders and offsets in the dirty record must survive.
         s.Display = d.Display; s.IsFlexContainer = false; s.FlexDirection = mfdRow;
         s.FlexBasisPx = 0; s.FlexBasisPercent = 0; s.GridTemplateAreasText.clear(); s.GridAreaName.clear();
       }},  // the intrinsic flex basis is not among display's fields
      {u"border-top", [&](auto& s) {
         // Naming one side still clears the border of all four sides; the two cases after this one
         // expect the same for a single side's colour and style.
         s.BorderWidth = 0; s.BorderDashed = false; s.BorderEdges = {}; s.BorderSideWidths = {};
         s.BorderSideColors = {}; s.BorderColor = 0;
       }},
      {u"border-left-color", [&](auto& s) {
         s.BorderWidth = 0; s.BorderDashed = false; s.BorderEdges = {}; s.BorderSideWidths = {};
         s.BorderSideColors = {}; s.BorderColor = 0;
       }},
      {u"border-top-style", [&](auto& s) {
         s.BorderWidth = 0; s.BorderDashed = false; s.BorderEdges = {}; s.BorderSideWidths = {};
         s.BorderSideColors = {}; s.BorderColor = 0;
       }},
      {u"font", [](auto&) {}},
      {u"flex", [](auto&) {}},
      {u"mso-hide", [](auto&) {}},
      {u"COLOR", [](auto&) {}},  // names compare exactly; the applier lowers them
      {u"font-size", [](auto& s) { s.FontSize = 16; s.FontSizeFromLegacyFontTag = false; }},
      {u"color", [&](auto& s) { s.FontColor = d.FontColor; }},
      {u"inset-inline-start", [](auto& s) { s.PositionLeftPx = 0; s.HasPositionLeft = false; }},
      {u"inset-block", [](auto& s) {
         // The block axis is top and bottom, so left and right must keep their 1 and 3 along with
         // their flags.
         s.PositionTopPx = s.PositionBottomPx = 0; s.HasPositionTop = s.HasPositionBottom = false;
       }},
      {u"inset", [](auto& s) {
         s.PositionLeftPx = s.PositionTopPx = s.PositionRightPx = s.PositionBottomPx = 0;
         s.HasPositionLeft = s.HasPositionTop = s.HasPositionRight = s.HasPositionBottom = false;
       }},
      {u"margin-inline-start", [](auto& s) { s.MarginLeft = 0; s.MarginLeftAuto = false; }},
      {u"margin-block", [](auto& s) { s.MarginTop = 0; }},
      {u"grid-area", [](auto& s) { s.GridAreaName.clear(); }},
      {u"grid-template", [](auto& s) { s.GridTemplateAreasText.clear(); }},
      {u"line-height", [](auto& s) { s.LineHeight = 0; s.LineHeightIsUnitless = false; s.LineHeightMultiplier = 0; }},
  };
  for (const TCase& c : cases) {
    // Both records are made anew for each case, so no reset carries over into the next one.
    THtmlResolvedStyle got = Dirty(), want = Dirty();
    ResetCssPropertyToInitial(got, c.Name);
    c.Expect(want);
    // The comparison covers the complete record; on failure the property name is printed, as the
    // loop alone would not show which case broke.
    EXPECT_TRUE(got == want) << U8(c.Name);
  }
}

// Unlike the reset above, this lookup ignores case, as LINE-HEIGHT and Font show.
TEST(HtmlCssReset, InheritableNames) {
  for (const char16_t* n : {u"color", u"LINE-HEIGHT", u"Font", u"visibility", u"list-style-type", u"word-wrap"})
    EXPECT_TRUE(IsInheritableCssProperty(n)) << U8(n);
  // The list-style shorthand is not reported as inheritable although its longhand list-style-type
  // is, and a near miss such as colour gets no match.
  for (const char16_t* n : {u"display", u"border", u"list-style", u"", u"colour"})
    EXPECT_FALSE(IsInheritableCssProperty(n)) << U8(n);
}

// The start style is taken by value, so the declarations change a private copy and a caller can
// reuse its record, as the line height test does with its inherited one.
THtmlResolvedStyle Applied(const char16_t* ABlock, THtmlCssDeclarationPass APass = hcdpAll,
                           THtmlResolvedStyle AStart = DefaultHtmlResolvedStyle()) {
  // The two zeros are the containing width and height. With none given, percentages that need a
  // base fall back on the record's own sizes.
  ApplyCssDeclarations(AStart, ABlock, APass, 0, 0);
  return AStart;
}

// Important and normal declarations can be applied in separate passes over the same block, so a
// caller can let important ones win by running them later.
TEST(HtmlCssApply, PassesAndReadingOfDeclarations) {
  // The normal pass leaves the important declaration out, so the text keeps its initial opaque
  // black.
  EXPECT_EQ(Applied(u"color: red !important", hcdpNormal).FontColor, 0xFF000000u);
  EXPECT_EQ(Applied(u"color: red !IMPORTANT", hcdpImportant).FontColor, kRed);
  EXPECT_EQ(Applied(u"color: red", hcdpImportant).FontColor, 0xFF000000u);
  // With hcdpAll a single pass takes both kinds.
  EXPECT_EQ(Applied(u"color: red !important; font-style: italic", hcdpAll).FontColor, kRed);
  // Skipping an important declaration must not end the pass: the normal one after it still
  // applies.
  EXPECT_TRUE(Applied(u"color: red !important; font-style: italic", hcdpNormal).Italic);
  // A declaration without a colon and an unknown name are skipped; the rest applies.
  const THtmlResolvedStyle s = Applied(u"garbage; foo-bar: 3px; COLOR : Red; ; font-weight: bold");
  // Name and value are both matched without regard to case, and the spaces around the colon are
  // dropped.
  EXPECT_EQ(s.FontColor, kRed);
  EXPECT_TRUE(s.Bold);
  // Custom properties then var().
  const THtmlResolvedStyle v = Applied(u"--main: #ff0000; color: var(--main)");
  EXPECT_EQ(v.FontColor, kRed);
  // The custom property is stored in the style under its full name, dashes included, and var() in
  // a later declaration of the block finds it there.
  ASSERT_EQ(v.CustomPropertyNames.size(), 1u);
  EXPECT_EQ(U8(v.CustomPropertyNames[0]), "--main");
}

TEST(HtmlCssApply, VarPastItsBoundsSkipsTheDeclaration) {
  // Two references to a 60,000-unit value pass the length bound: the value is unreadable and the
  // declaration is skipped, so the width keeps 10 pixels instead of reading the text unsubstituted
  // (which gives a width's default 0).
  std::u16string block = u"width: 10px; --big: " + std::u16string(60000, u'x') + u"; width: var(--big) var(--big)";
  // The two references would expand to 120,000 units. Skipping the declaration leaves the earlier
  // 10px as the last valid width.
  EXPECT_FLOAT_EQ(Applied(block.c_str()).WidthPx, 10);
  // The same shape with a short value is substituted and wins as the later declaration, which
  // shows that the case above fails on size and not on var() itself.
  EXPECT_FLOAT_EQ(Applied(u"width: 10px; --w: 20px; width: var(--w)").WidthPx, 20);
}

// Each block starts from the default style, so a case that needs earlier state sets it up with its
// own leading declarations. Order within a block matters, and many cases exist to pin it down.
TEST(HtmlCssApply, PropertyTable) {
  const THtmlResolvedStyle d = DefaultHtmlResolvedStyle();
  struct TCase {
    const char16_t* Block;
    std::function<bool(const THtmlResolvedStyle&)> Holds;
  };
  // The first two cases differ in order alone: display sets the direction back to row, so
  // flex-direction has to follow it to last. Line height and font size work in either order, since
  // the multiplier is kept and 1.5 times 20 gives 30 both ways. Font sizes are held between 1 and
  // 144.
  const TCase cases[] = {
      {u"flex-direction: column; display: flex", [](auto& s) { return s.IsFlexContainer && s.FlexDirection == mfdRow; }},
      {u"display: flex; flex-direction: column", [](auto& s) { return s.FlexDirection == mfdColumn; }},
      {u"display: inline-block", [](auto& s) { return s.Display == mdBlock && s.IsInlineBlock; }},
      {u"display: inline-block; display: table-cell", [](auto& s) { return s.Display == mdTableCell && !s.IsInlineBlock; }},
      {u"display: grid; display: block", [](auto& s) { return s.Display == mdBlock && s.IsGridContainer; }},
      {u"display: contents", [](auto& s) { return s.Display == mdInline; }},
      {u"flex-wrap: nowrap", [](auto& s) { return s.FlexWrap == mfwNoWrap; }},
      {u"flex-wrap: wrap-reverse", [](auto& s) { return s.FlexWrap == mfwWrap; }},
      {u"line-height: 1.5; font-size: 20px", [](auto& s) { return s.LineHeight == 30 && s.LineHeightIsUnitless; }},
      {u"font-size: 20px; line-height: 1.5", [](auto& s) { return s.LineHeight == 30 && s.LineHeightIsUnitless; }},
      {u"line-height: 1.5; line-height: normal", [](auto& s) { return s.LineHeight == 0 && !s.LineHeightIsUnitless; }},
      {u"mso-line-height-alt: 30px", [](auto& s) { return s.LineHeight == 30; }},
      {u"mso-line-height-alt: 30px; line-height: 12px", [](auto& s) { return s.LineHeight == 12; }},
      {u"font-size: 500px", [](auto& s) { return s.FontSize == 144; }},
      {u"font-size: 0.5px", [](auto& s) { return s.FontSize == 1; }},
      {u"font-weight: 600", [](auto& s) { return s.Bold; }},
      {u"font-weight: BOLD", [](auto& s) { return s.Bold; }},
      {u"font-weight: bold; font-weight: bolder", [](auto& s) { return !s.Bold; }},
      {u"font-weight: 500", [](auto& s) { return !s.Bold; }},
      {u"text-decoration: underline line-through", [](auto& s) { return s.Underline && s.StrikeThrough; }},
      {u"text-decoration: underline; text-decoration-line: none", [](auto& s) { return !s.Underline; }},
      {u"white-space: pre", [](auto& s) { return s.PreserveWhitespace && s.PreserveLineBreaks && s.NoWrapText; }},
      {u"white-space: pre-line", [](auto& s) { return !s.PreserveWhitespace && s.PreserveLineBreaks && !s.NoWrapText; }},
      {u"word-break: break-word", [](auto& s) { return s.WordBreakKind == mwbNormal && s.OverflowWrapKind == mowAnywhere; }},
      {u"border: 2px red", [&](auto& s) { return s.BorderWidth == 0 && s.BorderEdges == THtmlBorderEdges{}; }},
      {u"border: 2px dashed red", [](auto& s) {
         // The side arrays run top, right, bottom, left, so index 3 is the left side.
         return s.BorderWidth == 2 && s.BorderDashed && s.BorderEdges == kAllSides && s.BorderColor == kRed &&
                s.BorderSideWidths == THtmlBorderSideWidths{2, 2, 2, 2} && s.BorderSideColors[3] == kRed;
       }},
      {u"border-top: 3px solid; border: none", [](auto& s) {
         // The shorthand reaches all sides, including one set earlier through its own property.
         return s.BorderWidth == 0 && s.BorderEdges == THtmlBorderEdges{} && s.BorderSideWidths[0] == 0;
       }},
      {u"border-top: 3px solid red", [](auto& s) {
         // Index 1 is the right side, which stays without a width because just the top was
         // declared.
         return s.BorderEdges == THtmlBorderEdges{}.Include(hbeTop) && s.BorderSideWidths[0] == 3 &&
                s.BorderSideColors[0] == kRed && s.BorderSideWidths[1] == 0;
       }},
      {u"border-left-width: 4px; border-left-width: 0", [](auto& s) {
         // Width and edge must agree: a side whose width falls to 0 leaves the edge set as well.
         return s.BorderWidth == 0 && s.BorderSideWidths[3] == 0 && s.BorderEdges == THtmlBorderEdges{};
       }},
      // Each side has a style of its own: a side whose style is none (the initial one) or hidden
      // takes no width, one with a style and no width the medium one; the order does not matter.
      {u"border: 8px solid red; border-left-style: none", [](auto& s) {
         // Only the left style changes, so the other three sides keep their 8.
         return s.BorderSideWidths == THtmlBorderSideWidths{8, 8, 8, 0} && !s.BorderEdges.Contains(hbeLeft);
       }},
      {u"border-width: 8px; border-top-style: solid", [](auto& s) {
         // BorderWidth matches the widest visible side in these cases, here the top, while the 8px
         // of the three sides without a style counts as 0.
         return s.BorderSideWidths == THtmlBorderSideWidths{8, 0, 0, 0} && s.BorderWidth == 8;
       }},
      {u"border-left-style: dotted", [](auto& s) {
         // No width was given, so the medium one, 3 pixels, applies. Dotted sets the dashed flag
         // too.
         return s.BorderSideWidths == THtmlBorderSideWidths{0, 0, 0, 3} && s.BorderDashed;
       }},
      {u"border-top-style: hidden; border-top-width: 4px; border-top-style: double", [](auto& s) {
         // The 4px arrives while the side is hidden and shows as 0 then, but it is remembered and
         // takes effect once the style becomes visible.
         return s.BorderSideWidths == THtmlBorderSideWidths{4, 0, 0, 0} && !s.BorderDashed;
       }},
      {u"border-style: none solid; border-width: 2px 6px", [](auto& s) {
         // Two values mean top and bottom, then right and left. The 2px falls on the sides with
         // style none and vanishes, leaving 6 on right and left.
         return s.BorderSideWidths == THtmlBorderSideWidths{0, 6, 0, 6};
       }},
      {u"border: 2px solid red; border-style: groove bogus", [](auto& s) {
         return s.BorderSideWidths == THtmlBorderSideWidths{2, 2, 2, 2};
       }},
      {u"border: 2px solid red; border: 0 none", [](auto& s) { return s.BorderWidth == 0; }},
      {u"border: 2px solid red; border-left: 4px red", [](auto& s) {
         // The side shorthand also resets what it omits: with no style named, the left falls back
         // to none and its 4px does not show.
         return s.BorderSideWidths == THtmlBorderSideWidths{2, 2, 2, 0};
       }},
      {u"border-width: 2px; border-style: none", [](auto& s) { return s.BorderWidth == 0 && s.BorderEdges == THtmlBorderEdges{}; }},
      // One to four widths spread over the sides as margins are; a side of 0 has no border.
      {u"border: solid red; border-width: 10px 18px", [](auto& s) {
         return s.BorderWidth == 18 && s.BorderEdges == kAllSides && s.BorderSideWidths == THtmlBorderSideWidths{10, 18, 10, 18};
       }},
      {u"border: solid red; border-width: 1px thick 0", [](auto& s) {
         // With three values the left copies the right, so thick, 5 pixels here, lands on both.
         // The bottom's 0 takes it out of the edge set even though its style is solid.
         return s.BorderWidth == 5 && s.BorderSideWidths == THtmlBorderSideWidths{1, 5, 0, 5} &&
                !s.BorderEdges.Contains(hbeBottom) && s.BorderEdges.Contains(hbeLeft);
       }},
      {u"border: solid red; border-width: 0 0 2px 3px", [](auto& s) {
         return s.BorderSideWidths == THtmlBorderSideWidths{0, 0, 2, 3} &&
                s.BorderEdges == THtmlBorderEdges{}.Include(hbeBottom).Include(hbeLeft);
       }},
      {u"border: 3px solid red; border-style: solid none", [](auto& s) {
         // Styles spread over the sides as widths do: solid goes to top and bottom, none to right
         // and left.
         return s.BorderSideWidths == THtmlBorderSideWidths{3, 0, 3, 0} &&
                s.BorderEdges == THtmlBorderEdges{}.Include(hbeTop).Include(hbeBottom);
       }},
      {u"border: 3px solid red; border-style: none none hidden none", [](auto& s) { return s.BorderWidth == 0; }},
      {u"border: 2px solid red; border-width: 0 0", [](auto& s) { return s.BorderWidth == 0 && s.BorderSideWidths[1] == 0; }},
      {u"border: 2px solid red; border-width: 1px bogus", [](auto& s) { return s.BorderSideWidths == THtmlBorderSideWidths{2, 2, 2, 2}; }},
      // Its only side taken away, a border is gone, not drawn all round; another side keeps it.
      {u"border-top: 1px solid red; border-top: none", [](auto& s) { return s.BorderWidth == 0; }},
      {u"border-top: 1px solid red; border-left: 2px solid red; border-top: none", [](auto& s) {
         // BorderWidth moves to the 2 of the remaining left side rather than keeping the removed
         // top's 1.
         return s.BorderWidth == 2 && s.BorderEdges.Contains(hbeLeft) && !s.BorderEdges.Contains(hbeTop);
       }},
      {u"color: red; border-right-color: currentColor", [](auto& s) { return s.BorderSideColors[1] == kRed && s.BorderColor == kRed; }},
      {u"border-radius: 50%", [](auto& s) { return s.BorderRadius == 10000; }},
      {u"border-radius: 4px; border-radius: 49%", [](auto& s) { return s.BorderRadius == 4; }},
      {u"width: 50%", [](auto& s) { return s.WidthPercent == 50 && s.WidthPx == 0; }},
      {u"width: 300px", [](auto& s) { return s.WidthPx == 300 && s.WidthPercent == 0; }},
      {u"width: 300px; width: min-content", [](auto& s) {
         // Pixels, percent and intrinsic keyword are alternatives, so setting one form clears the
         // others; otherwise the old 300 would compete with min-content.
         return s.WidthIntrinsicSize.Kind == misMinContent && s.WidthPx == 0 && s.WidthPercent == 0;
       }},
      {u"max-width: 300px; max-width: none", [](auto& s) { return s.MaxWidthPx == 0; }},
      {u"max-height: 0", [](auto& s) { return s.HasMaxHeightPx && s.MaxHeightPx == 0; }},
      {u"max-height: 10px; max-height: none", [](auto& s) { return !s.HasMaxHeightPx; }},
      {u"min-height: -5px", [](auto& s) { return s.MinHeightPx == 0; }},
      {u"margin-left: 12px; margin-left: auto", [](auto& s) { return s.MarginLeft == 12 && s.MarginLeftAuto; }},
      {u"margin-top: -4px", [](auto& s) { return s.MarginTop == -4; }},
      {u"margin-left: 4px; margin-left: 10%", [](auto& s) { return s.MarginLeft == 0 && s.MarginLeftPercent == 10; }},
      {u"margin-right: 10%; margin-right: 4px", [](auto& s) { return s.MarginRight == 4 && s.MarginRightPercent == 0; }},
      {u"margin-block: 5% -2%", [](auto& s) { return s.MarginTopPercent == 5 && s.MarginBottomPercent == -2; }},
      {u"margin: 3%; margin-top: initial", [&](auto& s) {
         // The initial keyword clears the percent form as well as the pixels, and for the named
         // side alone: the left keeps its 3%.
         return s.MarginTopPercent == 0 && s.MarginTop == d.MarginTop && s.MarginLeftPercent == 3;
       }},
      {u"margin-block: 3px 5px", [](auto& s) { return s.MarginTop == 3 && s.MarginBottom == 5; }},
      {u"padding-inline: 3px 10%", [](auto& s) { return s.PaddingLeft == 3 && s.PaddingRightPercent == 10; }},
      {u"text-align: center; text-align: start", [](auto& s) { return s.TextAlign == mtaCenter; }},
      {u"vertical-align: baseline", [](auto& s) { return s.VerticalAlign == mvaTop; }},
      {u"overflow: hidden; overflow-x: visible", [](auto& s) { return s.OverflowHidden; }},
      {u"overflow-y: clip", [](auto& s) { return s.OverflowHidden; }},
      {u"visibility: hidden; visibility: inherit", [](auto& s) { return s.VisibilityHidden; }},
      {u"opacity: 3", [](auto& s) { return s.Opacity == 1; }},
      {u"opacity: -1", [](auto& s) { return s.Opacity == 0; }},
      {u"transform: rotate(30deg); transform: wobble(2)", [](auto& s) {
         // The later value contains an unknown function, yet the earlier rotation does not
         // survive: the transform goes back to none, with angle 0 and scale 1.
         return !s.HasTransform && s.TransformRotationDeg == 0 && s.TransformScaleX == 1;
       }},
      {u"order: 3; order: x; z-index: -7; z-index: 99999999999", [](auto& s) { return s.FlexOrder == 3 && s.ZIndex == -7; }},
      {u"align-self: center; align-self: auto", [](auto& s) { return !s.HasFlexAlignSelf; }},
      {u"grid-column-start: span 3", [](auto& s) { return s.GridColumnStart == 3; }},
      {u"left: 10px; left: auto; top: 5px", [](auto& s) {
         // The auto keyword clears the flag together with the number, so the left counts as unset
         // rather than as placed at 0.
         return !s.HasPositionLeft && s.PositionLeftPx == 0 && s.HasPositionTop && s.PositionTopPx == 5;
       }},
      {u"position: fixed; float: right; clear: all", [](auto& s) {
         // These values fold into fewer kinds: fixed is stored as absolute, and clear: all as
         // both.
         return s.PositionKind == mpAbsolute && s.FloatKind == mfRight && s.ClearKind == mcBoth;
       }},
      {u"background: url(a.png) red; background: no-repeat", [](auto& s) {
         // The shorthand first clears the parts it does not mention, so image and colour from the
         // earlier declaration are gone.
         return s.BackgroundImageUrl.empty() && s.BackgroundColor == 0 && s.BackgroundRepeat == mbrNoRepeat;
       }},
      {u"background: url(a.png) red", [](auto& s) { return U8(s.BackgroundImageUrl) == "a.png" && s.BackgroundColor == kRed; }},
      {u"color: red; background-color: currentcolor", [](auto& s) { return s.BackgroundColor == kRed; }},
      {u"object-position-x: 10px", [](auto& s) {
         // Setting one axis alone also fills the other with its centred value of 50%.
         return s.ObjectPositionY == mbpCenter && s.HasObjectPositionYPercent && s.ObjectPositionYPercent == 50;
       }},
      {u"display: flex; flex-grow: 2; display: initial", [&](auto& s) {
         // Putting display back to initial takes the flex growth with it, although that was set by
         // a separate property.
         return s.Display == d.Display && !s.IsFlexContainer && s.FlexGrow == 0;
       }},
      {u"display: flex; display: unset", [&](auto& s) { return s.Display == d.Display && !s.IsFlexContainer; }},
      {u"color: red; color: unset", [](auto& s) { return s.FontColor == kRed; }},
      {u"color: red; color: REVERT", [&](auto& s) { return s.FontColor == d.FontColor; }},
      {u"list-style: square inside; list-style-type: bogus", [](auto& s) { return s.ListStyleType == mlstSquare; }},
  };
  // A failing case shows no more than its block text, since the predicate returns a single bool.
  for (const TCase& c : cases) EXPECT_TRUE(c.Holds(Applied(c.Block))) << U8(c.Block);
}

// Two things that depend on other values are checked here: a unitless line height, which must
// track the font size, and percentages, which need a base.
TEST(HtmlCssApply, LineHeightFollowsAFontSizeAndPercentBases) {
  THtmlResolvedStyle inherited = DefaultHtmlResolvedStyle();
  inherited.LineHeightIsUnitless = true;
  inherited.LineHeightMultiplier = 1.2f;
  // This is 1.2 times the default font size of 16, the state a child would take over from its
  // parent.
  inherited.LineHeight = 19.2f;
  // The inherited multiplier is applied to the new size, 1.2 times 10, instead of the stale 19.2
  // being kept.
  EXPECT_FLOAT_EQ(Applied(u"font-size: 10px", hcdpAll, inherited).LineHeight, 12);
  EXPECT_FLOAT_EQ(Applied(u"", hcdpAll, inherited).LineHeight, 16 * 1.2f);  // refreshed even by an empty block
  // mso-line-height-alt only when nothing gave a line height yet.
  THtmlResolvedStyle fixed = DefaultHtmlResolvedStyle();
  // A plain length without the unitless flag; being non-zero, it counts as a line height already
  // given.
  fixed.LineHeight = 14;
  EXPECT_FLOAT_EQ(Applied(u"mso-line-height-alt: 30px", hcdpAll, fixed).LineHeight, 14);

  // Percent bases: the passed containing size, else the record's own width (larger of width and
  // max-width) and height.
  THtmlResolvedStyle own = DefaultHtmlResolvedStyle();
  own.WidthPx = 100;
  own.MaxWidthPx = 400;
  own.HeightPx = 50;
  // With no containing size passed, left takes 10% of the larger of 100 and 400, which is 40. Top
  // and height both use the own height of 50, giving 25 and 100.
  ApplyCssDeclarations(own, u"left: 10%; top: 50%; height: 200%", hcdpAll, 0, 0);
  EXPECT_FLOAT_EQ(own.PositionLeftPx, 40);
  EXPECT_FLOAT_EQ(own.PositionTopPx, 25);
  EXPECT_FLOAT_EQ(own.HeightPx, 100);
  THtmlResolvedStyle passed = DefaultHtmlResolvedStyle();
  // Here the passed 800 by 300 is the base: half of 800 plus 10 is 410, a quarter of 800 is 200,
  // and a tenth of 300 is 30.
  ApplyCssDeclarations(passed, u"width: calc(50% + 10px); right: 25%; bottom: 10%", hcdpAll, 800, 300);
  EXPECT_FLOAT_EQ(passed.WidthPx, 410);
  // Its parts are kept for the containing block the walk finds.
  EXPECT_FLOAT_EQ(passed.WidthExtras[mpeWidth].Percent, 50);
  // Keeping 50% and 10px apart from the resolved 410 allows a new result for another base: a
  // containing width of 600 would give 310.
  EXPECT_FLOAT_EQ(passed.WidthExtras[mpeWidth].Px, 10);
  EXPECT_FLOAT_EQ(passed.PositionRightPx, 200);
  EXPECT_FLOAT_EQ(passed.PositionBottomPx, 30);
}

}  // namespace uHtmlViewerStyles_Apply_test
