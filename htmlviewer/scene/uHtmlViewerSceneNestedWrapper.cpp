/*
 * Writes the style that a layout block passes down to its nested HTML as a wrapping div, whose
 * inline style and data attributes carry it into the nested page. BuildBlockInheritedNestedHtml
 * reads the block, packs font weight and flags into one byte and hands them on to
 * BuildInheritedNestedHtml, which composes the CSS with the small name and number helpers. A
 * positioned block also sends its paddings, its content heights and whether its content's outer
 * margins leave the box. No state is kept here; only the closing step, which strips embedded style
 * blocks, depends on the thread's nested-layout context.
 */
#include "htmlviewer/scene/uHtmlViewerSceneNestedWrapper.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/scene/uHtmlViewerSceneNested.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_wrapper {

// Fixed-point through std::to_chars, which never reads the locale.
std::string FixedNumber(double AValue, int APrecision) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue, std::chars_format::fixed, APrecision);
  // The buffer holds every finite float with two decimals, which has at most 39 digits before the
  // point. A double too long for it gives "0" rather than a cut number.
  if (result.ec != std::errc()) return "0";
  return std::string(buffer, result.ptr);
}

}  // namespace zef::html::detail_wrapper

using namespace zef::html::detail_wrapper;

std::string CssPixelNumber(float AValue) { return FixedNumber(AValue, 2); }

// The colour is read as alpha, red, green, blue from the top byte down. 0xFFFF0000 gives #ff0000
// and 0x80FF0000 gives rgba(255,0,0,0.502). The alpha goes through FixedNumber because printf
// would write the decimal mark of the locale, and a comma there would break the CSS.
std::string CssColorText(TAlphaColor AColor) {
  const unsigned r = (AColor >> 16) & 0xFF, g = (AColor >> 8) & 0xFF, b = AColor & 0xFF, a = (AColor >> 24) & 0xFF;
  char buffer[48];
  if (a == 255) {
    std::snprintf(buffer, sizeof buffer, "#%.2x%.2x%.2x", r, g, b);
    return buffer;
  }
  std::snprintf(buffer, sizeof buffer, "rgba(%u,%u,%u,", r, g, b);
  return std::string(buffer) + FixedNumber(a / 255.0, 3) + ")";
}

// mtaAuto comes out as "left", so a caller that must keep auto apart has to test for it first, as
// BuildInheritedNestedHtml does.
const char* CssTextAlignName(THtmlTextAlign AAlign) {
  switch (AAlign) {
    case mtaCenter: return "center";
    case mtaRight: return "right";
    case mtaJustify: return "justify";
    default: return "left";
  }
}

const char* CssWordBreakName(THtmlWordBreakKind AKind) {
  return AKind == mwbBreakAll ? "break-all" : AKind == mwbKeepAll ? "keep-all" : "normal";
}

const char* CssOverflowWrapName(THtmlOverflowWrapKind AKind) {
  return AKind == mowBreakWord ? "break-word" : AKind == mowAnywhere ? "anywhere" : "normal";
}

// The order of the tests decides where flags combine: preserved whitespace without wrapping is
// "pre" whatever the line-break flag says, and preserved line breaks win over no-wrap when
// whitespace collapses.
const char* CssWhiteSpaceName(bool APreserveWhitespace, bool APreserveLineBreaks, bool ANoWrapText) {
  if (APreserveWhitespace && ANoWrapText) return "pre";
  if (APreserveWhitespace && APreserveLineBreaks) return "pre-wrap";
  if (APreserveLineBreaks) return "pre-line";
  if (ANoWrapText) return "nowrap";
  return "normal";
}

