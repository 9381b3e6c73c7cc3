// The serializers, ids, paths, counters and table tests. The plain serializer, the text content
// and the counters walk with explicit stacks; the styled serializer recurses (it resolves styles
// parent by parent and meets the inline-block fallback on the way) and writes only the text of
// whatever lies deeper than kHtmlMaxNesting, so no depth of tree exhausts the stack.
#include "htmlviewer/layout/uHtmlViewerDomSerialization.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <deque>
#include <iterator>
#include <string>
#include <memory>
#include <utility>
#include <vector>

#include "htmlviewer/css/uHtmlViewerCssSelectors.h"
#include "htmlviewer/dom/uHtmlViewerDomEpoch.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"

using std::u16string;
using std::u16string_view;
using zef::html::detail::TrimmedView;

namespace zef::html::layout::detail {
// Element frames of the styled serializer on this thread (the fallback re-enters it).
thread_local size_t StyledDepth = 0;
size_t StyledSplitMinNodes = kHtmlStyleTreeParallelMinNodes;
}  // namespace zef::html::layout::detail

namespace {

bool ParseUInt64(u16string_view AText, uint64_t& AValue) {
  if (AText.empty() || AText.size() > 20) return false;
  std::string s;
  for (const char16_t c : AText) {
    if (c < u'0' || c > u'9') return false;
    s.push_back(static_cast<char>(c));
  }
  const auto r = std::from_chars(s.data(), s.data() + s.size(), AValue);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

u16string DecimalText(uint64_t AValue) { return Utf8ToUtf16(std::to_string(AValue)); }

// The same digits appended in place: no text built per call.
void AppendDecimal(uint64_t AValue, u16string& AOut) {
  char16_t digits[20];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char16_t>(u'0' + AValue % 10);
    AValue /= 10;
  } while (AValue != 0);
  while (n > 0) AOut += digits[--n];
}

bool IsWhitespaceTextNode(const THtmlNode* ANode) {
  return ANode->Kind == hnText && TrimmedView(ANode->Text).empty();
}

bool IsHidden(const THtmlNode* ANode, const THtmlResolvedStyle& AParent, THtmlCssStylesheet* ASheet) {
  return ANode->Kind == hnElement && ResolveHtmlNodeStyle(ANode, AParent, ASheet).Display == mdHidden;
}

// Text as read, except every "<": read back it could open a tag (the parser skips white space
// after "<", and an unclosed quote behind it turns the rest of the page into text), so it goes as
// "&lt;", which the builders' double decoding shows as the same sign.
void AppendReplacing(u16string_view AText, char16_t AUnit, u16string_view AReference, u16string& AOut) {
  size_t done = 0;
  for (size_t at = FindEitherUnit(AText, 0, AUnit, AUnit); at != kHtmlNoPosition;
       at = FindEitherUnit(AText, done, AUnit, AUnit)) {
    AOut.append(AText.substr(done, at - done)).append(AReference);
    done = at + 1;
  }
  AOut.append(AText.substr(done));
}

void AppendStyledText(u16string_view AText, u16string& AOut) { AppendReplacing(AText, u'<', u"&lt;", AOut); }

void AppendAttributeValue(u16string_view AValue, u16string& AOut) { AppendReplacing(AValue, u'"', u"&quot;", AOut); }

// ACarried: declarations that go after the element's own style attribute (or make one).
void AppendStyledAttributes(const THtmlNode* ANode, u16string& AOut, u16string_view ACarried = {}) {
  bool styled = false;
  for (const auto& a : ANode->Attributes.Items()) {
    if (!IsWritableHtmlName(a.Name)) continue;
    AOut += u' ';
    AOut += a.Name;
    AOut += u"=\"";
    AppendAttributeValue(a.Value, AOut);
    if (!ACarried.empty() && !styled && a.Name == u"style") {
      styled = true;
      if (!TrimmedView(a.Value).empty() && TrimmedView(a.Value).back() != u';') AOut += u';';
      AppendAttributeValue(ACarried, AOut);
    }
    AOut += u'"';
  }
  if (!ACarried.empty() && !styled) {
    AOut += u" style=\"";
    AppendAttributeValue(ACarried, AOut);
    AOut += u'"';
  }
}

u16string CssColorDeclaration(TAlphaColor AColor) {
  const uint32_t a = (AColor >> 24) & 255, r = (AColor >> 16) & 255, g = (AColor >> 8) & 255, b = AColor & 255;
  std::string text;
  if (a == 255) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", r, g, b);
    text = hex;
  } else {
    char rgba[48];
    std::snprintf(rgba, sizeof rgba, "rgba(%u,%u,%u,%.3f)", r, g, b, a / 255.0);
    text = rgba;
  }
  return u"color:" + Utf8ToUtf16(text) + u";";
}

// Cleared while a whole document is serialized with its style sheets: what the rules give is not
// written a second time.
thread_local bool CarryCascade = true;

struct TCarryCascade {
  bool Was = CarryCascade;
  explicit TCarryCascade(bool AOn) { CarryCascade = AOn; }
  ~TCarryCascade() { CarryCascade = Was; }
};

// The text properties (font, line height, colour, text decoration, alignment) and the box sides of blocks and list items that style
// sheet rules gave the element (what its defaults, its style
// attribute and inheritance alone do not give). Written into the serialized copy of a cell's
// content, they keep rules whose selectors need ancestors outside the copy (".content div") in
// force when the copy is laid out on its own (nested scenes of cells, flex items and fallbacks).
// APlain: what the copy's element would have without them; ASheet: the sheet the copy is read
// with again, nil when it has none.
// Whether a rule or the style attribute sets the element's top (or bottom) margin.
bool DeclaresBlockMargin(const THtmlNode* ANode, const THtmlCssStylesheet* ASheet, bool ATop) {
  const auto declares = [&](u16string_view AText) {
    const u16string text = AsciiLowerText(AText);
    for (const u16string_view name : {u16string_view(u"margin"), u16string_view(u"margin-block"),
                                      ATop ? u16string_view(u"margin-top") : u16string_view(u"margin-bottom"),
                                      ATop ? u16string_view(u"margin-block-start")
                                           : u16string_view(u"margin-block-end")})
      for (size_t from = 0; (from = text.find(name, from)) != u16string::npos; from += name.size()) {
        size_t end = from + name.size();
        while (end < text.size() && (text[end] == u' ' || text[end] == u'\t' || text[end] == u'\n')) ++end;
        const char16_t before = from == 0 ? u' ' : text[from - 1];
        const bool startsName = !(before == u'-' || (before >= u'a' && before <= u'z'));
        if (startsName && end < text.size() && text[end] == u':') return true;
      }
    return false;
  };
  if (declares(ANode->Attr(u"style"))) return true;
  if (!ASheet) return false;
  for (const int32_t index : *ASheet->GetCandidateRuleIndexes(ANode)) {
    const THtmlCssRule& rule = ASheet->FRules[static_cast<size_t>(index)];
    if (declares(rule.StyleText) && MatchesCssSelector(rule.Selector, ANode)) return true;
  }
  return false;
}

// An element that leaves no box height and no line in the flow: hidden, or a block or inline of
// no padding, border, height or set margin that holds only such elements, blank text and comments.
// Margins collapse through it, so the margins around it meet as if it were not there (its own set
// margins among them).
[[gnu::noinline]] bool IsCollapsedThroughBox(const THtmlNode* ANode, const THtmlCssStylesheet* ASheet,
                                             int32_t ADepth) {
  if (!ANode || ANode->Kind != hnElement || ADepth > 8) return false;
  if (AsciiMatchText(ANode->TagName, {u"img", u"br", u"hr", u"input", u"select", u"textarea", u"button", u"iframe",
                                      u"object", u"embed", u"video", u"audio", u"canvas", u"svg", u"table", u"li"}))
    return false;
  const THtmlComputedStyleMap* map = ActiveHtmlStyleMap();
  const THtmlResolvedStyle* stored = map ? map->Find(ANode) : nullptr;
  const THtmlResolvedStyle S =
      stored ? *stored : ResolveHtmlNodeStyle(ANode, THtmlResolvedStyle{}, const_cast<THtmlCssStylesheet*>(ASheet));
  if (S.Display == mdHidden) return !S.ClippedToNothing;
  if (S.FloatKind != mfNone || S.PositionKind == mpAbsolute || S.IsInlineBlock ||
      S.IsFlexContainer || S.IsGridContainer || S.OverflowHidden || (S.Display != mdBlock && S.Display != mdInline) ||
      S.BorderWidth > 0 || S.PaddingTop > 0 || S.PaddingBottom > 0 || S.PaddingTopPercent > 0 ||
      S.PaddingBottomPercent > 0 || S.HeightPx > 0 || S.MinHeightPx > 0)
    return false;
  // Side insets of an inline make a line of it; a block's take no height.
  if (S.Display == mdInline && (S.PaddingLeft > 0 || S.PaddingRight > 0 || S.MarginLeft != 0 || S.MarginRight != 0))
    return false;
  for (const auto& c : ANode->Children) {
    const THtmlNode* n = c.get();
    if (n->Kind == hnText) {
      if (!(S.PreserveWhitespace ? n->Text.empty() : TrimmedView(n->Text).empty())) return false;
    } else if (n->Kind == hnElement) {
      if (!AsciiMatchText(n->TagName, {u"script", u"style", u"meta", u"link", u"title"}) &&
          !IsCollapsedThroughBox(n, ASheet, ADepth + 1))
        return false;
    }
  }
  return true;
}

