// The computed style of a node (one flat value record with its sub-records and enumerations,
// and its initial values), and the style sheet that indexes a document's rules by the key
// compound of their selectors and answers each element's candidate rules in cascade order.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"  // THtmlTextDirectionKind
#include "platform/rtl/zefRtl.BriefLock.h"
#include "platform/rtl/zefRtl.Sets.h"

class THtmlNode;

using TAlphaColor = uint32_t;  // 0xAARRGGBB; 0 is fully transparent

enum THtmlDisplayKind : uint8_t {
  mdInline = 0, mdBlock, mdListItem, mdTable, mdTableRow, mdTableCell, mdImage, mdButton, mdRule, mdHidden
};
enum THtmlTextAlign : uint8_t { mtaAuto = 0, mtaLeft, mtaCenter, mtaRight, mtaJustify };
enum THtmlUnicodeBidiKind : uint8_t {
  mubNormal = 0, mubEmbed, mubBidiOverride, mubIsolate, mubIsolateOverride, mubPlainText
};
// Unset: no vertical-align of the element's own (a table cell then takes its row's, and a
// row's group gives middle); every consumer that is not a cell reads it as top.
enum THtmlVerticalAlign : uint8_t { mvaTop = 0, mvaMiddle, mvaBottom, mvaUnset };
// vertical-align super, sub or a length: the text's baseline moves off its parent's. Baseline-middle
// (a picture's align=middle) puts a middle-aligned box's middle on the baseline itself.
// mbsPercent: sixteenths of a percentage of the element's line height, a length once settled.
enum THtmlBaselineShiftKind : uint8_t { mbsNone = 0, mbsSuper, mbsSub, mbsLength, mbsBaselineMiddle, mbsPercent };
// vertical-align of an inline box to an edge of its line (top, bottom) or of its parent's text.
enum THtmlLineEdgeAlign : uint8_t { mleNone = 0, mleTop, mleBottom, mleTextTop, mleTextBottom };
enum THtmlTextTransformKind : uint8_t { mttNone = 0, mttUppercase, mttLowercase, mttCapitalize };
enum THtmlListStyleType : uint8_t {
  mlstDisc = 0, mlstCircle, mlstSquare, mlstDecimal, mlstDecimalLeadingZero, mlstLowerAlpha, mlstUpperAlpha,
  mlstLowerRoman, mlstUpperRoman, mlstNone
};
enum THtmlWordBreakKind : uint8_t { mwbNormal = 0, mwbBreakAll, mwbKeepAll };
enum THtmlOverflowWrapKind : uint8_t { mowNormal = 0, mowBreakWord, mowAnywhere };
enum THtmlHyphensKind : uint8_t { mhyManual = 0, mhyNone, mhyAuto };
enum THtmlBackgroundSizeKind : uint8_t { mbsAuto = 0, mbsCover, mbsContain };
enum THtmlBackgroundRepeatKind : uint8_t { mbrRepeat = 0, mbrNoRepeat, mbrRepeatX, mbrRepeatY };
enum THtmlBackgroundPositionKind : uint8_t { mbpAuto = 0, mbpLeft, mbpCenter, mbpRight, mbpTop, mbpBottom };
enum THtmlObjectFitKind : uint8_t { mofFill = 0, mofContain, mofCover, mofNone, mofScaleDown };
enum THtmlBoxSizingKind : uint8_t { mbxContentBox = 0, mbxBorderBox };
enum THtmlBorderEdge : uint8_t { hbeTop = 0, hbeRight, hbeBottom, hbeLeft };
enum THtmlFloatKind : uint8_t { mfNone = 0, mfLeft, mfRight };
enum THtmlClearKind : uint8_t { mcNone = 0, mcLeft, mcRight, mcBoth };
enum THtmlPositionKind : uint8_t { mpStatic = 0, mpRelative, mpAbsolute };
enum THtmlFlexDirectionKind : uint8_t { mfdRow = 0, mfdColumn };
enum THtmlFlexWrapKind : uint8_t { mfwNoWrap = 0, mfwWrap };
enum THtmlFlexJustifyKind : uint8_t {
  mfjStart = 0, mfjCenter, mfjEnd, mfjSpaceBetween, mfjSpaceAround, mfjSpaceEvenly
};
enum THtmlFlexAlignItemsKind : uint8_t { mfaStretch = 0, mfaStart, mfaCenter, mfaEnd, mfaBaseline };
enum THtmlGridAutoFlowKind : uint8_t { mgafRow = 0, mgafColumn };
enum THtmlIntrinsicSizeKind : uint8_t { misNone = 0, misMinContent, misMaxContent, misFitContent };

// One byte, top as bit 0 ... left as bit 3 (all four sides = 15).
using THtmlBorderEdges = TSet<THtmlBorderEdge, uint8_t>;
// Indexed by THtmlBorderEdge: top, right, bottom, left.
using THtmlBorderSideWidths = std::array<float, 4>;
// Radii of the top-left, top-right, bottom-right and bottom-left corners.
using THtmlCornerRadii = std::array<float, 4>;
using THtmlBorderSideColors = std::array<TAlphaColor, 4>;
// A side's border-style; none (the initial one) and hidden draw nothing and take no width.
enum THtmlBorderStyleKind : uint8_t {
  hbsNone = 0, hbsHidden, hbsSolid, hbsDashed, hbsDotted, hbsDouble, hbsGroove, hbsRidge, hbsInset, hbsOutset
};
using THtmlBorderSideStyles = std::array<THtmlBorderStyleKind, 4>;

// A size given by an intrinsic keyword instead of a length; cleared it is misNone, 0, 0, false.
struct THtmlIntrinsicSizeSpec {
  THtmlIntrinsicSizeKind Kind = misNone;
  float LimitPx = 0;       // the length argument of "fit-content(", not below 0
  float LimitPercent = 0;  // its percentage argument
  bool HasPercentLimit = false;
  bool operator==(const THtmlIntrinsicSizeSpec&) const = default;
};

// What a percentage width holds beside its percentage: the pixels added to it (calc(100% - 40px))
// and the plain lengths a min(), max() or clamp() keeps it between. All 0 for a plain percentage.
// A style's width keeps its percentage here too (Percent), the mark of a width mixed of both.
struct THtmlPercentExtra {
  float Percent = 0;
  float Px = 0;
  float LowPx = 0;
  float HighPx = 0;
  bool HasLow = false;
  bool HasHigh = false;
  bool Empty() const { return Px == 0 && !HasLow && !HasHigh; }
  bool Mixed() const { return Percent != 0; }
  bool operator==(const THtmlPercentExtra&) const = default;
};

// An array of a record held in immutable shared storage and copied on write: records are copied
// for every node and inherit their custom properties, so a large value on the root is stored
// once, not once per node. Copies still behave as values: a write never shows in another copy.
template <typename T>
class THtmlSharedArray {
 public:
  THtmlSharedArray() = default;
  THtmlSharedArray(std::vector<T> AItems) { Assign(std::move(AItems)); }
  THtmlSharedArray& operator=(std::vector<T> AItems) {
    Assign(std::move(AItems));
    return *this;
  }
  size_t size() const { return FItems ? FItems->size() : 0; }
  bool empty() const { return size() == 0; }
  const T& operator[](size_t AIndex) const { return (*FItems)[AIndex]; }
  const std::vector<T>& Items() const { return FItems ? *FItems : Empty(); }
  typename std::vector<T>::const_iterator begin() const { return Items().begin(); }
  typename std::vector<T>::const_iterator end() const { return Items().end(); }
  // The items for writing, copied first when another record shares them.
  std::vector<T>& Mutable() {
    if (!FItems) FItems = std::make_shared<std::vector<T>>();
    else if (FItems.use_count() > 1) FItems = std::make_shared<std::vector<T>>(*FItems);
    return *FItems;
  }
  void push_back(T AItem) { Mutable().push_back(std::move(AItem)); }
  void clear() { FItems.reset(); }
  // Whether two arrays share one storage (for tests of the sharing).
  bool SharesWith(const THtmlSharedArray& AOther) const { return FItems && FItems == AOther.FItems; }
  bool operator==(const THtmlSharedArray& AOther) const {
    return FItems == AOther.FItems || Items() == AOther.Items();
  }

