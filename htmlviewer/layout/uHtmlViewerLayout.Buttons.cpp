// Buttons of HTML mail: styled links, links framed by a one-cell table, percentage links around
// such a table; the one style that combines link, cell and table; and the table cell that holds
// nothing but one button, drawn as a chrome inside the cell. Every downward walk stops at
// kHtmlMaxNesting levels, every climb over tables after as many tables.
#include <algorithm>
#include <cmath>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/layout/uHtmlViewerTextTransform.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"

using std::u16string;
using std::u16string_view;
using zef::html::detail::IsTag;
using zef::html::detail::TrimmedView;

namespace zl = zef::html::layout;

namespace uHtmlViewerLayout_Buttons {

THtmlResolvedStyle OwnStyle(const THtmlNode* ANode, THtmlCssStylesheet* ASheet) {
  return ResolveHtmlNodeStyle(ANode, DefaultHtmlResolvedStyle(), ASheet);
}

// A frame that makes a box read as a button: a full border, rounded corners or a shadow.
bool HasFrame(const THtmlResolvedStyle& S) { return HasFullBorder(S) || S.BorderRadius > 0 || S.HasShadow; }

bool IsBoxed(const THtmlResolvedStyle& S) {
  return S.BackgroundColor != 0 || !TrimmedView(S.BackgroundImageUrl).empty() || HasFrame(S);
}

// Any box at all, a partial border included.
bool PaintsBox(const THtmlResolvedStyle& S) {
  return S.BackgroundColor != 0 || !TrimmedView(S.BackgroundImageUrl).empty() || S.BorderWidth > 0 ||
         S.BorderRadius > 0 || S.HasShadow;
}

bool HasOwnPadding(const THtmlResolvedStyle& S) {
  return S.PaddingLeft > 0 || S.PaddingTop > 0 || S.PaddingRight > 0 || S.PaddingBottom > 0 ||
         S.PaddingLeftPercent > 0 || S.PaddingTopPercent > 0 || S.PaddingRightPercent > 0 ||
         S.PaddingBottomPercent > 0;
}

bool HasNoWidth(const THtmlResolvedStyle& S) {
  return S.WidthPx <= 0 && S.WidthPercent <= 0 && S.WidthIntrinsicSize.Kind == misNone;
}

bool IsLineEnd(char16_t c) { return c == u'\u2028' || c == u'\u2029' || c == u'\n' || c == u'\r'; }

u16string StripLineEnds(u16string_view AText) {
  u16string_view t = TrimmedView(AText);
  while (!t.empty() && IsLineEnd(t.front())) t.remove_prefix(1);
  while (!t.empty() && IsLineEnd(t.back())) t.remove_suffix(1);
  return u16string(TrimmedView(t));
}

// The caption of a button: white space per the style, no-break spaces as spaces, word joiners
// dropped, the text transform applied, line ends trimmed.
u16string CaptionText(u16string_view AText, const THtmlResolvedStyle& AStyle) { return NormalizeRunText(AText, AStyle); }

u16string Label(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle) {
  return NormalizeNodeRunText(ANode, AStyle);
}

bool IsShortLabel(const u16string& ALabel) { return !ALabel.empty() && ALabel.size() <= 64; }

bool HasClassWord(const THtmlNode* ANode, std::initializer_list<u16string_view> AWords) {
  return ContainsAnyLowerText(AsciiLowerText(ANode->Attr(u"class")), AWords);
}

// The width rule shared by display buttons and button links: a declared width decides, else
// inline-block display or a framing table without width.
bool InlineBlockOf(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, bool ANoWidthTable) {
  const u16string styleText = ANode->Attr(u"style");
  u16string width;
  if (TryGetInlineStyleValue(styleText, u"width", width)) return AsciiSameText(TrimmedView(width), u"auto");
  return AStyle.IsInlineBlock || AsciiLowerText(styleText).find(u"inline-block") != u16string::npos || ANoWidthTable;
}

const THtmlNode* NearestSmallButtonTable(const THtmlNode* ALink) {
  const THtmlNode* t = NearestTable(ALink);
  return t && IsSmallButtonTable(t) ? t : nullptr;
}

// The innermost cell between the link and its table.
const THtmlNode* InnerCellBelow(const THtmlNode* ALink, const THtmlNode* ATable) {
  for (const THtmlNode* n = ALink->Parent; n && n != ATable; n = n->Parent)
    if (zef::html::detail::IsCellTag(n)) return n;
  return nullptr;
}

// ALink stands in a cell whose table or cell paints another box round the link's own.
bool LinkInsideOtherBox(const THtmlNode* ALink, const THtmlResolvedStyle& ALinkStyle, THtmlCssStylesheet* ASheet) {
  const THtmlNode* cell = ALink ? NearestTableCell(ALink->Parent) : nullptr;
  const THtmlNode* table = cell ? NearestTable(cell) : nullptr;
  if (!table) return false;
  const THtmlResolvedStyle ts = OwnStyle(table, ASheet);
  std::optional<THtmlResolvedStyle> csScratch;
  const THtmlResolvedStyle& cs = ResolveHtmlNodeStyleRef(cell, ts, ASheet, csScratch);
  return OuterBoxShowsRoundLink(ALinkStyle, ts, WithTableAttributeFrame(table, cell, cs));
}

bool Find(const THtmlNode* ANode, const THtmlResolvedStyle& AParent, THtmlCssStylesheet* ASheet, THtmlButton& AButton,
          size_t ADepth);
void EdgeNoBreakRoom(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, float& ALeft, float& ARight);

// A button as wide as its content keeps the room of its label's edge no-break spaces as padding;
// one of a set width holds them inside that width.
void PadByEdgeSpaces(const THtmlNode* ANode, THtmlResolvedStyle& AStyle) {
  if (!HasNoWidth(AStyle)) return;
  float left = 0, right = 0;
  EdgeNoBreakRoom(ANode, AStyle, left, right);
  AStyle.PaddingLeft = std::max(0.0f, AStyle.PaddingLeft) + left;
  AStyle.PaddingRight = std::max(0.0f, AStyle.PaddingRight) + right;
}

bool SharesRowWithCells(const THtmlNode* ALink) {
  const THtmlNode* cell = NearestTableCell(ALink->Parent);
  if (!cell || !cell->Parent) return false;
  int32_t cells = 0;
  for (const auto& c : cell->Parent->Children)
    if (zef::html::detail::IsCellTag(c.get())) ++cells;
  return cells > 1;
}

bool TryChildren(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                 THtmlButton& AButton, size_t ADepth) {
  for (const auto& c : ANode->Children) {
    if (IsTag(c.get(), u"table") && !HasClassWord(c.get(), {u"button"}) && !IsSmallButtonTable(c.get())) continue;
    if (Find(c.get(), AStyle, ASheet, AButton, ADepth + 1)) return true;
  }
  AButton = THtmlButton{};
  return false;
}

bool Find(const THtmlNode* ANode, const THtmlResolvedStyle& AParent, THtmlCssStylesheet* ASheet, THtmlButton& AButton,
          size_t ADepth) {
  AButton = THtmlButton{};
  if (!ANode || ANode->Kind != hnElement || ADepth > kHtmlMaxNesting) return false;
  std::optional<THtmlResolvedStyle> stScratch;
  const THtmlResolvedStyle& st = ResolveHtmlNodeStyleRef(ANode, AParent, ASheet, stScratch);
  if (st.Display == mdHidden) return false;
  const bool link = IsTag(ANode, u"a");
  // Two block lines (an icon over its caption) are a box of content, not one button label.
  if (link && !st.IsInlineBlock && CountTextBlockChildren(ANode, st, ASheet) > 1) return false;
  if (IsTag(ANode, u"table")) {
    bool candidate = st.Display == mdButton || HasClassWord(ANode, {u"button"}) || IsSmallButtonTable(ANode);
    const THtmlNode* cell = nullptr;
    if (!candidate && CountDescendantTags(ANode, u"a", 8) == 1 && CountDescendantTags(ANode, u"img", 8) == 0 &&
        TryGetSoleCell(ANode, cell)) {
      std::optional<THtmlResolvedStyle> csScratch;
      const THtmlResolvedStyle& cs = ResolveHtmlNodeStyleRef(cell, st, ASheet, csScratch);
      candidate = IsShortLabel(Label(cell, cs)) && (HasFrame(st) || HasFrame(cs));
    }
    if (!candidate) return TryChildren(ANode, st, ASheet, AButton, ADepth);
  }
  if (st.Display == mdButton) {
    AButton.Text = Label(ANode, st);
    AButton.Href = ANode->Attr(u"href");
    AButton.Style = st;
    ApplyCtaCellStyle(ANode, ASheet, AButton.Style);
    // A link of a box of its own in a table or cell that paints another round it keeps its own
    // look and size: the frame, fill, corners and height round it stay the table's.
    if (link && LinkInsideOtherBox(ANode, st, ASheet)) {
      THtmlResolvedStyle& b = AButton.Style;
      b.BackgroundColor = st.BackgroundColor;
      b.BackgroundImageUrl = st.BackgroundImageUrl;
      b.HasLinearGradient = st.HasLinearGradient;
      b.LinearGradientAngleDeg = st.LinearGradientAngleDeg;
      b.LinearGradientStops = st.LinearGradientStops;
      b.BorderWidth = st.BorderWidth;
      b.BorderColor = st.BorderColor;
      b.BorderDashed = st.BorderDashed;
      b.BorderEdges = st.BorderEdges;
      b.BorderSideWidths = st.BorderSideWidths;
      b.BorderSideColors = st.BorderSideColors;
      b.BorderSideStyles = st.BorderSideStyles;
      b.BorderRadius = st.BorderRadius;
      b.BorderCornerRadii = st.BorderCornerRadii;
      b.HasShadow = st.HasShadow;
      b.HeightPx = st.HeightPx;
      b.MinHeightPx = st.MinHeightPx;
      b.WidthPx = st.WidthPx;
      b.WidthPercent = st.WidthPercent;
      b.BoxSizingKind = st.BoxSizingKind;
    }
    AButton.InlineBlock = InlineBlockOf(ANode, st, ButtonTableHasNoWidth(ANode, ASheet));
    AButton.Node = ANode;
    AButton.OwnPadding = HasOwnPadding(st);
    AdoptButtonTextStyle(ANode, AParent, ASheet, AButton.Style);
    PadByEdgeSpaces(ANode, AButton.Style);
    return true;
  }
  if (link && IsButtonLink(ANode, st, AParent, ASheet)) {
    AButton.Text = Label(ANode, st);
    AButton.Href = ANode->Attr(u"href");
    const bool ownBox = IsBoxed(st);
    const bool selfSized = ownBox && st.IsInlineBlock && HasNoWidth(st);
    // Rounded corners alone paint nothing: the cell's or table's look stays the button's.
    const bool ownLook = st.BackgroundColor != 0 || !TrimmedView(st.BackgroundImageUrl).empty() ||
                         HasFullBorder(st) || st.HasShadow;
    AButton.Style = MergeContainerStyle(AParent, st);
    // The link's corners round nothing painted: the box drawn is its cell's.
    if (!ownLook) AButton.Style.BorderRadius = AParent.BorderRadius;
    ApplyCtaCellStyle(ANode, ASheet, AButton.Style);
    if (ownLook) {
      // The link's own look wins whole; a framed link without a fill of its own still shows the
      // fill of the cell or table it stands in.
      const THtmlResolvedStyle around = AButton.Style;
      AButton.Style = st;
      if (st.BackgroundColor == 0 && !st.HasLinearGradient && TrimmedView(st.BackgroundImageUrl).empty()) {
        AButton.Style.BackgroundColor = around.BackgroundColor;
        AButton.Style.HasLinearGradient = around.HasLinearGradient;
        AButton.Style.LinearGradientAngleDeg = around.LinearGradientAngleDeg;
        AButton.Style.LinearGradientStops = around.LinearGradientStops;
        if (AButton.Style.BorderRadius <= 0) AButton.Style.BorderRadius = around.BorderRadius;
      }
    }
    const bool noWidthTable = ButtonTableHasNoWidth(ANode, ASheet);
    bool inlineBlock = InlineBlockOf(ANode, st, noWidthTable);
    if (noWidthTable && HasNoWidth(st)) {
      AButton.Style.WidthPx = 0;
      AButton.Style.WidthPercent = 0;
      inlineBlock = true;
    }
    if (inlineBlock && !selfSized && !noWidthTable && ButtonTableHasExplicitWidth(ANode, ASheet)) inlineBlock = false;
    if (inlineBlock && !noWidthTable && (AParent.WidthPx > 0 || AParent.WidthPercent > 0) && PaintsBox(AParent))
      inlineBlock = false;
    // An inline-block link that paints nothing and shrinks to its label, drawn as a box of a width
    // not its own: the label stands where the line's text-align puts the link, not the link's.
    // (A button's own auto alignment centres it: the line's start is named.)
    if (!inlineBlock && st.IsInlineBlock && HasNoWidth(st) && !ownBox) {
      const THtmlTextAlign start = AParent.TextDirection == mtdRtl ? mtaRight : mtaLeft;
      AButton.Style.TextAlign = AParent.TextAlign == mtaAuto ? start : AParent.TextAlign;
    }
    THtmlTableBoxAlignment a;
    if (ResolveTableBoxAlignment(ANode, AParent, ASheet, a)) {
      THtmlResolvedStyle& b = AButton.Style;
      // The table's width is the button's only where its cell is alone in its row: beside other
      // cells the link fills its own cell, not the table.
      if (!inlineBlock && !SharesRowWithCells(ANode)) {
        // The table's width is the border box of a link that fills it: its paddings lie inside.
        if (b.WidthPx <= 0 && b.WidthPercent <= 0 && (a.Width > 0 || a.WidthPercent > 0)) b.BoxSizingKind = mbxBorderBox;
        if (b.WidthPx <= 0 && b.WidthPercent <= 0 && a.Width > 0) b.WidthPx = a.Width;
        if (b.WidthPx <= 0 && b.WidthPercent <= 0 && a.WidthPercent > 0) b.WidthPercent = a.WidthPercent;
        if (b.MaxWidthPx <= 0) b.MaxWidthPx = a.MaxWidth;
        if (b.MaxWidthPercent <= 0) b.MaxWidthPercent = a.MaxWidthPercent;
        // So is the height of the cell the link stands in (an MJML button cell of height 50px):
        // the label sits in it by the cell's vertical alignment.
        // The button's paddings and borders lie inside that height.
        const auto px = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
        const float inside = px(b.PaddingTop) + px(b.PaddingBottom) + 2 * px(b.BorderWidth);
        if (!(b.HeightPx > 0) && AParent.HeightPx > inside && std::isfinite(AParent.HeightPx) && ANode->Parent &&
            zef::html::detail::IsCellTag(ANode->Parent) && !HtmlStylesQuirksMode()) {
          b.HeightPx = std::min(AParent.HeightPx, 10000.0f) - inside;
          if (b.VerticalAlign == mvaUnset)
            b.VerticalAlign = AParent.VerticalAlign == mvaUnset ? mvaMiddle : AParent.VerticalAlign;
        }
      }
      b.MarginLeftAuto = b.MarginLeftAuto || a.AutoLeft;
      b.MarginRightAuto = b.MarginRightAuto || a.AutoRight;
    }
    AButton.InlineBlock = inlineBlock;
    AButton.Node = ANode;
    AButton.OwnPadding = ownLook || HasOwnPadding(st);
    // A link of paddings of its own keeps them, its sides of none too: the cell's stand outside
    // it, as the margins the route gives it.
    if (!ownLook && HasOwnPadding(st)) {
      AButton.Style.PaddingLeft = st.PaddingLeft;
      AButton.Style.PaddingTop = st.PaddingTop;
      AButton.Style.PaddingRight = st.PaddingRight;
      AButton.Style.PaddingBottom = st.PaddingBottom;
    }
    AdoptButtonTextStyle(ANode, AParent, ASheet, AButton.Style);
    PadByEdgeSpaces(ANode, AButton.Style);
    return true;
  }
  return TryChildren(ANode, st, ASheet, AButton, ADepth);
}

float BorderEdgeWidth(const THtmlResolvedStyle& S, THtmlBorderEdge AEdge) {
  if (!S.BorderEdges.Contains(AEdge)) return 0;
  const float side = std::max(0.0f, S.BorderSideWidths[AEdge]);
  return side != 0 ? side : std::max(0.0f, S.BorderWidth);
}

float EdgeLength(float AValue) { return std::isfinite(AValue) ? std::max(0.0f, AValue) : 0.0f; }

// The room a box between the link and its label keeps round that label, per side.
struct TLabelRoom {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The label's text style onto the button. The boxes between the link and its text (a builder's
// padded span, inline-block or block) are laid out inside the link's box: their margins, borders
// and paddings widen and heighten the button as they do the link's content. That room is added
// once, at the first text the walk meets.
void AdoptText(const THtmlNode* ANode, const THtmlResolvedStyle& AParent, THtmlCssStylesheet* ASheet,
               THtmlResolvedStyle& AStyle, size_t ADepth, bool& ARoomAdded, TLabelRoom ARoom = {}) {
  if (ANode->Kind != hnElement || ADepth > kHtmlMaxNesting) return;
  std::optional<THtmlResolvedStyle> sScratch;
  const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(ANode, AParent, ASheet, sScratch);
  if (s.Display == mdHidden) return;
  if (ADepth > 0 && s.Display == mdBlock) {
    ARoom.Left +=
        EdgeLength(s.PaddingLeft) + BorderEdgeWidth(s, hbeLeft) + (s.MarginLeftAuto ? 0 : EdgeLength(s.MarginLeft));
    ARoom.Right +=
        EdgeLength(s.PaddingRight) + BorderEdgeWidth(s, hbeRight) + (s.MarginRightAuto ? 0 : EdgeLength(s.MarginRight));
    ARoom.Top += EdgeLength(s.PaddingTop) + BorderEdgeWidth(s, hbeTop) + EdgeLength(s.MarginTop);
    ARoom.Bottom += EdgeLength(s.PaddingBottom) + BorderEdgeWidth(s, hbeBottom) + EdgeLength(s.MarginBottom);
  }
  const bool holdsText = std::any_of(ANode->Children.begin(), ANode->Children.end(), [&](const auto& c) {
    return c->Kind == hnText && !CaptionText(c->Text, s).empty();
  });
  if (!holdsText) {
    for (const auto& c : ANode->Children) AdoptText(c.get(), s, ASheet, AStyle, ADepth + 1, ARoomAdded, ARoom);
    return;
  }
  if (!ARoomAdded) {
    ARoomAdded = true;
    AStyle.PaddingLeft = EdgeLength(AStyle.PaddingLeft) + ARoom.Left;
    AStyle.PaddingRight = EdgeLength(AStyle.PaddingRight) + ARoom.Right;
    AStyle.PaddingTop = EdgeLength(AStyle.PaddingTop) + ARoom.Top;
    AStyle.PaddingBottom = EdgeLength(AStyle.PaddingBottom) + ARoom.Bottom;
  }
  AStyle.FontColor = s.FontColor;
  AStyle.FontFamily = s.FontFamily;
  AStyle.FontSize = s.FontSize;
  AStyle.LineHeight = s.LineHeight;
  AStyle.LetterSpacing = s.LetterSpacing;
  AStyle.WordSpacing = s.WordSpacing;
  AStyle.Bold = s.Bold;
  AStyle.FontWeight = s.FontWeight;
  AStyle.Italic = s.Italic;
  AStyle.Underline = s.Underline;
  AStyle.StrikeThrough = s.StrikeThrough;
  AStyle.TextTransform = s.TextTransform;
  AStyle.TextDirection = s.TextDirection;
  AStyle.UnicodeBidiKind = s.UnicodeBidiKind;
  if (IsTag(ANode->Parent, u"a") && s.Display == mdInline) {
    if (AStyle.PaddingLeft <= 0) AStyle.PaddingLeft = s.PaddingLeft;
    if (AStyle.PaddingRight <= 0) AStyle.PaddingRight = s.PaddingRight;
  }
}

bool SameHref(u16string_view A, u16string_view B) { return AsciiSameText(TrimmedView(A), TrimmedView(B)); }

// Pre-order over the node and its descendants with an explicit stack; AVisit returns whether to
// enter the node's children, AStop ends the walk.
template <typename TVisit>
void WalkNodes(const THtmlNode* ANode, TVisit&& AVisit) {
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    int verdict = AVisit(n);  // 0 skip children, 1 enter, -1 stop
    if (verdict < 0) return;
    if (verdict == 0) continue;
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
}

// Labels longer than this are not padded with no-break spaces; the walk stops there.
constexpr size_t kEdgeRoomMaxText = 1024;

bool IsEdgeSpace(char16_t c) { return c == u' ' || c == u'\u00A0' || c == u'\u202F'; }

float SpacesWidth(u16string_view ASpaces, const THtmlResolvedStyle& AStyle) {
  if (ASpaces.empty()) return 0;
  const uint8_t styles = static_cast<uint8_t>((AStyle.Bold ? 1 : 0) | HtmlFontWeightStyleBits(AStyle) |
                                              (AStyle.Italic ? 2 : 0));
  const float size = AStyle.FontSize > 0 ? AStyle.FontSize : 16.0f;
  // Measured between two letters: a measure may drop blanks at a text's ends.
  const u16string with = u"x" + u16string(ASpaces.size(), u' ') + u"x";
  const float w = MeasureHtmlTextWidth(HtmlTextResultMemo(), with, styles, AStyle.FontFamily, size, AStyle.LetterSpacing) -
                  MeasureHtmlTextWidth(HtmlTextResultMemo(), u"xx", styles, AStyle.FontFamily, size, AStyle.LetterSpacing);
  return std::isfinite(w) ? std::max(0.0f, w) : 0.0f;
}

// No-break spaces at the ends of a label ("&nbsp;&nbsp;Label&nbsp;&nbsp;") are laid out by a
// browser, not collapsed: the room they take at either end. Collapsible blanks outside them go
// at the line's ends; those between them and the word stay.
void EdgeNoBreakRoom(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, float& ALeft, float& ARight) {
  ALeft = ARight = 0;
  u16string raw;
  WalkNodes(ANode, [&](const THtmlNode* n) {
    if (raw.size() > kEdgeRoomMaxText) return -1;
    if (n->Kind == hnText) {
      raw += n->Text;
      return 0;
    }
    if (n->Kind != hnElement || IsTag(n, u"style") || IsTag(n, u"script")) return 0;
    if (IsTag(n, u"br")) raw += u' ';
    return 1;
  });
  if (raw.size() > kEdgeRoomMaxText || (raw.find(u'&') == u16string::npos && raw.find(u'\u00A0') == u16string::npos))
    return;
  const u16string t = NormalizeHtmlText(raw, AStyle.PreserveWhitespace, AStyle.PreserveLineBreaks);
  size_t head = 0, tail = t.size();
  while (head < t.size() && IsEdgeSpace(t[head])) ++head;
  if (head == t.size()) return;
  while (tail > head && IsEdgeSpace(t[tail - 1])) --tail;
  const auto room = [&](u16string_view AEdge, bool ALeading) {
    if (AEdge.find_first_of(u"\u00A0\u202F") == u16string_view::npos) return 0.0f;
    if (!AStyle.PreserveWhitespace) {
      if (ALeading) AEdge.remove_prefix(std::min(AEdge.size(), AEdge.find_first_not_of(u' ')));
      else AEdge = AEdge.substr(0, AEdge.find_last_not_of(u' ') + 1);
    }
    return SpacesWidth(AEdge, AStyle);
  };
  ALeft = room(u16string_view(t).substr(0, head), true);
  ARight = room(u16string_view(t).substr(tail), false);
}

void RecordLine(const THtmlResolvedStyle& AStyle, bool ASeenLink, float& ABefore, float& AAfter) {
  const float lh = AStyle.LineHeight > 0 ? AStyle.LineHeight
                                         : std::max(1.0f, NormalFaceLine(AStyle.FontFamily,
                                                                         std::clamp(AStyle.FontSize, 0.0f, 1000.0f))
                                                              .Height());
  if (!ASeenLink) ABefore = std::max(ABefore, lh);
  else AAfter += lh;
}

// After the link, a break first ends the link's line (unless a block around the link ended it)
// and each further one is an empty line; text of no-break spaces opens a line of its own only
// where the link's line has ended.
void CollectLines(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                  bool& ASeenLink, bool& ALineOpen, float& ABefore, float& AAfter, size_t ADepth) {
  if (ADepth > kHtmlMaxNesting) return;
  if (ANode->Kind == hnText) {
    const u16string t = AsciiLowerText(ANode->Text);
    if (t.find(u'\u00A0') != u16string::npos || ContainsAnyLowerText(t, {u"&nbsp;", u"&#160;", u"&#xa0;"})) {
      if (!ASeenLink) RecordLine(AStyle, false, ABefore, AAfter);
      else if (!ALineOpen) {
        RecordLine(AStyle, true, ABefore, AAfter);
        ALineOpen = true;
      }
    }
    return;
  }
  if (ANode->Kind != hnElement) return;
  if (IsTag(ANode, u"a")) {
    ASeenLink = true;
    ALineOpen = true;
    return;
  }
  std::optional<THtmlResolvedStyle> sScratch;
  const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(ANode, AStyle, ASheet, sScratch);
  if (s.Display == mdHidden) return;
  if (IsTag(ANode, u"br")) {
    if (ASeenLink && ALineOpen) ALineOpen = false;
    else RecordLine(AStyle, ASeenLink, ABefore, AAfter);
    return;
  }
  for (const auto& c : ANode->Children)
    CollectLines(c.get(), s, ASheet, ASeenLink, ALineOpen, ABefore, AAfter, ADepth + 1);
  if (ASeenLink && s.Display != mdInline && !s.IsInlineBlock) ALineOpen = false;
}

}  // namespace uHtmlViewerLayout_Buttons

using namespace uHtmlViewerLayout_Buttons;

static const THtmlNode* FirstLinkBelow(const THtmlNode* ACell);

bool HasFullBorder(const THtmlResolvedStyle& AStyle) {
  return AStyle.BorderWidth > 0 && AStyle.BorderEdges.Contains(hbeTop) && AStyle.BorderEdges.Contains(hbeRight) &&
         AStyle.BorderEdges.Contains(hbeBottom) && AStyle.BorderEdges.Contains(hbeLeft);
}

bool FindButton(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* AStylesheet,
                THtmlButton& AButton) {
  return Find(ANode, AParentStyle, AStylesheet, AButton, 0);
}

bool IsButtonLink(const THtmlNode* ALink, const THtmlResolvedStyle& ALinkStyle, const THtmlResolvedStyle& AParentStyle,
                  THtmlCssStylesheet* AStylesheet) {
  if (!IsTag(ALink, u"a") || ALink->Attr(u"href").empty() || CountDescendantTags(ALink, u"img", 1) > 0) return false;
  if (Label(ALink, ALinkStyle).empty()) return false;
  const THtmlResolvedStyle& p = AParentStyle;
  const THtmlResolvedStyle& l = ALinkStyle;
  // The frame of a cell in a table of several rows is the table's grid, drawn round every cell,
  // not a button's: a plain link in such a cell stays text.
  const THtmlNode* parent = ALink->Parent;
  const bool gridCell = parent && zef::html::detail::IsCellTag(parent) && NearestTable(parent) &&
                        CountDescendantTags(NearestTable(parent), u"tr", 3) >= 3;
  if ((HasFrame(p) && !gridCell) || (p.HeightPx > 0 && p.TextAlign == mtaCenter)) return true;
  if (IsBoxed(l) || l.PaddingLeft > 0 || l.PaddingTop > 0 || l.PaddingRight > 0 || l.PaddingBottom > 0) return true;
  THtmlCtaCell cta;
  if (FindCtaCell(ALink, AStylesheet, cta)) return true;
  return HasClassWord(ALink, {u"button", u"cta"});
}

bool IsPlainCellLink(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle, THtmlCssStylesheet* AStylesheet) {
  const THtmlNode* link = FirstLinkBelow(ACell);
  if (!link || HasClassWord(link, {u"button", u"cta"})) return false;
  // Plain phrasing elements that paint nothing may stand between the cell and its link, and so may
  // a small table round the link or a plain block: they hold the link's line as the cell would.
  int32_t between = 0;
  for (const THtmlNode* n = link->Parent; n != ACell; n = n->Parent, ++between) {
    if (!n || between >= 8) return false;
    if (IsTag(n, u"table") ? IsSmallButtonTable(n)
                           : AsciiMatchText(n->TagName, {u"td", u"th", u"tr", u"tbody", u"thead", u"tfoot"}))
      continue;
    const bool block = AsciiMatchText(n->TagName, {u"div", u"p"});
    if (!block && !AsciiMatchText(n->TagName, {u"span", u"font", u"b", u"strong", u"i", u"em", u"u", u"small", u"big"}))
      return false;
    const THtmlResolvedStyle ns = OwnStyle(n, AStylesheet);
    if (PaintsBox(ns) || ns.HasLinearGradient || ns.Display != (block ? mdBlock : mdInline) || ns.IsInlineBlock ||
        ns.FloatKind != mfNone)
      return false;
  }
  // The fill, frame or shadow of the cell or table is their own box, round the link's line.
  if (!NearestTable(ACell->Parent)) return false;
  std::optional<THtmlResolvedStyle> scratch;
  const THtmlResolvedStyle& l = ResolveHtmlNodeStyleRef(link, ACellStyle, AStylesheet, scratch);
  const bool own = IsBoxed(l) || l.HasLinearGradient || l.PaddingLeft > 0 || l.PaddingTop > 0 || l.PaddingRight > 0 ||
                   l.PaddingBottom > 0;
  return own && l.Display == mdInline && !l.IsInlineBlock;
}

bool OuterBoxShowsRoundLink(const THtmlResolvedStyle& ALink, const THtmlResolvedStyle& ATable,
                            const THtmlResolvedStyle& ACell) {
  const bool linkFill = ALink.BackgroundColor != 0 || !TrimmedView(ALink.BackgroundImageUrl).empty();
  if (!ALink.IsInlineBlock || !(linkFill || ALink.BorderWidth > 0)) return false;
  const auto framed = [](const THtmlResolvedStyle& S) { return S.BorderWidth > 0 && std::isfinite(S.BorderWidth); };
  if (framed(ATable) || framed(ACell) || ATable.HasShadow || ACell.HasShadow) return true;
  const auto padded = [](const THtmlResolvedStyle& S) {
    return S.PaddingLeft > 0 || S.PaddingTop > 0 || S.PaddingRight > 0 || S.PaddingBottom > 0;
  };
  const auto showsFill = [&](const THtmlResolvedStyle& S) {
    return (S.BackgroundColor >> 24) != 0 && S.BackgroundColor != ALink.BackgroundColor;
  };
  return (showsFill(ACell) && padded(ACell)) || (showsFill(ATable) && (padded(ACell) || padded(ATable)));
}

bool IsSmallButtonTable(const THtmlNode* ATable) {
  if (!IsTag(ATable, u"table") || CountDescendantTags(ATable, u"table", 2) > 0) return false;
  const int32_t rows = CountDescendantTags(ATable, u"tr", 3);
  const int32_t cells = CountDescendantTags(ATable, u"td", 3) + CountDescendantTags(ATable, u"th", 3);
  const bool shape = cells < 3 && rows < 2;
  if (IsPresentationTable(ATable)) return shape;
  return CountDescendantTags(ATable, u"a", 5) == 1 && CountDescendantTags(ATable, u"img", 5) == 0 &&
         TrimmedView(zl::NodeTextContent(ATable)).size() <= 64 && shape;
}

bool HasBoxHints(const THtmlNode* AElement) {
  if (!AElement) return false;
  const u16string style = AsciiLowerText(AElement->Attr(u"style"));
  return !AElement->Attr(u"bgcolor").empty() || !AElement->Attr(u"background").empty() ||
         ContainsAnyLowerText(style, {u"background", u"border", u"box-shadow"}) || !AElement->Attr(u"class").empty() ||
         !AElement->Attr(u"id").empty();
}

bool FindCtaCell(const THtmlNode* ANode, THtmlCssStylesheet* AStylesheet, THtmlCtaCell& ACta) {
  ACta = THtmlCtaCell{};
  if (!ANode) return false;
  const THtmlNode* table = NearestTable(ANode);
  const THtmlNode* from = ANode->Parent;
  if (table == ANode) table = NearestTable(ANode->Parent);
  const THtmlNode* cell = nullptr;  // the highest cell met so far on the climb
  for (size_t examined = 0; table && examined < kHtmlMaxNesting; ++examined) {
    for (const THtmlNode* n = from; n && n != table; n = n->Parent)
      if (zef::html::detail::IsCellTag(n)) cell = n;
    if (cell) {
      ACta.TableStyle = OwnStyle(table, AStylesheet);
      ACta.CellStyle = ResolveHtmlNodeStyle(cell, ACta.TableStyle, AStylesheet);
      if (ACta.CellStyle.HeightPx <= 0 && !cell->Attr(u"height").empty())
        ACta.CellStyle.HeightPx = ParseCssPixelLength(cell->Attr(u"height"), 0);
      const THtmlResolvedStyle& ts = ACta.TableStyle;
      const THtmlResolvedStyle& cs = ACta.CellStyle;
      const bool boxed = (IsBoxed(ts) || IsBoxed(cs)) && (HasBoxHints(table) || HasBoxHints(cell));
      if (boxed && CountDescendantTags(cell, u"a", 8) == 1 && CountDescendantTags(cell, u"img", 8) == 0 &&
          IsShortLabel(Label(cell, cs))) {
        const bool accept = HasFrame(ts) || HasFrame(cs) ||
                            (IsSmallButtonTable(table) &&
                             (cs.TextAlign == mtaCenter || HasClassWord(table, {u"button", u"cta"})));
        if (accept) {
          ACta.Table = table;
          ACta.Cell = cell;
          return true;
        }
      }
    }
    from = table->Parent;
    table = NearestTable(table->Parent);
  }
  return false;
}

bool FindLinkWrappedButtonTable(const THtmlNode* ALink, THtmlCssStylesheet* AStylesheet, const THtmlNode*& ATable,
                                const THtmlNode*& ACell) {
  ATable = ACell = nullptr;
  if (!ALink || ALink->Kind != hnElement) return false;
  const u16string href = ALink->Attr(u"href");
  if (href.empty() || OwnStyle(ALink, AStylesheet).WidthPercent <= 0) return false;
  int32_t hits = 0;
  const THtmlNode* hitTable = nullptr;
  const THtmlNode* hitCell = nullptr;
  struct TItem {
    const THtmlNode* Node;
    int32_t Depth;
  };
  std::vector<TItem> stack{{ALink, 0}};
  while (!stack.empty() && hits < 2) {
    const TItem it = stack.back();
    stack.pop_back();
    const THtmlNode* n = it.Node;
    if (n != ALink && IsTag(n, u"table")) {
      const THtmlNode* cell = nullptr;
      if (IsSmallButtonTable(n) && CountDescendantTags(n, u"img", 1) == 0 && TryGetSoleCell(n, cell) &&
          LinksShareHref(cell, href)) {
        const THtmlResolvedStyle ts = OwnStyle(n, AStylesheet);
        std::optional<THtmlResolvedStyle> csScratch;
        const THtmlResolvedStyle& cs = ResolveHtmlNodeStyleRef(cell, ts, AStylesheet, csScratch);
        if (IsShortLabel(Label(cell, cs)) && (IsBoxed(ts) || IsBoxed(cs))) {
          if (++hits == 1) {
            hitTable = n;
            hitCell = cell;
          }
          continue;
        }
      }
    }
    if (it.Depth >= 6) continue;
    for (auto c = n->Children.rbegin(); c != n->Children.rend(); ++c)
      if ((*c)->Kind == hnElement) stack.push_back({c->get(), it.Depth + 1});
  }
  if (hits != 1) return false;
  ATable = hitTable;
  ACell = hitCell;
  return true;
}

void AdoptCtaWidth(const THtmlResolvedStyle& ATableStyle, const THtmlResolvedStyle& ACellStyle,
                   THtmlResolvedStyle& AStyle) {
  if (ATableStyle.WidthPercent > 0) {
    AStyle.WidthPx = 0;
    AStyle.WidthPercent = ATableStyle.WidthPercent;
  } else if (ATableStyle.WidthPx > 0) {
    AStyle.WidthPx = ATableStyle.WidthPx;
    AStyle.WidthPercent = 0;
  } else if (ACellStyle.WidthPx > 0) {
    AStyle.WidthPx = ACellStyle.WidthPx;
    if (ACellStyle.BoxSizingKind == mbxContentBox)
      AStyle.WidthPx += ACellStyle.PaddingLeft + ACellStyle.PaddingRight + 2 * std::max(0.0f, ACellStyle.BorderWidth);
    AStyle.WidthPercent = 0;
  } else {
    return;
  }
  AStyle.BoxSizingKind = mbxBorderBox;
}

// A table's height is its border box's: its one row takes what the table's frame and spacing
// leave, so its one cell's content is at least that less the cell's paddings and border.
static void KeepTableHeightInCtaCell(const THtmlNode* ATable, const THtmlNode* ACell, const THtmlResolvedStyle& T,
                                     const THtmlResolvedStyle& C, THtmlResolvedStyle& AOut) {
  const THtmlNode* sole = nullptr;
  if (!(T.HeightPx > 0) || !std::isfinite(T.HeightPx) || !TryGetSoleCell(ATable, sole) || sole != ACell) return;
  const auto px = [](float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0f; };
  const float tablePad = T.BorderCollapse ? 0.0f : px(T.PaddingTop) + px(T.PaddingBottom);
  const float frame = StyleBorderSideWidth(T, hbeTop) + StyleBorderSideWidth(T, hbeBottom) + tablePad +
                      2 * px(ResolveTableRowSpacing(ATable, T)) + px(C.PaddingTop) + px(C.PaddingBottom) +
                      StyleBorderSideWidth(C, hbeTop) + StyleBorderSideWidth(C, hbeBottom);
  const float content = std::min(T.HeightPx, 10000.0f) - frame;
  if (content > AOut.HeightPx) AOut.HeightPx = content;
}

void ApplyCtaCellStyle(const THtmlNode* ALink, THtmlCssStylesheet* AStylesheet, THtmlResolvedStyle& AStyle) {
  if (!IsTag(ALink, u"a")) return;
  const THtmlNode* table = NearestTable(ALink);
  const THtmlNode* cell = nullptr;
  if (table && IsSmallButtonTable(table)) cell = InnerCellBelow(ALink, table);
  if (!cell && !FindLinkWrappedButtonTable(ALink, AStylesheet, table, cell)) return;
  const THtmlResolvedStyle ts = OwnStyle(table, AStylesheet);
  std::optional<THtmlResolvedStyle> csScratch;
  const THtmlResolvedStyle& cs = ResolveHtmlNodeStyleRef(cell, ts, AStylesheet, csScratch);
  const THtmlResolvedStyle ls = OwnStyle(ALink, AStylesheet);
  THtmlResolvedStyle out = MergeContainerStyle(ts, cs);
  KeepTableHeightInCtaCell(table, cell, ts, WithTableAttributeFrame(table, cell, cs), out);
  AdoptCtaWidth(ts, cs, out);
  THtmlCtaCell outer;
  if (FindCtaCell(ALink, AStylesheet, outer) && outer.Table != table) {
    out = MergeContainerStyle(MergeContainerStyle(outer.TableStyle, outer.CellStyle), out);
    if (outer.Table->Attr(u"width").empty() && outer.TableStyle.WidthPx <= 0 && outer.TableStyle.WidthPercent <= 0) {
      out.WidthPx = out.WidthPercent = 0;
      if (HasNoWidth(ls)) AStyle.WidthPx = AStyle.WidthPercent = 0;
    }
  }
  const bool hasOwnWidth = ls.WidthPx > 0 || ls.WidthPercent > 0;
  const bool inlineBoxed = ls.IsInlineBlock && !hasOwnWidth && PaintsBox(ls);
  // The table's margins are placed where the table is laid out (or taken as an inset of the cell
  // round it): taken in here as well, they counted twice round a link that keeps this style and not
  // at all round one whose look replaces it.
  const float margins[] = {AStyle.MarginLeft, AStyle.MarginTop, AStyle.MarginRight, AStyle.MarginBottom};
  AStyle = MergeContainerStyle(out, AStyle);
  AStyle.MarginLeft = margins[0];
  AStyle.MarginTop = margins[1];
  AStyle.MarginRight = margins[2];
  AStyle.MarginBottom = margins[3];
  if (ls.WidthPercent > 0) {
    AStyle.WidthPx = 0;
    AStyle.WidthPercent = ls.WidthPercent;
    AStyle.BoxSizingKind = mbxBorderBox;
  }
  // The cell's height is that of its box: a link of vertical paddings of its own fills it with
  // them, and its content area is at least what is left (a label that needs more makes it taller).
  const float linkPadding = std::max(0.0f, ls.PaddingTop) + std::max(0.0f, ls.PaddingBottom);
  if (AStyle.HeightPx <= 0 && out.HeightPx > 0 && linkPadding > 0 && ls.HeightPx <= 0 && ls.MinHeightPx <= 0)
    AStyle.MinHeightPx = std::max(0.0f, out.HeightPx - linkPadding);
  else if (AStyle.HeightPx <= 0)
    AStyle.HeightPx = out.HeightPx;
  if (AStyle.MinHeightPx <= 0) AStyle.MinHeightPx = out.MinHeightPx;
  // A label shorter than the cell's box sits where the cell's vertical alignment puts it.
  if (AStyle.VerticalAlign == mvaUnset && (out.HeightPx > 0 || out.MinHeightPx > 0))
    AStyle.VerticalAlign = ResolveCellVerticalAlign(cell, AStylesheet);
  if (inlineBoxed) {
    AStyle.WidthPx = AStyle.WidthPercent = 0;
  } else if (!hasOwnWidth && (out.WidthPx > 0 || out.WidthPercent > 0)) {
    AStyle.WidthPx = out.WidthPx;
    AStyle.WidthPercent = out.WidthPercent;
    AStyle.BoxSizingKind = mbxBorderBox;
  }
}

void AdoptButtonTextStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                          THtmlCssStylesheet* AStylesheet, THtmlResolvedStyle& AStyle) {
  bool roomAdded = false;
  if (ANode) AdoptText(ANode, AParentStyle, AStylesheet, AStyle, 0, roomAdded);
}