// Quirks mode: the default top margin of a paragraph, heading, list, quotation or preformatted
// block that opens a table cell, and the default bottom margin of a paragraph or preformatted
// block that closes one, fall away, also through blocks without a border or padding on that side.
// Margins a rule or style attribute sets stay. ABody: the edge sought is the body's top instead
// (whose own padding or border does not keep the margin).
// AAtEdgeOnly: whether the element stands at that edge, whatever its own margins.
[[gnu::noinline]] bool QuirkyMarginAtEdge(const THtmlNode* ANode, const THtmlCssStylesheet* ASheet, bool ATop,
                                          bool ABody, bool AAtEdgeOnly = false) {
  if (!ANode || ANode->Kind != hnElement) return false;
  if (ATop ? !AsciiMatchText(ANode->TagName, {u"p", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"ul", u"ol", u"menu",
                                              u"dir", u"dl", u"blockquote", u"pre"})
           : !AsciiMatchText(ANode->TagName, {u"p", u"pre"}))
    return false;
  const auto quiet = [&](const THtmlNode* AChild) {
    if (AChild->Kind == hnText) return TrimmedView(AChild->Text).empty();
    if (AChild->Kind != hnElement) return true;
    if (AsciiMatchText(AChild->TagName, {u"script", u"style", u"meta", u"link", u"title"})) return true;
    // An empty block before it does not end the edge: the margins collapse through it.
    if (IsCollapsedThroughBox(AChild, ASheet, 0)) return true;
    if (!ABody) return false;
    // Floats and absolutely placed boxes stand outside the flow: the margin still meets the body's top.
    const THtmlComputedStyleMap* map = ActiveHtmlStyleMap();
    const THtmlResolvedStyle* stored = map ? map->Find(AChild) : nullptr;
    const THtmlResolvedStyle own = stored ? *stored
                                          : ResolveHtmlNodeStyle(AChild, THtmlResolvedStyle{},
                                                                 const_cast<THtmlCssStylesheet*>(ASheet));
    return (own.Display == mdHidden && !own.ClippedToNothing) || own.FloatKind != mfNone ||
           own.PositionKind == mpAbsolute;
  };
  const THtmlNode* n = ANode;
  for (int32_t level = 0; level < 8 && n->Parent; ++level) {
    const THtmlNode* parent = n->Parent;
    // From the edge inwards: the first sibling that is not quiet ends the search, so a cell of many
    // blocks is not searched once per block.
    const auto& kids = parent->Children;
    const auto atEdge = [&](auto AFrom, auto ATo) {
      for (auto it = AFrom; it != ATo; ++it) {
        if (it->get() == n) return true;
        if (!quiet(it->get())) return false;
      }
      return false;
    };
    if (ATop ? !atEdge(kids.begin(), kids.end()) : !atEdge(kids.rbegin(), kids.rend())) return false;
    if (AsciiMatchText(parent->TagName, {u"td", u"th"}))
      return !ABody && (AAtEdgeOnly || !DeclaresBlockMargin(ANode, ASheet, ATop));
    if (ABody && parent->Kind == hnElement && AsciiSameText(parent->TagName, u"body"))
      return AAtEdgeOnly || !DeclaresBlockMargin(ANode, ASheet, ATop);
    if (parent->Kind != hnElement || !AsciiMatchText(parent->TagName, {u"div", u"center", u"section", u"article",
                                                                       u"header", u"footer", u"main", u"aside"}))
      return false;
    const THtmlResolvedStyle own =
        ResolveHtmlNodeStyle(parent, THtmlResolvedStyle{}, const_cast<THtmlCssStylesheet*>(ASheet));
    if (own.Display != mdBlock || own.IsInlineBlock || own.FloatKind != mfNone || own.OverflowHidden ||
        own.BorderWidth > 0 || (ATop ? own.PaddingTop : own.PaddingBottom) > 0 ||
        (ATop ? own.PaddingTopPercent : own.PaddingBottomPercent) > 0 || (!ATop && own.HeightPx > 0))
      return false;
    n = parent;
  }
  return false;
}

// An empty paragraph, heading or list at the top edge: its default bottom margin collapses
// through it into the edge's, and falls away with it, whatever its top margin.
bool QuirkyEmptyBlockBottomAtTop(const THtmlNode* ANode, const THtmlCssStylesheet* ASheet, bool ABody) {
  return ANode && ANode->Kind == hnElement &&
         AsciiMatchText(ANode->TagName, {u"p", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"ul", u"ol", u"menu", u"dir",
                                         u"dl", u"blockquote", u"pre"}) &&
         IsCollapsedThroughBox(ANode, ASheet, 0) && !DeclaresBlockMargin(ANode, ASheet, false) &&
         QuirkyMarginAtEdge(ANode, ASheet, true, ABody, true);
}

// An empty paragraph that closes a cell: its default top margin collapses through it into the
// cell's bottom edge, and falls away there with its bottom one.
bool QuirkyEmptyBlockTopAtCellBottom(const THtmlNode* ANode, const THtmlCssStylesheet* ASheet) {
  return ANode && ANode->Kind == hnElement && AsciiMatchText(ANode->TagName, {u"p", u"pre"}) &&
         IsCollapsedThroughBox(ANode, ASheet, 0) && !DeclaresBlockMargin(ANode, ASheet, true) &&
         QuirkyMarginAtEdge(ANode, ASheet, false, false, true);
}

// A length in px the rules gave where it differs from the element's own.
void AppendCarriedLength(const char* AName, float AValue, float APlain, u16string& AOut) {
  if (!std::isfinite(AValue) || std::fabs(AValue - APlain) <= 0.01f) return;
  char text[48];
  std::snprintf(text, sizeof text, "%s:%.2fpx;", AName, AValue);
  AOut += Utf8ToUtf16(text);
}

// Margins the rules gave; auto side margins stay with the copy's own rules.
void AppendCarriedMargins(const THtmlResolvedStyle& AStyle, const THtmlResolvedStyle& APlain, u16string& AOut) {
  AppendCarriedLength("margin-top", AStyle.MarginTop, APlain.MarginTop, AOut);
  AppendCarriedLength("margin-bottom", AStyle.MarginBottom, APlain.MarginBottom, AOut);
  if (!AStyle.MarginLeftAuto && !APlain.MarginLeftAuto)
    AppendCarriedLength("margin-left", AStyle.MarginLeft, APlain.MarginLeft, AOut);
  if (!AStyle.MarginRightAuto && !APlain.MarginRightAuto)
    AppendCarriedLength("margin-right", AStyle.MarginRight, APlain.MarginRight, AOut);
}

// The style's drawn border sides, one declaration each.
void AppendBorderSideDeclarations(const THtmlResolvedStyle& AStyle, u16string& AOut) {
  static constexpr const char* kSide[] = {"top", "right", "bottom", "left"};
  for (size_t k = 0; k < 4; ++k) {
    const float w = AStyle.BorderSideWidths[k];
    if (!(w > 0) || !std::isfinite(w)) continue;
    const TAlphaColor c = AStyle.BorderSideColors[k] != 0 ? AStyle.BorderSideColors[k] : AStyle.BorderColor;
    char text[64];
    std::snprintf(text, sizeof text, "border-%s:%.2fpx %s #%06x;", kSide[k], w, AStyle.BorderDashed ? "dashed" : "solid",
                  static_cast<unsigned>(c & 0xFFFFFFu));
    AOut += Utf8ToUtf16(text);
  }
}

// Border sides the rules gave where the element would have none of its own.
void AppendCarriedBorderSides(const THtmlResolvedStyle& AStyle, const THtmlResolvedStyle& APlain, u16string& AOut) {
  if (!(AStyle.BorderWidth > 0) || APlain.BorderWidth > 0 || APlain.BorderSideWidths != THtmlBorderSideWidths{}) return;
  AppendBorderSideDeclarations(AStyle, AOut);
}

// The background colour the rules gave, where the element would have another.
void AppendCarriedFill(const THtmlResolvedStyle& AStyle, const THtmlResolvedStyle& APlain, u16string& AOut) {
  if ((AStyle.BackgroundColor >> 24) != 0 && AStyle.BackgroundColor != APlain.BackgroundColor)
    AOut += u"background-" + CssColorDeclaration(AStyle.BackgroundColor);
}

// The display keyword the element's style attribute ends with, lower case, or empty.
u16string StyleAttributeDisplay(const THtmlNode* ANode) {
  u16string display;
  for (const u16string& d : SplitCssDeclarations(ANode->Attr(u"style"))) {
    const size_t colon = d.find(u':');
    if (colon == u16string::npos || !AsciiSameText(TrimmedView(u16string_view(d).substr(0, colon)), u"display"))
      continue;
    const u16string_view v = TrimmedView(u16string_view(d).substr(colon + 1));
    display = AsciiLowerText(TrimmedView(v.substr(0, v.find_first_of(u" \t!"))));
  }
  return display;
}