 private:
  static const std::vector<T>& Empty() {
    static const std::vector<T> kEmpty;
    return kEmpty;
  }
  void Assign(std::vector<T> AItems) {
    if (AItems.empty()) FItems.reset();
    else FItems = std::make_shared<std::vector<T>>(std::move(AItems));
  }
  std::shared_ptr<std::vector<T>> FItems;
};

// The mixed widths of a style's minimum, width and maximum. Every node has a style record and few
// have any: a record holds only the index of its three in a table of the distinct ones, kept once
// each (0: none; past the table's capacity new ones are left out, the widths then as before).
enum THtmlPercentExtraSlot : uint8_t { mpeMinWidth = 0, mpeWidth, mpeMaxWidth };
class THtmlPercentExtras {
 public:
  const THtmlPercentExtra& operator[](THtmlPercentExtraSlot ASlot) const;
  void Set(THtmlPercentExtraSlot ASlot, const THtmlPercentExtra& AValue);
  bool Any() const { return FId != 0; }
  bool operator==(const THtmlPercentExtras& AOther) const { return FId == AOther.FId; }

 private:
  uint16_t FId = 0;
};

struct THtmlLinearGradientStop {
  TAlphaColor Color = 0;
  float Offset = 0;  // 0 at the start of the gradient line, 1 at its end
  bool operator==(const THtmlLinearGradientStop&) const = default;
};

// How the inline box around a text paints beyond its background colour: the corner radius, the
// padding and border above and below the text (its box reaches past the line's text there) and
// its border in one colour (side widths top, right, bottom, left; none drawn when all are 0) and
// its sides' styles.
struct THtmlInlineBoxPaint {
  float Radius = 0;
  float OutsetTop = 0, OutsetBottom = 0;
  // An empty inline-block's box instead of the text's: this tall, its bottom this far above the
  // baseline, and this much margin above it on the line.
  float BoxHeight = 0, BoxRaise = 0, BoxMarginTop = 0;
  std::array<float, 4> BorderSides{};
  THtmlBorderSideStyles BorderStyles{};
  TAlphaColor BorderColor = 0;
  // An inline-block's: its box is its line's, not its font's content area.
  bool InlineBlock = false;
  // An empty inline-block's alignment to its line's top or bottom instead of the baseline.
  THtmlLineEdgeAlign BoxLineEdge = mleNone;
  bool HasBorder() const { return BorderSides[0] > 0 || BorderSides[1] > 0 || BorderSides[2] > 0 || BorderSides[3] > 0; }
  bool operator==(const THtmlInlineBoxPaint&) const = default;
};

// The effect fields of a box, grouped as CSS sets them, so that one assignment copies a group
// or all of them: the style, the layout's cells and blocks and the scene's boxes inherit them.
// The defaults are those of a fresh layout record (full opacity, unit scale and brightness).
struct THtmlTransformFields {
  bool HasTransform = false;
  float TransformTranslateX = 0;
  float TransformTranslateY = 0;
  float TransformScaleX = 1;
  float TransformScaleY = 1;
  float TransformRotationDeg = 0;
  float TransformSkewXDeg = 0;
  float TransformSkewYDeg = 0;
  bool operator==(const THtmlTransformFields&) const = default;
};
struct THtmlTransformOriginFields {
  float TransformOriginX = 0;  // a percentage of the box or pixels, as the flags below say
  float TransformOriginY = 0;
  bool TransformOriginXIsPercent = false;
  bool TransformOriginYIsPercent = false;
  bool operator==(const THtmlTransformOriginFields&) const = default;
};
struct THtmlFilterFields {
  bool HasFilter = false;
  float FilterBlurPx = 0;
  float FilterBrightness = 1;
  float FilterGrayscale = 0;
  bool operator==(const THtmlFilterFields&) const = default;
};
struct THtmlClipPathInsetFields {
  bool HasClipPathInset = false;
  float ClipPathInsetTop = 0;  // the insets are pixels or percentages, as the flags below say
  float ClipPathInsetRight = 0;
  float ClipPathInsetBottom = 0;
  float ClipPathInsetLeft = 0;
  bool ClipPathInsetTopIsPercent = false;
  bool ClipPathInsetRightIsPercent = false;
  bool ClipPathInsetBottomIsPercent = false;
  bool ClipPathInsetLeftIsPercent = false;
  bool operator==(const THtmlClipPathInsetFields&) const = default;
};
// What the scene's boxes take over: transform, its origin, filter and isolation.
struct THtmlTransformFilterFields : THtmlTransformFields, THtmlTransformOriginFields, THtmlFilterFields {
  bool IsolationIsolate = false;
  bool operator==(const THtmlTransformFilterFields&) const = default;
};
// All the effect fields the style, the cell and the block share.
struct THtmlBoxEffectFields : THtmlTransformFilterFields, THtmlClipPathInsetFields {
  bool OverflowHidden = false;
  bool VisibilityHidden = false;
  float Opacity = 1;
  bool operator==(const THtmlBoxEffectFields&) const = default;
};
// The style's own defaults: every field zero, as the rest of a value-initialised style.
struct THtmlStyleEffectFields : THtmlBoxEffectFields {
  THtmlStyleEffectFields() {
    Opacity = 0;
    TransformScaleX = TransformScaleY = 0;
    FilterBrightness = 0;
  }
  bool operator==(const THtmlStyleEffectFields&) const = default;
};

