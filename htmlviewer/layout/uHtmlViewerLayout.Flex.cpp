// Flex containers of up to six items rewritten as presentation tables: one row of cells (or one
// row per item for a column), gaps and justify-content as spacer cells, align-items as cell
// alignment, and the items' boxes moved onto their cells. Numbers are written with a full stop.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

using std::u16string;
using std::u16string_view;
using zef::html::detail::IsTag;
using zef::html::detail::TrimmedView;

namespace zl = zef::html::layout;

namespace zef::html::layout::detail_flex {

// Builds table markup for flex containers from their resolved styles. ChildrenHtmlWithFlexTables
// is the way in for a node's children: it gives each visible flex child to
// FlexContainerToTableHtml, puts the child's own box around the result and serializes the other
// children only once a conversion has succeeded. FlexContainerToTableHtml collects the items,
// serializes and measures them, settles the layout flags and only then joins the cells, since the
// flags decide which widths and spacers are written. An empty string means "not converted" all the
// way up. While THtmlContentMeasureScope is active, the choices that depend on free room are
// switched off.
constexpr u16string_view kSpacerCell = u"<td style=\"width:100%;font-size:0;line-height:0;\">&nbsp;</td>";
// Has no width, unlike kSpacerCell, so it takes what is left over beside cells of set widths
// instead of claiming the whole row.
constexpr u16string_view kFillerCell = u"<td style=\"font-size:0;line-height:0;\">&nbsp;</td>";
constexpr u16string_view kWidthCellStart = u"<td style=\"width:";
constexpr u16string_view kWidthCellEnd = u"px;font-size:0;line-height:0;\">&nbsp;</td>";
constexpr u16string_view kGapRowStart = u"<tr><td style=\"height:";
constexpr u16string_view kGapRowEnd = u"px;font-size:0;line-height:0;\">&nbsp;</td></tr>";
// The style attribute stays open here: kFixedLayout may follow, and kRowTableHeadEnd closes it.
// FlexContainerToTableHtml looks for the exact text "width:100%;" in this piece to swap it for
// margins, and the replace throws if the text is not found, so both must change together.
constexpr u16string_view kRowTableStart = u"<table role=\"presentation\" data-htmlviewer-engine-table=\"1\" style=\"width:100%;";
constexpr u16string_view kFixedLayout = u"table-layout:fixed;";
constexpr u16string_view kRowTableHeadEnd = u"border-collapse:collapse;border-spacing:0;\"><tr>";
constexpr u16string_view kRowTableEnd = u"</tr></table>";
constexpr u16string_view kColumnTableStart =
    u"<table role=\"presentation\" data-htmlviewer-engine-table=\"1\" style=\"width:100%;border-collapse:collapse;border-spacing:0;\">";
constexpr u16string_view kColumnTableEnd = u"</table>";
constexpr u16string_view kCellStart = u"<td style=\"";
constexpr u16string_view kCellStyleEnd = u"\">";
constexpr u16string_view kCellEnd = u"</td>";
constexpr u16string_view kColumnCellStart = u"<tr><td style=\"";
constexpr u16string_view kColumnCellEnd = u"</td></tr>";
// Clears the side margins only: the top and bottom ones stay on the item, as no cell is written
// for them.
constexpr u16string_view kMarginReset = u"margin-left:0;margin-right:0;";
constexpr u16string_view kAutoMargins = u"margin-left:auto;margin-right:auto;";
constexpr u16string_view kNoWrap = u"white-space:nowrap;";
constexpr u16string_view kImageTableStart = u"<table role=\"presentation\" data-htmlviewer-engine-table=\"1\" align=\"center\" width=\"";
constexpr u16string_view kImageTableWidthEnd = u"\" style=\"width:";
constexpr u16string_view kImageTableStyle = u"px;margin-left:auto;margin-right:auto;border-collapse:collapse;";
constexpr u16string_view kImageTableCell = u"border-spacing:0;\"><tr><td align=\"center\" style=\"padding:0;";
constexpr u16string_view kImageTableCellEnd = u"text-align:center;\">";
constexpr u16string_view kImageTableEnd = u"</td></tr></table>";
constexpr u16string_view kStyleAttribute = u" style=\"";
constexpr u16string_view kAlignAttribute = u" align=\"";

// Rounded to the nearest integer, halves to even.
u16string Px(double AValue) { return HtmlNumberText(std::nearbyint(AValue), "0"); }
// Keeps up to two decimals, so that a third of the row is 33.33 and not 33.
u16string Percent(double AValue) { return HtmlNumberText(AValue, "0.##"); }
// The top byte, the alpha, is masked off: 0x80FF0000 is written as ff0000. Callers have to leave
// out transparent colours themselves. The pattern must hold exactly one hexadecimal placeholder.
u16string HexColor(const char* APattern, TAlphaColor AColor) {
  return Utf8ToUtf16(Format(APattern, {static_cast<unsigned>(AColor & 0xFFFFFFu)}));
}

bool IsBlank(u16string_view AText) { return TrimmedView(AText).empty(); }
bool IsScriptOrStyle(const THtmlNode* N) { return IsTag(N, u"style") || IsTag(N, u"script"); }

// White space is only remembered, and written as one space before the next other character.
// Leading and trailing space therefore vanishes: "  a \n b " gives "a b". A no-break space is not
// in the list and is kept.
u16string CollapsedText(const u16string& AText) {
  u16string out;
  out.reserve(AText.size());
  bool space = false;
  for (const char16_t c : AText) {
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v') {
      space = true;
      continue;
    }
    if (space && !out.empty()) out.push_back(u' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

// Gives the width an item wants with its side margins included. A pixel width wins, then come an
// image's own sources, then the wider of its text and its children. It calls itself for the
// children with their resolved styles; ADepth ends the descent. A null node measures 0.
float MeasureItem(const THtmlLayoutBuilderState& AState, const THtmlNode* N, const THtmlResolvedStyle& S,
                  size_t ADepth) {
  if (!N) return 0;
  // Paddings and border are added only when the set width leaves them out. Width 100, margins 5
  // and 5, paddings 10 and 10, border 1: 132 for a content box, 110 for a border box.
  if (S.WidthPx > 0) {
    float w = S.WidthPx + S.MarginLeft + S.MarginRight;
    if (S.BoxSizingKind == mbxContentBox) w += S.PaddingLeft + S.PaddingRight + 2 * S.BorderWidth;
    return w;
  }
  if (IsTag(N, u"img")) {
    // Without a CSS width an image is measured by its width attribute, then by its max-width; with
    // neither, only the margins count.
    float w = ParseCssPixelLength(N->Attr(u"width"), 0);
    if (w <= 0) w = S.MaxWidthPx;
    return std::max(0.0f, w) + S.MarginLeft + S.MarginRight;
  }
  // The text is measured as a single unbroken line in the item's own font; children are measured
  // below in their fonts, and the larger result counts.
  const u16string text = CollapsedText(zl::NodeTextContent(N));
  // Bit 1 is bold and bit 2 italic; the font weight adds its own bits.
  const uint8_t styles = static_cast<uint8_t>((S.Bold ? 1 : 0) | HtmlFontWeightStyleBits(S) | (S.Italic ? 2 : 0));
  const float textWidth =
      text.empty() ? 0 : MeasureHtmlTextWidth(HtmlTextResultMemo(), text, styles, S.FontFamily, S.FontSize, S.LetterSpacing);
  float children = 0;
  // Deeper than the serializers go there is nothing to measure: they drop it too.
  if (ADepth < kHtmlMaxNesting) {
    // Items of a nested flex row stand side by side and add up, while other children stack and
    // only the widest matters. Widths 40 and 60 with a gap of 8 make 108 in a row and 60
    // otherwise. No gap is added before the first child that has a width.
    const bool sum = S.IsFlexContainer && S.FlexDirection == mfdRow;
    for (const auto& c : N->Children) {
      if (c->Kind != hnElement) continue;
      std::optional<THtmlResolvedStyle> csScratch;
      const THtmlResolvedStyle& cs = ResolveHtmlNodeStyleRef(c.get(), S, AState.Stylesheet, csScratch);
      if (cs.Display == mdHidden) continue;
      const float w = MeasureItem(AState, c.get(), cs, ADepth + 1);
      if (!sum) {
        children = std::max(children, w);
        continue;
      }
      if (children > 0) children += std::max(0.0f, S.FlexGap);
      children += w;
    }
  }
  float content = std::max(textWidth, children);
  // The minimum is compared as a content width. A border box's minimum already holds the paddings,
  // so they come off here and return in the sum below. An infinite minimum is ignored.
  if (S.MinWidthPx > 0 && std::isfinite(S.MinWidthPx))
    content = std::max(content, S.BoxSizingKind == mbxContentBox
                                    ? S.MinWidthPx
                                    : S.MinWidthPx - S.PaddingLeft - S.PaddingRight - 2 * S.BorderWidth);
  return content + S.PaddingLeft + S.PaddingRight + S.MarginLeft + S.MarginRight;
}

// One flex item on its way to a cell. It lives only during a single FlexContainerToTableHtml call.
struct TFlexItem {
  // Borrowed from the document tree, not owned. For a run of text it is the first text node of the
  // run.
  const THtmlNode* Node;
  THtmlResolvedStyle Style;
  // The item's markup, or the escaped text of the whole run. It is changed in place when margins
  // or alignment move to the cell; if it is blank, the item gets no cell.
  u16string Html;
};

}  // namespace zef::html::layout::detail_flex

namespace zf = zef::html::layout::detail_flex;

// Says where free room goes, not how much: each spacer starts at the full width, and
// FlexContainerToTableHtml divides the room when there are several. Space-around and space-evenly
// are alike here and part only at that division. An empty string means no spacer at that place.
THtmlFlexSpacers AssignJustifySpacers(const THtmlResolvedStyle& AContainerStyle) {
  THtmlFlexSpacers r;
  const u16string spacer(zf::kSpacerCell);
  switch (AContainerStyle.FlexJustify) {
    case mfjCenter:
      r.Leading = r.Trailing = spacer;
      break;
    case mfjEnd:
      r.Leading = spacer;
      break;
    case mfjSpaceBetween:
      r.Between = spacer;
      break;
    case mfjSpaceAround:
    case mfjSpaceEvenly:
      r.Leading = r.Between = r.Trailing = spacer;
      break;
    case mfjStart:
      break;
  }
  return r;
}

// The outer width, margins included, with the nesting count started at zero.
float MeasureFlexItemWidth(const THtmlLayoutBuilderState& AState, const THtmlNode* ANode,
                           const THtmlResolvedStyle& AStyle) {
  return zf::MeasureItem(AState, ANode, AStyle, 0);
}

// S is the item's style, AContainerStyle that of its container. The order of the declarations
// matters, as the last one of a property wins; callers append their own text-align, white-space or
// width after this text to override it.
u16string FlexCellStyle(const THtmlResolvedStyle& S, const THtmlResolvedStyle& AContainerStyle) {
  u16string r;
  const THtmlFlexAlignItemsKind align = AContainerStyle.FlexAlignItems;
  // align-items works across the direction of the items, so it is vertical-align in a row and
  // text-align in a column. Kinds other than centre and end become top or left.
  if (AContainerStyle.FlexDirection == mfdRow)
    r = u"vertical-align:" + u16string(align == mfaCenter ? u"middle" : align == mfaEnd ? u"bottom" : u"top") + u";";
  else
    r = u"text-align:" + u16string(align == mfaCenter ? u"center" : align == mfaEnd ? u"right" : u"left") +
        u";vertical-align:top;";
  // The item's box stands inside the cell, so the cell needs its outer width: 100 with paddings 10
  // and 10 and a border of 1 gives 122px for a content box and 100px for a border box. Margins are
  // not counted, since in a row they get cells of their own.
  if (S.WidthPx > 0) {
    double outer = S.WidthPx;
    if (S.BoxSizingKind == mbxContentBox) outer += double(S.PaddingLeft) + S.PaddingRight + 2.0 * S.BorderWidth;
    r += u"width:" + zf::Px(outer) + u"px;";
  } else if (S.WidthPercent > 0) {
    r += u"width:" + zf::Percent(S.WidthPercent) + u"%;";
  } else if (S.MinWidthPx > 0 && std::isfinite(S.MinWidthPx)) {
    // An item is never narrower than its min-width, and a cell's width is its column's least.
    double outer = S.MinWidthPx;
    if (S.BoxSizingKind == mbxContentBox) outer += double(S.PaddingLeft) + S.PaddingRight + 2.0 * S.BorderWidth;
    r += u"width:" + zf::Px(outer) + u"px;";
  }
  // Stands after the text-align that a column takes from align-items, so the item's own centre or
  // right alignment wins over it.
  if (S.TextAlign == mtaCenter) r += u"text-align:center;";
  else if (S.TextAlign == mtaRight) r += u"text-align:right;";
  // An inline item is blockified: its lines stand on its own font and line height, not the
  // container's (a small author line under a paragraph of a taller one).
  if (S.Display == mdInline && !S.IsInlineBlock && S.FontSize > 0 && std::isfinite(S.FontSize)) {
    r += u"font-size:" + HtmlNumberText(S.FontSize, "0.###") + u"px;line-height:";
    // A unitless line height stays a bare number, so that text of another size inside scales it by
    // its own font. Only without one is the pixel height used, and "normal" comes last.
    r += S.LineHeightIsUnitless && S.LineHeightMultiplier > 0 ? HtmlNumberText(S.LineHeightMultiplier, "0.###")
         : S.LineHeight > 0 && std::isfinite(S.LineHeight)    ? HtmlNumberText(S.LineHeight, "0.###") + u"px"
                                                               : u16string(u"normal");
    r += u";";
  }
  if (S.HeightPx > 0) r += u"height:" + zf::Px(S.HeightPx) + u"px;";
  if (S.BackgroundColor != 0) r += zf::HexColor("background-color:#%.6x;", S.BackgroundColor);
  // HexColor drops the alpha, so a border with alpha zero must be left out here, or it would be
  // drawn in its full colour.
  if (S.BorderWidth > 0 && (S.BorderColor >> 24) != 0)
    r += u"border:" + HtmlNumberText(S.BorderWidth, "0.###") + u"px solid " + zf::HexColor("#%.6x;", S.BorderColor);
  if (S.BorderRadius > 0) r += u"border-radius:" + zf::Px(S.BorderRadius) + u"px;";
  if (S.OverflowHidden) r += u"overflow:hidden;";
  // The three belong together: the ellipsis shows only where lines do not wrap and the overflow is
  // hidden.
  if (S.NoWrapText) r += u"white-space:nowrap;overflow:hidden;text-overflow:ellipsis;";
  return r;
}

// Turns a side margin into a cell of at least one pixel: 0.3 gives 1px, 2.5 gives 2px. Zero,
// negative and NaN margins give no cell, which the negated comparison covers in one test.
u16string MarginSpacerCell(float AMargin) {
  if (!(AMargin > 0)) return u16string();
  return u16string(zf::kWidthCellStart) + zf::Px(std::max(1.0, std::nearbyint(double(AMargin)))) +
         u16string(zf::kWidthCellEnd);
}

// Appends declarations to the style of the first tag, where they win over earlier ones of the same
// property, or adds a style attribute if there is none. The first '>' is taken as the end of the
// tag, so no attribute value before it may hold one. Markup without a tag comes back unchanged,
// which lets plain text items pass through.
u16string InjectStyleIntoFirstTag(u16string_view AHtml, u16string_view AStyleText) {
  const size_t close = AHtml.find(u'>');
  if (zf::IsBlank(AHtml) || zf::IsBlank(AStyleText) || close == u16string_view::npos) return u16string(AHtml);
  u16string html(AHtml);
  // The lower-case copy serves only the search. Lowering ASCII letters keeps the length, so
  // positions found in it are valid in the markup itself.
  const u16string tag = AsciiLowerText(AHtml.substr(0, close + 1));
  const size_t piece = tag.find(zf::kStyleAttribute);
  if (piece == u16string::npos) {
    html.insert(close, u16string(zf::kStyleAttribute) + u16string(AStyleText) + u"\"");
    return html;
  }
  const size_t valueStart = piece + zf::kStyleAttribute.size();
  const size_t quote = tag.find(u'"', valueStart);
  if (quote == u16string::npos) return html;
  const u16string_view value = TrimmedView(u16string_view(html).substr(valueStart, quote - valueStart));
  u16string insert(AStyleText);
  // Keeps the old and new declarations apart: "color:red" followed by "margin-left:0;" becomes
  // "color:red;margin-left:0;".
  if (!value.empty() && value.back() != u';') insert.insert(0, u";");
  html.insert(quote, insert);
  return html;
}

// Replaces the align attribute of the first tag, or adds one just before its '>'.
u16string SetFirstTableAlign(u16string_view AHtml, u16string_view AAlign) {
  const size_t close = AHtml.find(u'>');
  if (zf::IsBlank(AHtml) || close == u16string_view::npos) return u16string(AHtml);
  const u16string attribute = u16string(zf::kAlignAttribute) + u16string(AAlign) + u"\"";
  // Only the first tag is searched, so the alignment of cells and tables further inside is left as
  // it is.
  u16string tag(AHtml.substr(0, close + 1));
  // The value may be in double quotes, single quotes or bare. The space asked for before the name
  // keeps valign from matching; it is part of the match, and the new attribute brings its own.
  const u16string pattern = u"(?i)\\salign\\s*=\\s*(?:\"[^\"]*\"|'[^']*'|[^\\s>]+)";
  if (TCachedRegEx::IsMatch(tag, pattern))
    tag = TCachedRegEx::Replace(tag, pattern, [&](const TMatch&) { return attribute; });
  else
    tag.insert(tag.size() - 1, attribute);
  return tag + u16string(AHtml.substr(close + 1));
}

// Writes an image's resolved size into its tag, a pixel size before a percentage for both width
// and max-width. Markup of other elements passes through.
u16string SizeImageMarkup(const THtmlNode* AItem, const THtmlResolvedStyle& S, u16string_view AHtml) {
  if (!IsTag(AItem, u"img")) return u16string(AHtml);
  u16string style = u"vertical-align:middle;";
  if (S.WidthPx > 0) style += u"width:" + zf::Px(S.WidthPx) + u"px;";
  else if (S.WidthPercent > 0) style += u"width:" + zf::Percent(S.WidthPercent) + u"%;";
  if (S.HeightPx > 0) style += u"height:" + zf::Px(S.HeightPx) + u"px;";
  if (S.MaxWidthPx > 0) style += u"max-width:" + zf::Px(S.MaxWidthPx) + u"px;";
  else if (S.MaxWidthPercent > 0) style += u"max-width:" + zf::Percent(S.MaxWidthPercent) + u"%;";
  return InjectStyleIntoFirstTag(AHtml, style);
}

// Wraps an image of known pixel width in a centred table of that width, given both as attribute
// and as style. Anything else, such as an image sized by percentage, is returned as it came.
u16string CenteredImageTable(const THtmlNode* AItem, const THtmlResolvedStyle& S, u16string_view AHtml) {
  if (!IsTag(AItem, u"img") || !(S.WidthPx > 0) || zf::IsBlank(AHtml)) return u16string(AHtml);
  const u16string w = zf::Px(std::max(1.0, std::nearbyint(double(S.WidthPx))));
  return u16string(zf::kImageTableStart) + w + u16string(zf::kImageTableWidthEnd) + w +
         u16string(zf::kImageTableStyle) + u16string(zf::kImageTableCell) + u16string(zf::kImageTableCellEnd) +
         u16string(AHtml) + u16string(zf::kImageTableEnd);
}

// Returns an empty string when the container is not converted: no node, not a flex container, no
// items, too many items, or a single item with blank markup. ChildrenHtmlWithFlexTables then
// serializes the child in the usual way.
u16string FlexContainerToTableHtml(const THtmlLayoutBuilderState& AState, const THtmlNode* ANode,
                                   const THtmlResolvedStyle& AStyle) {
  if (!ANode || !AStyle.IsFlexContainer) return u16string();
  // Each element is an item, and so is each run of text between them (an anonymous item of the
  // container's font): dropped, the text of "Total <b>12 €</b>" would be lost.
  std::vector<const THtmlNode*> nodes;
  // Runs parallel to nodes: the joined text of a run at its index, an empty string for an element.
  std::vector<u16string> texts;
  bool inText = false;
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnText) {
      // White space between elements makes no item, but inside a run it still parts the words.
      if (zf::IsBlank(c->Text)) {
        if (inText) texts.back() += u' ';
        continue;
      }
      if (!inText) {
        // Tested before the push, so exactly kFlexMaxItems items pass and the next one ends the
        // conversion.
        if (static_cast<int32_t>(nodes.size()) == kFlexMaxItems) return u16string();
        nodes.push_back(c.get());
        texts.emplace_back();
        inText = true;
      }
      texts.back() += c->Text;
      continue;
    }
    // Comments, scripts and styles are passed over without ending a run, so the text on both sides
    // of them stays one item.
    if (c->Kind != hnElement || zf::IsScriptOrStyle(c.get())) continue;
    inText = false;
    if (static_cast<int32_t>(nodes.size()) == kFlexMaxItems) return u16string();  // too many: no conversion
    nodes.push_back(c.get());
    texts.emplace_back();
  }
  if (nodes.empty()) return u16string();
  std::vector<zf::TFlexItem> items;
  items.reserve(nodes.size());
  for (size_t k = 0; k < nodes.size(); ++k) {
    const THtmlNode* n = nodes[k];
    zf::TFlexItem item{n, ResolveHtmlNodeStyle(n, AStyle, AState.Stylesheet), u16string()};
    if (n->Kind == hnText) {
      // Lets FlexCellStyle treat the run as an inline item and write its font size and line height
      // into the cell.
      item.Style.Display = mdInline;
      // This text goes straight into the markup, so it must be escaped; elements are serialized
      // instead.
      item.Html = HtmlEscapeText(zf::CollapsedText(texts[k]));
    } else {
      item.Html = SizeImageMarkup(
          n, item.Style, SerializeStyledNodeHtml(n, AStyle, AState.Stylesheet, AState.ViewportWidth));
    }
    items.push_back(std::move(item));
  }
  const size_t count = items.size();
  const bool row = AStyle.FlexDirection == mfdRow;
  const double gap = std::max(0.0, std::nearbyint(double(AStyle.FlexGap)));
  // An item that may be cut short: it can shrink, clips its overflow and keeps to one line.
  const auto isEllipsis = [](const THtmlResolvedStyle& S) { return S.FlexShrink > 0 && S.OverflowHidden && S.NoWrapText; };
  // fixedLayout: some item may be cut short. noWrapCells: the line stays unbroken. fits: the items
  // have room and each has a pixel width. All three stay false for columns, wrapping rows and an
  // unknown viewport width.
  bool fixedLayout = false, noWrapCells = false, fits = false;
  if (row && AStyle.FlexWrap == mfwNoWrap && AState.ViewportWidth > 0) {
    double total = 0;
    for (const zf::TFlexItem& item : items) {
      total += MeasureFlexItemWidth(AState, item.Node, item.Style);
      fixedLayout = fixedLayout || isEllipsis(item.Style);
    }
    // Gaps stand between items only: three items with a gap of 8 add 16.
    total += double(count - 1) * gap;
    // Items that fit the viewport may still not fit the box the container stands in: a cell's
    // width is not known yet, but an ancestor of a set width bounds it.
    double room = AState.ViewportWidth;
    // The paddings are added because the next statement takes them off again: a bound of 300 with
    // paddings 10 and 10 and no border leaves 300 available, not 280.
    if (const float inside = AncestorContentWidth(ANode, AStyle, AState.Stylesheet); inside > 0)
      room = std::min(room, double(inside) + AStyle.PaddingLeft + AStyle.PaddingRight);
    const double available = std::max(1.0, room - AStyle.PaddingLeft - AStyle.PaddingRight - 2.0 * AStyle.BorderWidth);
    // Half a pixel of tolerance absorbs measuring fractions: 300.4 still fits into 300, 300.6 does
    // not. A line with an item that can be cut short is kept unbroken whatever its total.
    noWrapCells = fits = fixedLayout || total <= available + 0.5;
    // Content measured for its own width has no room to fit yet: a line's least width is the sum
    // of its items' least widths, which cells kept on one line would make the sum of their text.
    if (THtmlContentMeasureScope::Active()) noWrapCells = fixedLayout;
    // One item without a pixel width is enough to clear fits. noWrapCells is left alone, so such a
    // line can still be kept unbroken.
    for (const zf::TFlexItem& item : items)
      if (item.Style.WidthPx <= 0) fits = false;
  }
  const u16string gapPx = zf::Px(gap);
  const u16string gapCell = gap > 0 ? u16string(zf::kWidthCellStart) + gapPx + u16string(zf::kWidthCellEnd) : u16string();
  const u16string gapRow = gap > 0 ? u16string(zf::kGapRowStart) + gapPx + u16string(zf::kGapRowEnd) : u16string();
  // The divisor for the growing items' shares: factors 1 and 3 give 25% and 75%. An infinite
  // factor is kept out, as it would bring the shares of the others to zero.
  double grow = 0;
  int32_t autoMargins = 0;
  for (const zf::TFlexItem& item : items) {
    if (item.Style.FlexGrow > 0 && std::isfinite(item.Style.FlexGrow)) grow += item.Style.FlexGrow;
    autoMargins += (item.Style.MarginLeftAuto ? 1 : 0) + (item.Style.MarginRightAuto ? 1 : 0);
  }
  // Auto side margins of items take the free room before justify-content does; growing items leave none.
  const bool autoRoom = row && count >= 2 && autoMargins > 0 && !(grow > 0) && noWrapCells && !fixedLayout &&
                        !THtmlContentMeasureScope::Active();
  // A single auto margin takes all the free room at 100%; two take 50% each.
  const u16string autoSpacer =
      autoRoom ? u"<td style=\"width:" + zf::Percent(100.0 / autoMargins) + u"%;font-size:0;line-height:0;\">&nbsp;</td>"
               : u16string();
  THtmlFlexSpacers spacers = autoRoom ? THtmlFlexSpacers{} : AssignJustifySpacers(AStyle);
  // Read before the filler is added and not renewed after it: the growth shares below ask whether
  // justify-content claims the room, and the filler must not count as such a claim.
  const bool unspaced = spacers.Leading.empty() && spacers.Between.empty() && spacers.Trailing.empty();
  if (fits && count >= 2 && unspaced) spacers.Trailing = zf::kFillerCell;
  // Items that fit keep their own widths, the free room after them (a table of the full width
  // would share it out among their columns), unless some grow into it.
  const bool shrinks = !fits && noWrapCells && !fixedLayout && count >= 2 && unspaced && !(grow > 0) && !autoRoom &&
                       !THtmlContentMeasureScope::Active();
  // In a row the side margins become cells of their own; left on the item as well, they would
  // count twice.
  const auto resetMargins = [](zf::TFlexItem& AItem) {
    if (AItem.Style.MarginLeft > 0 || AItem.Style.MarginRight > 0)
      AItem.Html = InjectStyleIntoFirstTag(AItem.Html, zf::kMarginReset);
  };
  u16string r;
  // A column is finished in this branch. Margins stay on the items, and neither growth nor auto
  // margins are considered.
  if (!row) {
    r = zf::kColumnTableStart;
    if (!spacers.Leading.empty()) r += u"<tr>" + spacers.Leading + u"</tr>";
    for (size_t i = 0; i < count; ++i) {
      // A blank item drops its row together with the gap after it.
      if (zf::IsBlank(items[i].Html)) continue;
      r += u16string(zf::kColumnCellStart) + FlexCellStyle(items[i].Style, AStyle) + u16string(zf::kCellStyleEnd) +
           items[i].Html + u16string(zf::kColumnCellEnd);
      if (i + 1 < count) {
        r += gapRow;
        if (!spacers.Between.empty()) r += u"<tr>" + spacers.Between + u"</tr>";
      }
    }
    if (!spacers.Trailing.empty()) r += u"<tr>" + spacers.Trailing + u"</tr>";
    return r + u16string(zf::kColumnTableEnd);
  }
  r = zf::kRowTableStart;
  // Standing at the start whatever alignment it inherits: a legacy centring moves no flex line.
  if (shrinks)
    r.replace(r.find(u"width:100%;"), 11,
              AStyle.TextDirection == mtdRtl ? u"margin-left:auto;margin-right:0;" : u"margin-left:0;margin-right:auto;");
  if (fixedLayout) r += zf::kFixedLayout;
  r += zf::kRowTableHeadEnd;
  // A single item needs no spacers: its cell fills the row beside any margin cells, and
  // justify-content becomes the cell's text-align.
  if (count == 1) {
    zf::TFlexItem& item = items[0];
    if (zf::IsBlank(item.Html)) return u16string();
    // Must come before the auto margins injected below: those are appended later in the same style
    // and so win over these zeros.
    resetMargins(item);
    u16string cellStyle = FlexCellStyle(item.Style, AStyle);
    switch (AStyle.FlexJustify) {
      case mfjCenter:
      case mfjSpaceAround:
      case mfjSpaceEvenly:
        cellStyle += u"text-align:center;";
        // text-align does not move a block or a table, so these get auto margins too. An image of
        // known width is also wrapped in a centred table, and a table gets its align attribute
        // set.
        if (IsTag(item.Node, u"img"))
          item.Html = CenteredImageTable(item.Node, item.Style, InjectStyleIntoFirstTag(item.Html, zf::kAutoMargins));
        else if (IsTag(item.Node, u"table"))
          item.Html = SetFirstTableAlign(InjectStyleIntoFirstTag(item.Html, zf::kAutoMargins), u"center");
        break;
      case mfjEnd:
        cellStyle += u"text-align:right;";
        break;
      case mfjStart:
      // With nothing to part from, a lone item under space-between stands at the start.
      case mfjSpaceBetween:
        cellStyle += u"text-align:left;";
        break;
    }
    return r + MarginSpacerCell(item.Style.MarginLeft) + u16string(zf::kCellStart) + cellStyle +
           u16string(zf::kCellStyleEnd) + item.Html + u16string(zf::kCellEnd) + MarginSpacerCell(item.Style.MarginRight) +
           u16string(zf::kRowTableEnd);
  }
  // Several spacers share the free room as the container does: a table would give the first of
  // two full-width cells more than the second.
  {
    const bool around = AStyle.FlexJustify == mfjSpaceAround;
    const double gaps = double(count - 1);
    // Space-around puts half a space at each end, the other kinds a whole one.
    const double edge = around ? 0.5 : 1.0;
    // Three items under space-around: 0.5 + 0.5 + 2 = 3 shares, so 16.67% at each end and 33.33%
    // between. Under space-evenly there are 4 shares of 25%; centring has 2 of 50%.
    const double shares = (spacers.Leading.empty() ? 0 : edge) + (spacers.Trailing.empty() ? 0 : edge) +
                          (spacers.Between.empty() ? 0 : gaps);
    const auto share = [&](u16string& ASpacer, double AShare) {
      // A lone spacer keeps its full width, as under end or under space-between with two items.
      if (ASpacer.empty() || shares <= 1) return;
      // Finds the width by its spelling in kSpacerCell. The filler cell has none and is left
      // alone.
      const size_t at = ASpacer.find(u"width:100%");
      if (at != u16string::npos)
        ASpacer.replace(at, 10, u"width:" + zf::Percent(100.0 * AShare / shares) + u"%");
    };
    share(spacers.Leading, edge);
    share(spacers.Trailing, edge);
    share(spacers.Between, 1.0);
  }
  r += spacers.Leading;
  for (size_t i = 0; i < count; ++i) {
    zf::TFlexItem& item = items[i];
    if (zf::IsBlank(item.Html)) continue;
    resetMargins(item);
    u16string cellStyle = FlexCellStyle(item.Style, AStyle);
    if (noWrapCells) cellStyle += zf::kNoWrap;
    // Growing items share the free room by their factors: their columns take it all.
    if (grow > 0 && !fixedLayout && unspaced && item.Style.FlexGrow > 0 && item.Style.WidthPx <= 0 &&
        item.Style.WidthPercent <= 0 && !THtmlContentMeasureScope::Active())
      cellStyle += u"width:" + zf::Percent(100.0 * item.Style.FlexGrow / grow) + u"%;";
    // A fixed table takes its columns from the declared widths, not from the content, so the other
    // items get their measured widths and the rest is left for those that can be cut short.
    // Margins come off because they have their own cells, and rounding up keeps the text whole:
    // 61.2 with a left margin of 20 gives 42px. It follows the width from FlexCellStyle and
    // overrides it.
    if (fixedLayout && !isEllipsis(item.Style)) {
      const double w = std::ceil(double(MeasureFlexItemWidth(AState, item.Node, item.Style)) -
                                 std::max(0.0f, item.Style.MarginLeft) - std::max(0.0f, item.Style.MarginRight));
      cellStyle += u"width:" + HtmlNumberText(std::max(1.0, w), "0") + u"px;";
    }
    if (autoRoom && item.Style.MarginLeftAuto) r += autoSpacer;
    r += MarginSpacerCell(item.Style.MarginLeft) + u16string(zf::kCellStart) + cellStyle + u16string(zf::kCellStyleEnd) +
         item.Html + u16string(zf::kCellEnd) + MarginSpacerCell(item.Style.MarginRight);
    if (autoRoom && item.Style.MarginRightAuto) r += autoSpacer;
    // The gap is the least distance; the spacer beside it adds the share of free room.
    if (i + 1 < count) r += gapCell + spacers.Between;
  }
  return r + spacers.Trailing + u16string(zf::kRowTableEnd);
}