namespace uHtmlViewerLayout_Buttons {

// The framing table of a button link with its own style: the call-to-action cell's, else the
// small button table around the link.
bool FramingTable(const THtmlNode* ALink, THtmlCssStylesheet* ASheet, const THtmlNode*& ATable,
                  THtmlResolvedStyle& AStyle) {
  THtmlCtaCell cta;
  if (FindCtaCell(ALink, ASheet, cta)) {
    ATable = cta.Table;
    AStyle = cta.TableStyle;
    return true;
  }
  ATable = NearestSmallButtonTable(ALink);
  if (!ATable) return false;
  AStyle = OwnStyle(ATable, ASheet);
  return true;
}

}  // namespace uHtmlViewerLayout_Buttons

// A width of "auto" (attribute or declaration) is no width: the table shrinks to its content.
bool SetsTableWidth(u16string_view AValue) {
  const u16string_view v = TrimmedView(AValue);
  return !v.empty() && !AsciiSameText(v, u"auto");
}

bool ButtonTableHasNoWidth(const THtmlNode* ALink, THtmlCssStylesheet* AStylesheet) {
  const THtmlNode* t = nullptr;
  THtmlResolvedStyle ts;
  if (!ALink || !FramingTable(ALink, AStylesheet, t, ts)) return false;
  u16string width;
  if (SetsTableWidth(t->Attr(u"width")) ||
      (TryGetInlineStyleValue(t->Attr(u"style"), u"width", width) && SetsTableWidth(width)))
    return false;
  // An automatic table is as wide as its columns: a sole cell of a width in pixels sets it.
  const THtmlNode* cell = nullptr;
  if (!TryGetSoleCell(t, cell)) return true;
  std::optional<THtmlResolvedStyle> scratch;
  return !(ResolveHtmlNodeStyleRef(cell, ts, AStylesheet, scratch).WidthPx > 0);
}