// A plain value record: a change to a copy never shows in its source (the shared arrays are
// copied on write). Lengths are CSS pixels, percentages 0 to 100 of the reference size the name
// says, angles degrees. Every field of a value-initialised record is zero, false, empty or the
// first enumeration value (the emptied record of a cache miss); DefaultHtmlResolvedStyle gives
// the initial values.
struct THtmlResolvedStyle : THtmlStyleEffectFields {
  THtmlDisplayKind Display = mdInline;
  bool IsInlineBlock = false;    // an inline-level block; Display is then mdBlock
  bool BlockifiedAbsolute = false;  // an absolute box that was inline-level before it left the flow
  // Hidden as a box clipped to a zero maximum height: it shows nothing, yet stands in the flow.
  bool ClippedToNothing = false;
  bool IsInlineTable = false;    // display inline-table (IsInlineBlock too): its baseline is its first row's
  bool IsFlowRoot = false;       // display flow-root: a block that holds its floats; Display is then mdBlock
  bool ReplacedIsBlock = false;  // images: resolved to a non-inline block before mdImage
  float FontSize = 0;  // 1 to 144 whenever a declaration or a legacy size attribute sets it
  bool FontSizeFromLegacyFontTag = false;
  bool FontSizeDeclared = false;  // a declaration or legacy size set it here or on an ancestor, not a keyword default
  std::u16string FontFamily;
  TAlphaColor FontColor = 0;
  TAlphaColor BackgroundColor = 0;
  std::u16string BackgroundImageUrl;
  bool HasLinearGradient = false;
  float LinearGradientAngleDeg = 0;
  THtmlSharedArray<THtmlLinearGradientStop> LinearGradientStops;  // at most kCssGradientMaxStops
  bool HasShadow = false;
  bool Bold = false;
  // The numeric weight declared (0: none); it holds only while it falls on Bold's side of 600,
  // so a later bold or normal overrides it without clearing it.
  int16_t FontWeight = 0;
  bool Italic = false;
  bool Underline = false;
  bool StrikeThrough = false;
  bool Monospace = false;
  bool PreserveWhitespace = false;
  bool PreserveLineBreaks = false;
  bool NoWrapText = false;
  float LetterSpacing = 0;
  float WordSpacing = 0;  // added to each space's advance
  // A tab's stops: every TabSize spaces, or every TabSizePx when a length was given.
  float TabSize = 8;
  float TabSizePx = 0;
  int32_t HeadingLevel = 0;
  float LineHeight = 0;  // 0: the normal line height
  bool LineHeightIsUnitless = false;
  float LineHeightMultiplier = 0;  // the plain number when LineHeightIsUnitless
  bool LineHeightZero = false;  // a line height of 0, which LineHeight 0 cannot tell from normal
  float MarginTop = 0;
  float MarginBottom = 0;
  float MarginLeft = 0;
  float MarginRight = 0;
  bool MarginLeftAuto = false;
  bool MarginRightAuto = false;
  // A width, minimum or maximum of a percentage with pixels beside it as declared: WidthPx and its
  // kin hold its share of the parent's declared width, which the walk replaces by its share of the
  // containing block. Kept here, in the room the flags above leave before the next float.
  THtmlPercentExtras WidthExtras{};
  // Percentages of the containing block's width, added to the lengths once the layout knows it.
  float MarginTopPercent = 0;
  float MarginBottomPercent = 0;
  float MarginLeftPercent = 0;
  float MarginRightPercent = 0;
  float PaddingLeft = 0;
  float PaddingTop = 0;
  float PaddingRight = 0;
  float PaddingBottom = 0;
  float PaddingLeftPercent = 0;
  float PaddingTopPercent = 0;
  float PaddingRightPercent = 0;
  float PaddingBottomPercent = 0;
  TAlphaColor BorderColor = 0;
  float BorderWidth = 0;  // the largest width the border declarations gave
  bool BorderDashed = false;
  THtmlBorderEdges BorderEdges{};
  THtmlBorderSideWidths BorderSideWidths{};
  THtmlBorderSideColors BorderSideColors{};
  bool BorderColorSet = false;  // a colour was declared; without one a border takes the text's colour
  // The border as declared, side by side: the fields above follow from it once a declaration
  // sets a side's style or width (a side without a declared width has the medium one).
  THtmlBorderSideStyles BorderSideStyles{};
  THtmlBorderSideWidths BorderDeclaredWidths{};
  THtmlBorderEdges BorderWidthSetEdges{};
  THtmlBoxSizingKind BoxSizingKind = mbxContentBox;
  bool BoxSizingDeclared = false;  // a table is border-box unless it says otherwise
  THtmlIntrinsicSizeSpec WidthIntrinsicSize{};
  THtmlIntrinsicSizeSpec MinWidthIntrinsicSize{};
  THtmlIntrinsicSizeSpec MaxWidthIntrinsicSize{};
  float MinWidthPx = 0;  // width and height values of 0 mean none or auto
  float MinWidthPercent = 0;
  float WidthPx = 0;
  float WidthPercent = 0;
  float MaxWidthPx = 0;
  float MaxWidthPercent = 0;
  THtmlIntrinsicSizeSpec HeightIntrinsicSize{};
  THtmlIntrinsicSizeSpec MinHeightIntrinsicSize{};
  THtmlIntrinsicSizeSpec MaxHeightIntrinsicSize{};
  float HeightPx = 0;
  float MinHeightPx = 0;
  float MaxHeightPx = 0;  // in force only with HasMaxHeightPx
  bool HasMaxHeightPx = false;
  bool HasAspectRatio = false;
  bool AspectRatioAuto = false;  // a loaded picture's own ratio wins (the size attributes' ratio)
  float AspectRatioWidth = 0;
  float AspectRatioHeight = 0;
  float BorderRadius = 0;  // 10000 stands for a fully round corner
  // Each corner's radius when declared apart (BorderRadius is then the largest); all 0 when one
  // radius stands for every corner.
  THtmlCornerRadii BorderCornerRadii{};
  float TextIndent = 0;
  THtmlListStyleType ListStyleType = mlstDisc;
  bool ListMarkerInside = false;  // list-style-position: inside (inherited)
  THtmlBackgroundSizeKind BackgroundSize = mbsAuto;
  THtmlBackgroundRepeatKind BackgroundRepeat = mbrRepeat;
  bool HasBackgroundWidthPercent = false;
  bool HasBackgroundHeightPercent = false;
  float BackgroundWidthPercent = 0;
  float BackgroundHeightPercent = 0;
  float BackgroundWidthPx = 0;
  float BackgroundHeightPx = 0;
  THtmlBackgroundPositionKind BackgroundPositionX = mbpAuto;
  THtmlBackgroundPositionKind BackgroundPositionY = mbpAuto;
  bool HasBackgroundPositionXPercent = false;
  bool HasBackgroundPositionYPercent = false;
  bool HasBackgroundPositionXPx = false;
  bool HasBackgroundPositionYPx = false;
  float BackgroundPositionXPercent = 0;
  float BackgroundPositionYPercent = 0;
  float BackgroundPositionXPx = 0;
  float BackgroundPositionYPx = 0;
  THtmlObjectFitKind ObjectFit = mofFill;
  THtmlBackgroundPositionKind ObjectPositionX = mbpAuto;
  THtmlBackgroundPositionKind ObjectPositionY = mbpAuto;
  bool HasObjectPositionXPercent = false;
  bool HasObjectPositionYPercent = false;
  bool HasObjectPositionXPx = false;
  bool HasObjectPositionYPx = false;
  float ObjectPositionXPercent = 0;
  float ObjectPositionYPercent = 0;
  float ObjectPositionXPx = 0;
  float ObjectPositionYPx = 0;
  THtmlFloatKind FloatKind = mfNone;
  THtmlClearKind ClearKind = mcNone;
  THtmlPositionKind PositionKind = mpStatic;
  bool PositionFixed = false;  // absolute to the viewport, whatever its ancestors
  // An offset in per cent of the containing block's width or height, taken when that is known.
  bool PositionLeftIsPercent = false;
  bool PositionRightIsPercent = false;
  bool PositionTopIsPercent = false;
  bool PositionBottomIsPercent = false;
  float PositionLeftPercent = 0;
  float PositionRightPercent = 0;
  float PositionTopPercent = 0;
  float PositionBottomPercent = 0;
  float PositionLeftPx = 0;
  float PositionTopPx = 0;
  float PositionRightPx = 0;
  float PositionBottomPx = 0;
  bool HasPositionLeft = false;
  bool HasPositionTop = false;
  bool HasPositionRight = false;
  bool HasPositionBottom = false;
  int32_t ZIndex = 0;
  bool IsFlexContainer = false;
  THtmlFlexDirectionKind FlexDirection = mfdRow;
  THtmlFlexWrapKind FlexWrap = mfwNoWrap;
  float FlexGap = 0;
  float FlexGapPercent = 0;  // a column gap of the container's width
  THtmlFlexJustifyKind FlexJustify = mfjStart;
  THtmlFlexAlignItemsKind FlexAlignItems = mfaStretch;
  float FlexGrow = 0;
  float FlexShrink = 0;
  THtmlIntrinsicSizeSpec FlexBasisIntrinsicSize{};
  float FlexBasisPx = 0;
  float FlexBasisPercent = 0;
  int32_t FlexOrder = 0;
  bool HasFlexAlignSelf = false;
  THtmlFlexAlignItemsKind FlexAlignSelf = mfaStretch;
  bool IsGridContainer = false;
  THtmlFlexJustifyKind GridAlignContent = mfjStart;
  THtmlFlexAlignItemsKind GridJustifyItems = mfaStretch;
  THtmlGridAutoFlowKind GridAutoFlow = mgafRow;
  bool GridAutoFlowDense = false;
  float GridColumnGap = 0;
  float GridRowGap = 0;
  std::u16string GridTemplateColumnsText;
  std::u16string GridTemplateRowsText;
  std::u16string GridTemplateAreasText;
  std::u16string GridAutoColumnsText;
  std::u16string GridAutoRowsText;
  std::u16string GridAreaName;
  int32_t GridColumnStart = 0;
  int32_t GridColumnEnd = 0;  // the end line, or the span count with GridColumnEndIsSpan
  bool GridColumnEndIsSpan = false;
  int32_t GridColumnSpan = 0;
  int32_t GridRowStart = 0;
  int32_t GridRowEnd = 0;  // the end line, or the span count with GridRowEndIsSpan
  bool GridRowEndIsSpan = false;
  int32_t GridRowSpan = 0;
  bool HasGridJustifySelf = false;
  THtmlFlexAlignItemsKind GridJustifySelf = mfaStretch;
  THtmlTextAlign TextAlign = mtaAuto;
  bool TextAlignFromAlignAttribute = false;  // set by the align attribute or center, no declaration replaced it
  // The alignment is an align attribute's or center's (-webkit-*), inherited as such until a rule
  // sets another: tables drop it, where they keep a declared one outside quirks mode.
  bool TextAlignLegacy = false;
  THtmlTextDirectionKind TextDirection = mtdAuto;
  THtmlUnicodeBidiKind UnicodeBidiKind = mubNormal;
  THtmlVerticalAlign VerticalAlign = mvaUnset;
  THtmlBaselineShiftKind BaselineShiftKind = mbsNone;
  THtmlLineEdgeAlign LineEdgeAlign = mleNone;
  // Of a length: how far the box stands above its parent's baseline, in sixteenths of a pixel
  // (the record keeps its size).
  int16_t BaselineShiftSixteenths = 0;
  // How far inline boxes of super and sub lift the text's baseline above the line's (negative: below).
  float BaselineRaise = 0;
  // How far relative offsets of inline boxes move the text up from where its line puts it.
  float PaintLift = 0;
  // And how far they move it right (left when negative).
  float PaintShift = 0;
  // The room of an empty inline-block of a set box: its border box's height, standing with its
  // bottom margin edge on the baseline (0: a run of text).
  float EmptyBoxHeight = 0;
  float EmptyBoxMarginTop = 0, EmptyBoxMarginBottom = 0;
  THtmlTextTransformKind TextTransform = mttNone;
  THtmlWordBreakKind WordBreakKind = mwbNormal;
  THtmlOverflowWrapKind OverflowWrapKind = mowNormal;
  THtmlHyphensKind Hyphens = mhyManual;  // none: soft hyphens divide no word
  bool BorderCollapse = false;
  float BorderSpacing = -1;  // negative: no declaration gave one (the cellspacing attribute or 2 px then)
  float BorderSpacingVertical = -1;  // between rows; given with BorderSpacing
  bool TableLayoutFixed = false;
  bool CaptionSideBottom = false;  // caption-side: bottom (inherited)
  bool IsTableHeader = false;
  bool CellDisplayedAsBlock = false;  // a td or th whose display is block (it stays a cell here)
  std::u16string LinkHref;  // "href" of the nearest enclosing link element
  THtmlSharedArray<std::u16string> CustomPropertyNames;
  THtmlSharedArray<std::u16string> CustomPropertyValues;  // parallel to CustomPropertyNames