// AOwnRules: APlain is what the element's own rules give; table sizes are written only then, so that
// a tag rule the copy meets again ("table{border-spacing:0}") is not written over its attributes.
u16string CarriedAgainst(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, const THtmlResolvedStyle& APlain,
                         const THtmlCssStylesheet* ASheet, bool AOwnRules = false) {
  const THtmlResolvedStyle& plain = APlain;
  u16string out;
  if (AStyle.FontSize > 0 && std::fabs(AStyle.FontSize - plain.FontSize) > 0.01f) {
    char size[32];
    std::snprintf(size, sizeof size, "font-size:%.2fpx;", AStyle.FontSize);
    out += Utf8ToUtf16(size);
  }
  if (!TrimmedView(AStyle.FontFamily).empty() && AStyle.FontFamily != plain.FontFamily) {
    u16string family = AStyle.FontFamily;
    for (char16_t& c : family)
      if (c == u'"') c = u'\'';
    out += u"font-family:" + family + u";";
  }
  if (AStyle.FontColor != 0 && AStyle.FontColor != plain.FontColor) out += CssColorDeclaration(AStyle.FontColor);
  if (const uint8_t w = HtmlFontWeightClass(AStyle); w && w != HtmlFontWeightClass(plain))
    out += u"font-weight:" + Utf8ToUtf16(std::to_string(w * 100)) + u";";
  else if (AStyle.Bold != plain.Bold || (!w && HtmlFontWeightClass(plain)))
    out += AStyle.Bold ? u"font-weight:bold;" : u"font-weight:normal;";
  if (AStyle.Italic != plain.Italic) out += AStyle.Italic ? u"font-style:italic;" : u"font-style:normal;";
  if (AStyle.Underline != plain.Underline || AStyle.StrikeThrough != plain.StrikeThrough) {
    const u16string lines = std::u16string(AStyle.Underline ? u"underline" : u"") +
                            (AStyle.Underline && AStyle.StrikeThrough ? u" " : u"") +
                            (AStyle.StrikeThrough ? u"line-through" : u"");
    out += u"text-decoration:" + (lines.empty() ? u16string(u"none") : lines) + u";";
  }
  if (AStyle.TextAlign != plain.TextAlign && AStyle.TextAlign != mtaAuto) {
    static constexpr const char16_t* kAlign[] = {u"", u"left", u"center", u"right", u"justify"};
    out += u"text-align:" + u16string(kAlign[AStyle.TextAlign]) + u";";
  }
  if (AStyle.TextTransform != plain.TextTransform) {
    static constexpr const char16_t* kTransform[] = {u"none", u"uppercase", u"lowercase", u"capitalize"};
    out += u"text-transform:" + u16string(kTransform[AStyle.TextTransform]) + u";";
  }
  if (std::isfinite(AStyle.LetterSpacing) && std::fabs(AStyle.LetterSpacing - plain.LetterSpacing) > 0.01f)
    out += u"letter-spacing:" + Utf8ToUtf16(FormatFloat("0.##", AStyle.LetterSpacing)) + u"px;";
  if (std::isfinite(AStyle.WordSpacing) && std::fabs(AStyle.WordSpacing - plain.WordSpacing) > 0.01f)
    out += u"word-spacing:" + Utf8ToUtf16(FormatFloat("0.##", AStyle.WordSpacing)) + u"px;";
  if (AStyle.ListStyleType == mlstNone && plain.ListStyleType != mlstNone)
    out += u"list-style-type:none;";
  // A number stays a number: the copy's children of other sizes take the factor, not the pixels.
  if (AStyle.LineHeight > 0 && std::isfinite(AStyle.LineHeight) &&
      (std::fabs(AStyle.LineHeight - plain.LineHeight) > 0.01f || AStyle.LineHeightIsUnitless != plain.LineHeightIsUnitless)) {
    const bool number = AStyle.LineHeightIsUnitless && AStyle.LineHeightMultiplier > 0;
    out += u"line-height:" +
           Utf8ToUtf16(number ? FormatFloat("0.####", AStyle.LineHeightMultiplier)
                              : FormatFloat("0.##", AStyle.LineHeight) + "px") +
           u";";
  }
  // A cell's width and paddings.
  if (AStyle.Display == mdTableCell) {
    char text[48];
    if (AStyle.WidthPx > 0 && std::isfinite(AStyle.WidthPx) && std::fabs(AStyle.WidthPx - plain.WidthPx) > 0.01f &&
        ANode->Attr(u"width").empty()) {
      std::snprintf(text, sizeof text, "width:%.2fpx;", AStyle.WidthPx);
      out += Utf8ToUtf16(text);
    }
    const float sides[] = {AStyle.PaddingTop, AStyle.PaddingRight, AStyle.PaddingBottom, AStyle.PaddingLeft};
    const float plainSides[] = {plain.PaddingTop, plain.PaddingRight, plain.PaddingBottom, plain.PaddingLeft};
    static constexpr const char* kSide[] = {"top", "right", "bottom", "left"};
    const float percents[] = {AStyle.PaddingTopPercent, AStyle.PaddingRightPercent, AStyle.PaddingBottomPercent,
                              AStyle.PaddingLeftPercent};
    for (size_t k = 0; k < 4; ++k) {
      if (percents[k] != 0 || !std::isfinite(sides[k]) || std::fabs(sides[k] - plainSides[k]) <= 0.01f) continue;
      std::snprintf(text, sizeof text, "padding-%s:%.2fpx;", kSide[k], sides[k]);
      out += Utf8ToUtf16(text);
    }
    // Its borders, height and vertical alignment from a rule such as ".excerpt td.cell{border:1px solid}":
    // the borders take room from the cell and, collapsed, from its rows.
    AppendCarriedBorderSides(AStyle, plain, out);
    // Its fill (".hero td td{background}"): without it the copy paints the cell bare, and light
    // text carried into it disappears.
    AppendCarriedFill(AStyle, plain, out);
    if (AOwnRules && AStyle.HeightPx > 0 && std::isfinite(AStyle.HeightPx) && std::fabs(AStyle.HeightPx - plain.HeightPx) > 0.01f &&
        ANode->Attr(u"height").empty()) {
      std::snprintf(text, sizeof text, "height:%.2fpx;", AStyle.HeightPx);
      out += Utf8ToUtf16(text);
    }
    if (AStyle.VerticalAlign != plain.VerticalAlign && AStyle.VerticalAlign != mvaUnset)
      out += AStyle.VerticalAlign == mvaMiddle   ? u"vertical-align:middle;"
             : AStyle.VerticalAlign == mvaBottom ? u"vertical-align:bottom;"
                                                 : u"vertical-align:top;";
  }
  // A table's or row's fill (".box table.inner{background}"), painted behind its cells. A table's
  // only against its own rules: one the copy meets again, written inline, made it a decorated box.
  if (AStyle.Display == mdTableRow || (AOwnRules && AsciiSameText(ANode->TagName, u"table")))
    AppendCarriedFill(AStyle, plain, out);
  // A table's margins and borders from a rule such as ".excerpt table.grid{margin:8px 0}".
  if (AsciiSameText(ANode->TagName, u"table")) {
    AppendCarriedMargins(AStyle, plain, out);
    AppendCarriedBorderSides(AStyle, plain, out);
    if (AOwnRules && AStyle.BorderCollapse != plain.BorderCollapse)
      out += AStyle.BorderCollapse ? u"border-collapse:collapse;" : u"border-collapse:separate;";
    if (AOwnRules && AStyle.BorderSpacing >= 0 && std::isfinite(AStyle.BorderSpacing) &&
        std::fabs(AStyle.BorderSpacing - plain.BorderSpacing) > 0.01f)
      AppendCarriedLength("border-spacing", AStyle.BorderSpacing, plain.BorderSpacing, out);
    // "table{table-layout:fixed} table table{table-layout:auto}": the copy, without the outer
    // tables, would share the columns out evenly where they take their content's widths.
    if (AOwnRules && AStyle.TableLayoutFixed != plain.TableLayoutFixed)
      out += AStyle.TableLayoutFixed ? u"table-layout:fixed;" : u"table-layout:auto;";
  }
  // A table's width from a rule such as ".columns table{width:100%}": without it the copy's table
  // shrank to its content.
  if (AsciiSameText(ANode->TagName, u"table") && ANode->Attr(u"width").empty()) {
    char text[48];
    if (AStyle.WidthPercent > 0 && std::isfinite(AStyle.WidthPercent) &&
        std::fabs(AStyle.WidthPercent - plain.WidthPercent) > 0.01f) {
      std::snprintf(text, sizeof text, "width:%.2f%%;", AStyle.WidthPercent);
      out += Utf8ToUtf16(text);
    } else if (AStyle.WidthPx > 0 && std::isfinite(AStyle.WidthPx) && std::fabs(AStyle.WidthPx - plain.WidthPx) > 0.01f) {
      std::snprintf(text, sizeof text, "width:%.2fpx;", AStyle.WidthPx);
      out += Utf8ToUtf16(text);
    }
  }
  // A picture's box from a rule whose selector reaches above the copy (".column img{display:block;
  // width:100%}"): without it the copy's picture of both size attributes took that size inline
  // instead of their shape at the rule's width.
  if (AsciiSameText(ANode->TagName, u"img") && !TrimmedView(ANode->Attr(u"width")).empty() &&
      !TrimmedView(ANode->Attr(u"height")).empty()) {
    char text[48];
    const auto length = [&](const char* AName, float APx, float APercent, float APlainPx, float APlainPercent) {
      if (APercent > 0 && std::isfinite(APercent) && std::fabs(APercent - APlainPercent) > 0.01f)
        std::snprintf(text, sizeof text, "%s:%.2f%%;", AName, APercent);
      else if (APx > 0 && std::isfinite(APx) && APercent <= 0 && std::fabs(APx - APlainPx) > 0.01f)
        std::snprintf(text, sizeof text, "%s:%.2fpx;", AName, APx);
      else
        return;
      out += Utf8ToUtf16(text);
    };
    if (AStyle.ReplacedIsBlock && !plain.ReplacedIsBlock) out += u"display:block;";
    if (AStyle.IsInlineBlock && !plain.IsInlineBlock) out += u"display:inline-block;";
    length("width", AStyle.WidthPx, AStyle.WidthPercent, plain.WidthPx, plain.WidthPercent);
    length("max-width", AStyle.MaxWidthPx, AStyle.MaxWidthPercent, plain.MaxWidthPx, plain.MaxWidthPercent);
    if (!(AStyle.HeightPx > 0) && plain.HeightPx > 0) out += u"height:auto;";
  }
  // A block's width and maximum from a rule whose selector reaches above the copy (".stack
  // .column{width:100% !important;max-width:400px !important}"): the copy met only the box's own
  // style and laid the columns out at their inline widths. Written as the winners they were.
  if (AOwnRules && AStyle.Display == mdBlock && !AsciiSameText(ANode->TagName, u"table") &&
      !AsciiSameText(ANode->TagName, u"img")) {
    char text[64];
    const auto length = [&](const char* AName, float APx, float APercent, THtmlPercentExtraSlot ASlot, float APlainPx,
                            float APlainPercent) {
      // Mixed lengths (calc with a percentage) cannot be written back as one value: left as they are.
      if (AStyle.WidthExtras[ASlot].Mixed() || plain.WidthExtras[ASlot].Mixed()) return;
      if (APercent > 0 && std::isfinite(APercent) && std::fabs(APercent - APlainPercent) > 0.01f)
        std::snprintf(text, sizeof text, "%s:%.2f%% !important;", AName, APercent);
      else if (APx > 0 && std::isfinite(APx) && APercent <= 0 &&
               (std::fabs(APx - APlainPx) > 0.01f || APlainPercent > 0))
        std::snprintf(text, sizeof text, "%s:%.2fpx !important;", AName, APx);
      else
        return;
      out += Utf8ToUtf16(text);
    };
    length("width", AStyle.WidthPx, AStyle.WidthPercent, mpeWidth, plain.WidthPx, plain.WidthPercent);
    length("max-width", AStyle.MaxWidthPx, AStyle.MaxWidthPercent, mpeMaxWidth, plain.MaxWidthPx,
           plain.MaxWidthPercent);
  }
  // A block's least width from a rule such as "th.large-12 center{min-width:532px}": without it
  // the copy took the wider "center{min-width:580px}" and overflowed its cell.
  if (AStyle.Display == mdBlock && AStyle.MinWidthPercent <= 0 && AStyle.MinWidthPx > 0 &&
      std::isfinite(AStyle.MinWidthPx) && std::fabs(AStyle.MinWidthPx - plain.MinWidthPx) > 0.01f) {
    char text[48];
    std::snprintf(text, sizeof text, "min-width:%.2fpx;", AStyle.MinWidthPx);
    out += Utf8ToUtf16(text);
  }
  // A rule's margins and borders from a rule such as ".body hr{border:0;border-top:1px solid;margin:32px 0}":
  // without them the copy's rule took the default half-em margins.
  if (AStyle.Display == mdRule) {
    char text[64];
    AppendCarriedMargins(AStyle, plain, out);
    if (std::fabs(AStyle.BorderWidth - plain.BorderWidth) > 0.01f || AStyle.BorderSideWidths != plain.BorderSideWidths) {
      out += u"border:0;";
      const bool sided =
          std::any_of(AStyle.BorderSideWidths.begin(), AStyle.BorderSideWidths.end(), [](float w) { return w > 0; });
      static constexpr const char* kSide[] = {"top", "right", "bottom", "left"};
      for (size_t k = 0; k < 4; ++k) {
        const float w = sided ? AStyle.BorderSideWidths[k] : AStyle.BorderWidth;
        if (!(w > 0) || !std::isfinite(w)) continue;
        const TAlphaColor c = AStyle.BorderSideColors[k] != 0 ? AStyle.BorderSideColors[k] : AStyle.BorderColor;
        std::snprintf(text, sizeof text, "border-%s:%.2fpx %s #%06x;", kSide[k], w,
                      AStyle.BorderDashed ? "dashed" : "solid", static_cast<unsigned>(c & 0xFFFFFFu));
        out += Utf8ToUtf16(text);
      }
    }
  }
  // An inline box's side paddings and fill from a rule such as ".body code{padding:1px 4px}": the
  // paddings move the words after it, and the copy would lose them (links are left alone: their
  // paddings decide whether they are buttons).
  if (AStyle.Display == mdInline && !AStyle.IsInlineBlock && !AsciiSameText(ANode->TagName, u"a")) {
    char text[48];
    const auto side = [&](const char* AName, float AValue, float APercent, float APlain, float APlainPercent) {
      if (APercent != 0 || APlainPercent != 0 || !std::isfinite(AValue) || std::fabs(AValue - APlain) <= 0.01f) return;
      std::snprintf(text, sizeof text, "%s:%.2fpx;", AName, AValue);
      out += Utf8ToUtf16(text);
    };
    side("padding-left", AStyle.PaddingLeft, AStyle.PaddingLeftPercent, plain.PaddingLeft, plain.PaddingLeftPercent);
    side("padding-right", AStyle.PaddingRight, AStyle.PaddingRightPercent, plain.PaddingRight,
         plain.PaddingRightPercent);
    if ((AStyle.BackgroundColor >> 24) != 0 && AStyle.BackgroundColor != plain.BackgroundColor)
      out += u"background-" + CssColorDeclaration(AStyle.BackgroundColor);
  }
  // A link a rule makes a button (an inline-block with a background): its box goes with it, or
  // the copy shows a bare bold label.
  const bool ruleButton = AsciiSameText(ANode->TagName, u"a") && AStyle.IsInlineBlock && !plain.IsInlineBlock &&
                          (AStyle.BackgroundColor >> 24) != 0 && AStyle.BackgroundColor != plain.BackgroundColor;
  // A link a rule makes a block ("display:block" with its padding, a bar of a button) is a block
  // box of the copy too.
  const bool ruleBlockLink = AsciiSameText(ANode->TagName, u"a") && AStyle.Display == mdBlock &&
                             !AStyle.IsInlineBlock && plain.Display != mdBlock;
  // The box sides of blocks and list items (a link's padding would make it a button).
  if ((AStyle.Display == mdBlock || AStyle.Display == mdListItem) &&
      (!AsciiSameText(ANode->TagName, u"a") || ruleButton || ruleBlockLink)) {
    // A style attribute that makes it a block already says so.
    if (ruleBlockLink && StyleAttributeDisplay(ANode) != u"block") out += u"display:block;";
    const auto side = [&](const char* AName, float AValue, float APlain) {
      if (!std::isfinite(AValue) || std::fabs(AValue - APlain) <= 0.01f) return;
      char text[48];
      std::snprintf(text, sizeof text, "%s:%.2fpx;", AName, AValue);
      out += Utf8ToUtf16(text);
    };
    if (AStyle.IsInlineBlock && !plain.IsInlineBlock) out += u"display:inline-block;";
    if (AStyle.BorderWidth > 0 && !(plain.BorderWidth > 0)) AppendBorderSideDeclarations(AStyle, out);
    // A rule's background colour, height and width of a block (a progress bar's track and fill):
    // without them the copy's empty block paints nothing.
    if ((AStyle.BackgroundColor >> 24) != 0 && AStyle.BackgroundColor != plain.BackgroundColor) {
      const u16string color = CssColorDeclaration(AStyle.BackgroundColor);
      out += u"background-" + color;
    }
    if (AStyle.HeightPx > 0 && plain.HeightPx == 0) side("height", AStyle.HeightPx, plain.HeightPx);
    if (ruleButton && AStyle.BorderRadius > 0 && AStyle.BorderRadius < 10000 && plain.BorderRadius == 0)
      side("border-radius", AStyle.BorderRadius, plain.BorderRadius);
    if (AStyle.WidthPercent > 0 && std::isfinite(AStyle.WidthPercent) && plain.WidthPercent == 0 &&
        plain.WidthPx == 0) {
      char text[48];
      std::snprintf(text, sizeof text, "width:%.2f%%;", AStyle.WidthPercent);
      out += Utf8ToUtf16(text);
    } else if (AStyle.WidthPx > 0 && plain.WidthPx == 0 && plain.WidthPercent == 0) {
      side("width", AStyle.WidthPx, plain.WidthPx);
    }
    // A paragraph's or list's vertical margins go with it even at their defaults: a rule of the
    // copy's sheet ("p{margin:13px 0}") would otherwise stand for one whose selector reaches above
    // the copy (".long-text p{margin:1em 0}").
    const bool textBlock = ASheet && !ASheet->FRules.empty() && !AsciiContainsText(ANode->Attr(u"style"), u"margin") &&
                           AsciiMatchText(ANode->TagName, {u"p", u"ul", u"ol", u"li", u"h1", u"h2", u"h3", u"h4",
                                                           u"h5", u"h6", u"blockquote", u"pre"});
    const bool quirks = HtmlStylesQuirksMode();
    const bool dropTop =
        quirks && (QuirkyMarginAtEdge(ANode, ASheet, true, false) || QuirkyMarginAtEdge(ANode, ASheet, true, true) ||
                   QuirkyEmptyBlockTopAtCellBottom(ANode, ASheet));
    // An empty block at that edge lets its bottom margin collapse into the same dropped margin.
    const bool dropBottom = quirks && (QuirkyMarginAtEdge(ANode, ASheet, false, false) ||
                                       QuirkyEmptyBlockBottomAtTop(ANode, ASheet, false) ||
                                       QuirkyEmptyBlockBottomAtTop(ANode, ASheet, true));
    side("margin-top", dropTop ? 0.0f : AStyle.MarginTop, textBlock || dropTop ? std::nanf("") : plain.MarginTop);
    side("margin-bottom", dropBottom ? 0.0f : AStyle.MarginBottom,
         textBlock || dropBottom ? std::nanf("") : plain.MarginBottom);
    if (!AStyle.MarginLeftAuto && !plain.MarginLeftAuto) side("margin-left", AStyle.MarginLeft, plain.MarginLeft);
    if (!AStyle.MarginRightAuto && !plain.MarginRightAuto) side("margin-right", AStyle.MarginRight, plain.MarginRight);
    if (AStyle.PaddingTopPercent == 0 && plain.PaddingTopPercent == 0)
      side("padding-top", AStyle.PaddingTop, plain.PaddingTop);
    if (AStyle.PaddingBottomPercent == 0 && plain.PaddingBottomPercent == 0)
      side("padding-bottom", AStyle.PaddingBottom, plain.PaddingBottom);
    if (AStyle.PaddingLeftPercent == 0 && plain.PaddingLeftPercent == 0)
      side("padding-left", AStyle.PaddingLeft, plain.PaddingLeft);
    if (AStyle.PaddingRightPercent == 0 && plain.PaddingRightPercent == 0)
      side("padding-right", AStyle.PaddingRight, plain.PaddingRight);
    // Percentages a rule gave stay percentages: the copy is laid out in the same containing width.
    const auto percent = [&](const char* AName, float APercent, float APlainPercent) {
      if (!std::isfinite(APercent) || APercent == APlainPercent || APercent == 0) return;
      char text[48];
      std::snprintf(text, sizeof text, "%s:%.4g%%;", AName, APercent);
      out += Utf8ToUtf16(text);
    };
    percent("margin-top", AStyle.MarginTopPercent, dropTop ? AStyle.MarginTopPercent : plain.MarginTopPercent);
    percent("margin-bottom", AStyle.MarginBottomPercent,
            dropBottom ? AStyle.MarginBottomPercent : plain.MarginBottomPercent);
    if (!AStyle.MarginLeftAuto) percent("margin-left", AStyle.MarginLeftPercent, plain.MarginLeftPercent);
    if (!AStyle.MarginRightAuto) percent("margin-right", AStyle.MarginRightPercent, plain.MarginRightPercent);
    percent("padding-top", AStyle.PaddingTopPercent, plain.PaddingTopPercent);
    percent("padding-bottom", AStyle.PaddingBottomPercent, plain.PaddingBottomPercent);
    percent("padding-left", AStyle.PaddingLeftPercent, plain.PaddingLeftPercent);
    percent("padding-right", AStyle.PaddingRightPercent, plain.PaddingRightPercent);
  }
  return out;
}