// The container's own box around its rewritten items: its margins, paddings, border and
// background, which the table of the items does not carry.
static u16string FlexBoxAround(const THtmlResolvedStyle& S, const u16string& ATableHtml) {
  // Negative and non-finite lengths become 0. Unlike Px it keeps two decimals, so 2.5 stays 2.5px.
  const auto px = [](float v) { return HtmlNumberText(std::isfinite(v) ? std::max(0.0f, v) : 0.0f, "0.##") + u"px"; };
  u16string style = u"margin:" + px(S.MarginTop) + u" " + px(S.MarginRight) + u" " + px(S.MarginBottom) + u" " +
                    px(S.MarginLeft) + u";padding:" + px(S.PaddingTop) + u" " + px(S.PaddingRight) + u" " +
                    px(S.PaddingBottom) + u" " + px(S.PaddingLeft) + u";";
  if (S.BorderWidth > 0 && std::isfinite(S.BorderWidth))
    style += u"border:" + px(S.BorderWidth) + u" solid " + HtmlHexColor(S.BorderColor) + u";";
  if (S.BackgroundColor != 0) style += u"background-color:" + HtmlHexColor(S.BackgroundColor) + u";";
  if (S.BorderRadius > 0 && std::isfinite(S.BorderRadius)) style += u"border-radius:" + px(S.BorderRadius) + u";";
  return u"<div style=\"" + style + u"\">" + ATableHtml + u"</div>";
}