// Blank input comes back empty, without a wrapper. Otherwise the trimmed HTML is placed unchanged
// inside one div that states the inherited values.
std::u16string BuildInheritedNestedHtml(const std::u16string& AHtml, const std::u16string& AFontFamily,
                                        TAlphaColor AFontColor, THtmlTextAlign ATextAlign, uint8_t AFlags,
                                        bool ANoWrapText, bool APreserveWhitespace, bool APreserveLineBreaks,
                                        float AFontSize, float ALineHeight, float ALetterSpacing,
                                        THtmlWordBreakKind AWordBreak, THtmlOverflowWrapKind AOverflowWrap,
                                        bool AStrikeThrough, THtmlTextTransformKind ATextTransform,
                                        THtmlTextAlign ABoxAlign, THtmlTextDirectionKind ADirection,
                                        float ALineHeightFactor, bool ATextAlignLegacy, float AWordSpacing,
                                        const std::u16string& APaddingBox, const std::u16string& AOuterBox) {
  const std::u16string html(zef::html::detail::TrimmedView(AHtml));
  if (html.empty()) return html;
  // HTML that already carries the mark is not wrapped again, so the values of its first wrapper
  // stand and the ones passed now are ignored. The text searched for must stay the same as the one
  // written into the div below.
  if (AsciiContainsText(html, u"data-htmlviewer-inherit=\"1\"")) return PrepareNestedHtmlWithEmbeddedStyles(html);

  std::u16string family(zef::html::detail::TrimmedView(AFontFamily));
  // The style stands in a double-quoted attribute, which a double quote in the family name would
  // end early; CSS takes single quotes just as well.
  for (char16_t& c : family)
    if (c == u'"') c = u'\'';
  // The wrapper must add no box of its own. As inline style these values also win over ordinary
  // rules for div in the page's style sheets, which could otherwise give it margins, a width or a
  // background.
  std::string style =
      "display:block;margin:0;padding:0;width:100%;height:auto;min-width:0;min-height:0;max-width:100%;"
      "max-height:none;box-sizing:border-box;position:relative;left:0;top:0;vertical-align:top;"
      "background:transparent;overflow:visible;";
  if (!family.empty()) style += "font-family:" + Utf16ToUtf8(family) + ";";
  if (AFontSize > 0) style += "font-size:" + CssPixelNumber(AFontSize) + "px;";
  style += "color:" + CssColorText(AFontColor) + ";";
  // A number is inherited as the number: children of another font size scale it, not the pixels.
  if (ALineHeightFactor > 0 && ALineHeight > 0) style += "line-height:" + FixedNumber(ALineHeightFactor, 4) + ";";
  else style += ALineHeight > 0 ? "line-height:" + CssPixelNumber(ALineHeight) + "px;" : std::string("line-height:normal;");
  if (ALetterSpacing != 0) style += "letter-spacing:" + CssPixelNumber(ALetterSpacing) + "px;";
  // NaN differs from 0 too, so the first test alone would let it through into the CSS.
  if (AWordSpacing != 0 && std::isfinite(AWordSpacing)) style += "word-spacing:" + CssPixelNumber(AWordSpacing) + "px;";
  // An alignment left to the direction stays so: each block's lines start on its own direction's side.
  if (ATextAlign != mtaAuto)
    style += std::string("text-align:") + CssTextAlignName(ATextAlign) + ";";
  style += std::string("white-space:") + CssWhiteSpaceName(APreserveWhitespace, APreserveLineBreaks, ANoWrapText) + ";";
  style += std::string("word-break:") + CssWordBreakName(AWordBreak) + ";";
  style += std::string("overflow-wrap:") + CssOverflowWrapName(AOverflowWrap) + ";";
  // The top four bits hold the weight in hundreds: 6 there gives font-weight:600. Zero means no
  // numeric weight, and only then does the bold flag count.
  if (AFlags >> 4) style += "font-weight:" + std::to_string((AFlags >> 4) * 100) + ";";
  else if (AFlags & kInheritFlagBold) style += "font-weight:bold;";
  if (AFlags & kInheritFlagItalic) style += "font-style:italic;";
  // Both lines go into one declaration, because a second text-decoration would replace the first
  // instead of adding to it.
  std::string decoration = (AFlags & kInheritFlagUnderline) ? "underline" : "";
  if (AStrikeThrough) decoration += decoration.empty() ? "line-through" : " line-through";
  if (!decoration.empty()) style += "text-decoration:" + decoration + ";";
  if (ATextTransform == mttUppercase) style += "text-transform:uppercase;";
  else if (ATextTransform == mttLowercase) style += "text-transform:lowercase;";
  else if (ATextTransform == mttCapitalize) style += "text-transform:capitalize;";
  // A right-to-left context keeps its direction: its text and the columns of its tables run from the right.
  if (ADirection == mtdRtl) style += "direction:rtl;";

  std::u16string out = u"<div data-htmlviewer-inherit=\"1\"";
  if (AFlags & kInheritFlagSizeSet) out += u" data-htmlviewer-size-set=\"1\"";
  // An align attribute's alignment stays one, which tables do not inherit.
  if (ATextAlignLegacy && ATextAlign != mtaAuto && ATextAlign != mtaJustify) out += u" data-htmlviewer-legacy-align=\"1\"";
  // This is the alignment of child boxes, kept apart from the text-align in the style; without the
  // attribute the page is told of none.
  if (ABoxAlign != mtaAuto)
    out += u" data-htmlviewer-box-align=\"" + Utf8ToUtf16(CssTextAlignName(ABoxAlign)) + u"\"";
  if (!APaddingBox.empty()) out += u" " + std::u16string(kNestedPaddingBoxAttribute) + u"=\"" + APaddingBox + u"\"";
  if (!AOuterBox.empty()) out += u" " + std::u16string(kNestedOuterBoxAttribute) + u"=\"" + AOuterBox + u"\"";
  out += u" style=\"" + Utf8ToUtf16(style) + u"\">";
  out += html;
  out += u"</div>";
  // The wrapped page may hold marked style blocks that the thread's context supplies as well; they
  // are taken out here when the context has style text.
  return PrepareNestedHtmlWithEmbeddedStyles(out);
}