// The property names of declarations "name:value;…".
bool DeclaresProperty(u16string_view ADeclarations, u16string_view AName) {
  for (size_t from = 0; from < ADeclarations.size();) {
    size_t end = ADeclarations.find(u';', from);
    if (end == u16string_view::npos) end = ADeclarations.size();
    const u16string_view d = ADeclarations.substr(from, end - from);
    if (d.substr(0, d.find(u':')) == AName) return true;
    from = end + 1;
  }
  return false;
}

// Heights the style attribute (or a table's height attribute) gives in per cent of the containing
// block's height, as the px they came to: the copy is laid out without that block, where they
// would fall back to auto.
u16string CarriedPercentHeights(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle) {
  const u16string style = ANode->Attr(u"style");
  bool height = AsciiSameText(ANode->TagName, u"table") && ANode->Attr(u"height").find(u'%') != u16string::npos;
  if (style.find(u'%') == u16string::npos && !height) return {};
  bool minHeight = false, maxHeight = false;
  for (const u16string& d : SplitCssDeclarations(style)) {
    const size_t colon = d.find(u':');
    if (colon == u16string::npos || d.find(u'%', colon) == u16string::npos) continue;
    const u16string_view name = TrimmedView(u16string_view(d).substr(0, colon));
    height = height || AsciiSameText(name, u"height");
    minHeight = minHeight || AsciiSameText(name, u"min-height");
    maxHeight = maxHeight || AsciiSameText(name, u"max-height");
  }
  u16string out;
  char text[48];
  const auto put = [&](bool AOn, const char* AName, float AValue) {
    if (!AOn || !(AValue > 0) || !std::isfinite(AValue)) return;
    std::snprintf(text, sizeof text, "%s:%.2fpx;", AName, AValue);
    out += Utf8ToUtf16(text);
  };
  put(height, "height", AStyle.HeightPx);
  put(minHeight, "min-height", AStyle.MinHeightPx);
  put(maxHeight && AStyle.HasMaxHeightPx, "max-height", AStyle.MaxHeightPx);
  return out;
}