bool ButtonTableHasExplicitWidth(const THtmlNode* ALink, THtmlCssStylesheet* AStylesheet) {
  const THtmlNode* t = nullptr;
  THtmlResolvedStyle ts;
  if (!ALink || !FramingTable(ALink, AStylesheet, t, ts)) return false;
  if (ts.WidthPx > 0 || ts.WidthPercent > 0 || SetsTableWidth(t->Attr(u"width"))) return true;
  u16string width;
  return TryGetInlineStyleValue(t->Attr(u"style"), u"width", width) && SetsTableWidth(width);
}

bool LinksShareHref(const THtmlNode* ANode, u16string_view AHref) {
  if (!ANode || TrimmedView(AHref).empty()) return false;
  bool any = false;
  bool differs = false;
  WalkNodes(ANode, [&](const THtmlNode* n) {
    if (IsTag(n, u"a") && !n->Attr(u"href").empty()) {
      any = true;
      if (!SameHref(n->Attr(u"href"), AHref)) differs = true;
    }
    return differs ? -1 : 1;
  });
  return any && !differs;
}

bool IsSoleLinkContent(const THtmlNode* ANode) {
  if (!ANode || CountDescendantTags(ANode, u"a", 8) != 1 || CountDescendantTags(ANode, u"img", 8) != 0) return false;
  bool text = false;
  WalkNodes(ANode, [&](const THtmlNode* n) {
    if (n->Kind == hnText) {
      u16string t = ReplaceNbspReferences(n->Text);
      std::replace(t.begin(), t.end(), u'\u00A0', u' ');
      text = !TrimmedView(t).empty();
      return text ? -1 : 0;
    }
    if (n != ANode && n->Kind == hnElement && AsciiMatchText(n->TagName, {u"a", u"style", u"script"})) return 0;
    return 1;
  });
  return !text;
}