  bool operator==(const THtmlResolvedStyle&) const = default;
};

// The initial style: font size 16, "Times New Roman", opaque black text, gradient angle 180,
// opacity, scale factors, filter brightness and flex shrink 1, transform origin and object
// position centred at 50 % (as percentages), grid spans 1, every other field empty.
THtmlResolvedStyle DefaultHtmlResolvedStyle();

// ---- CSS values ---------------------------------------------------------------------------
// Free functions without state of their own; none raises. A value that cannot be read gives the
// caller's default, 0, False, or leaves the fields as they were. Keywords compare with A-Z
// folded only; numbers are read in the invariant format, and a number a 32-bit float cannot
// hold (or a result that overflows it) counts as unreadable, so no infinity or NaN reaches a
// record.

// var() references nest at most this deep; a deeper one makes the value unreadable.
inline constexpr int32_t kCssVarMaxDepth = 8;
// A substituted value longer than this is unreadable (eightfold growth per level otherwise).
inline constexpr size_t kCssVarMaxLength = 65536;
// All substitutions of one value together write at most this many code units.
inline constexpr size_t kCssVarMaxWork = size_t{1} << 21;
// min(), max(), clamp() and their arguments nest at most this deep.
inline constexpr int32_t kCssFunctionMaxDepth = 32;
// A gradient with more stops is unreadable.
inline constexpr size_t kCssGradientMaxStops = 256;

// Trimmed, every "!important" removed, one pair of surrounding quotes removed.
std::u16string CleanCssValue(std::u16string_view AValue);
// Split at ";", "," or whitespace outside quotes and parentheses; items trimmed, none empty.
std::vector<std::u16string> SplitCssDeclarations(std::u16string_view AText);
std::vector<std::u16string> SplitCssCommaList(std::u16string_view AText);
// With ASlashAsToken a "/" at depth 0 is a token of its own.
std::vector<std::u16string> SplitCssValueTokens(std::u16string_view AText, bool ASlashAsToken);
bool HasCssDeclaration(std::u16string_view ADeclarations, std::u16string_view AProperty);
// The leading number with "," as ".", and a missing leading "0" supplied; empty when none.
std::u16string ExtractCssNumberText(std::u16string_view AValue);
float CssStrToFloat(std::u16string_view AText, float ADefault);
// Pixels; APercentBase is what 100% and 100vw stand for, AEmBase the pixels of 1em (0 or less:
// none).
float ParseCssLength(std::u16string_view AValue, float ADefault, float APercentBase, float AEmBase);
float ParseCssLengthPx(std::u16string_view AValue, float ADefault);
// 0 to 100; 0 when the value is no percentage.
float ParseCssPercent(std::u16string_view AValue);
// A length of a percentage and pixels, not to be resolved before its basis is known: a calc() of
// percentages, lengths and numbers, or a min(), max() or clamp() of one such and plain lengths.
// False for anything else, a percentage of 0 included, and one below 0 unless ANegativeShare
// (hybrid columns size themselves by calc(12300px - 2000%)).
bool TryParseCssPercentLength(std::u16string_view AValue, float& APercent, THtmlPercentExtra& AExtra, float AEmBase,
                              bool ANegativeShare = false);
// APercent of ABase with its pixels and within its bounds; not below 0.
float ResolvePercentLength(float APercent, const THtmlPercentExtra& AExtra, float ABase);
// The engine's simplified calc(): terms summed left to right, units inside it not converted.
float EvaluateCssCalcLength(std::u16string_view AValue, float ADefault, float APercentBase);
float EvaluateCssCalcPercent(std::u16string_view AValue);
bool TryEvaluateCssMinMaxLength(std::u16string_view AValue, float& ALength, float ADefault, float APercentBase,
                                float AEmBase);
bool TryEvaluateCssMinMaxPercent(std::u16string_view AValue, float& APercent);
bool ParseCalcTerm(float APercentBase, std::u16string_view ATerm, float& AValue);
// 0-based position of the first comma outside parentheses; kHtmlNoPosition when none.
size_t FindTopLevelComma(std::u16string_view AText);

// -1 when absent.
int32_t IndexOfCssCustomProperty(const THtmlResolvedStyle& AStyle, std::u16string_view AName);
// A value longer than kCssVarMaxLength is not stored (the property stays as it was).
void SetCssCustomProperty(THtmlResolvedStyle& AStyle, std::u16string_view AName, std::u16string_view AValue);
bool TryGetCssCustomProperty(const THtmlResolvedStyle& AStyle, std::u16string_view AName, std::u16string& AValue);
// The text with its var() references replaced (at most 8 per level). False when the
// substitution ran past kCssVarMaxDepth, kCssVarMaxLength or kCssVarMaxWork: the value is then
// unreadable and a caller leaves its property as it was.
bool TryResolveCssVariables(std::u16string_view AValue, const THtmlResolvedStyle& AStyle, std::u16string& AResult);
// The same; an unreadable value comes back as written.
std::u16string ResolveCssVariables(std::u16string_view AValue, const THtmlResolvedStyle& AStyle);

struct THtmlScreenSize {
  float Width = 0;
  float Height = 0;
};
// From the rtl's screen facts; True only when both are above 0.
bool TryGetHtmlScreenSize(THtmlScreenSize& ASize);
float HtmlScreenWidth(float AFallback);
float HtmlScreenHeight(float AFallback);

// Table elements keep their table display kinds unless hidden; rows carry no margins,
// paddings, widths or floats.
void ApplyTableElementDisplay(const THtmlNode* ANode, THtmlResolvedStyle& AStyle);
void ClearTableRowBoxProperties(const THtmlNode* ANode, THtmlResolvedStyle& AStyle);
// A cell or column keeps no width of a percentage with pixels beside it for the walk to take.
void ClearTableCellMixedWidths(const THtmlNode* ANode, THtmlResolvedStyle& AStyle);