// Against the element's defaults, and where rules that need ancestors matched it, also against
// what the rules its own compound decides give: a copy laid out without the ancestors meets only
// those, so a ".x p" that beat ".big" with the default's value would otherwise lose to ".big".
u16string CarriedTextDeclarations(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                  const THtmlResolvedStyle& AParent, THtmlCssStylesheet* AStylesheet) {
  if (!CarryCascade) return {};
  u16string out = CarriedAgainst(ANode, AStyle, ResolveHtmlElementDefaults(ANode, AParent), AStylesheet);
  THtmlResolvedStyle own;
  if (!ResolveHtmlNodeStyleWithoutAncestors(ANode, AParent, AStylesheet, own)) return out;
  const u16string more = CarriedAgainst(ANode, AStyle, own, AStylesheet, true);
  const u16string known = out;
  for (size_t from = 0; from < more.size();) {
    size_t end = more.find(u';', from);
    if (end == u16string::npos) end = more.size();
    const u16string_view d = u16string_view(more).substr(from, end - from);
    if (!d.empty() && !DeclaresProperty(known, d.substr(0, d.find(u':')))) {
      out += d;
      out += u';';
    }
    from = end + 1;
  }
  return out;
}

void AppendSourceIdAttribute(const THtmlNode* ANode, u16string& AOut) {
  if (ANode->NodeId == 0 || !IsEditorAtomNode(ANode) || !ANode->Attr(kLayoutSourceIdAttribute).empty()) return;
  AOut += u' ';
  AOut += kLayoutSourceIdAttribute;
  AOut += u"=\"";
  AppendDecimal(ANode->NodeId, AOut);
  AOut += u'"';
}

// Below the nesting bound: every text node with its source comment, in document order.
void AppendTextsFlat(const THtmlNode* ANode, u16string& AOut) {
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnText) {
      zef::html::layout::detail::AppendTextSourceIdComment(n, AOut);
      AppendStyledText(n->Text, AOut);
      continue;
    }
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
}

int32_t NextSignificantChildIndex(const THtmlNode* ANode, size_t AStart, const THtmlResolvedStyle& AStyle,
                                  THtmlCssStylesheet* ASheet) {
  size_t i = AStart;
  for (; i < ANode->Children.size(); ++i) {
    const THtmlNode* c = ANode->Children[i].get();
    if (!IsWhitespaceTextNode(c) && !IsHidden(c, AStyle, ASheet)) break;
  }
  return static_cast<int32_t>(i);
}

bool IsTableTagNoCase(u16string_view ATag) { return AsciiMatchText(ATag, {u"table", u"tr", u"td", u"th"}); }

// Budgeted pre-order search of the node and its descendants.
template <class TPredicate>
bool BudgetedTableSearch(const THtmlNode* ANode, int32_t& ABudget, TPredicate APredicate) {
  if (!ANode || ABudget <= 0) return false;
  if (ANode->Kind == hnElement) {
    --ABudget;
    if (IsTableTagNoCase(ANode->TagName) && APredicate(ANode)) return true;
  }
  for (const auto& c : ANode->Children) {
    if (BudgetedTableSearch(c.get(), ABudget, APredicate)) return true;
    if (ABudget <= 0) return false;
  }
  return false;
}

}  // namespace

// ---- Ids, paths and tag texts ----

bool IsWritableHtmlName(u16string_view AName) {
  if (AName.empty()) return false;
  for (const char16_t c : AName)
    if (c <= u' ' || c == u'"' || c == u'\'' || c == u'/' || c == u'<' || c == u'=' || c == u'>' || c == 0x7F)
      return false;
  return true;
}

namespace zef::html::layout::detail {
// The id without the comment before a text: the element's source-id attribute, else the node id.
uint64_t OwnLayoutSourceNodeId(const THtmlNode* ANode) {
  if (ANode->Kind == hnElement) {
    uint64_t id = 0;
    if (ParseUInt64(ANode->Attr(kLayoutSourceIdAttribute), id) && id != 0) return id;
  }
  return ANode->NodeId;
}
}  // namespace zef::html::layout::detail

uint64_t LayoutSourceNodeIdAfter(const THtmlNode* ANode, const THtmlNode* APrevious) {
  if (!ANode) return 0;
  if (ANode->Kind == hnText && APrevious && APrevious->Kind == hnComment) {
    const u16string_view t = TrimmedView(APrevious->Text);
    if (AsciiStartsText(kLayoutTextSourceIdPrefix, t)) {
      uint64_t id = 0;
      if (ParseUInt64(TrimmedView(t.substr(kLayoutTextSourceIdPrefix.size())), id) && id != 0) return id;
    }
  }
  return zef::html::layout::detail::OwnLayoutSourceNodeId(ANode);
}

uint64_t LayoutSourceNodeId(const THtmlNode* ANode) {
  if (!ANode) return 0;
  if (ANode->Kind == hnText && ANode->Parent) {
    const int32_t i = zef::html::detail::IndexOfChild(ANode);
    if (i > 0) return LayoutSourceNodeIdAfter(ANode, ANode->Parent->Children[static_cast<size_t>(i) - 1].get());
  }
  return zef::html::layout::detail::OwnLayoutSourceNodeId(ANode);
}

u16string TextSourceIdComment(const THtmlNode* ANode) {
  u16string out;
  zef::html::layout::detail::AppendTextSourceIdComment(ANode, out);
  return out;
}

void zef::html::layout::detail::AppendTextSourceIdComment(const THtmlNode* ANode, u16string& AOut) {
  if (!ANode || ANode->Kind != hnText) return;
  const uint64_t id = LayoutSourceNodeId(ANode);
  if (id == 0) return;
  AOut.append(u"<!--").append(kLayoutTextSourceIdPrefix);
  AppendDecimal(id, AOut);
  AOut.append(u"-->");
}

namespace {

void AppendHtmlNodePathPart(u16string& AOut, const THtmlNode* ANode) {
  if (!AOut.empty()) AOut += u'/';
  for (const char16_t c : ANode->TagName) AOut += AsciiLowerChar(c);
  AOut += u'[';
  const auto index = zef::html::detail::IndexOfChild(ANode);
  if (index >= 0) {
    char16_t digits[24];
    size_t k = std::size(digits);
    uint64_t v = static_cast<uint64_t>(index);
    do digits[--k] = static_cast<char16_t>(u'0' + v % 10);
    while (v /= 10);
    AOut.append(digits + k, std::size(digits) - k);
  } else {
    AOut += DecimalText(static_cast<uint64_t>(index));
  }
  AOut += u']';
}

}  // namespace

u16string HtmlNodePath(const THtmlNode* ANode) {
  // Root first, written into one buffer: deep pages ask this for every block.
  std::vector<const THtmlNode*> chain;
  size_t size = 0;
  for (const THtmlNode* n = ANode; n && n->Parent; n = n->Parent) {
    chain.push_back(n);
    size += n->TagName.size() + 8;
  }
  u16string out;
  out.reserve(size);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) AppendHtmlNodePathPart(out, *it);
  return out;
}

u16string HtmlNodePathStep(const THtmlNode* ANode) {
  u16string out;
  if (ANode && ANode->Parent) AppendHtmlNodePathPart(out, ANode);
  return out;
}

u16string HtmlEscapeText(u16string_view AText) { return EscapeHtmlText(AText); }

u16string HtmlEscapeAttribute(u16string_view AText) { return EscapeHtmlAttribute(AText); }

bool IsHtmlVoidElement(u16string_view ATag) {
  return AsciiMatchText(ATag, {u"area", u"base", u"br", u"col", u"embed", u"hr", u"img", u"input", u"link", u"meta",
                               u"param", u"source", u"track", u"wbr"});
}

u16string HtmlStartTagText(const THtmlNode* ANode) {
  if (!ANode || ANode->Kind != hnElement) return {};
  if (!IsWritableHtmlName(ANode->TagName)) return {};
  u16string out = u"<" + ANode->TagName;
  for (const auto& a : ANode->Attributes.Items())
    if (IsWritableHtmlName(a.Name)) out += u" " + a.Name + u"=\"" + HtmlEscapeAttribute(a.Value) + u"\"";
  return out + u">";
}

u16string HtmlEndTagText(const THtmlNode* ANode) {
  if (!ANode || ANode->Kind != hnElement || !IsWritableHtmlName(ANode->TagName)) return {};
  return u"</" + ANode->TagName + u">";
}

u16string HtmlTextContent(const THtmlNode* ANode) {
  u16string out;
  if (!ANode) return out;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnText) out += n->Text;
    else if (n->Kind == hnElement || n->Kind == hnDocument)
      for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return out;
}

int32_t CommentFreeHtmlLength(u16string_view AHtml) {
  size_t removed = 0, pos = 0;
  while ((pos = AHtml.find(u"<!--", pos)) != u16string_view::npos) {
    const size_t next = HtmlCommentSpan(AHtml, pos).Next;
    if (next == kHtmlNoPosition) break;
    removed += next - pos;
    pos = next;
  }
  return static_cast<int32_t>(AHtml.size() - removed);
}

// ---- Serializers ----

namespace {
// A line feed right after a pre or listing start tag is dropped when read: a text there that
// begins with one needs another before it (as the HTML serializer writes it).
void AppendLeadingLineFeed(const THtmlNode* AText, u16string& AOut) {
  const THtmlNode* p = AText->Parent;
  if (!p || p->Kind != hnElement || p->Children.empty() || p->Children.front().get() != AText) return;
  if (!AText->Text.starts_with(u'\n') || !(p->TagName == u"pre" || p->TagName == u"listing")) return;
  if (AOut.ends_with(u">")) AOut += u'\n';
}
}  // namespace

u16string SerializeNodeHtml(const THtmlNode* ANode) {
  u16string out;
  if (!ANode) return out;
  // A frame is a node to open, or (Close) an element whose end tag is due.
  struct TFrame {
    const THtmlNode* Node;
    bool Close;
  };
  std::vector<TFrame> stack{{ANode, false}};
  while (!stack.empty()) {
    const TFrame f = stack.back();
    stack.pop_back();
    const THtmlNode* n = f.Node;
    if (f.Close) {
      out += u"</" + n->TagName + u">";
      continue;
    }
    if (n->Kind == hnText) {
      const size_t at = out.size();
      zef::html::layout::detail::AppendTextSourceIdComment(n, out);
      if (out.size() == at) AppendLeadingLineFeed(n, out);
      out += HtmlEscapeText(n->Text);
      continue;
    }
    if (n->Kind == hnElement && IsWritableHtmlName(n->TagName)) {
      out += u"<" + n->TagName;
      for (const auto& a : n->Attributes.Items())
        if (IsWritableHtmlName(a.Name)) out += u" " + a.Name + u"=\"" + HtmlEscapeAttribute(a.Value) + u"\"";
      AppendSourceIdAttribute(n, out);
      out += u'>';
      if (IsHtmlVoidElement(n->TagName)) continue;
      stack.push_back({n, true});
    }
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back({it->get(), false});
  }
  return out;
}