// ---- Button cells ----

bool CountSameHrefLinks(const THtmlNode* ANode, THtmlCssStylesheet* AStylesheet, int32_t& ACount,
                        bool& AAnyPercentWidth) {
  ACount = 0;
  AAnyPercentWidth = false;
  if (!ANode) return false;
  u16string first;
  bool differs = false;
  WalkNodes(ANode, [&](const THtmlNode* n) {
    if (!IsTag(n, u"a") || n->Attr(u"href").empty()) return 1;
    const u16string href = n->Attr(u"href");
    if (ACount > 0 && !SameHref(href, first)) {
      differs = true;
      return -1;
    }
    if (ACount == 0) first = href;
    ++ACount;
    if (OwnStyle(n, AStylesheet).WidthPercent > 0) AAnyPercentWidth = true;
    return 1;
  });
  return ACount > 0 && !differs;
}

u16string TextOutsideLinks(const THtmlNode* ANode) {
  u16string out;
  if (!ANode) return out;
  WalkNodes(ANode, [&](const THtmlNode* n) {
    if (n->Kind == hnText) {
      out += n->Text;
      return 0;
    }
    return IsTag(n, u"a") ? 0 : 1;
  });
  return out;
}

void CollectLinkLineHeights(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet,
                            bool& ASeenLink, float& ALineHeightBefore, float& ALineHeightAfter) {
  bool open = ASeenLink;
  if (ANode) CollectLines(ANode, AStyle, AStylesheet, ASeenLink, open, ALineHeightBefore, ALineHeightAfter, 0);
}