// Colours are ARGB; gradients an angle in [0, 360) and at least two stops.
TAlphaColor ParseCssColor(std::u16string_view AValue, TAlphaColor ADefault);
bool TryParseCssHexColor(std::u16string_view AText, TAlphaColor& AColor);
bool TryParseCssColorFunction(std::u16string_view AText, TAlphaColor& AColor);
bool TryParseCssNamedColor(std::u16string_view AText, TAlphaColor& AColor);
// AText lower-cased already; the colour text of a gradient without transparency, else empty.
std::u16string ExtractGradientFallbackColor(std::u16string_view AText);
std::vector<std::u16string> SplitCssColorFunctionArgs(std::u16string_view AText);
bool TryParseCssFloat(std::u16string_view AText, float& AValue);
bool TryParseCssRgbChannel(std::u16string_view AText, uint8_t& AValue);
bool TryParseCssAlphaChannel(std::u16string_view AText, uint8_t& AValue);
bool TryParseCssHue(std::u16string_view AText, float& ADegrees);
bool TryParseCssHslPercent(std::u16string_view AText, float& AValue);
bool TryParseCssColorOrCurrent(std::u16string_view AToken, TAlphaColor ACurrent, TAlphaColor& AColor);
bool TryParseShadowColor(std::u16string_view AToken, TAlphaColor& AColor);
TAlphaColor ParseCssBackgroundColor(std::u16string_view AValue, TAlphaColor ACurrent, TAlphaColor ADefault);
bool TryParseCssBorderSideColors(std::u16string_view AValue, TAlphaColor ACurrent, THtmlBorderSideColors& ASides);
bool TryExtractCssBorderColor(std::u16string_view AValue, TAlphaColor ADefault, TAlphaColor& AColor);
bool TryParseCssBorderWidth(std::u16string_view AValue, float& AWidth, float ADefault);
// One to four widths, top, right, bottom, left, as the margin shorthand spreads them.
bool TryParseCssBorderSideWidths(std::u16string_view AValue, THtmlBorderSideWidths& ASides);
// More than kCssGradientMaxStops stops give False.
bool TryParseCssLinearGradient(std::u16string_view AValue, float& AAngle, std::vector<THtmlLinearGradientStop>& AStops);
bool TryParseCssGradientStop(std::u16string_view AItem, THtmlLinearGradientStop& AStop, bool& AHasOffset);
float ParseCssGradientAngle(std::u16string_view AItem);

// Fonts, line heights, backgrounds and box shadows.
struct THtmlBackgroundSizeComponent {
  bool Valid = false;
  bool IsAuto = false;
  bool IsPercent = false;
  float Percent = 0;  // 0 to 1000
  float Px = 0;       // not below 0
};

struct THtmlBackgroundPositionComponent {
  bool Valid = false;
  bool Horizontal = false;  // can stand for the horizontal axis
  bool Vertical = false;
  THtmlBackgroundPositionKind Kind = mbpAuto;  // mbpAuto for a plain offset
  bool IsPercent = false;
  bool IsPx = false;
  float Percent = 0;  // 0 to 100
  float Px = 0;
};

float ParseCssFontSize(std::u16string_view AValue, float ADefault, float AParentSize);
float LegacyFontSizeToPx(std::u16string_view ASize, float ADefault);
std::u16string UnquoteCssFontFamily(std::u16string_view AFamily);
// Families unquoted, without empty parts and repeats (A-Z folded), joined by ", "; a quoted
// generic keyword ("serif") keeps its double quotes, for it names a family, not the generic.
std::u16string NormalizeCssFontFamilyList(std::u16string_view AList);
bool IsCssGenericFontKeyword(std::u16string_view AName);
bool IsCssFontSizeToken(std::u16string_view AToken);
// Without a size token nothing changes.
void ApplyCssFontShorthand(std::u16string_view AValue, THtmlResolvedStyle& AStyle);
float ParseCssLineHeight(std::u16string_view AValue, float AFontSize, float ADefault);
bool IsUnitlessCssLineHeight(std::u16string_view AValue, float& AMultiplier);
std::u16string ExtractCssUrl(std::u16string_view AValue);
// Empty for a null node.
std::u16string BackgroundImageFromAttributes(const THtmlNode* ANode);
THtmlBackgroundSizeComponent ParseBackgroundSizeComponent(std::u16string_view AComponent);
void ApplyCssBackgroundSize(std::u16string_view AValue, THtmlResolvedStyle& AStyle);
bool TryParseBackgroundSizeToken(THtmlBackgroundSizeComponent& AComponent, std::u16string_view AToken);
std::u16string ExtractBackgroundShorthandSize(std::u16string_view AValue);
THtmlBackgroundRepeatKind ParseCssBackgroundRepeat(std::u16string_view AValue, THtmlBackgroundRepeatKind ADefault);
THtmlBackgroundPositionComponent ParseBackgroundPositionComponent(std::u16string_view AComponent);
void ApplyBackgroundPositionAxis(THtmlBackgroundPositionKind& AKind, bool& AHasPercent, float& APercent, bool& AHasPx,
                                 float& APx, const THtmlBackgroundPositionComponent& AComponent, bool AHorizontal);
void ApplyBackgroundPositionAxisWithOffset(THtmlBackgroundPositionKind& AKind, bool& AHasPercent, float& APercent,
                                           bool& AHasPx, float& APx, const THtmlBackgroundPositionComponent& AKeyword,
                                           const THtmlBackgroundPositionComponent& AOffset, bool AHorizontal);
void ApplyCssBackgroundPosition(std::u16string_view AValue, THtmlResolvedStyle& AStyle);
void ApplyCssObjectPosition(std::u16string_view AValue, THtmlResolvedStyle& AStyle);
bool HasVisibleCssBoxShadow(std::u16string_view AValue);

// Layout values: intrinsic sizes, flex, alignment, grid placement, aspect ratio, box sides,
// list styles.
// Lengths of box sides, borders, gaps and offsets: an em is the em base of the calling thread
// (16 unless a scope sets the element's font size). An ex is the x-height of the scope's family
// list (half an em outside a scope).
float ParseCssLength16(std::u16string_view AValue, float ADefault);
float ParseCssLength16(std::u16string_view AValue, float ADefault, float APercentBase);
class THtmlCssEmBaseScope {
 public:
  explicit THtmlCssEmBaseScope(float AFontSize, std::u16string_view AFamilyList = {});
  ~THtmlCssEmBaseScope();
  THtmlCssEmBaseScope(const THtmlCssEmBaseScope&) = delete;
  THtmlCssEmBaseScope& operator=(const THtmlCssEmBaseScope&) = delete;

 private:
  float FOuter;
  const std::u16string* FOuterFamily;
  std::u16string FFamily;
};
// The ex of the calling thread's scope, in ems.
float CssExRatio();
void ClearIntrinsicSizeSpec(THtmlIntrinsicSizeSpec& ASpec);
bool TryParseCssIntrinsicSize(std::u16string_view AValue, THtmlIntrinsicSizeSpec& ASpec, float APercentBase);
void ApplyCssFlexBasis(std::u16string_view AValue, THtmlResolvedStyle& AStyle);
bool TryParseCssFlexFactor(std::u16string_view AValue, float& AFactor);
void ApplyCssFlexShorthand(std::u16string_view AValue, THtmlResolvedStyle& AStyle);
void ApplyCssFlexFlow(std::u16string_view AValue, THtmlResolvedStyle& AStyle);
THtmlFlexAlignItemsKind ParseCssItemAlignment(std::u16string_view AValue, THtmlFlexAlignItemsKind ACurrent);
THtmlFlexJustifyKind ParseCssContentDistribution(std::u16string_view AValue, THtmlFlexJustifyKind ACurrent);
void SplitCssPlaceShorthand(std::u16string_view AValue, std::u16string& AFirst, std::u16string& ASecond);
void AssignCssToken(std::u16string& ATarget, std::u16string_view AToken);
void ParseCssGridLine(std::u16string_view AValue, int32_t& ALine, bool& AIsSpan);
void ParseCssGridLinePair(std::u16string_view AValue, int32_t& AStart, int32_t& AEnd, bool& AEndIsSpan, int32_t& ASpan);
bool IsCssGridAreaName(std::u16string_view AValue);
void ApplyCssGridArea(std::u16string_view AValue, THtmlResolvedStyle& AStyle);
void ApplyCssGridTemplate(std::u16string_view AValue, THtmlResolvedStyle& AStyle);
std::u16string StripCssQuotedStrings(std::u16string_view AText);
void ApplyCssGridAutoFlow(std::u16string_view AValue, THtmlResolvedStyle& AStyle);
bool TryParseCssAspectRatio(std::u16string_view AValue, float& AWidth, float& AHeight);
void SplitCssStartEndPair(std::u16string_view AValue, std::u16string& AStart, std::u16string& AEnd);
void ParseCssMarginSide(std::u16string_view AValue, bool& AIsAuto, float& APx, float& APercent);
// A margin's length or percentage; auto is 0 (as a top or bottom margin's is).
void ParseCssMarginLength(std::u16string_view AValue, float& APx, float& APercent);
void ApplyCssMarginShorthand(std::u16string_view AValue, THtmlResolvedStyle& AStyle);
void ParseCssPaddingSide(std::u16string_view AValue, float& APx, float& APercent);
// A flex column gap in pixels or of the container's width.
void ApplyCssColumnGap(std::u16string_view AValue, THtmlResolvedStyle& AStyle);
void ApplyCssPaddingShorthand(std::u16string_view AValue, THtmlResolvedStyle& AStyle);
void ParseCssInsetSide(std::u16string_view AValue, bool& AHasOffset, float& APx);
void ApplyCssInsetShorthand(std::u16string_view AValue, THtmlResolvedStyle& AStyle);
bool TryParseCssListStyleType(std::u16string_view AValue, THtmlListStyleType& AKind);
bool TryParseCssListStyleShorthand(std::u16string_view AValue, THtmlListStyleType& AKind);