namespace {

// A positioned box is the containing block of the absolute boxes inside it (those of no nearer
// positioned box); its paddings lie outside the nested page. Percentages are left out: they are
// taken of a width the page does not know. A set height or least height follows as the height of
// the content box (-1 for none): the page ends where its content does, the box perhaps lower.
std::u16string PositionedPaddingBoxText(const THtmlLayoutBlock& B) {
  // A static box sends nothing, since it is no containing block for absolute boxes.
  if (B.PositionKind == mpStatic || B.Rare->PaddingLeftPercent > 0 || B.Rare->PaddingTopPercent > 0 ||
      B.Rare->PaddingRightPercent > 0 || B.Rare->PaddingBottomPercent > 0)
    return {};
  // Negative, infinite and NaN lengths count as 0, so the text always holds plain numbers.
  const auto px = [](float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0f; };
  const auto edge = [&B, &px](THtmlBorderEdge AEdge) {
    // A side's own width goes first. The common border width applies only where that is not above
    // 0, and an empty edge set then means all four sides.
    const float side = B.Rare->BorderSideWidths[AEdge];
    if (side > 0) return px(side);
    return B.BorderWidth > 0 && (B.BorderEdges.Empty() || B.BorderEdges.Contains(AEdge)) ? px(B.BorderWidth) : 0.0f;
  };
  // With border-box sizing the declared height includes vertical paddings and borders, which are
  // taken off to reach the content height; with content-box there is nothing to take off.
  const float frame = B.BoxSizingKind == mbxBorderBox
                          ? px(B.PaddingTop) + px(B.PaddingBottom) + edge(hbeTop) + edge(hbeBottom)
                          : 0.0f;
  const auto content = [&](float AHeight) {
    // A height smaller than the frame gives 0.00, which stays distinct from the -1 of a height
    // that was not set.
    return AHeight > 0 && std::isfinite(AHeight) ? CssPixelNumber(std::max(0.0f, AHeight - frame)) : std::string("-1");
  };
  // Which of the page's outer margins leave the box: its padding box starts past them.
  const int passes = (ContainerPassesLeadingMargin(B) ? 1 : 0) + (ContainerPassesTrailingMargin(B) ? 2 : 0);
  // Seven fields parted by spaces: left, top, right and bottom padding, content height, least
  // content height, margin bits (1 leading, 2 trailing). A border-box of height 100 with paddings
  // of 10 and a border of 1 all round has a frame of 22 and gives "10.00 10.00 10.00 10.00 78.00
  // -1 0". The order is fixed, as the fields carry no names.
  return Utf8ToUtf16(CssPixelNumber(px(B.PaddingLeft)) + " " + CssPixelNumber(px(B.PaddingTop)) + " " +
                     CssPixelNumber(px(B.PaddingRight)) + " " + CssPixelNumber(px(B.PaddingBottom)) + " " +
                     content(B.HeightPx) + " " + content(B.Rare->MinHeightPx) + " " + std::to_string(passes));
}

}  // namespace