bool IsButtonContainer(const THtmlNode* ANode) {
  int32_t seen = 0;
  for (const THtmlNode* n = ANode; n && seen < 12; n = n->Parent, ++seen) {
    if (n->Kind != hnElement) continue;
    const u16string key = AsciiLowerText(n->Attr(u"class")) + u" " + AsciiLowerText(n->Attr(u"id"));
    if (ContainsAnyLowerText(key, {u"cta-button-container", u"button-container", u"button-wrapper"})) return true;
  }
  return false;
}

bool SpansFullTableWidth(const THtmlNode* ACell) {
  if (!zef::html::detail::IsCellTag(ACell)) return false;
  const auto spanOf = [](const THtmlNode* c) -> int64_t {
    int32_t v = 1;
    if (!zl::detail::TryReadAttributeInteger(c->Attr(u"colspan"), v) || v <= 0) v = 1;
    return v;
  };
  const THtmlNode* cell = ACell;
  for (int32_t level = 0; level < 16; ++level) {
    const THtmlNode* table = NearestTable(cell);
    if (!table) return true;
    int64_t widest = 0;
    WalkNodes(table, [&](const THtmlNode* n) {
      if (n != table && IsTag(n, u"table")) return 0;
      if (!IsTag(n, u"tr")) return 1;
      int64_t sum = 0;
      for (const auto& c : n->Children)
        if (zef::html::detail::IsCellTag(c.get())) sum += spanOf(c.get());
      widest = std::max(widest, sum);
      return 0;
    });
    if (widest > 1 && spanOf(cell) < widest) return false;
    cell = NearestTableCell(table->Parent);
    if (!cell) return true;
  }
  return true;
}