// Transforms fold into one translation, scale, rotation and skew; a fold that a float cannot
// hold is unreadable (False, neutral values).
bool TryParseCssTransform(std::u16string_view AValue, float& ATranslateX, float& ATranslateY, float& AScaleX,
                          float& AScaleY, float& ARotationDeg, float& ASkewXDeg, float& ASkewYDeg);
float ParseCssAngleDeg(std::u16string_view AText, float ADefault);
bool TryParseCssTransformOrigin(std::u16string_view AValue, float& AX, float& AY, bool& AXIsPercent, bool& AYIsPercent);
bool ParseCssOriginComponent(std::u16string_view AText, bool AHorizontal, float& AValue, bool& AIsPercent);
bool TryParseCssClipPathInset(std::u16string_view AValue, float& ATop, float& ARight, float& ABottom, float& ALeft,
                              bool& ATopIsPercent, bool& ARightIsPercent, bool& ABottomIsPercent, bool& ALeftIsPercent);
bool ParseCssInsetLength(std::u16string_view AText, float& AValue, bool& AIsPercent);
bool TryParseCssFilter(std::u16string_view AValue, float& ABlurPx, float& ABrightness, float& AGrayscale);

// ---- Declarations ------------------------------------------------------------------------
// The fields one property governs back to DefaultHtmlResolvedStyle; AName lower case, exact.
// Names without such fields ("font", "flex") change nothing.
void ResetCssPropertyToInitial(THtmlResolvedStyle& AStyle, std::u16string_view AName);
// The properties "unset" leaves alone (A-Z folded).
bool IsInheritableCssProperty(std::u16string_view AName);
void InheritCssBoxProperty(THtmlResolvedStyle& AStyle, std::u16string_view AName, const THtmlResolvedStyle& AParent);

// Which declarations of a block one call applies, by their "!important".
enum THtmlCssDeclarationPass : uint8_t { hcdpNormal = 0, hcdpImportant, hcdpAll };
// Writes the fields the block's declarations name. The containing sizes are the percent bases of
// widths, heights and offsets; 0 or less takes the record's own. A declaration whose var()
// substitution is unreadable is skipped. Line heights are applied after the rest of the block.
// ACascade, when given, is the state of one element's cascade across its blocks: the parent's font
// size (the base of em and per cent font sizes, not a size an earlier block of the element set)
// and the line-height declaration that set the line height last.
struct THtmlCascadeState;
void ApplyCssDeclarations(THtmlResolvedStyle& AStyle, std::u16string_view ADeclarations, THtmlCssDeclarationPass APass,
                          float AContainingWidth, float AContainingHeight, THtmlCascadeState* ACascade = nullptr);
// A length relative to the font (em, %) in a line height is one of the element's own font size,
// also when a block applied later changes that size: "td{font-size:14px;line-height:1.5em}" and an
// inline "font-size:30px" give 45 px lines. A font size in em or per cent is one of the parent's:
// "p{font-size:20px} .x{font-size:80%}" gives 12.8 px under a 16 px parent.
struct THtmlCascadeState {
  float ParentFontSize = 0;  // 0: the record's own size stands in
  const THtmlResolvedStyle* Parent = nullptr;  // what "inherit" takes; nil: the record keeps its value
  std::u16string LineHeightText;
  float LineHeightFontSize = 0;
  bool LineHeightSet = false;
  // A declaration gave the side above or below: it is no longer the sheet's default in ems.
  bool MarginTopSet = false;
  bool MarginBottomSet = false;
};
// Reads a font-relative line height of the cascade again at the record's final font size.
void SettleFontRelativeLineHeight(THtmlResolvedStyle& AStyle, const THtmlCascadeState& ACascade);
// The baseline raise of an inline box: its parent's, moved by its own super or sub.
void SettleBaselineRaise(THtmlResolvedStyle& AStyle, const THtmlResolvedStyle& AParent);

// The index a rule is filed under.
enum THtmlCssSelectorKind : uint8_t { mskUniversal = 0, mskTag, mskClass, mskId, mskTagClass, mskTagId, mskComplex };

// One rule for one complex selector (a selector list gives one rule per selector).
struct THtmlCssRule {
  std::u16string Selector;   // trimmed
  std::u16string StyleText;  // the declarations, trimmed
  THtmlCssSelectorKind SelectorKind = mskUniversal;
  std::u16string TagName;    // lower-cased names of the key compound, as the kind has them
  std::u16string ClassName;
  std::u16string IdName;
  int32_t Specificity = 0;
  bool NeedsAncestors = false;  // a combinator: the key compound alone does not decide a match
};

// The weight in hundreds when it is neither 400 nor 700, else 0: what HtmlFontWeightBits carries.
inline uint8_t HtmlFontWeightClass(bool ABold, int32_t AFontWeight) {
  if (AFontWeight <= 0 || (AFontWeight >= 600) != ABold) return 0;
  const int32_t c = std::clamp((AFontWeight + 50) / 100, 1, 9);
  return c == (ABold ? 7 : 4) ? 0 : static_cast<uint8_t>(c);
}
inline uint8_t HtmlFontWeightClass(const THtmlResolvedStyle& AStyle) {
  return HtmlFontWeightClass(AStyle.Bold, AStyle.FontWeight);
}
// The weight as the high four bits of a font style set, from a style or from a laid-out run,
// cell or block (which hold the class itself).
template <class T>
uint8_t HtmlFontWeightStyleBits(const T& A) {
  if constexpr (requires { A.WeightClass; }) return static_cast<uint8_t>((A.WeightClass & 15) << 4);
  else return static_cast<uint8_t>(HtmlFontWeightClass(A.Bold, A.FontWeight) << 4);
}

struct THtmlResolvedStyleCacheKey {
  uint64_t HashA = 0;
  uint64_t HashB = 0;
  bool operator==(const THtmlResolvedStyleCacheKey&) const = default;
};

struct THtmlResolvedStyleCacheKeyHash {
  size_t operator()(const THtmlResolvedStyleCacheKey& k) const {
    return static_cast<size_t>(k.HashA ^ (k.HashB * 0x9E3779B97F4A7C15ull));
  }
};

// Candidate lists are shared between the candidate cache and its callers, so they are read only.
using THtmlCssCandidateList = std::shared_ptr<const std::vector<int32_t>>;

// Whether a key compound can be filed under a key, with the kind and the lower-cased names; the
// outputs count only when it answers true (the rule builder files the rule as mskComplex then).
bool ClassifyCssKeyCompound(std::u16string_view ACompound, THtmlCssSelectorKind& AKind, std::u16string& ATag,
                            std::u16string& AClass, std::u16string& AId);

// The rules of one document's style text. Filled by one thread before use, then used by one
// thread at a time; only the process-wide candidate cache behind it is locked.
class THtmlCssStylesheet {
 public:
  // The process-wide candidate cache holds at most this many lists, oldest evicted first.
  static constexpr size_t kCandidateCacheMaxEntries = 8192;
  // Longer candidate cache keys (they carry the whole class text) are computed but not cached,
  // so pages with thousands of long distinct class attributes keep no megabytes alive.
  static constexpr size_t kCandidateCacheMaxKeyLength = 1024;
  // Besides the entry limit it holds at most this many rule indexes in all: a sheet of 100,000
  // universal rules would otherwise keep 8,192 lists of 100,000 indexes (3 GiB) alive.
  static constexpr size_t kCandidateCacheMaxIndexes = size_t{1} << 22;
  // In all shards; each shard keeps its newest share.
  static constexpr size_t kResolvedCacheMaxEntries = 512;

  THtmlCssStylesheet() = default;
  ~THtmlCssStylesheet();
  THtmlCssStylesheet(const THtmlCssStylesheet&) = delete;
  THtmlCssStylesheet& operator=(const THtmlCssStylesheet&) = delete;