namespace {

// The children's styles the fallback of the node being written resolved, while its children are
// written under the style it passes them (its own frame's, so no other node's can match).
struct TKeptChildStyles {
  const THtmlResolvedStyle* ParentStyle;
  THtmlCssStylesheet* Stylesheet;
  THtmlResolvedChildStyles* Styles;
  size_t Next = 0;  // children come in order: the search starts after the last one taken
};
thread_local TKeptChildStyles* tKeptChildStyles = nullptr;

class TKeptChildStylesScope {
 public:
  TKeptChildStylesScope(const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet,
                        THtmlResolvedChildStyles* AStyles)
      : FKept{&AStyle, AStylesheet, AStyles}, FPrevious(tKeptChildStyles) {
    tKeptChildStyles = AStyles && !AStyles->empty() ? &FKept : nullptr;
  }
  ~TKeptChildStylesScope() { tKeptChildStyles = FPrevious; }
  TKeptChildStylesScope(const TKeptChildStylesScope&) = delete;
  TKeptChildStylesScope& operator=(const TKeptChildStylesScope&) = delete;

 private:
  TKeptChildStyles FKept;
  TKeptChildStyles* FPrevious;
};

// The style the fallback already resolved for this child under the same parent style and sheet,
// else a fresh one: both come from the same cascade, so the result is the same.
THtmlResolvedStyle KeptOrResolvedStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                                       THtmlCssStylesheet* AStylesheet) {
  TKeptChildStyles* kept = tKeptChildStyles;
  if (kept && kept->ParentStyle == &AParentStyle && kept->Stylesheet == AStylesheet) {
    THtmlResolvedChildStyles& styles = *kept->Styles;
    for (size_t i = kept->Next; i < styles.size(); ++i)
      if (styles[i].first == ANode) {
        kept->Next = i + 1;
        return std::move(styles[i].second);
      }
  }
  return ResolveHtmlNodeStyle(ANode, AParentStyle, AStylesheet);
}

// One node of the styled serializer; AChildren(node, style, width) writes a node's children, one
// after the other or handed out to be written later.
template <class TChildren>
void AppendStyledNodeWith(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                          THtmlCssStylesheet* AStylesheet, u16string& ABuilder, float AAvailableWidth,
                          TChildren&& AChildren) {
  using zef::html::layout::detail::StyledDepth;
  if (!ANode) return;
  if (ANode->Kind == hnText) {
    const size_t at = ABuilder.size();
    zef::html::layout::detail::AppendTextSourceIdComment(ANode, ABuilder);
    if (ABuilder.size() == at) AppendLeadingLineFeed(ANode, ABuilder);
    AppendStyledText(ANode->Text, ABuilder);
    return;
  }
  if (ANode->Kind != hnElement) {
    AChildren(ANode, AParentStyle, AAvailableWidth);
    return;
  }
  if (StyledDepth >= kHtmlMaxNesting) {
    AppendTextsFlat(ANode, ABuilder);
    return;
  }
  struct TDepthGuard {
    TDepthGuard() { ++StyledDepth; }
    ~TDepthGuard() { --StyledDepth; }
  } guard;
  const THtmlResolvedStyle s = KeptOrResolvedStyle(ANode, AParentStyle, AStylesheet);
  if (s.Display == mdHidden) {
    // A box clipped to no height stays a box in the flow, of nothing: margins do not meet across it.
    if (s.ClippedToNothing) ABuilder += u"<div style=\"overflow:hidden\"></div>";
    return;
  }
  const THtmlParentStyleScope parentScope(s);
  float width = AAvailableWidth;
  if (s.WidthPx > 0) width = s.WidthPx;
  else if (s.MaxWidthPx > 0 && (width <= 0 || s.MaxWidthPx < width)) width = s.MaxWidthPx;
  if (!IsWritableHtmlName(ANode->TagName)) {
    AChildren(ANode, s, width);
    return;
  }
  const bool isVoid = IsHtmlVoidElement(ANode->TagName);
  std::unique_ptr<THtmlResolvedChildStyles> childStyles;
  const u16string fallback =
      isVoid ? u16string() : InlineBlockFallbackHtml(ANode, s, AStylesheet, false, width, &childStyles);
  const bool rewritten = !TrimmedView(fallback).empty();
  // A table or div inside a p closes it when the text is parsed again, and the p's margins and text
  // properties would be left on an empty box: the rewritten content goes into a div that keeps the
  // margins a rule or the style attribute gave the p, and its text properties (a "p.x" rule does
  // not reach the div). Default margins stay with the p: quirks mode drops them at a cell's edge.
  const bool asDiv = rewritten && AsciiSameText(ANode->TagName, u"p") &&
                     DeclaresBlockMargin(ANode, AStylesheet, true) && DeclaresBlockMargin(ANode, AStylesheet, false);
  u16string carried = CarriedTextDeclarations(ANode, s, AParentStyle, AStylesheet) + CarriedPercentHeights(ANode, s);
  if (asDiv) {
    const auto px = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    carried += ItemTextDeclarations(s, AParentStyle) + u"margin-top:" + HtmlNumberText(px(s.MarginTop)) +
               u"px;margin-bottom:" + HtmlNumberText(px(s.MarginBottom)) + u"px;";
  }
  const u16string_view tag = asDiv ? u16string_view(u"div") : u16string_view(ANode->TagName);
  ABuilder += u'<';
  ABuilder += tag;
  AppendStyledAttributes(ANode, ABuilder, carried);
  AppendSourceIdAttribute(ANode, ABuilder);
  ABuilder += u'>';
  if (isVoid) return;
  if (rewritten) {
    ABuilder += fallback;
  } else {
    const TKeptChildStylesScope kept(s, AStylesheet, childStyles.get());
    AChildren(ANode, s, width);
  }
  ABuilder += u"</";
  ABuilder += tag;
  ABuilder += u'>';
}

}  // namespace

void AppendStyledNodeHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                          THtmlCssStylesheet* AStylesheet, u16string& ABuilder, float AAvailableWidth) {
  AppendStyledNodeWith(ANode, AParentStyle, AStylesheet, ABuilder, AAvailableWidth,
                       [&](const THtmlNode* AParent, const THtmlResolvedStyle& AStyle, float AWidth) {
                         for (const auto& c : AParent->Children)
                           AppendStyledNodeHtml(c.get(), AStyle, AStylesheet, ABuilder, AWidth);
                       });
}

u16string SerializeStyledNodeHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                                  THtmlCssStylesheet* AStylesheet, float AAvailableWidth) {
  u16string out;
  out.reserve(512);
  AppendStyledNodeHtml(ANode, AParentStyle, AStylesheet, out, AAvailableWidth);
  return out;
}

namespace {

// Splits a large tree for the styled serializer. The nodes whose subtree holds more than a share
// of the tree (html, body, wrappers: the spine) are written here;
// every run of smaller siblings below them becomes a task, written later into a text of its own
// and put in at the place it was met.
// Nodes of the tree, counting no further than ALimit.
size_t CountHtmlNodesUpTo(const THtmlNode* ANode, size_t ALimit) {
  size_t count = 0;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty() && count < ALimit) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    ++count;
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
  return count;
}

class TStyledSplit {
 public:
  struct TTask {
    const THtmlNode* Parent = nullptr;
    size_t First = 0, Last = 0;  // the children written
    const THtmlResolvedStyle* Style = nullptr;
    float Width = 0;
    size_t Depth = 0;  // element frames above, as the serializer would have them
    size_t At = 0;     // the place in the spine's text
    u16string Out;
  };

  TStyledSplit(THtmlCssStylesheet* AStylesheet, const THtmlNode* ARoot)
      : FStylesheet(AStylesheet), FOrder(HtmlNodesInPreOrder(ARoot)), FSizes(HtmlSubtreeSizes(FOrder)) {
    FLarge = std::max<uint32_t>(64, static_cast<uint32_t>(FOrder.size() / kHtmlStyleTreeSpineShare));
  }

  // The children of the node at that place in the pre-order list.
  void Children(size_t APlace, const THtmlResolvedStyle& AStyle, float AWidth, u16string& AOut) {
    const THtmlNode* node = FOrder[APlace];
    // The list holds the last child first.
    std::vector<size_t> places(node->Children.size());
    size_t at = APlace + 1;
    for (size_t k = places.size(); k-- > 0; at += FSizes[at]) places[k] = at;
    // The style is kept for the tasks, which read it after this frame is gone.
    const THtmlResolvedStyle* kept = nullptr;
    size_t i = 0;
    while (i < places.size()) {
      if (FSizes[places[i]] > FLarge) {
        const size_t place = places[i];
        AppendStyledNodeWith(FOrder[place], AStyle, FStylesheet, AOut, AWidth,
                             [&](const THtmlNode*, const THtmlResolvedStyle& AOwn, float AOwnWidth) {
                               Children(place, AOwn, AOwnWidth, AOut);
                             });
        ++i;
        continue;
      }
      if (!kept) kept = &FStyles.emplace_back(AStyle);
      TTask& t = Tasks.emplace_back();
      t.Parent = node;
      t.First = i;
      t.Style = kept;
      t.Width = AWidth;
      t.Depth = zef::html::layout::detail::StyledDepth;
      t.At = AOut.size();
      for (uint32_t nodes = 0; i < places.size() && nodes < FLarge && FSizes[places[i]] <= FLarge; ++i)
        nodes += FSizes[places[i]];
      t.Last = i;
    }
  }

  std::vector<TTask> Tasks;

 private:
  THtmlCssStylesheet* FStylesheet;
  std::vector<const THtmlNode*> FOrder;
  std::vector<uint32_t> FSizes;
  uint32_t FLarge = 0;
  std::deque<THtmlResolvedStyle> FStyles;
};

}  // namespace