bool IsButtonCell(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle, THtmlCssStylesheet* AStylesheet,
                  float& ALineHeightBefore, float& ALineHeightAfter) {
  ALineHeightBefore = ALineHeightAfter = 0;
  if (!ACell) return false;
  const int32_t tables = CountDescendantTags(ACell, u"table", 3);
  const int32_t rows = CountDescendantTags(ACell, u"tr", 4);
  const int32_t cells = CountDescendantTags(ACell, u"td", 4) + CountDescendantTags(ACell, u"th", 4);
  const int32_t images = CountDescendantTags(ACell, u"img", 2);
  int32_t links = 0;
  bool anyPercent = false;
  const bool sameHref = CountSameHrefLinks(ACell, AStylesheet, links, anyPercent);
  // A button is one link, or two in a nested table: a cell of no or more links is none, and its
  // text and lines need no reading (most cells of a data table).
  if (links < 1 || links > 2) return false;
  const size_t textLength = NormalizeNodeRunText(ACell, ACellStyle).size();
  bool seenLink = false;
  CollectLinkLineHeights(ACell, ACellStyle, AStylesheet, seenLink, ALineHeightBefore, ALineHeightAfter);
  if (rows > 2 || cells > 2 || images != 0 || !sameHref || textLength > 64) return false;
  const bool shape = (tables <= 1 && links == 1) || (tables == 2 && links == 2 && anyPercent &&
                                                     IsButtonContainer(ACell) && SpansFullTableWidth(ACell));
  return shape && CaptionText(TextOutsideLinks(ACell), ACellStyle).empty();
}