// Tells whether the top margin of the first content moves out through the top of the container, as
// CSS margin collapsing has it. Any box that lays out its content in a context of its own holds
// the margin in, and so does top padding; up to 0.01 px counts as none.
bool ContainerPassesLeadingMargin(const THtmlLayoutBlock& B) {
  if (B.Kind != mlbContainer || B.Table->TableIsPresentation || B.FlexGrid->IsFlexContainer ||
      B.FlexGrid->IsGridContainer || B.FloatKind != mfNone || B.PositionKind == mpAbsolute ||
      B.Effects->OverflowHidden || B.HoldsItsFloats || B.PaddingTop > 0.01f)
    return false;
  // A border keeps the margin in only if it runs along the top; a rule on the left side alone lets
  // it pass.
  return !(B.BorderWidth > 0.01f && (B.BorderEdges.Empty() || B.BorderEdges.Contains(hbeTop)));
}

// The counterpart for the last content's bottom margin. Unlike the leading test it does not ask
// for the block's kind, and it takes any padding above 0 as a barrier.
bool ContainerPassesTrailingMargin(const THtmlLayoutBlock& B) {
  // A table cell's box and a float hold their content's last bottom margin; only a bottom border
  // keeps it in, a quote's side rule does not.
  const bool ownContext = B.HasBoxTextAlign || B.FloatKind != mfNone || B.HoldsItsFloats;
  const bool bottomBorder = B.BorderWidth > 0 && (B.BorderEdges.Empty() || B.BorderEdges.Contains(hbeBottom));
  // A set height or least height also holds the margin in, because the box's bottom edge then need
  // not lie where the content ends. The trailing bit in the padding text is therefore never set
  // together with a content height.
  return B.PaddingBottom <= 0 && !bottomBorder && !B.Effects->OverflowHidden && !B.FlexGrid->IsFlexContainer &&
         !B.FlexGrid->IsGridContainer && B.HeightPx <= 0 && B.Rare->MinHeightPx <= 0 && !ownContext;
}

std::u16string BuildBlockInheritedNestedHtml(const THtmlLayoutBlock& B, const std::u16string& AOuterBox) {
  // The flags share one byte with the weight. A flag constant reaching into the top four bits
  // would be read as part of the weight by BuildInheritedNestedHtml.
  const uint8_t flags = HtmlFontWeightStyleBits(B) | (B.Bold ? kInheritFlagBold : 0) |
                        (B.Italic ? kInheritFlagItalic : 0) | (B.Underline ? kInheritFlagUnderline : 0) |
                        (B.Rare->FontSizeDeclared ? kInheritFlagSizeSet : 0);
  // The text alignment doubles as box alignment only when the block aligns its child blocks. The
  // outer box is passed on only for a static block: a positioned one is itself the containing
  // block of the absolute boxes inside, so at most one of the two box texts is filled.
  return BuildInheritedNestedHtml(B.NestedHtml, B.FontFamily, B.FontColor, B.TextAlign, flags, B.NoWrapText,
                                  B.PreserveWhitespace, B.PreserveLineBreaks, B.FontSize, B.LineHeight,
                                  B.Rare->LetterSpacing, B.WordBreakKind, B.OverflowWrapKind, B.StrikeThrough,
                                  B.TextTransform, B.ChildBlocksAligned ? B.TextAlign : mtaAuto, B.TextDirection,
                                  B.LineHeightFactor, B.TextAlignLegacy, B.Rare->WordSpacing,
                                  PositionedPaddingBoxText(B), B.PositionKind == mpStatic ? AOuterBox : std::u16string());
}