u16string SerializeChildrenHtmlFiltered(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                        THtmlCssStylesheet* AStylesheet) {
  if (!ANode) return {};
  const TCarryCascade whole(false);
  const int32_t helpers = std::min<int32_t>(TThread::ProcessorCount() - 1, kHtmlStyleTreeMaxHelpers);
  u16string out;
  if (helpers <= 0 || CountHtmlNodesUpTo(ANode, zef::html::layout::detail::StyledSplitMinNodes) <
                          zef::html::layout::detail::StyledSplitMinNodes) {
    out.reserve(1024);
    for (const auto& c : ANode->Children) AppendStyledNodeHtml(c.get(), AStyle, AStylesheet, out, 0);
    return u16string(TrimmedView(out));
  }
  TStyledSplit split(AStylesheet, ANode);
  split.Children(0, AStyle, 0, out);
  const THtmlComputedStyleMap* map = ActiveHtmlStyleMap();
  const bool quirks = HtmlStylesQuirksMode();
  RunIndexedTasks(split.Tasks.size(), helpers, [&](size_t k) {
    using zef::html::layout::detail::StyledDepth;
    TStyledSplit::TTask& t = split.Tasks[k];
    // The thread's serializer state as the caller's was where the task was met.
    const TCarryCascade cascade(false);
    const THtmlComputedStyleMap* ownMap = ActiveHtmlStyleMap();
    const size_t ownDepth = StyledDepth;
    const bool ownQuirks = HtmlStylesQuirksMode();
    SetActiveHtmlStyleMap(map);
    StyledDepth = t.Depth;
    HtmlStylesQuirksMode() = quirks;
    struct TRestore {
      const THtmlComputedStyleMap* Map;
      size_t Depth;
      bool Quirks;
      ~TRestore() {
        SetActiveHtmlStyleMap(Map);
        StyledDepth = Depth;
        HtmlStylesQuirksMode() = Quirks;
      }
    } restore{ownMap, ownDepth, ownQuirks};
    const THtmlParentStyleScope parentScope(*t.Style);
    for (size_t i = t.First; i < t.Last; ++i)
      AppendStyledNodeHtml(t.Parent->Children[i].get(), *t.Style, AStylesheet, t.Out, t.Width);
  });
  size_t total = out.size();
  for (const TStyledSplit::TTask& t : split.Tasks) total += t.Out.size();
  u16string joined;
  joined.reserve(total);
  size_t done = 0;
  for (const TStyledSplit::TTask& t : split.Tasks) {
    joined.append(out, done, t.At - done).append(t.Out);
    done = t.At;
  }
  joined.append(out, done, u16string::npos);
  out.clear();
  out.shrink_to_fit();
  const u16string_view trimmed = TrimmedView(joined);
  if (trimmed.size() == joined.size()) return joined;
  return u16string(trimmed);
}

bool QuirkyMarginAtBodyTop(const THtmlNode* ANode, const THtmlCssStylesheet* ASheet) {
  return QuirkyMarginAtEdge(ANode, ASheet, true, true);
}

bool QuirkyEmptyBlockBottomAtBodyTop(const THtmlNode* ANode, const THtmlCssStylesheet* ASheet) {
  return QuirkyEmptyBlockBottomAtTop(ANode, ASheet, true);
}

bool IsEmptyLinkAnchor(const THtmlNode* ANode) {
  if (!ANode || ANode->Kind != hnElement || ANode->TagName != u"a" || ANode->Attr(u"href").empty()) return false;
  for (const auto& c : ANode->Children)
    if (!IsWhitespaceTextNode(c.get())) return false;
  return true;
}

bool HasBlockLikeContent(const THtmlNode* ANode) {
  if (!ANode || ANode->Kind != hnElement) return false;
  const auto blockLike = [](const THtmlNode* n) {
    return AsciiMatchText(n->TagName, {u"table", u"tbody", u"thead", u"tfoot", u"tr", u"td", u"th", u"caption",
                                       u"colgroup", u"col", u"div", u"picture"});
  };
  if (blockLike(ANode)) return true;
  bool found = false;
  zef::html::layout::detail::ForEachDescendantElement(ANode, [&](const THtmlNode* n) { return !(found = blockLike(n)); });
  return found;
}

u16string SerializeStyledChildrenHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                      THtmlCssStylesheet* AStylesheet) {
  if (!ANode) return {};
  u16string out;
  const size_t count = ANode->Children.size();
  for (size_t i = 0; i < count; ++i) {
    const THtmlNode* c = ANode->Children[i].get();
    if (IsHidden(c, AStyle, AStylesheet)) continue;
    if (IsEmptyLinkAnchor(c)) {
      const size_t b = static_cast<size_t>(NextSignificantChildIndex(ANode, i + 1, AStyle, AStylesheet));
      if (b < count && ANode->Children[b]->Kind == hnElement && HasBlockLikeContent(ANode->Children[b].get())) {
        const size_t d = static_cast<size_t>(NextSignificantChildIndex(ANode, b + 1, AStyle, AStylesheet));
        const u16string start = HtmlStartTagText(c);
        out += start + SerializeStyledNodeHtml(ANode->Children[b].get(), AStyle, AStylesheet, 0) + HtmlEndTagText(c);
        const THtmlNode* twin = d < count ? ANode->Children[d].get() : nullptr;
        i = twin && IsEmptyLinkAnchor(twin) && !IsHidden(twin, AStyle, AStylesheet) && HtmlStartTagText(twin) == start
                ? d
                : b;
        continue;
      }
    }
    out += SerializeStyledNodeHtml(c, AStyle, AStylesheet, 0);
  }
  return u16string(TrimmedView(out));
}

// ---- Compact tables and table extraction ----

namespace {

struct TDescendantFrame {
  const THtmlNode* Node;
  size_t Next;
};

// Visits the element descendants depth first until AVisit answers false. Frames hold a position
// among the children, so a walk that stops early has paid only for what it saw, however wide the
// levels above it are.
template <typename TVisit>
void WalkDescendantElements(const THtmlNode* ANode, std::vector<TDescendantFrame>& AStack, TVisit&& AVisit) {
  AStack.clear();
  if (!ANode) return;
  AStack.push_back({ANode, 0});
  while (!AStack.empty()) {
    TDescendantFrame& f = AStack.back();
    if (f.Next >= f.Node->Children.size()) {
      AStack.pop_back();
      continue;
    }
    const THtmlNode* n = f.Node->Children[f.Next++].get();
    if (n->Kind != hnElement) continue;
    if (!AVisit(n)) break;
    if (!n->Children.empty()) AStack.push_back({n, 0});
  }
  AStack.clear();
}

}  // namespace

void zef::html::layout::detail::ForEachDescendantElement(const THtmlNode* ANode,
                                                         const std::function<bool(const THtmlNode*)>& AVisit) {
  // A stack of its own: the visitor may walk again.
  std::vector<TDescendantFrame> stack;
  WalkDescendantElements(ANode, stack, AVisit);
}

int32_t zef::html::layout::detail::CountDescendantsWhere(const THtmlNode* ANode, int32_t ALimit,
                                                         const std::function<bool(const THtmlNode*)>& APredicate) {
  int32_t count = 0;
  if (ALimit <= 0) return 0;
  zef::html::layout::detail::ForEachDescendantElement(ANode, [&](const THtmlNode* n) {
    return !(APredicate(n) && ++count >= ALimit);
  });
  return count;
}

using zef::html::layout::detail::CountDescendantsWhere;

namespace {

// CountDescendantsWhere for the counters asked most often: the same walk, no std::function
// and a stack kept by the thread. APredicate must not count again on this thread.
template <typename TPredicate>
int32_t CountDescendantsDirect(const THtmlNode* ANode, int32_t ALimit, TPredicate APredicate) {
  if (ALimit <= 0 || !ANode) return 0;
  thread_local std::vector<TDescendantFrame> stack;
  int32_t count = 0;
  WalkDescendantElements(ANode, stack, [&](const THtmlNode* n) { return !(APredicate(n) && ++count >= ALimit); });
  return count;
}

}  // namespace

namespace {

// The tags the layout counts most; a count beyond kMemoSaturated is stored as that.
constexpr u16string_view kMemoTags[] = {u"img", u"table", u"tr",  u"a",  u"p",  u"picture", u"th", u"td",
                                        u"div", u"h1",    u"h2",  u"h3", u"h4", u"h5",      u"h6", u"br",
                                        u"ul",  u"ol",    u"li",  u"hr", u"center"};
constexpr size_t kMemoSlots = std::size(kMemoTags);
constexpr int32_t kMemoSaturated = 255;
// A walk that meets more elements than this goes over to the per-node counts: past the parser's
// nesting limit the deeper tags stand as thousands of siblings under hundreds of ancestors,
// and each ancestor walking all of them again made the layout quadratic.
constexpr int32_t kDirectWalkBudget = 4096;

thread_local uint64_t GDescendantVisits = 0;

int32_t MemoSlotOf(u16string_view ATag) {
  for (size_t i = 0; i < kMemoSlots; ++i)
    if (AsciiSameText(ATag, kMemoTags[i])) return static_cast<int32_t>(i);
  return -1;
}

using TMemoCounts = std::array<uint8_t, kMemoSlots>;

// Capped tag counts of each element subtree, computed bottom-up once per tree state on this thread.
struct TDescendantTagMemo {
  uint64_t Epoch = 0;
  std::unordered_map<const THtmlNode*, uint32_t> Index;
  std::vector<TMemoCounts> Counts;

  void Sync() {
    const uint64_t e = HtmlTreeChangeEpoch();
    if (e == Epoch) return;
    Epoch = e;
    std::unordered_map<const THtmlNode*, uint32_t>().swap(Index);
    std::vector<TMemoCounts>().swap(Counts);
  }

  // The counts when this tree state has them already, without counting anything.
  const TMemoCounts* Known(const THtmlNode* ANode) {
    Sync();
    if (Index.empty()) return nullptr;
    const auto it = Index.find(ANode);
    return it == Index.end() ? nullptr : &Counts[it->second];
  }

  const TMemoCounts& Of(const THtmlNode* ANode) {
    Sync();
    if (auto it = Index.find(ANode); it != Index.end()) return Counts[it->second];
    // Post-order without recursion; subtrees counted before are not entered again.
    std::vector<TDescendantFrame> stack;
    stack.push_back({ANode, 0});
    while (!stack.empty()) {
      TDescendantFrame& f = stack.back();
      if (f.Next < f.Node->Children.size()) {
        const THtmlNode* c = f.Node->Children[f.Next++].get();
        if (c->Kind == hnElement && !c->Children.empty() && !Index.contains(c)) stack.push_back({c, 0});
        continue;
      }
      TMemoCounts sum{};
      for (const auto& child : f.Node->Children) {
        const THtmlNode* c = child.get();
        if (c->Kind != hnElement) continue;
        ++GDescendantVisits;
        if (const int32_t slot = MemoSlotOf(c->TagName); slot >= 0 && sum[static_cast<size_t>(slot)] < kMemoSaturated)
          ++sum[static_cast<size_t>(slot)];
        if (c->Children.empty()) continue;
        const TMemoCounts& below = Counts[Index.at(c)];
        for (size_t i = 0; i < kMemoSlots; ++i)
          sum[i] = static_cast<uint8_t>(std::min<int32_t>(kMemoSaturated, sum[i] + below[i]));
      }
      Index.emplace(f.Node, static_cast<uint32_t>(Counts.size()));
      Counts.push_back(sum);
      stack.pop_back();
    }
    return Counts[Index.at(ANode)];
  }
};

thread_local TDescendantTagMemo GTagMemo;

}  // namespace