bool HasStyledLinkTo(const THtmlNode* ANode, u16string_view AHref, THtmlCssStylesheet* AStylesheet) {
  if (!ANode) return false;
  bool found = false;
  WalkNodes(ANode, [&](const THtmlNode* n) {
    if (!IsTag(n, u"a")) return 1;
    if (!TrimmedView(AHref).empty() && !SameHref(n->Attr(u"href"), AHref)) return 1;
    const THtmlResolvedStyle s = OwnStyle(n, AStylesheet);
    found = s.BackgroundColor != 0 || s.HasLinearGradient || !TrimmedView(s.BackgroundImageUrl).empty();
    return found ? -1 : 0;
  });
  return found;
}

// The first link below the cell, in document order.
static const THtmlNode* FirstLinkBelow(const THtmlNode* ACell) {
  const THtmlNode* link = nullptr;
  WalkNodes(ACell, [&](const THtmlNode* n) {
    if (n->Kind != hnElement) return 0;
    if (n != ACell && IsTag(n, u"a")) {
      link = n;
      return -1;
    }
    return 1;
  });
  return link;
}

THtmlButtonInsets ButtonInnerInsets(const THtmlNode* ACell, THtmlCssStylesheet* AStylesheet, bool ABorders) {
  THtmlButtonInsets r;
  const THtmlNode* link = FirstLinkBelow(ACell);
  // The link's own cell frames the label; the cells further out pad the button as the tables'
  // margins do (a wrapper cell of 10 px paddings inside a layout cell lost them both).
  const THtmlNode* frame = link ? NearestTableCell(link->Parent) : nullptr;
  // A link that paints its own box is the button; its cell is one more padded wrapper.
  if (link) {
    std::optional<THtmlResolvedStyle> linkScratch;
    const THtmlResolvedStyle& ls = ResolveOwnHtmlNodeStyleRef(link, AStylesheet, linkScratch);
    if (ls.IsInlineBlock && (ls.BackgroundColor != 0 || !TrimmedView(ls.BackgroundImageUrl).empty() ||
                             HasFullBorder(ls) || ls.HasShadow))
      frame = nullptr;
  }
  const auto px = [](float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0f; };
  for (const THtmlNode* n = link ? link->Parent : nullptr; n && n != ACell; n = n->Parent) {
    const bool table = IsTag(n, u"table");
    if (!table && (n == frame || !zef::html::detail::IsCellTag(n))) continue;
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& s = ResolveOwnHtmlNodeStyleRef(n, AStylesheet, scratch);
    if (table) {
      // The table's spacing stands round its cells inside its box, and inside its padding,
      // which a table of collapsed borders has none of.
      const float column = px(ResolveTableCellSpacing(n, s)), row = px(ResolveTableRowSpacing(n, s));
      const bool padded = !s.BorderCollapse;
      r.Left += (s.MarginLeftAuto ? 0 : px(s.MarginLeft)) + column + (padded ? px(s.PaddingLeft) : 0);
      r.Right += (s.MarginRightAuto ? 0 : px(s.MarginRight)) + column + (padded ? px(s.PaddingRight) : 0);
      r.Top += px(s.MarginTop) + row + (padded ? px(s.PaddingTop) : 0);
      r.Bottom += px(s.MarginBottom) + row + (padded ? px(s.PaddingBottom) : 0);
      continue;
    }
    r.Left += px(s.PaddingLeft);
    r.Right += px(s.PaddingRight);
    r.Top += px(s.PaddingTop);
    r.Bottom += px(s.PaddingBottom);
    if (ABorders && s.BorderWidth > 0) {
      r.Left += BorderEdgeWidth(s, hbeLeft);
      r.Right += BorderEdgeWidth(s, hbeRight);
      r.Top += BorderEdgeWidth(s, hbeTop);
      r.Bottom += BorderEdgeWidth(s, hbeBottom);
    }
  }
  return r;
}

// How the cell's sole link is placed by what stands between them: a table that places itself
// (align, auto side margins), else the innermost text-align of a block around the link (a
// centre element, a centred div), as an inline box follows its containing block. A table that
// shrinks to its content cancels the text-align inside it; above a table only a centre element
// or an align attribute counts (the cell's own too), while no declaration replaced it, as those
// also centre the table. mtaAuto for none.
THtmlTextAlign InnerButtonTableAlign(const THtmlNode* ACell, THtmlCssStylesheet* AStylesheet) {
  const THtmlNode* link = FirstLinkBelow(ACell);
  THtmlTextAlign inherited = mtaAuto;
  bool belowTable = true;
  for (const THtmlNode* n = link ? link->Parent : nullptr; n; n = n->Parent) {
    // The cell's own alignment places a link that lies straight in it (the caller's part), but
    // it also places a table between them, as an align attribute centres block children.
    if (n == ACell && belowTable) break;
    if (!IsTag(n, u"table")) {
      if (inherited == mtaAuto && n->Kind == hnElement &&
          (belowTable || IsTag(n, u"center") || !TrimmedView(n->Attr(u"align")).empty())) {
        std::optional<THtmlResolvedStyle> scratch;
        const THtmlResolvedStyle& s = ResolveOwnHtmlNodeStyleRef(n, AStylesheet, scratch);
        // Above a table, a text-align declaration that replaced the centring places only lines.
        const THtmlTextAlign a = belowTable || s.TextAlignFromAlignAttribute ? s.TextAlign : mtaAuto;
        if (a == mtaCenter || a == mtaRight || a == mtaLeft) inherited = a;
      }
      if (n == ACell) break;
      continue;
    }
    belowTable = false;
    const u16string align = AsciiLowerText(TrimmedView(n->Attr(u"align")));
    if (align == u"center") return mtaCenter;
    if (align == u"right") return mtaRight;
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& s = ResolveOwnHtmlNodeStyleRef(n, AStylesheet, scratch);
    if (s.MarginLeftAuto) return s.MarginRightAuto ? mtaCenter : mtaRight;
    // Its auto end margin holds it at the start, whatever the align of the cells round it.
    if (s.MarginRightAuto) return mtaLeft;
    if (s.WidthPercent < 99.5f) inherited = mtaAuto;
  }
  return inherited;
}