  // A new independent sheet with the rules, the index, the namespace and the viewport width;
  // its resolved-style cache starts empty.
  std::unique_ptr<THtmlCssStylesheet> CloneRulesOnly() const;
  void AddRule(const THtmlCssRule& ARule);
  // Indexes into FRules of the rules that may match the node, by specificity, then rule index.
  // Never null; empty for a null node.
  THtmlCssCandidateList GetCandidateRuleIndexes(const THtmlNode* ANode) const;
  // On a miss AStyle is emptied (every field zero or empty).
  bool TryGetResolvedStyle(const THtmlResolvedStyleCacheKey& AKey, THtmlResolvedStyle& AStyle) const;
  // The first style stored under a key stays.
  void StoreResolvedStyle(const THtmlResolvedStyleCacheKey& AKey, const THtmlResolvedStyle& AStyle);

  // Filled by AddRule; key array k belongs to list array k, keys distinct with A-Z folded.
  std::vector<THtmlCssRule> FRules;
  std::vector<int32_t> FUniversalRules;  // mskUniversal and mskComplex
  std::vector<std::vector<int32_t>> FTagRules;
  std::vector<std::vector<int32_t>> FClassRules;
  std::vector<std::vector<int32_t>> FIdRules;
  std::vector<std::vector<int32_t>> FTagClassRules;
  std::vector<std::vector<int32_t>> FTagIdRules;
  std::vector<std::u16string> FTagKeys;
  std::vector<std::u16string> FClassKeys;
  std::vector<std::u16string> FIdKeys;
  std::vector<std::u16string> FTagClassKeys;  // tag "|" class
  std::vector<std::u16string> FTagIdKeys;     // tag "|" id
  // Subtrees of a large tree are resolved on several threads at once. Records are shared and
  // never change, so a reader copies one outside the lock. The cache is split by the key's hash:
  // on deep pages nearly every lookup misses, and one lock for all threads would make the workers
  // spin on it rather than resolve.
  struct TResolvedShard {
    mutable TBriefLock Lock;
    std::unordered_map<THtmlResolvedStyleCacheKey, std::shared_ptr<const THtmlResolvedStyle>,
                       THtmlResolvedStyleCacheKeyHash>
        Records;
    std::deque<THtmlResolvedStyleCacheKey> Order;  // oldest first
  };
  static constexpr size_t kResolvedCacheShards = 16;
  std::array<TResolvedShard, kResolvedCacheShards> FResolvedShards;
  // The records held in all shards.
  size_t ResolvedCacheSize() const;
  // Names the sheet's content for the candidate cache; empty switches that cache off.
  std::u16string FCacheNamespace;
  float FViewportWidth = 0;

 private:
  // Names this sheet in the threads' own copies of recently read records; never used twice.
  const uint64_t FInstance = NextInstance();
  static uint64_t NextInstance();
  // Each key array's position by its A-Z-folded key, so that a lookup answers what the linear
  // scan of the array would, without its cost on sheets of many keys.
  using TKeyIndex = std::unordered_map<std::u16string, int32_t>;
  TKeyIndex FTagIndex, FClassIndex, FIdIndex, FTagClassIndex, FTagIdIndex;
};

// ---- Element defaults --------------------------------------------------------------------
// The parent's record with every field that does not inherit back at its initial value: the
// font, the text flags, line height, list type, visibility, alignment, direction, transform and
// breaking of text, the link and the custom properties inherit.
THtmlResolvedStyle InheritResolvedStyle(const THtmlResolvedStyle& AParent);
// The node's style before any style sheet rule: inheritance, tag defaults, the style attribute
// and the presentational attributes of older HTML.
THtmlResolvedStyle ResolveHtmlElementDefaults(const THtmlNode* ANode, const THtmlResolvedStyle& AParent);
// Whether the document being resolved on this thread is in quirks mode: its tables then start
// from the initial font and line height instead of inheriting them.
bool& HtmlStylesQuirksMode();
// Whether it is in limited-quirks mode instead (a transitional doctype with its system identifier).
bool& HtmlStylesLimitedQuirksMode();
// In either mode a line box takes no strut of its block: its height comes from the text on it,
// in the font and line height of the box that holds that text.
inline bool HtmlStylesLineHeightQuirk() { return HtmlStylesQuirksMode() || HtmlStylesLimitedQuirksMode(); }
// The colour and font attributes once more, for the cascade; AStyleText lower-cased.
void ApplyLegacyColorAndFontAttributes(const THtmlNode* ANode, THtmlResolvedStyle& AStyle,
                                       std::u16string_view AStyleText);
// An absolutely positioned inline or inline-block element is a block out of the flow: it takes no
// room on its parent's line.
void BlockifyAbsoluteInline(THtmlResolvedStyle& AStyle);
// Hides invisible placeholders and elements that collapse to nothing; AStyleText lower-cased.
void ApplyHtmlHidingRule(const THtmlNode* ANode, THtmlResolvedStyle& AStyle, std::u16string_view AStyleText);
// A size left at the medium default becomes the monospace face's own medium size (13 px).
void ApplyMonospaceMediumSize(const THtmlNode* ANode, const THtmlResolvedStyle& AParent, THtmlResolvedStyle& AStyle);
// A heading's default margins above and below are ems of its own size, as in the browsers' sheet
// (0.67em for h1 to 2.33em for h6): a side that still holds the default it had at font size
// AFontSize (ATop, ABottom), and that no declaration set, follows the size the declarations gave.
void KeepHeadingMarginsInEm(THtmlResolvedStyle& AStyle, float AFontSize, float ATop, float ABottom,
                            const THtmlCascadeState& ACascade);
// The same for the 1em margins above and below of paragraphs, lists, quotations, definition lists
// and preformatted text: "pre{font-size:12px}" keeps 12 px above and below it.
void KeepDefaultMarginsInEm(const THtmlNode* ANode, THtmlResolvedStyle& AStyle, float AFontSize, float ATop,
                            float ABottom, const THtmlCascadeState& ACascade);
bool IsBlockLevelTagName(std::u16string_view ATag);
// Some element below the node has a block-level tag; no deep call stack.
bool HasBlockLevelContent(const THtmlNode* ANode);
// The "cellpadding" attribute of the table a td or th belongs to (empty when none).
std::u16string CellPaddingAttribute(const THtmlNode* ACell);
// On a table that stands for an inline-level one: the text-align of the line it stood in, which
// its cells take outside quirks mode.
inline constexpr std::u16string_view kLineAlignAttribute = u"data-htmlviewer-line-align";
// On a table that stands for an inline-level table alone on its line: how far (px) that table
// reaches below its baseline, 0 when its bottom stands on it.
inline constexpr std::u16string_view kLineReachAttribute = u"data-htmlviewer-line-reach";
// A td or th of a table the page wrote, not of one the engine writes for flex rows, grids or
// inline-blocks: only the former has the 1 px padding of a cell without "cellpadding".
bool IsAuthoredTableCell(const THtmlNode* ACell);
THtmlListStyleType ListNestingBulletStyle(const THtmlNode* AList);
void ApplyListTypeAttribute(const THtmlNode* AList, const THtmlNode* ANode, THtmlResolvedStyle& AStyle);
void ApplyFormControlDefaults(const THtmlNode* ANode, THtmlResolvedStyle& AStyle);

// ---- Cascade and computed style map -------------------------------------------------------
// The resolved style of every node of one tree for one layout run, keyed by node identity (the
// map does not own the nodes).
class THtmlComputedStyleMap {
 public:
  THtmlComputedStyleMap();
  ~THtmlComputedStyleMap();
  THtmlComputedStyleMap(THtmlComputedStyleMap&&) noexcept;
  THtmlComputedStyleMap& operator=(THtmlComputedStyleMap&&) noexcept;
  // Empties the map and resolves every node under ARoot, parents before children.
  void Build(const THtmlNode* ARoot, const THtmlResolvedStyle& ABaseStyle, THtmlCssStylesheet* AStylesheet);
  // AParent is not used; a miss empties AStyle.
  bool TryGetStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParent, THtmlResolvedStyle& AStyle) const;
  // The node's record; null when the map holds none.
  const THtmlResolvedStyle* Find(const THtmlNode* ANode) const;
  // The node's record; std::out_of_range when the map holds none.
  const THtmlResolvedStyle& At(const THtmlNode* ANode) const;
  size_t Count() const;
  // The records it holds: nodes that resolve to equal records in a large tree share one.
  size_t RecordCount() const;
  // Every node with its record, in no particular order.
  void ForEach(const std::function<void(const THtmlNode*, const THtmlResolvedStyle&)>& AVisit) const;
  // Empties the map and hands over a large tree's records in several lists, so that they can be
  // freed beside each other.
  std::vector<std::deque<THtmlResolvedStyle>> TakeBlocks();

  // The records of small trees and of a large tree's upper nodes.
  std::unordered_map<const THtmlNode*, THtmlResolvedStyle> FStyles;
  // The width of the base style Build started from: the width the tree is laid out in.
  float FBaseWidth = 0;
  struct TBlocks;
  std::unique_ptr<TBlocks> FBlocks;
};