uint64_t zef::html::layout::detail::DescendantTagVisits() { return GDescendantVisits; }

int32_t CountDescendantTags(const THtmlNode* ANode, u16string_view ATag, int32_t ALimit) {
  if (ALimit <= 0 || !ANode) return 0;
  const int32_t slot = MemoSlotOf(ATag);
  if (slot < 0)
    return CountDescendantsDirect(ANode, ALimit, [&](const THtmlNode* n) { return AsciiSameText(n->TagName, ATag); });
  auto fromMemo = [&](const TMemoCounts& ACounts) {
    const int32_t memo = ACounts[static_cast<size_t>(slot)];
    if (memo >= kMemoSaturated && ALimit > kMemoSaturated)
      return CountDescendantsDirect(ANode, ALimit, [&](const THtmlNode* n) { return AsciiSameText(n->TagName, ATag); });
    return std::min(memo, ALimit);
  };
  if (const TMemoCounts* known = GTagMemo.Known(ANode)) return fromMemo(*known);
  // Small subtrees are walked as they are; a large one is answered from the per-node counts.
  thread_local std::vector<TDescendantFrame> stack;
  int32_t seen = 0, direct = 0;
  bool overBudget = false;
  WalkDescendantElements(ANode, stack, [&](const THtmlNode* n) {
    ++GDescendantVisits;
    if (++seen > kDirectWalkBudget) {
      overBudget = true;
      return false;
    }
    return !(AsciiSameText(n->TagName, ATag) && ++direct >= ALimit);
  });
  if (!overBudget) return direct;
  return fromMemo(GTagMemo.Of(ANode));
}

int32_t CountDescendantElements(const THtmlNode* ANode, int32_t ALimit) {
  return CountDescendantsDirect(ANode, ALimit, [](const THtmlNode*) { return true; });
}

bool StyleHasBoxProperty(u16string_view AStyle) {
  const u16string s = AsciiLowerText(TrimmedView(AStyle));
  if (s.empty()) return false;
  for (const u16string_view k : {u"background", u"padding", u"margin", u"border", u"width", u"height", u"text-align",
                                 u"align", u"valign", u"max-width", u"min-width", u"border-radius"})
    if (s.find(k) != u16string::npos) return true;
  return false;
}

bool StyleHasDecoration(u16string_view AStyle) {
  const u16string s = AsciiLowerText(TrimmedView(AStyle));
  if (s.empty()) return false;
  for (const u16string_view k : {u"background", u"border", u"box-shadow", u"position", u"float", u"clear",
                                 u"display:none", u"display: none", u"overflow", u"transform", u"opacity"})
    if (s.find(k) != u16string::npos) return true;
  return false;
}

bool HasTableStylingAttributes(const THtmlNode* ANode) {
  if (!ANode || ANode->Kind != hnElement) return false;
  if (StyleHasBoxProperty(ANode->Attr(u"style"))) return true;
  for (const u16string_view a : {u"bgcolor", u"background", u"align", u"valign", u"width", u"height", u"cellpadding",
                                 u"cellspacing", u"border"})
    if (!ANode->Attr(a).empty()) return true;
  return false;
}

bool HasDecoratedTableAttributes(const THtmlNode* ANode) {
  if (!ANode || ANode->Kind != hnElement) return false;
  if (StyleHasDecoration(ANode->Attr(u"style")) || !ANode->Attr(u"bgcolor").empty() ||
      !ANode->Attr(u"background").empty())
    return true;
  int32_t border = 0;
  const u16string b = ANode->Attr(u"border");
  return TryStrToInt(Utf16ToUtf8(b), border) && border > 0;
}

bool HasStyledTableDescendant(const THtmlNode* ANode, int32_t& ABudget) {
  return BudgetedTableSearch(ANode, ABudget, HasTableStylingAttributes);
}

bool HasDecoratedTableDescendant(const THtmlNode* ANode, int32_t& ABudget) {
  return BudgetedTableSearch(ANode, ABudget, HasDecoratedTableAttributes);
}

int32_t MaxCellsPerRow(const THtmlNode* ANode) {
  if (!ANode) return 0;
  int32_t best = 0;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    for (const auto& c : n->Children) {
      if (c->Kind != hnElement) continue;
      if (AsciiSameText(c->TagName, u"tr")) {
        int32_t cells = 0;
        for (const auto& g : c->Children)
          if (g->Kind == hnElement && AsciiMatchText(g->TagName, {u"td", u"th"})) ++cells;
        best = std::max(best, cells);
      } else {
        stack.push_back(c.get());
      }
    }
  }
  return best;
}

bool IsSimpleLayoutTable(const THtmlNode* ANode) {
  if (!ANode || ANode->Kind != hnElement || ANode->TagName != u"table") return false;
  if (CountDescendantTags(ANode, u"table", 2) > 1) return false;
  if (CountDescendantTags(ANode, u"img", 4) > 0 || CountDescendantTags(ANode, u"picture", 4) > 0) return false;
  int32_t budget = 160;
  if (HasStyledTableDescendant(ANode, budget)) return false;
  if (CountDescendantTags(ANode, u"tr", 1) < 1) return false;
  if (CountDescendantTags(ANode, u"td", 1) + CountDescendantTags(ANode, u"th", 1) < 1) return false;
  if (CountDescendantElements(ANode, 200) > 120) return false;
  return TrimmedView(HtmlTextContent(ANode)).size() > 3;
}

bool IsSimpleStackTable(const THtmlNode* ANode) {
  if (!ANode || ANode->Kind != hnElement || ANode->TagName != u"table") return false;
  if (CountDescendantTags(ANode, u"table", 2) > 1) return false;
  if (CountDescendantTags(ANode, u"img", 2) > 0 || CountDescendantTags(ANode, u"picture", 2) > 0) return false;
  int32_t budget = 160;
  if (HasDecoratedTableDescendant(ANode, budget)) return false;
  const int32_t rows = CountDescendantTags(ANode, u"tr", 8);
  if (rows < 1 || rows > 6) return false;
  const int32_t cells = CountDescendantTags(ANode, u"td", 12) + CountDescendantTags(ANode, u"th", 12);
  if (cells < 1 || cells > 10) return false;
  if (MaxCellsPerRow(ANode) >= 2) return false;
  if (CountDescendantElements(ANode, 160) > 120) return false;
  return TrimmedView(HtmlTextContent(ANode)).size() > 3;
}

namespace {
// The legacy alignment that a centre element or an align attribute of an element between a cell
// and a table gives the table: browsers centre a block child of such an element, tables too,
// while CSS text-align leaves tables where they are.
bool LegacyCentres(const THtmlNode* ANode, bool AInherited) {
  if (AsciiSameText(ANode->TagName, u"center")) return true;
  const u16string align = AsciiLowerText(TrimmedView(ANode->Attr(u"align")));
  if (align == u"center" || align == u"middle") return !AsciiSameText(ANode->TagName, u"table");
  if (align == u"left" || align == u"right" || align == u"justify") return false;
  return AInherited;
}
}  // namespace

u16string ExtractComplexTablesHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                   THtmlCssStylesheet* AStylesheet) {
  if (!ANode) return {};
  // Only tables are taken: a cell without one (most cells) resolves no styles for nothing.
  {
    bool anyTable = false;
    std::vector<const THtmlNode*> look;
    for (const auto& c : ANode->Children) look.push_back(c.get());
    while (!look.empty() && !anyTable) {
      const THtmlNode* n = look.back();
      look.pop_back();
      if (n->Kind != hnElement) continue;
      anyTable = n->TagName == u"table";
      for (const auto& c : n->Children) look.push_back(c.get());
    }
    if (!anyTable) return {};
  }
  u16string out;
  // Styles pass down parent by parent; a style lives while frames below its element remain.
  struct TFrame {
    const THtmlNode* Node;
    std::shared_ptr<const THtmlResolvedStyle> Parent;
    bool Centred;  // a centre element or align="center" lies between the cell and the node
  };
  const auto top = std::make_shared<const THtmlResolvedStyle>(AStyle);
  std::vector<TFrame> stack;
  for (auto it = ANode->Children.rbegin(); it != ANode->Children.rend(); ++it)
    if ((*it)->Kind == hnElement) stack.push_back({it->get(), top, false});
  while (!stack.empty()) {
    const TFrame f = std::move(stack.back());
    stack.pop_back();
    auto s = std::make_shared<const THtmlResolvedStyle>(ResolveHtmlNodeStyle(f.Node, *f.Parent, AStylesheet));
    if (s->Display == mdHidden) continue;
    if (f.Node->TagName == u"table") {
      if (IsSimpleLayoutTable(f.Node)) continue;
      // The copy is laid out without the wrapper that centred it: it carries the centring itself.
      const bool centre = f.Centred && f.Node->Attr(u"align").empty() && !s->MarginLeftAuto && !s->MarginRightAuto;
      if (centre) out += u"<center>";
      out += SerializeStyledNodeHtml(f.Node, *f.Parent, AStylesheet, 0);
      if (centre) out += u"</center>";
      continue;
    }
    const bool centred = LegacyCentres(f.Node, f.Centred);
    for (auto it = f.Node->Children.rbegin(); it != f.Node->Children.rend(); ++it)
      if ((*it)->Kind == hnElement) stack.push_back({it->get(), s, centred});
  }
  return u16string(TrimmedView(out));
}

u16string TopLevelTablesHtml(const THtmlNode* ANode) {
  if (!ANode) return {};
  u16string out;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind != hnElement) continue;
    if (n->TagName == u"table") {
      out += SerializeNodeHtml(n);
      continue;
    }
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return u16string(TrimmedView(out));
}

u16string HtmlAfterLeadElement(const THtmlNode* ANode) {
  if (!ANode) return {};
  u16string out;
  bool lead = false, beyondTables = false;
  for (const auto& child : ANode->Children) {
    const THtmlNode* c = child.get();
    if (!lead) {
      lead = c->Kind == hnElement;
      continue;
    }
    if (c->Kind == hnText ? !TrimmedView(c->Text).empty() : c->Kind == hnElement && c->TagName != u"table")
      beyondTables = true;
    out += SerializeNodeHtml(c);
  }
  return beyondTables ? u16string(TrimmedView(out)) : u16string();
}

bool HasDirectText(const THtmlNode* ANode) {
  if (!ANode) return false;
  for (const auto& c : ANode->Children)
    if (c->Kind == hnText && !TrimmedView(c->Text).empty()) return true;
  return false;
}

u16string HtmlNumberText(double AValue, std::string_view APicture) {
  return Utf8ToUtf16(FormatFloat(APicture, AValue, TFormatSettings::Invariant()));
}