bool FillButtonCellChrome(THtmlLayoutCell& ACell, const THtmlNode* ACellNode, const THtmlResolvedStyle& ACellStyle,
                          THtmlCssStylesheet* AStylesheet, float ALineHeightBefore, float ALineHeightAfter) {
  THtmlButton button;
  if (!FindButton(ACellNode, ACellStyle, AStylesheet, button)) return false;
  const THtmlResolvedStyle& b = button.Style;
  THtmlLayoutCell& c = ACell;
  // What stands between the cell and the button places it, else the cell's alignment; the
  // button's own text-align, which replaces the cell's below, only places its label in it.
  const THtmlTextAlign inner = InnerButtonTableAlign(ACellNode, AStylesheet);
  c.InlineChromeAlign = inner != mtaAuto ? inner : c.Align;
  if (c.InlineChromeAlign == mtaAuto) c.InlineChromeAlign = mtaLeft;
  // A button cell further in places its label in the chrome by its own alignment (middle unless
  // it says otherwise), not by the outer cell's.
  if (const THtmlNode* own = button.Node ? NearestTableCell(button.Node->Parent) : nullptr; own && own != ACellNode)
    c.InlineChromeVerticalAlign = ResolveCellVerticalAlign(own, AStylesheet);
  c.HasInlineChrome = true;
  const THtmlNode* table = NearestTable(ACellNode->Parent);
  const bool sameSurface = table && ResolveHtmlNodeStyle(table, ACellStyle, AStylesheet).WidthPercent >= 95 &&
                           c.BackgroundColor != 0 && b.BackgroundColor == c.BackgroundColor;
  const u16string href(TrimmedView(button.Href));
  if (c.BackgroundColor == 0) c.InlineChromeUsesCellSurface = false;
  else if (HasStyledLinkTo(ACellNode, href, AStylesheet) && !sameSurface) c.InlineChromeUsesCellSurface = false;
  else c.InlineChromeUsesCellSurface = !button.InlineBlock || sameSurface;
  // A link without a box of its own in this very cell is framed by the cell: the chrome took the
  // cell's paddings as its own, so they are not a second time the room around it.
  const bool cellIsChrome = !button.OwnPadding && button.Node && NearestTableCell(button.Node->Parent) == ACellNode;
  // The cells and tables between this cell and the button pad it as well, their borders too.
  const THtmlButtonInsets around = ButtonInnerInsets(ACellNode, AStylesheet, true);
  c.InlineChromeOuterInsetLeft = (cellIsChrome ? 0 : c.PaddingLeft) + around.Left;
  c.InlineChromeOuterInsetTop = (cellIsChrome ? 0 : c.PaddingTop) + around.Top + ALineHeightBefore;
  c.InlineChromeOuterInsetRight = (cellIsChrome ? 0 : c.PaddingRight) + around.Right;
  c.InlineChromeOuterInsetBottom = (cellIsChrome ? 0 : c.PaddingBottom) + around.Bottom + ALineHeightAfter;
  c.Text = StripLineEnds(button.Text);
  c.LinkHref = href;
  c.NoWrapText = true;
  const TAlphaColor cellFill = c.BackgroundColor;
  const bool buttonFurtherIn = button.Node && NearestTableCell(button.Node->Parent) != ACellNode;
  if (b.BackgroundColor != 0) c.BackgroundColor = b.BackgroundColor;
  if (b.HasLinearGradient) {
    c.HasLinearGradient = true;
    c.LinearGradientAngleDeg = b.LinearGradientAngleDeg;
    c.LinearGradientStops = b.LinearGradientStops.Items();
  }
  if (!TrimmedView(b.BackgroundImageUrl).empty()) c.BackgroundImageUrl = b.BackgroundImageUrl;
  if (b.FontColor != 0) c.FontColor = b.FontColor;
  if (!TrimmedView(b.FontFamily).empty()) c.FontFamily = b.FontFamily;
  if (b.FontSize > 0) c.FontSize = b.FontSize;
  if (b.LineHeight > 0) c.LineHeight = b.LineHeight;
  if (std::fabs(b.LetterSpacing) > 0.01f) c.LetterSpacing = b.LetterSpacing;
  if (std::fabs(b.WordSpacing) > 0.01f) c.WordSpacing = b.WordSpacing;
  if (b.WordBreakKind != mwbNormal) c.WordBreakKind = b.WordBreakKind;
  if (b.OverflowWrapKind != mowNormal) c.OverflowWrapKind = b.OverflowWrapKind;
  if (b.TextTransform != mttNone) c.TextTransform = b.TextTransform;
  if (b.TextDirection != THtmlTextDirectionKind{}) c.TextDirection = b.TextDirection;
  if (b.UnicodeBidiKind != mubNormal) c.UnicodeBidiKind = b.UnicodeBidiKind;
  c.PreserveWhitespace = c.PreserveWhitespace || b.PreserveWhitespace;
  c.PreserveLineBreaks = c.PreserveLineBreaks || b.PreserveLineBreaks;
  c.NoWrapText = c.NoWrapText || b.NoWrapText;
  c.Bold = c.Bold || b.Bold;
  if (const uint8_t w = HtmlFontWeightClass(b); w && b.Bold == c.Bold) c.WeightClass = w;
  c.Italic = c.Italic || b.Italic;
  c.Underline = c.Underline || b.Underline;
  c.StrikeThrough = c.StrikeThrough || b.StrikeThrough;
  c.HasShadow = c.HasShadow || b.HasShadow;
  c.SectionKind = mlsCta;
  c.PaddingLeft = c.InlineChromeOuterInsetLeft;
  c.PaddingTop = c.InlineChromeOuterInsetTop;
  c.PaddingRight = c.InlineChromeOuterInsetRight;
  c.PaddingBottom = c.InlineChromeOuterInsetBottom;
  if (b.BorderWidth > 0) {
    c.BorderColor = b.BorderColor;
    c.BorderWidth = b.BorderWidth;
    c.BorderDashed = b.BorderDashed;
    c.BorderEdges = b.BorderEdges;
    c.BorderSideWidths = b.BorderSideWidths;
    c.BorderSideColors = b.BorderSideColors;
  }
  if (b.BorderRadius > 0) c.BorderRadius = b.BorderRadius;
  // A link of a box of its own inside the table's or cell's: the chrome is the link's box alone.
  if (button.Node && IsTag(button.Node, u"a")) {
    std::optional<THtmlResolvedStyle> ownScratch;
    const THtmlResolvedStyle& own = ResolveOwnHtmlNodeStyleRef(button.Node, AStylesheet, ownScratch);
    if (LinkInsideOtherBox(button.Node, own, AStylesheet)) {
      c.BorderRadius = b.BorderRadius;
      c.BorderCornerRadii = b.BorderCornerRadii;
    }
  }
  if (b.TextAlign != mtaAuto) c.Align = b.TextAlign;
  // A width the cell takes from a table or link inside it is its content's, not a declared
  // column width: a 100 % button table made the column a 100 % column and squeezed the fixed
  // gutter columns beside it to their text.
  const bool contentWidth = ACellStyle.WidthPx <= 0 && ACellStyle.WidthPercent <= 0 && button.Node &&
                            NearestTableCell(button.Node->Parent) != ACellNode;
  if (!contentWidth) {
    if (b.WidthPx > 0) c.WidthPx = b.WidthPx;
    if (b.WidthPercent > 0) c.WidthPercent = b.WidthPercent;
  } else if (b.WidthPx > 0 || (b.WidthPercent > 0 && b.WidthPercent < 100)) {
    // A button narrower than the cell is a box of its own in it, not the cell's surface.
    c.InlineChromeUsesCellSurface = false;
  }
  if (b.HeightPx > 0) c.HeightPx = std::max(c.HeightPx, b.HeightPx);
  c.InlineChromeWidthPx = b.WidthPx;
  if (b.WidthPx > 0 && b.BoxSizingKind == mbxContentBox)
    c.InlineChromeWidthPx += b.PaddingLeft + b.PaddingRight + BorderEdgeWidth(b, hbeLeft) + BorderEdgeWidth(b, hbeRight);
  c.InlineChromeWidthPercent = b.WidthPercent;
  c.InlineChromeWidthAuto = !(c.InlineChromeWidthPx > 0) && !(c.InlineChromeWidthPercent > 0);
  c.InlineChromePaddingLeft = b.PaddingLeft;
  c.InlineChromePaddingTop = b.PaddingTop;
  c.InlineChromePaddingRight = b.PaddingRight;
  c.InlineChromePaddingBottom = b.PaddingBottom;
  if (button.InlineBlock) {
    // The chrome shrinks to its label.
    c.InlineChromeWidthPx = 0;
    c.InlineChromeWidthPercent = 0;
    c.InlineChromeWidthAuto = true;
  }
  if (b.MinWidthPx > 0) c.MinWidthPx = b.MinWidthPx;
  if (b.MinWidthPercent > 0) c.MinWidthPercent = b.MinWidthPercent;
  if (b.MaxWidthPx > 0) c.MaxWidthPx = b.MaxWidthPx;
  if (b.MaxWidthPercent > 0) c.MaxWidthPercent = b.MaxWidthPercent;
  // A cell that holds the button's table is filled as a whole, round the button's box.
  if (buttonFurtherIn && !c.InlineChromeUsesCellSurface && (cellFill >> 24) != 0 && !c.HasLinearGradient) {
    c.InlineChromeCellFill = cellFill;
    c.InlineChromeCellFillRadius = std::max(0.0f, ACellStyle.BorderRadius);
  }
  c.IsDivider = false;
  c.ContentHtml.clear();
  c.NestedHtml.clear();
  c.Runs.clear();
  return true;
}
