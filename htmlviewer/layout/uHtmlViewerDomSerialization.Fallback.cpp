// The inline-block fallback: a container whose visible children are inline-block columns (and
// short separators between them) becomes a presentation table, one cell per item, wrapped into
// further rows where percentages pass 100 or pixel widths pass the content width.
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/layout/uHtmlViewerDomSerialization.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

using std::u16string;
using std::u16string_view;
using zef::html::detail::TrimmedView;

namespace {

u16string StyleText(const THtmlNode* ANode) { return AsciiLowerText(ANode->Attr(u"style")); }

bool HasInlineBlockDeclaration(const u16string& AStyleText) {
  for (const u16string_view k :
       {u"display:inline-block", u"display: inline-block", u"display:inline-table", u"display: inline-table"})
    if (AStyleText.find(k) != u16string::npos) return true;
  return false;
}

u16string NbspAsSpace(u16string_view AText) {
  u16string s(AText);
  std::replace(s.begin(), s.end(), u'\u00A0', u' ');
  return s;
}

float EffectivePercent(const THtmlResolvedStyle& S) {
  if (S.MaxWidthPercent > 0 && (S.WidthPercent <= 0 || S.WidthPercent > S.MaxWidthPercent)) return S.MaxWidthPercent;
  return S.WidthPercent;
}

bool IsMailColumnContainer(const THtmlNode* ANode) {
  const u16string key = AsciiLowerText(ANode->Attr(u"class")) + u" " + AsciiLowerText(ANode->Attr(u"id"));
  return key.find(u"mj-column-per-") != u16string::npos || key.find(u"mj-outlook-group-fix") != u16string::npos;
}

u16string Dec(int64_t AValue) { return Utf8ToUtf16(std::to_string(AValue)); }

void LogFallback(const THtmlNode* AContainer, const u16string& AHead) {
  const u16string tag = AsciiLowerText(TrimmedView(AContainer->TagName));
  const u16string cls = AsciiLowerText(AContainer->Attr(u"class")).substr(0, 120);
  ComponentLog(u"MAILHTML", AHead + u" tag=" + tag + u" class=" + cls);
}

int32_t CountSignificantChildren(const THtmlNode* ANode) {
  int32_t n = 0;
  for (const auto& c : ANode->Children) {
    if ((c->Kind == hnText && !TrimmedView(NbspAsSpace(c->Text)).empty()) ||
        (c->Kind == hnElement && !IsNonVisualElement(c.get())))
      if (++n >= 2) break;
  }
  return n;
}

}  // namespace

bool IsShortInlineSeparator(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle) {
  if (!ANode || ANode->Kind != hnElement) return false;
  if (!AsciiMatchText(ANode->TagName, {u"span", u"font", u"b", u"strong", u"em", u"i"})) return false;
  if (AStyle.Display != mdInline || AStyle.IsInlineBlock) return false;
  u16string text;
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnElement) return false;
    if (c->Kind == hnText) text += c->Text;
  }
  const u16string t(TrimmedView(NbspAsSpace(ReplaceNbspReferences(text))));
  return !t.empty() && t.size() <= 3;
}

bool UseInlineBlockChildrenAsCell(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, bool AAllPercent) {
  if (!ANode || ANode->Kind != hnElement) return false;
  if (!HasInlineBlockDeclaration(StyleText(ANode)) && !(AAllPercent && AStyle.IsInlineBlock)) return false;
  return AStyle.BackgroundImageUrl.empty() && AStyle.BackgroundColor == 0 && AStyle.BorderWidth <= 0 &&
         AStyle.BorderRadius <= 0 && !AStyle.HasShadow && !HasDirectText(ANode);
}

// The first tag with no margin and padding of its own, from its style or the style sheet: the
// cell it stands in carries them (and its height, with AHeight). With AFill it is a block that
// fills the cell, which holds its width: left an inline block of its percentage, it would stand
// on a line of the cell's own.
u16string ZeroFirstTagSpacing(const u16string& AHtml, bool AHeight = false, bool AFill = false,
                              bool AZero = true, bool AMarginsOnly = false) {
  const size_t close = AHtml.find(u'>');
  if (close == u16string::npos || AHtml.empty() || AHtml[0] != u'<') return AHtml;
  u16string zero = AMarginsOnly ? u"margin:0;"
                   : !AZero     ? u""
                   : AHeight    ? u"margin:0;padding:0;height:auto;"
                                : u"margin:0;padding:0;";
  if (AFill) zero += u"display:block;width:auto;min-width:0;max-width:none;";
  if (zero.empty()) return AHtml;
  const std::u16string_view kZero = zero;
  const TMatch style = TCachedRegEx::Match(AHtml.substr(0, close), u"(?i)\\sstyle=\"([^\"]*)\"", roNone);
  if (style.Success && style.Groups.size() > 1) {
    const size_t end = style.Groups[1].Index + style.Groups[1].Length;
    const bool ended = style.Groups[1].Length == 0 || TrimmedView(style.Groups[1].Value).ends_with(u';');
    return AHtml.substr(0, end) + (ended ? u"" : u";") + u16string(kZero) + AHtml.substr(end);
  }
  const size_t at = close > 0 && AHtml[close - 1] == u'/' ? close - 1 : close;
  return AHtml.substr(0, at) + u" style=\"" + u16string(kZero) + u"\"" + AHtml.substr(at);
}

u16string StripFirstTagSpacing(const u16string& AHtml) {
  const size_t close = AHtml.find(u'>');
  if (close == u16string::npos) return AHtml;
  const u16string head = AHtml.substr(0, close + 1);
  return TCachedRegEx::Replace(
             head,
             u"(?i)(?<=[\"';\\s])(?:padding(?:-(?:left|right|top|bottom))?|margin-(?:top|bottom))\\s*:[^;\"']*;?", u"") +
         AHtml.substr(close + 1);
}

namespace {

// The first tag with the spacing its cell carries set to nothing: its vertical margins, and with
// APaddings its paddings (a rule of the sheet would give them again otherwise).
u16string DropFirstTagSpacing(const u16string& AHtml, bool APaddings) {
  const size_t close = AHtml.find(u'>');
  if (close == u16string::npos || AHtml.empty() || AHtml[0] != u'<') return AHtml;
  const u16string drop = APaddings ? u"padding:0;margin-top:0;margin-bottom:0;" : u"margin-top:0;margin-bottom:0;";
  const TMatch style = TCachedRegEx::Match(AHtml.substr(0, close), u"(?i)\\sstyle=\"([^\"]*)\"", roNone);
  if (style.Success && style.Groups.size() > 1) {
    const size_t end = style.Groups[1].Index + style.Groups[1].Length;
    const bool ended = style.Groups[1].Length == 0 || TrimmedView(style.Groups[1].Value).ends_with(u';');
    return AHtml.substr(0, end) + (ended ? u"" : u";") + drop + AHtml.substr(end);
  }
  const size_t at = close > 0 && AHtml[close - 1] == u'/' ? close - 1 : close;
  return AHtml.substr(0, at) + u" style=\"" + drop + u"\"" + AHtml.substr(at);
}

}  // namespace

bool IsNonVisualElement(const THtmlNode* ANode) {
  if (!ANode || ANode->Kind != hnElement) return false;
  if (AsciiMatchText(ANode->TagName, {u"head", u"style", u"script", u"meta", u"link", u"title"})) return true;
  if (ANode->Attributes.IndexOfName(u"hidden") >= 0) return true;
  u16string style;
  for (const char16_t c : ANode->Attributes.Values(u"style"))
    if (c != u' ') style += AsciiLowerChar(c);
  return style.find(u"display:none") != u16string::npos;
}

bool IsSoleContentChain(const THtmlNode* ANode) {
  for (const THtmlNode* a = ANode ? ANode->Parent : nullptr; a; a = a->Parent)
    if (CountSignificantChildren(a) > 1) return false;
  return true;
}

namespace {

// What one visible child of the container is to the rewrite.
struct TScanned {
  const THtmlNode* Node;
  const THtmlResolvedStyle& Style;
  bool SpaceBefore;  // white space stands between it and the item before
  bool Inline;       // inline-block
  bool Separator;
  bool Block;        // a block-level box: it ends the line before it
  float Gap = 0;     // the width of the white space before it, in the container's font
};

struct TRowContext {
  const THtmlResolvedStyle& CS;
  THtmlCssStylesheet* Sheet;
  float AvailableWidth, ContentWidth;
  const THtmlNode* Container;
};

}  // namespace

float AncestorContentWidth(const THtmlNode* AContainer, const THtmlResolvedStyle& CS, THtmlCssStylesheet* ASheet) {
  const THtmlComputedStyleMap* map = ActiveHtmlStyleMap();
  const THtmlResolvedStyle plain = DefaultHtmlResolvedStyle();
  float inner = std::max(0.0f, CS.PaddingLeft) + std::max(0.0f, CS.PaddingRight), share = 1;
  float margins = std::max(0.0f, CS.MarginLeft) + std::max(0.0f, CS.MarginRight);
  int32_t depth = 0;
  const THtmlNode* a = AContainer->Parent;
  for (; a && depth < 64; a = a->Parent, ++depth) {
    if (a->Kind != hnElement) continue;
    const THtmlResolvedStyle* stored = map ? map->Find(a) : nullptr;
    const THtmlResolvedStyle s = stored ? *stored : ResolveHtmlNodeStyle(a, plain, ASheet);
    const float pads = std::max(0.0f, s.PaddingLeft) + std::max(0.0f, s.PaddingRight) +
                       (s.BoxSizingKind == mbxBorderBox ? 0 : std::max(0.0f, 2 * s.BorderWidth));
    float px = s.WidthPercent > 0 ? 0 : s.WidthPx;
    if (s.MaxWidthPx > 0 && (px <= 0 || s.MaxWidthPx < px)) px = s.MaxWidthPx;
    if (px > 0) {
      const float content = s.BoxSizingKind == mbxBorderBox ? px - pads : px;
      // The side margins of the boxes between narrow the content as their paddings do.
      return std::max(0.0f, content * share - inner - margins);
    }
    if (s.WidthPercent > 0 && s.WidthPercent < 100) share *= s.WidthPercent / 100;
    inner += pads;
    margins += std::max(0.0f, s.MarginLeft) + std::max(0.0f, s.MarginRight);
  }
  // The layout's tree starts from its area's width; the preparing pass has only its sheet's.
  const float base = map ? map->FBaseWidth : ASheet ? ASheet->FViewportWidth : 0;
  if (a || !(base > 0)) return 0;
  return std::max(0.0f, base * share - inner - margins);
}