// An empty result says that no flex child was rewritten, not that the node has no content. Only
// direct children are looked at, and their order is kept.
u16string ChildrenHtmlWithFlexTables(const THtmlLayoutBuilderState& AState, const THtmlNode* ANode,
                                     const THtmlResolvedStyle& AStyle) {
  if (!ANode) return u16string();
  // The conversions first: a node without flex children costs no serialization.
  std::vector<u16string> converted(ANode->Children.size());
  // Remembered from the first pass, so the second need not resolve the styles again to leave these
  // children out.
  std::vector<bool> hidden(ANode->Children.size(), false);
  bool any = false;
  for (size_t i = 0; i < ANode->Children.size(); ++i) {
    const THtmlNode* c = ANode->Children[i].get();
    if (c->Kind != hnElement) continue;
    std::optional<THtmlResolvedStyle> sScratch;
    const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(c, AStyle, AState.Stylesheet, sScratch);
    if (s.Display == mdHidden) {
      hidden[i] = true;
      continue;
    }
    if (!s.IsFlexContainer) continue;
    converted[i] = FlexContainerToTableHtml(AState, c, s);
    // Wrapped only if there is a table: a box around an empty result would pass for a conversion,
    // and the child's content would be lost.
    if (!converted[i].empty()) converted[i] = FlexBoxAround(s, converted[i]);
    any = any || !converted[i].empty();
  }
  if (!any) return u16string();
  u16string r;
  for (size_t i = 0; i < ANode->Children.size(); ++i) {
    if (hidden[i]) continue;
    // Text, ordinary elements and flex containers that were not converted are all serialized here
    // in their places.
    if (!converted[i].empty()) r += converted[i];
    else r += SerializeStyledNodeHtml(ANode->Children[i].get(), AStyle, AState.Stylesheet, AState.ViewportWidth);
  }
  return u16string(TrimmedView(r));
}

// Takes the stylesheet and viewport width from the builder's state and hands the work on
// unchanged.
u16string BuilderInlineBlockFallbackHtml(const THtmlLayoutBuilderState& AState, const THtmlNode* ANode,
                                         const THtmlResolvedStyle& AStyle) {
  return InlineBlockFallbackHtml(ANode, AStyle, AState.Stylesheet, true, AState.ViewportWidth);
}