// Two words standing for a style record in the resolved-style cache key; Ready once computed.
struct THtmlStyleDigest {
  uint64_t A = 0;
  uint64_t B = 0;
  bool Ready = false;
};

// While alive, the children resolved under AStyle on this thread hash its record once instead of
// once each. AStyle must not change while the scope lives; scopes end in reverse order.
class THtmlParentStyleScope {
 public:
  explicit THtmlParentStyleScope(const THtmlResolvedStyle& AStyle);
  // The digest kept in ADigest, so that it outlives the scope.
  THtmlParentStyleScope(const THtmlResolvedStyle& AStyle, THtmlStyleDigest& ADigest);
  ~THtmlParentStyleScope();
  THtmlParentStyleScope(const THtmlParentStyleScope&) = delete;
  THtmlParentStyleScope& operator=(const THtmlParentStyleScope&) = delete;

 private:
  THtmlStyleDigest FOwn;
};

// The calling thread's active map (not owned); null clears it.
void SetActiveHtmlStyleMap(const THtmlComputedStyleMap* AMap);
const THtmlComputedStyleMap* ActiveHtmlStyleMap();

// The cascade for one node: defaults, then the matching rules and the style attribute in a
// normal and an important pass; kept in the sheet's resolved-style cache.
THtmlResolvedStyle ResolveHtmlNodeStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParent,
                                        THtmlCssStylesheet* AStylesheet);
// The node's style from the rules whose selectors its own compound decides (as a copy of it laid
// out without its ancestors meets them), its defaults and style attribute; true when rules that
// need ancestors or siblings matched it as well, so that AStyle may differ from the cascade's.
bool ResolveHtmlNodeStyleWithoutAncestors(const THtmlNode* ANode, const THtmlResolvedStyle& AParent,
                                          THtmlCssStylesheet* AStylesheet, THtmlResolvedStyle& AStyle);
// Trees of this many nodes are resolved on several threads: the nodes with more than the share
// of the tree below them first, then each smaller subtree below those as a task of its own.
inline constexpr size_t kHtmlStyleTreeParallelMinNodes = 16384;
inline constexpr size_t kHtmlStyleTreeSpineShare = 256;
inline constexpr int32_t kHtmlStyleTreeMaxHelpers = 15;
// Neighbouring small subtrees are handed out together until a group holds this many nodes.
inline constexpr size_t kHtmlStyleTaskGroupNodes = 256;
// The node and all its descendants into AMap, parents before children, with explicit stacks.
void ResolveHtmlStyleTree(THtmlCssStylesheet* AStylesheet, THtmlComputedStyleMap& AMap, const THtmlNode* ANode,
                          const THtmlResolvedStyle& AParent);
// Keys everything a resolution reads: the tag, every attribute, the content facts the element
// defaults look at (a link's block content, a select's widest option, a list's nesting and a
// list item's parent), the matched rules and the parent's record.
THtmlResolvedStyleCacheKey ComputeResolvedStyleCacheKey(const THtmlNode* ANode, const THtmlResolvedStyle& AParent,
                                                        const std::vector<int32_t>& AMatchedRules);

// ---- Document style extraction and media queries -----------------------------------------
// @media and @supports blocks nest at most this deep; deeper blocks are skipped.
inline constexpr int32_t kCssMaxBlockNesting = 32;
// The process-wide sheet cache holds at most this many sheets, oldest evicted first ...
inline constexpr size_t kStylesheetCacheMaxEntries = 48;
// ... and at most this many bytes of their CSS texts; a larger document is parsed but not cached.
inline constexpr size_t kStylesheetCacheMaxCssBytes = size_t{32} << 20;

// What one sheet is built against.
struct THtmlCssParseContext {
  uint64_t Digest = 14695981039346656037ull;
  float ViewportWidth = 0;
  float ScreenWidth = 0;   // the platform's screen width, else the viewport width
  float ScreenHeight = 0;  // the platform's screen height, else 0
  THtmlCssStylesheet* Sheet = nullptr;  // not owned
};

// The rules of the document's style elements with their media queries evaluated; equal style
// texts at an equal width and screen come from the process-wide cache as a clone.
std::unique_ptr<THtmlCssStylesheet> ParseDocumentStylesheet(std::u16string_view AHtml, float AViewportWidth);
// The CSS of the style elements without comments, as one "<style data-htmlviewer-embedded-styles>"
// element per non-empty style element; empty when there is none.
std::u16string EmbedDocumentStyles(std::u16string_view AHtml);
void ParseCssRulesInto(THtmlCssParseContext& AContext, std::u16string_view ACss);
void AddCssRulesForBlock(THtmlCssParseContext& AContext, std::u16string_view ASelectors,
                         std::u16string_view ADeclarations);
bool EvaluateCssMediaQueryList(const THtmlCssParseContext& AContext, std::u16string_view APrelude);
bool EvaluateCssMediaFeature(const THtmlCssParseContext& AContext, std::u16string_view AFeature);
bool MatchCssMediaLength(std::u16string_view AName, std::u16string_view AValue, float AActual);
bool TryGetMediaDimension(const THtmlCssParseContext& AContext, std::u16string_view AName, float& AActual);
bool CompareMediaRange(std::u16string_view AOperator, float A, float B);
bool TryParseCssResolution(std::u16string_view AValue, float& ADotsPerPixel);
// Parts at ADelimiter outside quotes and parentheses, trimmed, empty ones dropped.
std::vector<std::u16string> SplitCssTopLevel(std::u16string_view AText, char16_t ADelimiter);
// The trimmed contents of the outermost parenthesis groups, empty ones dropped.
std::vector<std::u16string> ExtractCssParenGroups(std::u16string_view AText);
// FNV-1a over the UTF-16 units, 255 closing each text.
void HashCssText(uint64_t& ADigest, std::u16string_view AText);

namespace zef::html::detail {
// The style sheet work on this thread since the last reset.
struct TStylesheetWork {
  uint64_t Gathers = 0;          // candidate lists gathered (cache misses and uncached calls)
  uint64_t GatheredIndexes = 0;  // rule indexes taken from the lists while gathering
  uint64_t CacheHits = 0;        // candidate lists answered by the process-wide cache
};
TStylesheetWork& StylesheetWork();
// The process-wide candidate cache: entries held, the code units of their keys, the rule
// indexes of their lists.
size_t CandidateCacheCount();
size_t CandidateCacheKeyUnits();
size_t CandidateCacheIndexes();
bool CandidateCacheHolds(std::u16string_view AKey);
// The rule indexes of the calling thread's own copies of candidate lists.
size_t OwnCandidateIndexes();
// The process-wide sheet cache: sheets held, the bytes of their CSS texts, whether a key is held.
size_t StylesheetCacheCount();
size_t StylesheetCacheCssBytes();
bool StylesheetCacheHolds(std::u16string_view AKey);
void ClearStylesheetCache();
// While one lives on this thread (the tree walk keeps one), list nesting levels are remembered
// per node, so many lists below one long chain of elements cost no walk each.
class TListLevelScope {
 public:
  TListLevelScope();
  ~TListLevelScope();
  TListLevelScope(const TListLevelScope&) = delete;
  TListLevelScope& operator=(const TListLevelScope&) = delete;

 private:
  std::unordered_map<const THtmlNode*, int> FLevels;
  std::unordered_map<const THtmlNode*, int>* FOuter;
};
// Nodes the list nesting walks of this thread visited since the last reset.
uint64_t& ListLevelSteps();
// Code units the style-element and comment scans of this thread examined since the last reset.
uint64_t& StyleScanUnits();
}  // namespace zef::html::detail
