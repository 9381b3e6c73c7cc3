// Putting a property back to its initial value ("initial", "revert", "unset"): which fields one
// property name governs, shorthands and whole groups included.
#include <string>
#include <string_view>
#include <unordered_map>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"

namespace {

using std::u16string;
using std::u16string_view;
using TStyle = THtmlResolvedStyle;
using TReset = void (*)(TStyle&, const TStyle&);

// Both copy macros rely on parameters named s and d in the function around them: s is the style
// being changed, d the style the values come from. Because d is a parameter and not a fixed
// default, the same copiers serve a reset, which passes the initial style, and "inherit", which
// passes the parent's.
#define ZEF_COPY(F) s.F = d.F
// The slots of WidthExtras sit together behind one id, so a slot cannot be assigned like a field.
// Set swaps this one slot and keeps the others: resetting "width" leaves a mix given for
// "min-width" in place.
#define ZEF_COPY_MIX(SLOT) s.WidthExtras.Set(SLOT, d.WidthExtras[SLOT])
// A group of fields one property sets, all at once.
#define ZEF_COPY_GROUP(T) static_cast<T&>(s) = d

// Display is more than its own field here: the container flags go back with it, and so do the flex
// and grid settings named below. A gap, template or flex factor that an earlier declaration put on
// the same style is therefore overwritten too, and only a later declaration brings it back.
void ResetDisplay(TStyle& s, const TStyle& d) {
  ZEF_COPY(Display); ZEF_COPY(IsInlineBlock); ZEF_COPY(IsInlineTable); ZEF_COPY(IsFlowRoot); ZEF_COPY(IsFlexContainer); ZEF_COPY(FlexDirection);
  ZEF_COPY(FlexWrap); ZEF_COPY(FlexGap); ZEF_COPY(FlexGapPercent); ZEF_COPY(FlexJustify); ZEF_COPY(FlexAlignItems); ZEF_COPY(FlexGrow);
  ZEF_COPY(FlexShrink); ZEF_COPY(FlexBasisPx); ZEF_COPY(FlexBasisPercent); ZEF_COPY(FlexOrder);
  ZEF_COPY(HasFlexAlignSelf); ZEF_COPY(FlexAlignSelf); ZEF_COPY(IsGridContainer); ZEF_COPY(GridAlignContent);
  ZEF_COPY(GridJustifyItems); ZEF_COPY(GridAutoFlow); ZEF_COPY(GridAutoFlowDense); ZEF_COPY(GridColumnGap);
  ZEF_COPY(GridRowGap); ZEF_COPY(GridTemplateColumnsText); ZEF_COPY(GridTemplateRowsText);
  ZEF_COPY(GridTemplateAreasText); ZEF_COPY(GridAutoColumnsText); ZEF_COPY(GridAutoRowsText);
  ZEF_COPY(GridAreaName); ZEF_COPY(GridColumnStart); ZEF_COPY(GridColumnSpan); ZEF_COPY(GridRowStart);
  ZEF_COPY(GridRowSpan); ZEF_COPY(HasGridJustifySelf); ZEF_COPY(GridJustifySelf);
}
// The end and its IsSpan flag are copied as a pair; copying one alone would leave a number from
// one style to be read through the flag of another. "grid-area" runs this function as well, so
// both names cover the same fields.
void ResetGridColumn(TStyle& s, const TStyle& d) {
  ZEF_COPY(GridColumnStart); ZEF_COPY(GridColumnEnd); ZEF_COPY(GridColumnEndIsSpan); ZEF_COPY(GridColumnSpan);
}
void ResetGridRow(TStyle& s, const TStyle& d) {
  ZEF_COPY(GridRowStart); ZEF_COPY(GridRowEnd); ZEF_COPY(GridRowEndIsSpan); ZEF_COPY(GridRowSpan);
}
// The Has flag goes with the value, or a value put back to its initial state would still count as
// one that was given. "place-self" runs this and ResetJustifySelf one after the other.
void ResetAlignSelf(TStyle& s, const TStyle& d) { ZEF_COPY(HasFlexAlignSelf); ZEF_COPY(FlexAlignSelf); }
void ResetJustifySelf(TStyle& s, const TStyle& d) { ZEF_COPY(HasGridJustifySelf); ZEF_COPY(GridJustifySelf); }
// An image can be a URL or a gradient, so both forms are put back. With the URL alone, a gradient
// from an earlier rule would go on being painted.
void ResetBackgroundImage(TStyle& s, const TStyle& d) {
  ZEF_COPY(BackgroundImageUrl); ZEF_COPY(HasLinearGradient); ZEF_COPY(LinearGradientAngleDeg);
  ZEF_COPY(LinearGradientStops);
}
// Keyword, percentages and pixels are kept in separate fields with flags beside them. All are
// copied, so that no form of an earlier size is left standing next to the initial one.
void ResetBackgroundSize(TStyle& s, const TStyle& d) {
  ZEF_COPY(BackgroundSize); ZEF_COPY(HasBackgroundWidthPercent); ZEF_COPY(HasBackgroundHeightPercent);
  ZEF_COPY(BackgroundWidthPercent); ZEF_COPY(BackgroundHeightPercent); ZEF_COPY(BackgroundWidthPx);
  ZEF_COPY(BackgroundHeightPx);
}
// Covers both axes in each of their forms: keyword, percentage and pixels, with the flags that
// tell which one holds. The table uses it for the "-x" and "-y" names too, so either of those puts
// back both axes.
void ResetBackgroundPosition(TStyle& s, const TStyle& d) {
  ZEF_COPY(BackgroundPositionX); ZEF_COPY(BackgroundPositionY); ZEF_COPY(HasBackgroundPositionXPercent);
  ZEF_COPY(HasBackgroundPositionYPercent); ZEF_COPY(HasBackgroundPositionXPx); ZEF_COPY(HasBackgroundPositionYPx);
  ZEF_COPY(BackgroundPositionXPercent); ZEF_COPY(BackgroundPositionYPercent); ZEF_COPY(BackgroundPositionXPx);
  ZEF_COPY(BackgroundPositionYPx);
}
void ResetObjectPosition(TStyle& s, const TStyle& d) {
  ZEF_COPY(ObjectPositionX); ZEF_COPY(ObjectPositionY); ZEF_COPY(HasObjectPositionXPercent);
  ZEF_COPY(HasObjectPositionYPercent); ZEF_COPY(HasObjectPositionXPx); ZEF_COPY(HasObjectPositionYPx);
  ZEF_COPY(ObjectPositionXPercent); ZEF_COPY(ObjectPositionYPercent); ZEF_COPY(ObjectPositionXPx);
  ZEF_COPY(ObjectPositionYPx);
}
// A padding side is stored as pixels and as a percentage, in two fields. Putting back only the
// pixels would let the percentage of an earlier rule live on; the other padding and margin copiers
// pair their fields for the same reason.
void ResetPaddingLeft(TStyle& s, const TStyle& d) { ZEF_COPY(PaddingLeft); ZEF_COPY(PaddingLeftPercent); }
void ResetPaddingTop(TStyle& s, const TStyle& d) { ZEF_COPY(PaddingTop); ZEF_COPY(PaddingTopPercent); }
void ResetPaddingRight(TStyle& s, const TStyle& d) { ZEF_COPY(PaddingRight); ZEF_COPY(PaddingRightPercent); }
void ResetPaddingBottom(TStyle& s, const TStyle& d) { ZEF_COPY(PaddingBottom); ZEF_COPY(PaddingBottomPercent); }
// The left and right margins carry an auto flag besides the two amounts, which the top and bottom
// copiers do not have. It must go back too, or "margin-left: initial" after "auto" would stay
// automatic.
void ResetMarginLeft(TStyle& s, const TStyle& d) {
  ZEF_COPY(MarginLeft); ZEF_COPY(MarginLeftAuto); ZEF_COPY(MarginLeftPercent);
}
void ResetMarginRight(TStyle& s, const TStyle& d) {
  ZEF_COPY(MarginRight); ZEF_COPY(MarginRightAuto); ZEF_COPY(MarginRightPercent);
}
void ResetMarginTop(TStyle& s, const TStyle& d) { ZEF_COPY(MarginTop); ZEF_COPY(MarginTopPercent); }
void ResetMarginBottom(TStyle& s, const TStyle& d) { ZEF_COPY(MarginBottom); ZEF_COPY(MarginBottomPercent); }
// The flag for a given inset, the flag for its unit and both amounts move as one, so flags and
// amounts come from the same style. The four inset copiers differ only in the side.
void ResetInsetLeft(TStyle& s, const TStyle& d) {
  ZEF_COPY(PositionLeftPx); ZEF_COPY(HasPositionLeft); ZEF_COPY(PositionLeftIsPercent); ZEF_COPY(PositionLeftPercent);
}
void ResetInsetTop(TStyle& s, const TStyle& d) {
  ZEF_COPY(PositionTopPx); ZEF_COPY(HasPositionTop); ZEF_COPY(PositionTopIsPercent); ZEF_COPY(PositionTopPercent);
}
void ResetInsetRight(TStyle& s, const TStyle& d) {
  ZEF_COPY(PositionRightPx); ZEF_COPY(HasPositionRight); ZEF_COPY(PositionRightIsPercent);
  ZEF_COPY(PositionRightPercent);
}
void ResetInsetBottom(TStyle& s, const TStyle& d) {
  ZEF_COPY(PositionBottomPx); ZEF_COPY(HasPositionBottom); ZEF_COPY(PositionBottomIsPercent);
  ZEF_COPY(PositionBottomPercent);
}
// Copies the border as a whole: the common colour, width and dash, and the widths, colours, styles
// and set marks kept for the sides. The table sends the names of single sides and parts here as
// well, so resetting one of them puts back the border on all sides. The radius is not part of it.
void ResetBorder(TStyle& s, const TStyle& d) {
  ZEF_COPY(BorderColor); ZEF_COPY(BorderWidth); ZEF_COPY(BorderDashed); ZEF_COPY(BorderEdges);
  ZEF_COPY(BorderSideWidths); ZEF_COPY(BorderSideColors); ZEF_COPY(BorderColorSet);
  ZEF_COPY(BorderSideStyles); ZEF_COPY(BorderDeclaredWidths); ZEF_COPY(BorderWidthSetEdges);
}

using TResetTable = std::unordered_map<u16string, std::vector<TReset>>;

// Built on the first call and only read afterwards; the initialisation of a local static runs once
// even when several threads arrive together. Keys are compared exactly, so a property name has to
// come in lower case to be found.
const TResetTable& ResetTable() {
  static const TResetTable table = [] {
    TResetTable t;
    auto add = [&t](std::initializer_list<const char16_t*> names, std::initializer_list<TReset> resets) {
      // Appends to what the name already has instead of replacing it. That is how a shorthand is
      // put together from several lines: "padding" appears in four of them and ends with four
      // copiers, "padding-inline" in two, "grid-template" in three. Adding a name to one more line
      // extends it without touching the others.
      for (const char16_t* n : names) t[n].insert(t[n].end(), resets.begin(), resets.end());
    };
// Wraps a few copies in a lambda without captures, which converts to the plain function pointer
// TReset. Anything the body needs must therefore come through s and d.
#define ZEF_R(...) [](TStyle& s, const TStyle& d) { __VA_ARGS__; }
    add({u"display"}, {ResetDisplay});
    add({u"flex-direction"}, {ZEF_R(ZEF_COPY(FlexDirection))});
    add({u"flex-wrap"}, {ZEF_R(ZEF_COPY(FlexWrap))});
    add({u"flex-grow"}, {ZEF_R(ZEF_COPY(FlexGrow))});
    add({u"flex-shrink"}, {ZEF_R(ZEF_COPY(FlexShrink))});
    add({u"order"}, {ZEF_R(ZEF_COPY(FlexOrder))});
    add({u"flex-flow"}, {ZEF_R(ZEF_COPY(FlexDirection); ZEF_COPY(FlexWrap))});
    // A basis can be an intrinsic keyword, pixels or a percentage, each in its own field. All
    // three go back, since a leftover of one form would compete with the next value given in
    // another.
    add({u"flex-basis"}, {ZEF_R(ZEF_COPY(FlexBasisIntrinsicSize); ZEF_COPY(FlexBasisPx); ZEF_COPY(FlexBasisPercent))});
    add({u"align-self"}, {ResetAlignSelf});
    add({u"justify-self"}, {ResetJustifySelf});
    // Flex has a single gap with a percentage beside it, grid has one gap for each axis. So "gap"
    // puts back four fields, "column-gap" the flex gap and the grid columns, and "row-gap" the
    // grid rows alone.
    add({u"gap"}, {ZEF_R(ZEF_COPY(FlexGap); ZEF_COPY(FlexGapPercent); ZEF_COPY(GridColumnGap); ZEF_COPY(GridRowGap))});
    add({u"column-gap"}, {ZEF_R(ZEF_COPY(FlexGap); ZEF_COPY(FlexGapPercent); ZEF_COPY(GridColumnGap))});
    add({u"row-gap"}, {ZEF_R(ZEF_COPY(GridRowGap))});
    add({u"justify-content"}, {ZEF_R(ZEF_COPY(FlexJustify))});
    add({u"align-content"}, {ZEF_R(ZEF_COPY(GridAlignContent))});
    add({u"align-items"}, {ZEF_R(ZEF_COPY(FlexAlignItems))});
    add({u"justify-items"}, {ZEF_R(ZEF_COPY(GridJustifyItems))});
    add({u"grid-auto-flow"}, {ZEF_R(ZEF_COPY(GridAutoFlow); ZEF_COPY(GridAutoFlowDense))});
    add({u"grid-auto-columns"}, {ZEF_R(ZEF_COPY(GridAutoColumnsText))});
    add({u"grid-auto-rows"}, {ZEF_R(ZEF_COPY(GridAutoRowsText))});
    // The alignment fields are shared between flex and grid under the names of either. This
    // shorthand joins the same two fields that "align-content" and "justify-content" put back
    // singly, and "place-items" does so for the two item fields.
    add({u"place-content"}, {ZEF_R(ZEF_COPY(GridAlignContent); ZEF_COPY(FlexJustify))});
    add({u"place-items"}, {ZEF_R(ZEF_COPY(FlexAlignItems); ZEF_COPY(GridJustifyItems))});
    add({u"place-self"}, {ResetAlignSelf, ResetJustifySelf});
    add({u"grid-template-columns", u"grid-template"}, {ZEF_R(ZEF_COPY(GridTemplateColumnsText))});
    add({u"grid-template-rows", u"grid-template"}, {ZEF_R(ZEF_COPY(GridTemplateRowsText))});
    add({u"grid-template-areas", u"grid-template"}, {ZEF_R(ZEF_COPY(GridTemplateAreasText))});
    add({u"grid-column"}, {ResetGridColumn});
    add({u"grid-row"}, {ResetGridRow});
    add({u"grid-column-start"}, {ZEF_R(ZEF_COPY(GridColumnStart))});
    add({u"grid-row-start"}, {ZEF_R(ZEF_COPY(GridRowStart))});
    add({u"grid-column-end"}, {ZEF_R(ZEF_COPY(GridColumnEnd); ZEF_COPY(GridColumnEndIsSpan))});
    add({u"grid-row-end"}, {ZEF_R(ZEF_COPY(GridRowEnd); ZEF_COPY(GridRowEndIsSpan))});
    // The area name and the four lines are separate fields, and "grid-area" can set any of them,
    // so the name and both placements go back together.
    add({u"grid-area"}, {ZEF_R(ZEF_COPY(GridAreaName)), ResetGridColumn, ResetGridRow});
    // The two marks beside the size describe where it came from. They are copied with it, so that
    // they speak of the new size and not of the one it replaced.
    add({u"font-size"}, {ZEF_R(ZEF_COPY(FontSize); ZEF_COPY(FontSizeFromLegacyFontTag); ZEF_COPY(FontSizeDeclared))});
    add({u"font-family"}, {ZEF_R(ZEF_COPY(FontFamily))});
    add({u"font-weight"}, {ZEF_R(ZEF_COPY(Bold); ZEF_COPY(FontWeight))});
    add({u"font-style"}, {ZEF_R(ZEF_COPY(Italic))});
    add({u"color"}, {ZEF_R(ZEF_COPY(FontColor))});
    add({u"text-decoration", u"text-decoration-line"}, {ZEF_R(ZEF_COPY(Underline); ZEF_COPY(StrikeThrough))});
    add({u"white-space"}, {ZEF_R(ZEF_COPY(PreserveWhitespace); ZEF_COPY(PreserveLineBreaks); ZEF_COPY(NoWrapText))});
    // The lambda handles the two parts that are a single field; the rest comes from the functions
    // the longhands use. A field added to one of those functions is then covered by the shorthand
    // too.
    add({u"background"},
        {ZEF_R(ZEF_COPY(BackgroundColor); ZEF_COPY(BackgroundRepeat)), ResetBackgroundImage, ResetBackgroundSize,
         ResetBackgroundPosition});
    add({u"background-color"}, {ZEF_R(ZEF_COPY(BackgroundColor))});
    add({u"background-repeat"}, {ZEF_R(ZEF_COPY(BackgroundRepeat))});
    add({u"background-image"}, {ResetBackgroundImage});
    add({u"background-size"}, {ResetBackgroundSize});
    add({u"background-position", u"background-position-x", u"background-position-y"}, {ResetBackgroundPosition});
    add({u"object-fit"}, {ZEF_R(ZEF_COPY(ObjectFit))});
    add({u"object-position", u"object-position-x", u"object-position-y"}, {ResetObjectPosition});
    // In these lines inline-start stands for left, inline-end for right, block-start for top and
    // block-end for bottom. A new alias belongs in the line of each side it governs.
    add({u"padding", u"padding-left", u"padding-inline", u"padding-inline-start"}, {ResetPaddingLeft});
    add({u"padding", u"padding-top", u"padding-block", u"padding-block-start"}, {ResetPaddingTop});
    add({u"padding", u"padding-right", u"padding-inline", u"padding-inline-end"}, {ResetPaddingRight});
    add({u"padding", u"padding-bottom", u"padding-block", u"padding-block-end"}, {ResetPaddingBottom});
    add({u"margin", u"margin-left", u"margin-inline", u"margin-inline-start"}, {ResetMarginLeft});
    add({u"margin", u"margin-top", u"margin-block", u"margin-block-start"}, {ResetMarginTop});
    add({u"margin", u"margin-right", u"margin-inline", u"margin-inline-end"}, {ResetMarginRight});
    add({u"margin", u"margin-bottom", u"margin-block", u"margin-block-end"}, {ResetMarginBottom});
    add({u"text-indent"}, {ZEF_R(ZEF_COPY(TextIndent))});
    add({u"overflow", u"overflow-x", u"overflow-y"}, {ZEF_R(ZEF_COPY(OverflowHidden))});
    add({u"visibility"}, {ZEF_R(ZEF_COPY(VisibilityHidden))});
    add({u"opacity"}, {ZEF_R(ZEF_COPY(Opacity))});
    add({u"isolation"}, {ZEF_R(ZEF_COPY(IsolationIsolate))});
    // Assigns only the base class part of the style that holds the transform. A field added to
    // that base is reset without any change here, and nothing outside it is touched; the next
    // three lines work the same way.
    add({u"transform"}, {ZEF_R(ZEF_COPY_GROUP(THtmlTransformFields))});
    add({u"transform-origin"}, {ZEF_R(ZEF_COPY_GROUP(THtmlTransformOriginFields))});
    add({u"filter"}, {ZEF_R(ZEF_COPY_GROUP(THtmlFilterFields))});
    add({u"clip-path"}, {ZEF_R(ZEF_COPY_GROUP(THtmlClipPathInsetFields))});
    add({u"text-align"}, {ZEF_R(ZEF_COPY(TextAlign); ZEF_COPY(TextAlignFromAlignAttribute); ZEF_COPY(TextAlignLegacy))});
    add({u"direction"}, {ZEF_R(ZEF_COPY(TextDirection))});
    add({u"unicode-bidi"}, {ZEF_R(ZEF_COPY(UnicodeBidiKind))});
    add({u"vertical-align"}, {ZEF_R(ZEF_COPY(VerticalAlign); ZEF_COPY(BaselineShiftKind); ZEF_COPY(BaselineShiftSixteenths); ZEF_COPY(LineEdgeAlign))});
    add({u"text-transform"}, {ZEF_R(ZEF_COPY(TextTransform))});
    add({u"list-style"}, {ZEF_R(ZEF_COPY(ListStyleType); ZEF_COPY(ListMarkerInside))});
    add({u"list-style-type"}, {ZEF_R(ZEF_COPY(ListStyleType))});
    add({u"list-style-position"}, {ZEF_R(ZEF_COPY(ListMarkerInside))});
    add({u"letter-spacing"}, {ZEF_R(ZEF_COPY(LetterSpacing))});
    add({u"word-spacing"}, {ZEF_R(ZEF_COPY(WordSpacing))});
    add({u"tab-size", u"-moz-tab-size"}, {ZEF_R(ZEF_COPY(TabSize); ZEF_COPY(TabSizePx))});
    add({u"word-break"}, {ZEF_R(ZEF_COPY(WordBreakKind))});
    add({u"overflow-wrap", u"word-wrap"}, {ZEF_R(ZEF_COPY(OverflowWrapKind))});
    add({u"hyphens"}, {ZEF_R(ZEF_COPY(Hyphens))});
    add({u"border-collapse"}, {ZEF_R(ZEF_COPY(BorderCollapse))});
    // The initial spacing is 0 as declared, not the record's "none given".
    add({u"border-spacing"}, {ZEF_R((void)d; s.BorderSpacing = 0; s.BorderSpacingVertical = 0)});
    add({u"table-layout"}, {ZEF_R(ZEF_COPY(TableLayoutFixed))});
    add({u"caption-side"}, {ZEF_R(ZEF_COPY(CaptionSideBottom))});
    // The slot for the mix must go with the percentage. If it stayed, the -40 pixels of an earlier
    // "calc(100% - 40px)" would still be in the style after the width itself was put back.
    add({u"width"}, {ZEF_R(ZEF_COPY(WidthIntrinsicSize); ZEF_COPY(WidthPercent); ZEF_COPY(WidthPx); ZEF_COPY_MIX(mpeWidth))});
    add({u"min-width"}, {ZEF_R(ZEF_COPY(MinWidthIntrinsicSize); ZEF_COPY(MinWidthPercent); ZEF_COPY(MinWidthPx); ZEF_COPY_MIX(mpeMinWidth))});
    add({u"max-width"}, {ZEF_R(ZEF_COPY(MaxWidthIntrinsicSize); ZEF_COPY(MaxWidthPercent); ZEF_COPY(MaxWidthPx); ZEF_COPY_MIX(mpeMaxWidth))});
    add({u"height"}, {ZEF_R(ZEF_COPY(HeightIntrinsicSize); ZEF_COPY(HeightPx))});
    add({u"min-height"}, {ZEF_R(ZEF_COPY(MinHeightIntrinsicSize); ZEF_COPY(MinHeightPx))});
    add({u"max-height"}, {ZEF_R(ZEF_COPY(MaxHeightIntrinsicSize); ZEF_COPY(MaxHeightPx); ZEF_COPY(HasMaxHeightPx))});
    add({u"aspect-ratio"}, {ZEF_R(ZEF_COPY(HasAspectRatio); ZEF_COPY(AspectRatioAuto); ZEF_COPY(AspectRatioWidth); ZEF_COPY(AspectRatioHeight))});
    // The common radius and the radii of the corners are copied together, also under the name of a
    // single corner, so the two ways of storing a radius cannot disagree after a reset.
    add({u"border-radius", u"border-top-left-radius", u"border-top-right-radius", u"border-bottom-right-radius",
         u"border-bottom-left-radius"},
        {ZEF_R(ZEF_COPY(BorderRadius); ZEF_COPY(BorderCornerRadii))});
    add({u"box-sizing"}, {ZEF_R(ZEF_COPY(BoxSizingKind); ZEF_COPY(BoxSizingDeclared))});
    add({u"box-shadow"}, {ZEF_R(ZEF_COPY(HasShadow))});
    add({u"float"}, {ZEF_R(ZEF_COPY(FloatKind))});
    add({u"clear"}, {ZEF_R(ZEF_COPY(ClearKind))});
    add({u"position"}, {ZEF_R(ZEF_COPY(PositionKind); ZEF_COPY(PositionFixed))});
    add({u"inset", u"inset-inline", u"inset-inline-start", u"left"}, {ResetInsetLeft});
    add({u"inset", u"inset-inline", u"inset-inline-end", u"right"}, {ResetInsetRight});
    add({u"inset", u"inset-block", u"inset-block-start", u"top"}, {ResetInsetTop});
    add({u"inset", u"inset-block", u"inset-block-end", u"bottom"}, {ResetInsetBottom});
    add({u"z-index"}, {ZEF_R(ZEF_COPY(ZIndex))});
    add({u"line-height"}, {ZEF_R(ZEF_COPY(LineHeight); ZEF_COPY(LineHeightIsUnitless); ZEF_COPY(LineHeightMultiplier); ZEF_COPY(LineHeightZero))});
    add({u"border", u"border-top", u"border-right", u"border-bottom", u"border-left", u"border-color", u"border-width",
         u"border-top-color", u"border-right-color", u"border-bottom-color", u"border-left-color",
         u"border-top-width", u"border-right-width", u"border-bottom-width", u"border-left-width", u"border-style",
         u"border-top-style", u"border-right-style", u"border-bottom-style", u"border-left-style"},
        {ResetBorder});
#undef ZEF_R
    return t;
  }();
  return table;
}

#undef ZEF_COPY_GROUP
#undef ZEF_COPY_MIX
#undef ZEF_COPY

}  // namespace