namespace {

bool IsBlockLevelItem(const THtmlResolvedStyle& S) {
  if (S.IsInlineBlock) return false;
  return S.Display == mdBlock || S.Display == mdListItem || S.Display == mdTable || S.Display == mdRule ||
         (S.Display == mdImage && S.ReplacedIsBlock);
}

u16string FallbackTableStart() {
  return u"<table " + u16string(kInlineBlockFallbackAttribute) + u"=\"1\" role=\"presentation\"";
}

}  // namespace

// The inherited text properties the item sets apart from its container: a cell of its children
// alone must give them on, or they take the container's (often the font size 0 of a column row).
u16string ItemTextDeclarations(const THtmlResolvedStyle& S, const THtmlResolvedStyle& CS) {
  u16string out;
  if (S.FontSize > 0 && std::fabs(S.FontSize - CS.FontSize) > 0.01f)
    out += u"font-size:" + HtmlNumberText(S.FontSize) + u"px;";
  if (!TrimmedView(S.FontFamily).empty() && S.FontFamily != CS.FontFamily) {
    u16string family = S.FontFamily;
    for (char16_t& c : family)
      if (c == u'"') c = u'\'';
    out += u"font-family:" + family + u";";
  }
  if (S.FontColor != 0 && S.FontColor != CS.FontColor) out += u"color:" + HtmlHexColor(S.FontColor) + u";";
  if (const uint8_t w = HtmlFontWeightClass(S); w && w != HtmlFontWeightClass(CS))
    out += u"font-weight:" + Utf8ToUtf16(std::to_string(w * 100)) + u";";
  else if (S.Bold != CS.Bold || (!w && HtmlFontWeightClass(CS)))
    out += S.Bold ? u"font-weight:bold;" : u"font-weight:normal;";
  if (S.Italic != CS.Italic) out += S.Italic ? u"font-style:italic;" : u"font-style:normal;";
  if (S.LineHeight > 0 && std::isfinite(S.LineHeight) &&
      (std::fabs(S.LineHeight - CS.LineHeight) > 0.01f || S.LineHeightIsUnitless != CS.LineHeightIsUnitless))
    out += u"line-height:" +
           (S.LineHeightIsUnitless && S.LineHeightMultiplier > 0 ? HtmlNumberText(S.LineHeightMultiplier, "0.####")
                                                                 : HtmlNumberText(S.LineHeight) + u"px") +
           u";";
  if (std::isfinite(S.LetterSpacing) && std::fabs(S.LetterSpacing - CS.LetterSpacing) > 0.01f)
    out += u"letter-spacing:" + HtmlNumberText(S.LetterSpacing) + u"px;";
  if (std::isfinite(S.WordSpacing) && std::fabs(S.WordSpacing - CS.WordSpacing) > 0.01f)
    out += u"word-spacing:" + HtmlNumberText(S.WordSpacing) + u"px;";
  if (S.TextAlign != CS.TextAlign && S.TextAlign != mtaAuto && S.TextAlign != mtaCenter) {
    static constexpr const char16_t* kAlign[] = {u"", u"left", u"center", u"right", u"justify"};
    out += u"text-align:" + u16string(kAlign[S.TextAlign]) + u";";
  }
  return out;
}

namespace {

// An item's centring that comes from an align attribute or center stays one in its cell, so that
// the tables inside do not inherit it.
u16string LegacyAlignMark(const THtmlResolvedStyle& S) {
  return S.TextAlign == mtaCenter && S.TextAlignLegacy ? u" data-htmlviewer-legacy-align=\"1\"" : u16string();
}

// The item's content for its cell: its children when it has no box of its own to paint, else the item.
u16string ItemCellContent(const THtmlNode* E, const THtmlResolvedStyle& S, const TRowContext& C, bool AAllPercent,
                          bool& AFromChildren) {
  AFromChildren = false;
  if (UseInlineBlockChildrenAsCell(E, S, AAllPercent)) {
    u16string html = SerializeStyledChildrenHtml(E, S, C.Sheet);
    AFromChildren = true;
    if (E->TagName == u"table" && !TrimmedView(html).empty()) {
      // The table's cells take its own text-align, or outside quirks mode (which the layout of
      // this copy knows) the line's.
      static constexpr const char16_t* kAlign[] = {u"", u"left", u"center", u"right", u"justify"};
      // A line aligned by an align attribute or center leaves the table's cells at their start:
      // tables do not inherit that alignment.
      const bool legacyLine = S.TextAlign == C.CS.TextAlign && C.CS.TextAlignLegacy;
      const THtmlTextAlign own = legacyLine ? (S.TextDirection == mtdRtl ? mtaRight : mtaLeft) : S.TextAlign;
      const bool known = own != mtaAuto && own <= mtaJustify;
      const bool line = known && !legacyLine && own == C.CS.TextAlign;
      const u16string align = known ? u16string(kAlign[own]) : u16string();
      // Its cells keep the padding and spacing the table gave them.
      const u16string padding(TrimmedView(E->Attr(u"cellpadding")));
      const bool padded = !padding.empty() && padding.size() < 8 &&
                          std::all_of(padding.begin(), padding.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
      const float spacing = ResolveTableCellSpacing(E, S);
      const bool spaced = spacing > 0 && std::isfinite(spacing);
      html = u"<table role=\"presentation\" data-htmlviewer-engine-table=\"1\"" +
             (line ? u" " + u16string(kLineAlignAttribute) + u"=\"" + align + u"\"" : u16string()) +
             (padded ? u" cellpadding=\"" + padding + u"\"" : u16string()) +
             u" style=\"width:100%;" +
             (spaced ? u"border-collapse:separate;border-spacing:" + HtmlNumberText(spacing) + u"px;"
                     : u16string(u"border-collapse:collapse;border-spacing:0;")) +
             (known && !line ? u"text-align:" + align + u";" : u16string()) + u"\">" + html + u"</table>";
    }
    if (!TrimmedView(html).empty()) return html;
    AFromChildren = false;
  }
  return SerializeStyledNodeHtml(E, C.CS, C.Sheet, C.AvailableWidth);
}

// Inline blocks on their baselines (the initial vertical-align) meet at the baselines of their
// last lines (CSS 2.1 10.8.1); columns that end in lines and have nothing below them meet at the
// bottom of their row, which a cell's bottom alignment gives. Columns with a bottom edge of their
// own, or beside columns aligned otherwise, keep the top.
bool RowOnLastBaselines(const std::vector<TScanned>& AItems) {
  if (AItems.size() < 2) return false;
  for (const TScanned& it : AItems) {
    const THtmlResolvedStyle& s = it.Style;
    if (!it.Inline || s.VerticalAlign != mvaUnset || s.PaddingBottom > 0 || s.PaddingBottomPercent > 0 ||
        s.MarginBottom != 0 || s.BorderWidth > 0 || s.HeightPx > 0)
      return false;
  }
  return true;
}

// An item of its own direction inside a container of the other keeps it: its cell would take
// the container's.
u16string DirectionDeclaration(const THtmlResolvedStyle& AItem, const THtmlResolvedStyle& AContainer) {
  if (AItem.TextDirection == AContainer.TextDirection) return u16string();
  if (AItem.TextDirection == mtdRtl) return u"direction:rtl;";
  if (AItem.TextDirection == mtdLtr) return u"direction:ltr;";
  return u16string();
}

u16string VerticalAlignText(const THtmlResolvedStyle& S, bool ABaselines) {
  return S.VerticalAlign == mvaMiddle                    ? u"vertical-align:middle;"
         : S.VerticalAlign == mvaBottom || ABaselines ? u"vertical-align:bottom;"
                                                         : u"vertical-align:top;";
}

// The white space between two inline-blocks: one space of the container's font, none when the
// font size is zero (clamped to 1 by the cascade).
float InterItemSpace(const THtmlResolvedStyle& CS) {
  if (!(CS.FontSize > 1.5f)) return 0;
  const uint8_t styles = static_cast<uint8_t>((CS.Bold ? 1 : 0) | HtmlFontWeightStyleBits(CS) | (CS.Italic ? 2 : 0));
  const float w = MeasureHtmlTextWidth(HtmlTextResultMemo(), u" ", styles, CS.FontFamily, CS.FontSize, CS.LetterSpacing);
  return std::isfinite(w) && w >= 0.5f ? w : 0;
}

// Whether text between two items is only white space and no-break spaces: the line keeps it as
// the gap between them.
bool IsGapText(u16string_view AText) { return TrimmedView(NbspAsSpace(ReplaceNbspReferences(AText))).empty(); }

// The white space between two inline-blocks as the line keeps it: its collapsible runs one space
// each, its no-break spaces all, in the container's font (none when its size is zero).
float InterItemGap(const THtmlResolvedStyle& CS, u16string_view AText) {
  const u16string text = ReplaceNbspReferences(AText);
  if (text.find(u'\u00A0') == u16string::npos) return InterItemSpace(CS);
  if (!(CS.FontSize > 1.5f)) return 0;
  u16string line;
  for (const char16_t ch : text) {
    const bool space = ch == u' ' || ch == u'\n' || ch == u'\t' || ch == u'\r' || ch == u'\f';
    if (space && !line.empty() && line.back() == u' ') continue;
    line += space ? u' ' : ch;
  }
  const uint8_t styles = static_cast<uint8_t>((CS.Bold ? 1 : 0) | HtmlFontWeightStyleBits(CS) | (CS.Italic ? 2 : 0));
  const float w = MeasureHtmlTextWidth(HtmlTextResultMemo(), line, styles, CS.FontFamily, CS.FontSize, CS.LetterSpacing);
  return std::isfinite(w) && w >= 0.5f ? std::min(w, 10000.0f) : 0;
}

// How far a table of the line reaches below its baseline: an inline-table's first row stands on
// it, an inline-block table's bottom edge; -1 when that cannot be told, 1000 when its text's
// descent lies below it.
float TableItemBelowBaseline(const TScanned& AItem, THtmlCssStylesheet* ASheet) {
  const THtmlResolvedStyle& s = AItem.Style;
  if (!AItem.Inline || !AsciiSameText(AItem.Node->TagName, u"table") || !s.IsInlineBlock || s.FloatKind != mfNone ||
      s.PositionKind != mpStatic || s.VerticalAlign != mvaUnset)
    return -1;
  const float below = s.IsInlineTable ? InlineTableBelowBaseline(AItem.Node, s, ASheet) : 0;
  return below >= 0 ? std::min(below, 1000.0f) : -1;
}

bool IsSizedItem(const THtmlResolvedStyle& S);
bool IsEmptyPaintedBox(const THtmlNode* E, const THtmlResolvedStyle& S);
bool IsEmptyAutoBox(const THtmlNode* E, const THtmlResolvedStyle& S);

// A short label in a painted inline-block of no set width (a tag chip): its paddings belong
// inside its border and fill, and its margins outside them, so the cell leaves its box whole.
bool IsPaintedTextChip(const THtmlNode* E, const THtmlResolvedStyle& S) {
  if (!S.IsInlineBlock || S.IsInlineTable || IsSizedItem(S) || S.FloatKind != mfNone) return false;
  const bool sides = std::any_of(S.BorderSideWidths.begin(), S.BorderSideWidths.end(), [](float w) { return w > 0; });
  if (!(S.BorderWidth > 0 || sides || S.BackgroundColor != 0 || S.BorderRadius > 0)) return false;
  const size_t length = TrimmedView(HtmlTextContent(E)).size();
  if (length == 0 || length > 40) return false;
  bool phrasing = true;
  zef::html::layout::detail::ForEachDescendantElement(E, [&](const THtmlNode* D) {
    phrasing = AsciiMatchText(D->TagName, {u"span", u"b", u"strong", u"i", u"em", u"small", u"font", u"u"});
    return phrasing;
  });
  return phrasing;
}

// A chip's margin box on its one line.
float ChipOuterWidth(const THtmlNode* E, const THtmlResolvedStyle& S) {
  const uint8_t styles = static_cast<uint8_t>((S.Bold ? 1 : 0) | HtmlFontWeightStyleBits(S) | (S.Italic ? 2 : 0));
  const u16string text = NbspAsSpace(TrimmedView(HtmlTextContent(E)));
  float w = MeasureHtmlTextWidth(HtmlTextResultMemo(), text, styles, S.FontFamily, S.FontSize, S.LetterSpacing);
  if (!std::isfinite(w) || w < 0) w = 0;
  const auto px = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
  for (const THtmlBorderEdge edge : {hbeLeft, hbeRight}) {
    const float side = S.BorderSideWidths[edge];
    w += px(side > 0 ? side : (S.BorderEdges.Empty() || S.BorderEdges.Contains(edge) ? S.BorderWidth : 0));
  }
  return w + px(S.PaddingLeft) + px(S.PaddingRight) + px(S.MarginLeft) + px(S.MarginRight) + EmptyInlineBlockWidth(E, S);
}

// A max-width caps an inline-block's shrink-to-fit width only: a chip whose line stays under
// it is as wide as that line, as if it had none. Its style without the cap, or nil.
const THtmlResolvedStyle* LooseCapChipStyle(const THtmlNode* E, const THtmlResolvedStyle& S,
                                            std::deque<THtmlResolvedStyle>& AStore) {
  if (!S.IsInlineBlock || S.WidthPx > 0 || S.WidthPercent > 0 || !(S.MaxWidthPx > 0 || S.MaxWidthPercent > 0))
    return nullptr;
  if (S.MaxWidthPercent > 0 && S.MaxWidthPercent < 100) return nullptr;
  THtmlResolvedStyle loose = S;
  loose.MaxWidthPx = loose.MaxWidthPercent = 0;
  if (!IsPaintedTextChip(E, loose)) return nullptr;
  if (S.MaxWidthPx > 0 && ChipOuterWidth(E, loose) - std::max(0.0f, S.MarginLeft) - std::max(0.0f, S.MarginRight) >
                              S.MaxWidthPx)
    return nullptr;
  return &AStore.emplace_back(std::move(loose));
}

// Whether a box of a width in pixels holds the container (itself included): its chip lines then
// have a room known before layout.
bool InBoxOfSetWidth(const THtmlNode* AContainer, const THtmlResolvedStyle& CS, THtmlCssStylesheet* ASheet) {
  if ((CS.WidthPx > 0 && CS.WidthPercent <= 0) || CS.MaxWidthPx > 0) return true;
  const THtmlComputedStyleMap* map = ActiveHtmlStyleMap();
  const THtmlResolvedStyle plain = DefaultHtmlResolvedStyle();
  int32_t depth = 0;
  for (const THtmlNode* a = AContainer->Parent; a && depth < 64; a = a->Parent, ++depth) {
    if (a->Kind != hnElement) continue;
    const THtmlResolvedStyle* stored = map ? map->Find(a) : nullptr;
    const THtmlResolvedStyle s = stored ? *stored : ResolveHtmlNodeStyle(a, plain, ASheet);
    if ((s.WidthPx > 0 && s.WidthPercent <= 0) || s.MaxWidthPx > 0) return true;
  }
  return false;
}

// The border sides, corner radius and fill of an inline-block link, as declarations.
u16string LinkBoxDeclarations(const THtmlResolvedStyle& S) {
  if (!S.IsInlineBlock) return {};
  u16string out;
  static constexpr const char* kSide[] = {"top", "right", "bottom", "left"};
  for (const THtmlBorderEdge edge : {hbeTop, hbeRight, hbeBottom, hbeLeft}) {
    const float side = S.BorderSideWidths[edge];
    const float w = side > 0 ? side : S.BorderEdges.Empty() || S.BorderEdges.Contains(edge) ? S.BorderWidth : 0.0f;
    if (!(w > 0) || !std::isfinite(w)) continue;
    const TAlphaColor c = S.BorderSideColors[edge] != 0 ? S.BorderSideColors[edge] : S.BorderColor;
    out += u"border-" + Utf8ToUtf16(kSide[edge]) + u":" + HtmlNumberText(w) + u"px " +
           (S.BorderDashed ? u"dashed " : u"solid ") + HtmlHexColor(c) + u";";
  }
  if (S.BorderRadius > 0 && std::isfinite(S.BorderRadius) && S.BorderRadius < 10000)
    out += u"border-radius:" + HtmlNumberText(S.BorderRadius) + u"px;";
  if ((S.BackgroundColor >> 24) != 0) out += u"background-color:" + HtmlHexColor(S.BackgroundColor) + u";";
  return out;
}

// The rows of one run of inline-level items, as the rewrite has always written them.
u16string RowTableHtml(const std::vector<TScanned>& AItems, const TRowContext& C, bool ASized, int32_t ASeparators) {
  const THtmlResolvedStyle& CS = C.CS;
  const float contentWidth = C.ContentWidth;
  bool allPercent = ASeparators == 0;
  for (const TScanned& it : AItems) {
    if (!allPercent) break;
    const THtmlResolvedStyle& s = it.Style;
    if (EffectivePercent(s) <= 0 || (s.WidthPx > 0 && s.WidthPercent <= 0 && s.MaxWidthPercent <= 0) ||
        (s.MaxWidthPx > 0 && s.MaxWidthPercent <= 0))
      allPercent = false;
  }

  // Percentage columns that share one line and leave room on it: the container's text-align
  // moves the line of them (centred or to the right), so the table is only as wide as they are.
  float lineShare = 0;
  for (const TScanned& it : AItems) lineShare += EffectivePercent(it.Style);
  const bool narrowLine = ASized && allPercent && lineShare > 0.5f && lineShare < 99.5f &&
                          (CS.TextAlign == mtaCenter || CS.TextAlign == mtaRight);
  const float columnScale = narrowLine ? 100.0f / lineShare : 1.0f;
  u16string out = FallbackTableStart();
  if (narrowLine) {
    out += u" align=\"" + u16string(CS.TextAlign == mtaCenter ? u"center" : u"right") + u"\" style=\"width:" +
           (contentWidth > 0 ? HtmlNumberText(contentWidth * lineShare / 100) + u"px"
                             : HtmlNumberText(lineShare) + u"%") +
           u";table-layout:fixed;border-collapse:collapse;border-spacing:0;\"><tr>";
  } else if (ASized) {
    // One line of columns all of a width in pixels keeps those widths whatever their content, as
    // the inline blocks do: an automatic layout would widen one to its content's least width.
    bool allPixels = ASeparators == 0 && contentWidth > 0;
    float linePx = 0;
    for (const TScanned& it : AItems) {
      const THtmlResolvedStyle& s = it.Style;
      const bool capped = s.MaxWidthPx > 0 && (s.WidthPercent > 0 || s.WidthPx <= 0 || s.MaxWidthPx < s.WidthPx);
      allPixels = allPixels && (capped || (s.WidthPx > 0 && s.WidthPercent <= 0)) && s.MaxWidthPercent <= 0;
      float w = (capped ? s.MaxWidthPx : s.WidthPx) + std::max(0.0f, s.MarginLeft) + std::max(0.0f, s.MarginRight);
      if (s.BoxSizingKind != mbxBorderBox)
        w += std::max(0.0f, s.PaddingLeft) + std::max(0.0f, s.PaddingRight) + std::max(0.0f, 2 * s.BorderWidth);
      linePx += w;
    }
    allPixels = allPixels && linePx <= contentWidth + 0.5f;
    out += u" style=\"width:100%;";
    if (allPercent || allPixels) out += u"table-layout:fixed;";
    out += u"border-collapse:collapse;border-spacing:0;\"><tr>";
  } else {
    // A right-aligned line is pushed over by its auto left margin: align=right would float it,
    // and the blocks after it would rise beside it.
    if (CS.TextAlign == mtaCenter) out += u" align=\"center\"";
    out += u" style=\"width:auto;";
    if (CS.TextAlign == mtaRight) out += u"margin-left:auto;margin-right:0;";
    out += u"border-collapse:collapse;border-spacing:0;\"><tr>";
  }

  // Each line is a table of its own: lines share no columns, and a fixed layout would give a
  // later line of more items the first line's columns only.
  const u16string nextLine = u"</tr></table>" + out;
  const bool baselines = RowOnLastBaselines(AItems);
  // Items of no width stand apart by the white space between them.
  const auto gapOf = [ASized](const TScanned& AItem) { return ASized ? 0.0f : AItem.Gap; };
  // A row of chips breaks as inline-blocks do: one that does not fit the rest of the line
  // starts the next (its margin box counted, the space before it only within a line).
  bool chips = !ASized && ASeparators == 0;
  for (const TScanned& it : AItems)
    chips = chips && it.Inline && (IsPaintedTextChip(it.Node, it.Style) || EmptyInlineBlockWidth(it.Node, it.Style) > 0);
  const float chipRoom = !chips                                  ? 0
                         : CS.WidthPx > 0 || CS.MaxWidthPx > 0 ? contentWidth
                                                                 : AncestorContentWidth(C.Container, CS, C.Sheet);
  float chipLine = 0;
  // Lines of chips that the container centres or pushes right are tables as wide as their chips,
  // aligned inside a box of a set width round them as any box of a known width is.
  std::vector<float> chipLines;
  if (chipRoom > 0 && (CS.TextAlign == mtaCenter || CS.TextAlign == mtaRight)) {
    for (const TScanned& it : AItems) {
      const float outer = ChipOuterWidth(it.Node, it.Style);
      const float before = chipLines.empty() || !it.SpaceBefore ? 0 : gapOf(it);
      if (chipLines.empty() || chipLines.back() + before + outer > chipRoom + 0.5f) chipLines.push_back(outer);
      else chipLines.back() += before + outer;
    }
  }
  const u16string lineStart = out;
  size_t chipLineIndex = 0;
  // In a box of a set width the line's offset is known: the table stands at it, as a padded or
  // bordered box's own block would not pass its room on to an aligned table inside it.
  const bool offsetKnown = !chipLines.empty() && InBoxOfSetWidth(C.Container, CS, C.Sheet);
  const auto chipLineStart = [&](size_t AIndex) {
    if (AIndex >= chipLines.size()) return lineStart;
    u16string start = lineStart;
    const size_t at = start.find(u"width:auto;");
    const float width = std::min(chipRoom, std::ceil(chipLines[AIndex] + 0.5f));
    if (at == u16string::npos) return start;
    u16string place = u"width:" + HtmlNumberText(width) + u"px;";
    if (offsetKnown) {
      for (const u16string_view drop : {u16string_view(u" align=\"center\""), u16string_view(u"margin-left:auto;margin-right:0;")})
        if (const size_t d = start.find(drop); d != u16string::npos) start.erase(d, drop.size());
      const float free = std::max(0.0f, chipRoom - width);
      place += u"margin-left:" + HtmlNumberText(CS.TextAlign == mtaCenter ? free / 2 : free) + u"px;";
    }
    const size_t w = start.find(u"width:auto;");
    start.replace(w, 11, place);
    return start;
  };
  if (!chipLines.empty()) out = chipLineStart(0);
  // Chips stand on their line's baseline (CSS 2.1 10.8.1), the lowest of theirs: each chip's cell
  // sits it on the strut of its own line, so the cells whose baseline lies higher are pushed down
  // to it, and each line reaches the lowest bottom below it.
  std::vector<float> dropTo(AItems.size(), 0), reachTo(AItems.size(), 0);
  bool onBaselines = chips && !HtmlStylesLineHeightQuirk();
  for (const TScanned& it : AItems) onBaselines = onBaselines && it.Style.VerticalAlign == mvaUnset;
  if (onBaselines) {
    const auto side = [](const THtmlResolvedStyle& S, THtmlBorderEdge AEdge) {
      const float w = S.BorderSideWidths[AEdge] > 0                                          ? S.BorderSideWidths[AEdge]
                      : S.BorderEdges.Empty() || S.BorderEdges.Contains(AEdge) ? S.BorderWidth
                                                                               : 0.0f;
      return std::isfinite(w) && w > 0 ? w : 0.0f;
    };
    const auto px = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
    float strutAbove = 0, strutBelow = 0;
    zef::html::detail_walk::LineHalves(&CS.FontFamily, CS.FontSize, CS.LineHeight, strutAbove, strutBelow);
    // Each cell's content above and below its baseline: a chip's margin box on the strut, an
    // empty box of a set height (its baseline its bottom) too, an empty indent alone.
    std::vector<float> above(AItems.size()), below(AItems.size());
    for (size_t i = 0; i < AItems.size(); ++i) {
      const THtmlResolvedStyle& s = AItems[i].Style;
      const float top = px(s.MarginTop) + side(s, hbeTop) + px(s.PaddingTop);
      const float bottom = px(s.PaddingBottom) + side(s, hbeBottom) + px(s.MarginBottom);
      if (IsPaintedTextChip(AItems[i].Node, s)) {
        float a = 0, b = 0;
        zef::html::detail_walk::LineHalves(&s.FontFamily, s.FontSize, s.LineHeight, a, b);
        above[i] = std::max(strutAbove, top + a);
        below[i] = std::max(strutBelow, b + bottom);
      } else {
        above[i] = top + px(s.HeightPx) + bottom;
        below[i] = s.HeightPx > 0 ? strutBelow : 0;
        if (s.HeightPx > 0) above[i] = std::max(strutAbove, above[i]);
      }
    }
    const auto settle = [&](size_t AFirst, size_t AEnd) {
      float baseline = 0, reach = 0;
      for (size_t k = AFirst; k < AEnd; ++k) {
        baseline = std::max(baseline, above[k]);
        reach = std::max(reach, below[k]);
      }
      for (size_t k = AFirst; k < AEnd; ++k) {
        dropTo[k] = baseline - above[k];
        reachTo[k] = reach - below[k];
      }
    };
    // The lines as the loop below breaks them.
    size_t lineFirst = 0;
    float used = 0;
    for (size_t i = 0; i < AItems.size(); ++i) {
      const float outer = ChipOuterWidth(AItems[i].Node, AItems[i].Style);
      const float before = i == lineFirst || !AItems[i].SpaceBefore ? 0 : gapOf(AItems[i]);
      if (chipRoom > 0 && i > lineFirst && used + before + outer > chipRoom + 0.5f) {
        settle(lineFirst, i);
        lineFirst = i;
        used = outer;
      } else {
        used += before + outer;
      }
    }
    settle(lineFirst, AItems.size());
  }
  // A row of empty boxes stands on the baseline of its line, each by its bottom margin edge, and
  // the line holds the strut of the container's font: outside quirks mode always, in it only when
  // a space between the boxes is text of the line.
  if (!onBaselines && !ASized && CS.FontSize > 0 && std::isfinite(CS.FontSize)) {
    bool empties = true, spaced = false;
    for (size_t i = 0; i < AItems.size() && empties; ++i) {
      empties = IsEmptyAutoBox(AItems[i].Node, AItems[i].Style) && AItems[i].Style.VerticalAlign == mvaUnset;
      spaced = spaced || (i > 0 && AItems[i].SpaceBefore);
    }
    if (empties && (!HtmlStylesLineHeightQuirk() || spaced)) {
      const auto px = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
      const auto boxOf = [&](const THtmlResolvedStyle& S) {
        return px(S.MarginTop) + px(S.PaddingTop) + px(S.PaddingBottom) + px(S.MarginBottom);
      };
      float strutAbove = 0, strutBelow = 0;
      zef::html::detail_walk::LineHalves(&CS.FontFamily, std::min(CS.FontSize, 1000.0f), CS.LineHeight, strutAbove,
                                         strutBelow);
      float baseline = std::max(0.0f, strutAbove);
      for (const TScanned& it : AItems) baseline = std::max(baseline, boxOf(it.Style));
      for (size_t i = 0; i < AItems.size(); ++i) {
        dropTo[i] = baseline - boxOf(AItems[i].Style);
        reachTo[i] = std::max(0.0f, strutBelow);
      }
    }
  }
  // Inline tables stand on their first rows' baselines, which lie above their bottoms by the
  // cells' paddings and borders below the content (no cell on the baseline): the cells sit on the
  // row's bottom, each raised by what it reaches below its baseline less the most of them.
  if (baselines) {
    std::vector<float> below(AItems.size(), -1);
    float most = 0;
    for (size_t i = 0; i < AItems.size(); ++i) {
      if (const float b = TableItemBelowBaseline(AItems[i], C.Sheet); b >= 0 && b < 1000) below[i] = b;
      else break;
      most = std::max(most, below[i]);
    }
    if (below.back() >= 0)
      for (size_t i = 0; i < AItems.size(); ++i) reachTo[i] += most - below[i];
  }
  bool first = true;
  float percentSum = 0, usedPx = 0;
  for (size_t index = 0; index < AItems.size(); ++index) {
    const TScanned& it = AItems[index];
    const THtmlNode* e = it.Node;
    const THtmlResolvedStyle& s = it.Style;
    const float p = EffectivePercent(s);
    if (p > 0 && s.MaxWidthPx <= 0 && percentSum > 0 && percentSum + p > 100.5f) {
      out += nextLine;
      percentSum = 0;
      usedPx = 0;
      first = true;
    }
    auto track = [&](float w) {
      float itemWidth = w + std::max(0.0f, s.MarginLeft) + std::max(0.0f, s.MarginRight);
      if (s.BoxSizingKind != mbxBorderBox)
        itemWidth += std::max(0.0f, s.PaddingLeft) + std::max(0.0f, s.PaddingRight) + std::max(0.0f, 2 * s.BorderWidth);
      if (contentWidth > 0 && usedPx > 0 && usedPx + itemWidth > contentWidth + 0.5f) {
        out += nextLine;
        percentSum = 0;
        usedPx = 0;
        first = true;
      }
      usedPx += itemWidth;
    };
    if (s.MaxWidthPx > 0 && (s.WidthPercent > 0 || s.WidthPx <= 0 || s.MaxWidthPx < s.WidthPx)) track(s.MaxWidthPx);
    else if (s.WidthPx > 0 && s.WidthPercent <= 0) track(s.WidthPx);

    if (chipRoom > 0) {
      const float outer = ChipOuterWidth(e, s);
      const float before = first || !it.SpaceBefore ? 0 : gapOf(it);
      if (!first && chipLine + before + outer > chipRoom + 0.5f) {
        out += chipLines.empty() ? nextLine : u"</tr></table>" + chipLineStart(++chipLineIndex);
        first = true;
        chipLine = outer;
      } else {
        chipLine += before + outer;
      }
    }
    bool fromChildren = false;
    u16string html = ItemCellContent(e, s, C, allPercent, fromChildren);
    if (TrimmedView(html).empty()) continue;

    u16string cell = VerticalAlignText(s, baselines) + DirectionDeclaration(s, CS);
    if (fromChildren) cell += ItemTextDeclarations(s, CS);
    if (s.WidthPercent > 0 && s.MaxWidthPx > 0) {
      cell += u"width:" + Dec(RoundHalfEven(s.MaxWidthPx)) + u"px;";
    } else if (p > 0) {
      cell += u"width:" + HtmlNumberText(p * columnScale) + u"%;";
      percentSum += p;
    }
    if (s.WidthPx > 0 && s.WidthPercent <= 0) cell += u"width:" + Dec(RoundHalfEven(s.WidthPx)) + u"px;";
    if (s.BoxSizingKind == mbxBorderBox) cell += u"box-sizing:border-box;";
    if (s.TextAlign == mtaCenter) cell += u"text-align:center;";
    // An item with a box of its own and a set width fills the cell, which holds that width; it
    // keeps its paddings inside its border and background.
    const bool ownBox = !fromChildren && (s.WidthPercent > 0 || s.WidthPx > 0 || s.MaxWidthPx > 0) &&
                        !AsciiMatchText(e->TagName, {u"table", u"img"});
    // A painted text chip keeps its paddings and margins round its own box; the cell holds only the
    // space between chips.
    const bool chip = !ASized && !fromChildren && !ownBox && IsPaintedTextChip(e, s);
    // Another item that paints a box of its own (a bordered or filled tag) keeps its paddings inside
    // that box; the cell takes only its vertical margins. Whatever the cell takes, the item drops,
    // from a rule of the sheet as from its own style.
    const bool paintsBox = !chip && !fromChildren && !ownBox && !ASized &&
                           (s.BorderWidth > 0 || s.BackgroundColor != 0 || !s.BackgroundImageUrl.empty() || s.HasShadow);
    if (paintsBox) html = DropFirstTagSpacing(html, false);
    else if (!ASized && !fromChildren && !ownBox && !chip) html = DropFirstTagSpacing(StripFirstTagSpacing(html), true);
    if (ownBox) html = ZeroFirstTagSpacing(html, false, true, false, true);
    if (!ASized && TrimmedView(HtmlTextContent(e)).size() <= 40) cell += u"white-space:nowrap;";
    const float gap = !first && it.SpaceBefore ? gapOf(it) : 0;
    first = false;
    // A link chip is drawn as a button, which does not always keep its margins: its cell holds them.
    const bool linkChip = chip && AsciiSameText(e->TagName, u"a");
    if (linkChip) html = ZeroFirstTagSpacing(html, false, false, false, true);
    const float pads = ownBox || chip || paintsBox ? 0.0f : 1.0f, margins = chip && !linkChip ? 0.0f : 1.0f;
    const float sideMargins = linkChip ? 1.0f : 0.0f;
    const float left = s.PaddingLeft * pads + gap + std::max(0.0f, s.MarginLeft) * sideMargins,
                right = s.PaddingRight * pads + std::max(0.0f, s.MarginRight) * sideMargins;
    if (left > 0) cell += u"padding-left:" + HtmlNumberText(left) + u"px;";
    if (right > 0) cell += u"padding-right:" + HtmlNumberText(right) + u"px;";
    const float top = s.PaddingTop * pads + std::max(0.0f, s.MarginTop) * margins + dropTo[index];
    const float bottom = s.PaddingBottom * pads + std::max(0.0f, s.MarginBottom) * margins + reachTo[index];
    if (top > 0) cell += u"padding-top:" + HtmlNumberText(top) + u"px;";
    if (bottom > 0) cell += u"padding-bottom:" + HtmlNumberText(bottom) + u"px;";
    if (left > 0 || right > 0 || top > 0 || bottom > 0) cell += u"box-sizing:border-box;";
    out += u"<td" + LegacyAlignMark(s) + u" style=\"" + cell + u"\">" + html + u"</td>";
  }
  out += u"</tr></table>";
  return out;
}

// ---- Line boxes of inline-block items ----

// The used width of one inline-block in its line, from its declared widths and the container's
// content width.
struct TUsedWidth {
  float Outer = 0;     // the margin box
  bool Fixed = false;  // in pixels whatever the container's width
  bool MinWins = false;
};

// Whether the item's content is at least AWidth wide on one line (its max-content width), judged
// from a text or a picture inside it; a bounded look, so false may only mean "not seen".
bool ContentReachesWidth(const THtmlNode* AItem, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                         float AWidth) {
  const THtmlComputedStyleMap* map = ActiveHtmlStyleMap();
  struct TFrame {
    const THtmlNode* Node;
    std::shared_ptr<const THtmlResolvedStyle> Style;
  };
  std::vector<TFrame> stack{{AItem, std::make_shared<const THtmlResolvedStyle>(AStyle)}};
  // Nodes looked at, whatever the shape of the tree.
  int32_t budget = 256;
  while (!stack.empty()) {
    TFrame f = std::move(stack.back());
    stack.pop_back();
    for (const auto& c : f.Node->Children) {
      if (--budget < 0) return false;
      const THtmlNode* n = c.get();
      if (n->Kind == hnText) {
        u16string text;
        bool space = false;
        for (const char16_t ch : n->Text) {
          if (ch == u' ' || ch == u'\n' || ch == u'\r' || ch == u'\t') {
            space = !text.empty();
          } else {
            if (space) text += u' ';
            space = false;
            text += ch;
          }
        }
        if (text.empty()) continue;
        const THtmlResolvedStyle& s = *f.Style;
        const uint8_t styles = static_cast<uint8_t>((s.Bold ? 1 : 0) | HtmlFontWeightStyleBits(s) | (s.Italic ? 2 : 0));
        if (MeasureHtmlTextWidth(HtmlTextResultMemo(), text, styles, s.FontFamily, s.FontSize, s.LetterSpacing) >= AWidth)
          return true;
      } else if (n->Kind == hnElement && !AsciiMatchText(n->TagName, {u"style", u"script"})) {
        const THtmlResolvedStyle* stored = map ? map->Find(n) : nullptr;
        auto s = stored ? std::make_shared<const THtmlResolvedStyle>(*stored)
                        : std::make_shared<const THtmlResolvedStyle>(ResolveHtmlNodeStyle(n, *f.Style, ASheet));
        if (s->Display == mdHidden) continue;
        float w = 0;
        if (AsciiSameText(n->TagName, u"img") && s->WidthPercent <= 0 &&
            (s->WidthPx > 0 || ParsePixelWidth(TrimmedView(n->Attr(u"width")), w)))
          if (std::max(s->WidthPx, w) >= AWidth) return true;
        if (s->WidthPx >= AWidth && s->WidthPercent <= 0) return true;
        stack.push_back({n, std::move(s)});
      }
    }
  }
  return false;
}

// A width of calc() with a percentage in the item's style attribute (the Fab Four's
// calc((480px - 100%) * 480)) resolves against this container's content width, which the cascade
// did not know; a result below zero is zero, left to the minimum width.
bool InlineCalcWidth(const THtmlNode* AItem, float ABase, float& AWidth) {
  if (!(ABase > 0)) return false;
  u16string value;
  for (const u16string& d : SplitCssDeclarations(AItem->Attr(u"style"))) {
    const size_t colon = d.find(u':');
    if (colon != u16string::npos && AsciiSameText(TrimmedView(u16string_view(d).substr(0, colon)), u"width"))
      value = AsciiLowerText(TrimmedView(u16string_view(d).substr(colon + 1)));
  }
  if (!AsciiStartsText(u"calc(", value) || value.find(u'%') == u16string::npos) return false;
  const float w = EvaluateCssCalcLength(value, std::numeric_limits<float>::quiet_NaN(), ABase);
  if (!std::isfinite(w)) return false;
  AWidth = std::max(0.0f, w);
  return true;
}

// The same for a width a style rule gives (a class of Fab Four columns): an item of limits and no
// width the cascade could read, resolved again under a container of this content width, whose
// width then appears where it hangs on that width.
bool RuleCalcWidth(const TScanned& AItem, const TRowContext& C, float& AWidth) {
  const THtmlResolvedStyle& s = AItem.Style;
  if (s.WidthPx != 0 || s.WidthPercent > 0 || s.WidthIntrinsicSize.Kind != misNone || !(C.ContentWidth > 0) ||
      (s.MinWidthPx <= 0 && s.MaxWidthPx <= 0 && s.MaxWidthPercent <= 0))
    return false;
  THtmlResolvedStyle parent = C.CS;
  parent.WidthPx = C.ContentWidth;
  parent.MaxWidthPx = 0;
  const THtmlResolvedStyle again = ResolveHtmlNodeStyle(AItem.Node, parent, C.Sheet);
  if (again.WidthPx == 0 || again.WidthPercent > 0 || !std::isfinite(again.WidthPx)) return false;
  AWidth = std::max(0.0f, again.WidthPx);
  return true;
}

// The used width of CSS 2.1 10.3.9 with the limits of 10.4 (a minimum beats a maximum); an auto
// width is shrink-to-fit, known here only when the content reaches the maximum width.
bool ItemUsedWidth(const TScanned& AItem, const TRowContext& C, TUsedWidth& AUsed) {
  const THtmlResolvedStyle& s = AItem.Style;
  const float cw = C.ContentWidth;
  if (s.PaddingLeftPercent > 0 || s.PaddingRightPercent > 0 || s.MarginLeftAuto || s.MarginRightAuto) return false;
  float w = 0;
  bool fixed = false;
  const float maxPercentPx = s.MaxWidthPercent > 0 ? cw * s.MaxWidthPercent / 100 : 0;
  if (InlineCalcWidth(AItem.Node, cw, w) || RuleCalcWidth(AItem, C, w)) {
    fixed = false;  // follows the container; the limits below clamp it
  } else if (s.WidthPercent > 0) {
    w = cw * s.WidthPercent / 100;
  } else if (s.WidthPx > 0) {
    w = s.WidthPx;
    fixed = true;
  } else {
    // Shrink-to-fit: as wide as the available room when the content is wider than the maximum.
    float limit = s.MaxWidthPx > 0 ? s.MaxWidthPx : 0;
    if (maxPercentPx > 0 && (limit <= 0 || maxPercentPx < limit)) limit = maxPercentPx;
    if (!(limit > 0) || !ContentReachesWidth(AItem.Node, s, C.Sheet, limit)) return false;
    w = cw - s.MarginLeft - s.MarginRight;
    if (s.BoxSizingKind != mbxBorderBox)
      w -= std::max(0.0f, s.PaddingLeft) + std::max(0.0f, s.PaddingRight) + std::max(0.0f, 2 * s.BorderWidth);
  }
  if (s.MaxWidthPx > 0 && w > s.MaxWidthPx) {
    w = s.MaxWidthPx;
    fixed = true;
  }
  if (maxPercentPx > 0 && w > maxPercentPx) {
    w = maxPercentPx;
    fixed = false;
  }
  const float minPercentPx = s.MinWidthPercent > 0 ? cw * s.MinWidthPercent / 100 : 0;
  const float minimum = std::max(s.MinWidthPx, minPercentPx);
  if (minimum > w) {
    w = minimum;
    fixed = s.MinWidthPx >= minPercentPx;
    AUsed.MinWins = true;
  }
  if (s.BoxSizingKind != mbxBorderBox)
    w += std::max(0.0f, s.PaddingLeft) + std::max(0.0f, s.PaddingRight) + std::max(0.0f, 2 * s.BorderWidth);
  AUsed.Outer = std::max(0.0f, w + s.MarginLeft + s.MarginRight);
  AUsed.Fixed = fixed;
  return std::isfinite(AUsed.Outer);
}

// Items whose used widths are all known, laid into line boxes as CSS 2.1 9.4.2 and 10.8 do:
// each line a table as wide as its items and the spaces between them, placed by the container's
// text-align. Empty when a width is unknown or the rows as ever written give the same lines.
u16string LineTablesHtml(const std::vector<TScanned>& AItems, const TRowContext& AContext) {
  if (AItems.empty()) return {};
  // Minimums, negative margins and spaces change the lines the rows give; without them, shares
  // of the line alone keep their percentage rows.
  bool allPercent = true, special = false;
  for (size_t i = 0; i < AItems.size(); ++i) {
    const THtmlResolvedStyle& s = AItems[i].Style;
    if (!AItems[i].Inline) return {};
    if (EffectivePercent(s) <= 0 || (s.WidthPx > 0 && s.WidthPercent <= 0 && s.MaxWidthPercent <= 0) ||
        (s.MaxWidthPx > 0 && s.MaxWidthPercent <= 0))
      allPercent = false;
    if (s.MarginLeft < 0 || s.MarginRight < 0 || (i > 0 && AItems[i].SpaceBefore && AItems[i].Gap > 0)) special = true;
    // Side margins, and side paddings or borders outside a percentage (content-box), widen the
    // item past its share: the rows would drop the margins and keep such items on one line.
    const bool sides = s.PaddingLeft > 0 || s.PaddingRight > 0 || s.BorderWidth > 0;
    if (s.MarginLeft > 0 || s.MarginRight > 0 || (sides && s.BoxSizingKind != mbxBorderBox && EffectivePercent(s) > 0))
      special = true;
  }
  bool minimums = false;
  for (const TScanned& it : AItems) minimums = minimums || it.Style.MinWidthPx > 0 || it.Style.MinWidthPercent > 0;
  if (allPercent && !special && !minimums) return {};

  float lineWidth = AContext.ContentWidth;
  if (AContext.CS.WidthPx <= 0 && AContext.CS.MaxWidthPx <= 0)
    if (const float w = AncestorContentWidth(AContext.Container, AContext.CS, AContext.Sheet);
        w > 0 && (lineWidth <= 0 || w < lineWidth))
      lineWidth = w;
  if (!(lineWidth > 0)) return {};
  const TRowContext C{AContext.CS, AContext.Sheet, AContext.AvailableWidth, lineWidth, AContext.Container};
  std::vector<TUsedWidth> used(AItems.size());
  for (size_t i = 0; i < AItems.size(); ++i) {
    if (!ItemUsedWidth(AItems[i], C, used[i])) return {};
    special = special || used[i].MinWins;
  }
  if (allPercent && !special) return {};

  struct TLine {
    size_t First, Last;
    float Width;
  };
  std::vector<TLine> lines;
  for (size_t i = 0; i < AItems.size(); ++i) {
    const float gap = AItems[i].SpaceBefore && !lines.empty() ? AItems[i].Gap : 0;
    if (lines.empty() || (lines.back().Width > 0 && lines.back().Width + gap + used[i].Outer > C.ContentWidth + 0.5f))
      lines.push_back({i, i, used[i].Outer});
    else
      lines.back() = {lines.back().First, i, lines.back().Width + gap + used[i].Outer};
  }

  const THtmlResolvedStyle& CS = C.CS;
  const bool rtl = CS.TextDirection == mtdRtl;
  const THtmlTextAlign align = CS.TextAlign == mtaAuto && rtl ? mtaRight : CS.TextAlign;
  // Rows of columns that fill their lines, or of one column at the start, lie as the lines do;
  // but a row stretches a lone column of a set width to the line, which a line leaves it.
  bool moved = special;
  for (const TLine& line : lines)
    moved = moved || (line.Width < C.ContentWidth - 0.5f &&
                      (line.Last > line.First || align == mtaCenter || align == mtaRight ||
                       (lines.size() > 1 && used[line.First].Fixed)));
  if (!moved) return {};
  const bool baselines = RowOnLastBaselines(AItems);
  u16string out;
  for (const TLine& line : lines) {
    bool fixed = true;
    for (size_t i = line.First; i <= line.Last; ++i) fixed = fixed && used[i].Fixed;
    // Each cell starts at its item's border box: a negative start margin moves the item over the
    // one before (CSS 2.1 8.3), so it shortens the cell before. Cells cannot overlap: two items
    // that do share the overlap, the boundary in its middle. A centred line keeps its middle.
    const auto startMargin = [&](size_t i) { return rtl ? AItems[i].Style.MarginRight : AItems[i].Style.MarginLeft; };
    const auto endMargin = [&](size_t i) { return rtl ? AItems[i].Style.MarginLeft : AItems[i].Style.MarginRight; };
    const auto negative = [&](size_t i) { return std::min(0.0f, startMargin(i)); };
    const auto gapBefore = [&](size_t i) {
      return i > line.First && AItems[i].SpaceBefore ? AItems[i].Gap : 0.0f;
    };
    // A line of empty painted boxes on their baselines has the strut of the container's font
    // (CSS 2.1 10.8): each box's bottom margin edge on the baseline, the strut's descent below.
    // The line-height quirk drops the strut of a line without text.
    const auto marginBoxHeight = [&](const THtmlResolvedStyle& s) {
      float h = s.HeightPx;
      if (s.BoxSizingKind != mbxBorderBox)
        h += std::max(0.0f, s.PaddingTop) + std::max(0.0f, s.PaddingBottom) + std::max(0.0f, 2 * s.BorderWidth);
      return h + std::max(0.0f, s.MarginTop) + std::max(0.0f, s.MarginBottom);
    };
    bool strutLine = !HtmlStylesLineHeightQuirk() && CS.FontSize > 0 && std::isfinite(CS.FontSize);
    float strutAbove = 0, strutBelow = 0;
    for (size_t i = line.First; strutLine && i <= line.Last; ++i) {
      const THtmlResolvedStyle& s = AItems[i].Style;
      strutLine = IsEmptyPaintedBox(AItems[i].Node, s) && s.VerticalAlign == mvaUnset && std::isfinite(s.HeightPx);
      if (strutLine) strutAbove = std::max(strutAbove, marginBoxHeight(s));
    }
    if (strutLine) {
      float a = 0, b = 0;
      zef::html::detail_walk::LineHalves(&CS.FontFamily, std::min(CS.FontSize, 1000.0f), CS.LineHeight, a, b);
      strutAbove = std::max(strutAbove, std::max(0.0f, a));
      strutBelow = std::max(0.0f, b);
    }
    std::vector<float> cells;
    for (size_t i = line.First; i <= line.Last; ++i) {
      float w = gapBefore(i) + used[i].Outer - negative(i);
      if (i < line.Last) w += negative(i + 1);
      else if (align == mtaCenter) w -= negative(line.First);
      cells.push_back(w);
    }
    for (size_t i = line.First; i < line.Last; ++i)
      if (const float overlap = -(endMargin(i) + gapBefore(i + 1) + startMargin(i + 1)); overlap > 0) {
        cells[i - line.First] += overlap / 2;
        cells[i + 1 - line.First] -= overlap / 2;
      }
    float width = 0;
    for (float& w : cells) width += (w = std::max(0.0f, w));
    width = std::min(width, C.ContentWidth);
    // Placed by auto margins, not by an align attribute: tables aligned by it side by side are
    // taken as one row of columns.
    out += FallbackTableStart() + u" style=\"width:" +
           (fixed ? HtmlNumberText(width) + u"px" : HtmlNumberText(width * 100 / C.ContentWidth) + u"%") + u";" +
           (align == mtaCenter  ? u"margin-left:auto;margin-right:auto;"
            : align == mtaRight ? u"margin-left:auto;margin-right:0;"
                                : u"") +
           u"table-layout:fixed;border-collapse:collapse;border-spacing:0;\"><tr>";
    for (size_t i = line.First; i <= line.Last; ++i) {
      const TScanned& it = AItems[i];
      const THtmlResolvedStyle& s = it.Style;
      const float gap = i > line.First && it.SpaceBefore ? it.Gap : 0;
      bool fromChildren = false;
      // Its width and sides are the cell's: the item's children fill it whatever declared its display.
      u16string html = ItemCellContent(it.Node, s, C, true, fromChildren);
      // The cell carries the item's paddings and margins. An empty painted box has no content to
      // give it a height: it keeps its height and paddings, the cell only its margins.
      const bool emptyBox = !fromChildren && IsEmptyPaintedBox(it.Node, s);
      if (emptyBox)
        html = InjectStyleIntoFirstTag(ZeroFirstTagSpacing(html, false, false, false, true),
                                       u"display:block;width:" + HtmlNumberText(s.WidthPx) + u"px;");
      else if (!fromChildren)
        html = ZeroFirstTagSpacing(html, s.HeightPx > 0 && std::isfinite(s.HeightPx),
                                   !AsciiMatchText(it.Node->TagName, {u"table", u"img"}));
      // A link's box from a rule reaching above the copy ("td.rating a{border…}") is lost when the
      // copy, a block now, is styled again: it goes with the link.
      if (!fromChildren && AsciiSameText(it.Node->TagName, u"a")) html = InjectStyleIntoFirstTag(html, LinkBoxDeclarations(s));
      const float pads = emptyBox ? 0.0f : 1.0f;
      const float cellWidth = cells[i - line.First];
      u16string cell = VerticalAlignText(s, baselines) + u"width:" +
                       (fixed ? HtmlNumberText(cellWidth) + u"px;"
                              : HtmlNumberText(width > 0 ? cellWidth * 100 / width : 0) + u"%;") +
                       u"box-sizing:border-box;" + DirectionDeclaration(s, CS);
      if (fromChildren) cell += ItemTextDeclarations(s, CS);
      if (s.TextAlign == mtaCenter) cell += u"text-align:center;";
      // Physical sides; the space before the item stands on its start side.
      const float left = (rtl ? 0 : gap) + std::max(0.0f, s.PaddingLeft) * pads + std::max(0.0f, s.MarginLeft);
      const float right = (rtl ? gap : 0) + std::max(0.0f, s.PaddingRight) * pads + std::max(0.0f, s.MarginRight);
      const float lift = strutLine ? strutAbove - marginBoxHeight(s) : 0;
      const float top = std::max(0.0f, s.PaddingTop) * pads + std::max(0.0f, s.MarginTop) + lift;
      const float bottom = std::max(0.0f, s.PaddingBottom) * pads + std::max(0.0f, s.MarginBottom) + strutBelow;
      if (left > 0) cell += u"padding-left:" + HtmlNumberText(left) + u"px;";
      if (right > 0) cell += u"padding-right:" + HtmlNumberText(right) + u"px;";
      if (top > 0) cell += u"padding-top:" + HtmlNumberText(top) + u"px;";
      if (bottom > 0) cell += u"padding-bottom:" + HtmlNumberText(bottom) + u"px;";
      // A set height is the item's; the cell's border box holds its margin box, which the
      // cell's text runs would otherwise shrink to their lines.
      if (s.HeightPx > 0 && std::isfinite(s.HeightPx)) {
        const float h = strutLine ? strutAbove + strutBelow : marginBoxHeight(s);
        cell += u"height:" + HtmlNumberText(h) + u"px;";
      }
      out += u"<td" + LegacyAlignMark(s) + u" style=\"" + cell + u"\">" + html + u"</td>";
    }
    out += u"</tr></table>";
  }
  return out;
}

// One run of inline-level items: line boxes when their widths are known, the rows otherwise.
// The tables of a line still stand on the line's baseline: the copy says how far they reach below
// it (0 for an inline-block, whose bottom stands there).
u16string WithLineReach(u16string AHtml, const std::vector<TScanned>& AItems, const TRowContext& C) {
  // A row of several tables stands on their baselines only when its cells sit on its bottom, and
  // only one line of them says where the line's baseline is.
  if (AItems.empty() || (AItems.size() > 1 && !RowOnLastBaselines(AItems))) return AHtml;
  float reach = 0;
  for (const TScanned& it : AItems) {
    const float below = TableItemBelowBaseline(it, C.Sheet);
    if (below < 0 || (below >= 1000 && AItems.size() > 1)) return AHtml;
    reach = std::max(reach, below);
  }
  const u16string start = FallbackTableStart();
  if (AHtml.compare(0, start.size(), start) != 0 || AHtml.find(start, start.size()) != u16string::npos) return AHtml;
  AHtml.insert(start.size(), u" " + u16string(kLineReachAttribute) + u"=\"" + HtmlNumberText(std::min(reach, 1000.0f)) + u"\"");
  return AHtml;
}

u16string RunHtml(const std::vector<TScanned>& AItems, const TRowContext& C, bool ASized, int32_t ASeparators) {
  if (ASized && ASeparators == 0) {
    u16string lines = LineTablesHtml(AItems, C);
    if (!lines.empty()) return WithLineReach(std::move(lines), AItems, C);
  }
  return WithLineReach(RowTableHtml(AItems, C, ASized, ASeparators), AItems, C);
}

bool IsSizedItem(const THtmlResolvedStyle& S) {
  return S.WidthPercent > 0 || S.WidthPx > 0 || S.MaxWidthPx > 0 || S.MaxWidthPercent > 0;
}

// An empty inline-block of a set size that paints a box (a colour bar): no line inside, its
// baseline is its bottom margin edge.
// An empty inline-block of automatic sizes that paints nothing: its paddings and margins are its
// box.
bool IsEmptyAutoBox(const THtmlNode* E, const THtmlResolvedStyle& S) {
  if (!S.IsInlineBlock || S.IsInlineTable || S.IsFlexContainer || S.IsGridContainer || S.FloatKind != mfNone ||
      S.PositionKind != mpStatic || S.WidthPx > 0 || S.HeightPx > 0 || S.MinHeightPx > 0 || S.WidthPercent > 0 ||
      S.BorderWidth > 0 || S.BackgroundColor != 0 || !TrimmedView(S.BackgroundImageUrl).empty() || S.HasShadow ||
      std::any_of(S.BorderSideWidths.begin(), S.BorderSideWidths.end(), [](float w) { return w > 0; }))
    return false;
  for (const auto& c : E->Children)
    if (c->Kind == hnElement || (c->Kind == hnText && !TrimmedView(c->Text).empty())) return false;
  return true;
}

bool IsEmptyPaintedBox(const THtmlNode* E, const THtmlResolvedStyle& S) {
  if (!S.IsInlineBlock || S.IsInlineTable || S.IsFlexContainer || S.IsGridContainer || S.FloatKind != mfNone ||
      S.PositionKind != mpStatic || !(S.WidthPx > 0) || !(S.HeightPx > 0) || S.WidthPercent > 0)
    return false;
  const bool sides = std::any_of(S.BorderSideWidths.begin(), S.BorderSideWidths.end(), [](float w) { return w > 0; });
  if (!(S.BorderWidth > 0 || sides || (S.BackgroundColor >> 24) != 0)) return false;
  for (const auto& c : E->Children)
    if (c->Kind == hnElement || (c->Kind == hnText && !TrimmedView(c->Text).empty())) return false;
  return true;
}

// Empty painted boxes that open the container and end their line at a break: they stand side
// by side on that line, not one above the other, and the break opens the next line rather than
// an empty one. The boxes as one row, the content after the break as it is; empty otherwise.
u16string LeadingBoxLineHtml(const THtmlNode* AContainer, const THtmlResolvedStyle& CS, THtmlCssStylesheet* ASheet,
                             float AAvailableWidth) {
  const auto& children = AContainer->Children;
  // The shape first, from the tree alone: empty elements, then a break, then something.
  {
    size_t k = 0, empties = 0;
    for (; k < children.size(); ++k) {
      const THtmlNode* c = children[k].get();
      if (c->Kind == hnComment || (c->Kind == hnText && TrimmedView(c->Text).empty())) continue;
      if (c->Kind != hnElement) return {};
      if (AsciiSameText(c->TagName, u"br")) break;
      for (const auto& g : c->Children)
        if (g->Kind == hnElement || (g->Kind == hnText && !TrimmedView(g->Text).empty())) return {};
      ++empties;
    }
    if (empties == 0 || k + 1 >= children.size()) return {};
  }
  const THtmlComputedStyleMap* map = ActiveHtmlStyleMap();
  u16string row;
  size_t i = 0, boxes = 0;
  bool space = false;
  for (; i < children.size() && boxes <= 48; ++i) {
    const THtmlNode* c = children[i].get();
    if (c->Kind == hnComment) continue;
    if (c->Kind == hnText) {
      if (!TrimmedView(c->Text).empty()) return {};
      space = !c->Text.empty();
      continue;
    }
    if (c->Kind != hnElement) return {};
    if (AsciiSameText(c->TagName, u"br")) break;
    const THtmlResolvedStyle* stored = map ? map->Find(c) : nullptr;
    const THtmlResolvedStyle s = stored ? *stored : ResolveHtmlNodeStyle(c, CS, ASheet);
    if (!IsEmptyPaintedBox(c, s)) return {};
    const float gap = boxes > 0 && space ? InterItemSpace(CS) : 0;
    row += u"<td style=\"padding:0;vertical-align:bottom;" +
           (gap > 0 ? u"padding-left:" + HtmlNumberText(gap) + u"px;" : u16string()) + u"\">" +
           SerializeStyledNodeHtml(c, CS, ASheet, AAvailableWidth) + u"</td>";
    ++boxes;
    space = false;
  }
  if (boxes == 0 || i >= children.size()) return {};
  u16string rest;
  for (size_t k = i + 1; k < children.size(); ++k) AppendStyledNodeHtml(children[k].get(), CS, ASheet, rest, AAvailableWidth);
  if (TrimmedView(HtmlTextContent(AContainer)).empty()) return {};
  u16string out = FallbackTableStart();
  if (CS.TextAlign == mtaCenter) out += u" align=\"center\"";
  out += u" style=\"width:auto;" + u16string(CS.TextAlign == mtaRight ? u"margin-left:auto;margin-right:0;" : u"") +
         u"border-collapse:collapse;border-spacing:0;\"><tr>" + row + u"</tr></table>" + rest;
  // The container's own text properties go with its text: the nested layout does not inherit
  // them from a rule of the sheet.
  const u16string text = ItemTextDeclarations(CS, THtmlResolvedStyle{});
  return text.empty() ? out : u"<div style=\"" + text + u"\">" + out + u"</div>";
}

}  // namespace

u16string InlineBlockFallbackHtml(const THtmlNode* AContainer, const THtmlResolvedStyle& CS,
                                  THtmlCssStylesheet* AStylesheet, bool ALogging, float AAvailableWidth,
                                  std::unique_ptr<THtmlResolvedChildStyles>* AResolvedChildren) {
  if (!AContainer || AContainer->Kind != hnElement) return {};
  const bool logOn = ALogging && IsMailColumnContainer(AContainer);
  float contentWidth = 0;
  const float base = CS.WidthPx > 0 ? CS.WidthPx : CS.MaxWidthPx > 0 ? CS.MaxWidthPx : AAvailableWidth > 0 ? AAvailableWidth : 0;
  if (base > 0) contentWidth = base - CS.PaddingLeft - CS.PaddingRight;

  if (u16string lead = LeadingBoxLineHtml(AContainer, CS, AStylesheet, AAvailableWidth); !lead.empty()) return lead;
  // A cheap first pass: any element child at all, and no text that rules the rewrite out.
  size_t elements = 0;
  // No-break spaces between the items are text of the line: only inline tables, which the line
  // layout does not hold, are rewritten across them.
  bool hardGaps = false;
  for (const auto& c : AContainer->Children) {
    if (c->Kind == hnText && !TrimmedView(NbspAsSpace(c->Text)).empty()) {
      if (!IsGapText(c->Text)) return {};
      hardGaps = true;
    }
    if (c->Kind == hnElement) ++elements;
  }
  // A lone column is rewritten only when the container's alignment moves it. Inside an inline
  // element (a link round a picture) it is a piece of the line, which a table would break.
  const bool lineBox = CS.Display != mdInline || CS.IsInlineBlock;
  if (elements < 2 && !logOn &&
      !(elements == 1 && lineBox && (CS.TextAlign == mtaCenter || CS.TextAlign == mtaRight)))
    return {};

  std::vector<TScanned> items;
  // Styles the active map does not hold, handed to the caller on the way out if it asks.
  auto kept = std::make_unique<THtmlResolvedChildStyles>();
  THtmlResolvedChildStyles& resolved = *kept;
  struct THandOver {
    std::unique_ptr<THtmlResolvedChildStyles>& From;
    std::unique_ptr<THtmlResolvedChildStyles>* To;
    ~THandOver() {
      if (To) *To = std::move(From);
    }
  } handOver{kept, AResolvedChildren};
  const THtmlComputedStyleMap* map = ActiveHtmlStyleMap();
  int32_t visible = 0, inlineCount = 0, separators = 0, blocks = 0, pictures = 0, textBoxes = 0, pictureBoxes = 0;
  bool sized = false, pendingSpace = false;
  u16string pendingText;
  // Chips whose max-width their one line stays under, with the cap dropped.
  std::deque<THtmlResolvedStyle> uncapped;
  const THtmlParentStyleScope parentScope(CS);
  for (const auto& c : AContainer->Children) {
    const THtmlNode* e = c.get();
    if (e->Kind == hnText && !e->Text.empty()) {
      pendingSpace = true;
      pendingText += e->Text;
    }
    if (e->Kind != hnElement || e->TagName == u"style" || e->TagName == u"script") continue;
    const THtmlResolvedStyle* stored = map ? map->Find(e) : nullptr;
    const THtmlResolvedStyle& s =
        stored ? *stored : resolved.emplace_back(e, ResolveHtmlNodeStyle(e, CS, AStylesheet)).second;
    if (s.Display == mdHidden) continue;
    ++visible;
    const THtmlResolvedStyle* loose = LooseCapChipStyle(e, s, uncapped);
    TScanned item{e, loose ? *loose : s, pendingSpace, false, false, false,
                  pendingSpace ? InterItemGap(CS, pendingText) : 0};
    pendingSpace = false;
    pendingText.clear();
    if (s.IsInlineBlock || HasInlineBlockDeclaration(StyleText(e))) {
      ++inlineCount;
      item.Inline = true;
      // An empty indent of a set width is one more box on the line, packed as the others are.
      if (IsSizedItem(item.Style) && EmptyInlineBlockWidth(e, item.Style) <= 0) sized = true;
      if (AsciiSameText(e->TagName, u"img")) ++pictures;
      else if (LonePictureOfBareInlineBlock(e, s, AStylesheet) || LonePictureOfBareInlineBlock(e, s, AStylesheet, true))
        ++pictureBoxes;
      else if (!IsBlockLevelTagName(TrimmedView(e->TagName)) && !IsSizedItem(item.Style) && !HasBlockLevelContent(e)) ++textBoxes;
    } else if (IsShortInlineSeparator(e, s)) {
      ++separators;
      item.Separator = true;
    } else if (IsBlockLevelItem(s)) {
      ++blocks;
      item.Block = true;
    }
    // More than 48 visible items never apply: stop resolving.
    if (visible > 48) break;
    if (hardGaps && !(s.IsInlineTable && AsciiSameText(e->TagName, u"table"))) return {};
    items.push_back(item);
  }
  // A picture beside inline boxes of text (a logo and its name) is one line of text and a
  // picture, on their baselines with the spaces between them, as the line layout lays it.
  if (pictures > 0 && textBoxes > 0 && pictures + textBoxes == inlineCount && inlineCount + separators == visible)
    return {};
  // Boxes round a picture each (social icons) are a line of pictures, each on the baseline of its
  // box: of its alternative text's last line when it does not load, which a row's bottom misses.
  // They stay the container's line, laid out as its own content.
  if (pictureBoxes >= 2 && pictureBoxes == inlineCount && inlineCount == visible)
    return SerializeStyledChildrenHtml(AContainer, CS, AStylesheet);
  const float loneShare = items.size() == 1 ? EffectivePercent(items.front().Style) : 0;
  const bool loneNarrow = visible == 1 && inlineCount == 1 && sized && loneShare > 0.5f && loneShare < 99.5f &&
                          (CS.TextAlign == mtaCenter || CS.TextAlign == mtaRight);
  const TRowContext context{CS, AStylesheet, AAvailableWidth, contentWidth, AContainer};
  // A lone column of a width in pixels that the container's alignment moves: its line box. A
  // link is left to the buttons, which place it on its line themselves, and a picture to the
  // line it stands on (a table would close the paragraph around it, and its margins with it).
  u16string lone;
  if (visible == 1 && inlineCount == 1 && sized && !loneNarrow &&
      (CS.TextAlign == mtaCenter || CS.TextAlign == mtaRight) && !AsciiSameText(items.front().Node->TagName, u"a") &&
      !AsciiSameText(items.front().Node->TagName, u"img"))
    lone = WithLineReach(LineTablesHtml(items, context), items, context);
  if ((visible < 2 && !loneNarrow && lone.empty()) || visible > 48) {
    if (logOn) LogFallback(AContainer, u"inlineblock fallback skip visible=" + Dec(visible));
    return {};
  }
  if (inlineCount < 2 && !loneNarrow && lone.empty()) {
    if (logOn)
      LogFallback(AContainer, u"inlineblock fallback skip inline=" + Dec(inlineCount) + u" visible=" + Dec(visible));
    return {};
  }
  u16string out;
  if (!lone.empty()) {
    out = std::move(lone);
  } else if (inlineCount + separators == visible) {
    out = RunHtml(items, context, sized, separators);
  } else if (blocks > 0 && inlineCount + separators + blocks == visible) {
    // Block boxes among the items end their lines (CSS 2.1 9.2.1.1): each run of two or more
    // between them is rewritten on its own, the blocks are written as they are.
    std::vector<TScanned> run;
    bool built = false;
    auto flush = [&] {
      int32_t runInline = 0, runSeparators = 0;
      bool runSized = false;
      for (const TScanned& it : run) {
        runInline += it.Inline;
        runSeparators += it.Separator;
        if (it.Inline && IsSizedItem(it.Style) && EmptyInlineBlockWidth(it.Node, it.Style) <= 0) runSized = true;
      }
      if (runInline >= 2) {
        out += RunHtml(run, context, runSized, runSeparators);
        built = true;
      } else {
        for (const TScanned& it : run) out += SerializeStyledNodeHtml(it.Node, CS, AStylesheet, AAvailableWidth);
      }
      run.clear();
    };
    for (const TScanned& it : items) {
      if (!it.Block) {
        run.push_back(it);
        continue;
      }
      flush();
      out += SerializeStyledNodeHtml(it.Node, CS, AStylesheet, AAvailableWidth);
    }
    flush();
    if (!built) out.clear();
  }
  if (out.empty()) {
    if (logOn)
      LogFallback(AContainer,
                  u"inlineblock fallback skip mismatch inline=" + Dec(inlineCount) + u" visible=" + Dec(visible));
    return {};
  }
  if (logOn)
    LogFallback(AContainer, u"inlineblock fallback build inline=" + Dec(inlineCount) + u" visible=" + Dec(visible) +
                                u" len=" + Dec(static_cast<int64_t>(out.size())));
  return out;
}

bool FindInlineBlockFallback(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                             THtmlCssStylesheet* AStylesheet, float AWidth, u16string& AHtml) {
  AHtml.clear();
  if (!ANode) return false;
  // Depth first with explicit frames: each holds a node and the style its children inherit.
  struct TFrame {
    const THtmlNode* Node;
    std::shared_ptr<const THtmlResolvedStyle> Parent;
  };
  std::vector<TFrame> stack{{ANode, std::make_shared<const THtmlResolvedStyle>(AParentStyle)}};
  while (!stack.empty()) {
    TFrame f = std::move(stack.back());
    stack.pop_back();
    std::shared_ptr<const THtmlResolvedStyle> childStyle = f.Parent;
    if (f.Node->Kind == hnElement) {
      auto s = std::make_shared<const THtmlResolvedStyle>(ResolveHtmlNodeStyle(f.Node, *f.Parent, AStylesheet));
      if (s->Display == mdHidden) continue;
      const u16string html = InlineBlockFallbackHtml(f.Node, *s, AStylesheet, false, AWidth);
      if (!TrimmedView(html).empty() && IsSoleContentChain(f.Node)) {
        AHtml = html;
        return true;
      }
      childStyle = std::move(s);
    } else if (f.Node->Kind != hnDocument) {
      continue;
    }
    for (auto it = f.Node->Children.rbegin(); it != f.Node->Children.rend(); ++it)
      stack.push_back({it->get(), childStyle});
  }
  return false;
}

bool TryInlineBlockFallbackDocument(u16string_view AHtml, u16string& AResultHtml, u16string_view AStyleText,
                                    float AWidth) {
  AResultHtml.clear();
  if (TrimmedView(AHtml).empty()) return false;
  const float w = AWidth > 0 ? AWidth : 800;
  const std::unique_ptr<THtmlCssStylesheet> sheet =
      TrimmedView(AStyleText).empty() ? ParseDocumentStylesheet(AHtml, w)
                                      : ParseDocumentStylesheet(u16string(AStyleText) + u16string(AHtml), w);
  const std::unique_ptr<THtmlNode> tree = ParseHtmlTree(AHtml);
  THtmlResolvedStyle root = DefaultHtmlResolvedStyle();
  root.WidthPx = w;
  return FindInlineBlockFallback(tree.get(), root, sheet.get(), w, AResultHtml);
}