// Looks the name up and runs its copiers in the order they were added. A name without an entry
// leaves the style as it is, and the caller is not told.
void ResetCssPropertyToInitial(THtmlResolvedStyle& AStyle, std::u16string_view AName) {
  const TResetTable& table = ResetTable();
  const auto it = table.find(u16string(AName));
  if (it == table.end()) return;
  // Made once, on the first reset of a known name, and shared by later ones. The copiers take it
  // as const, so a reset cannot alter what the next one reads.
  static const THtmlResolvedStyle kInitial = DefaultHtmlResolvedStyle();
  for (const TReset reset : it->second) reset(AStyle, kInitial);
}

// "inherit" of a box side, fill, radius, sizing or vertical alignment takes the parent's value,
// also over an earlier rule of the element.
void InheritCssBoxProperty(THtmlResolvedStyle& AStyle, std::u16string_view AName, const THtmlResolvedStyle& AParent) {
  // The table knows many more names than may be copied from a parent this way. Without this list,
  // "display" would pass too and bring over the parent's whole flex and grid setup.
  if (!AsciiMatchText(AName, {u"padding", u"padding-left", u"padding-right", u"padding-top", u"padding-bottom",
                              u"margin", u"margin-left", u"margin-right", u"margin-top", u"margin-bottom",
                              u"background-color", u"border-radius", u"border-top-left-radius", u"border-top-right-radius",
                              u"border-bottom-right-radius", u"border-bottom-left-radius", u"box-sizing", u"width", u"min-width",
                              u"max-width", u"height", u"min-height", u"max-height", u"vertical-align"}))
    return;
  const TResetTable& table = ResetTable();
  const auto it = table.find(u16string(AName));
  if (it == table.end()) return;
  // The same copiers as for a reset, with the parent as the source. Values arrive as stored: a
  // percentage stays a percentage and is not turned into the parent's pixels, and "margin-left"
  // brings its auto flag along.
  for (const TReset copy : it->second) copy(AStyle, AParent);
}

// Only answers whether the name is on the list and copies nothing. The list shares no name with
// the one in InheritCssBoxProperty, so a name is handled by one of the two at most.
bool IsInheritableCssProperty(std::u16string_view AName) {
  return AsciiMatchText(AName, {u"color", u"font", u"font-size", u"font-family", u"font-weight", u"font-style",
                                u"text-decoration", u"text-decoration-line", u"white-space", u"text-align",
                                u"direction", u"line-height", u"text-transform", u"letter-spacing", u"word-break",
                                u"overflow-wrap", u"word-wrap", u"hyphens", u"visibility", u"list-style-type"});
}
