// The inline-block fallback: a container whose visible children are inline-block columns (and
// short separators between them) becomes a presentation table, one cell per item, wrapped into
// further rows where percentages pass 100 or pixel widths pass the content width.
#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/layout/uHtmlViewerDomSerialization.h"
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

struct TItem {
  const THtmlNode* Node;
  const THtmlResolvedStyle& Style;  // the active map's record, or one kept beside the items
};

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

u16string StripFirstTagSpacing(const u16string& AHtml) {
  const size_t close = AHtml.find(u'>');
  if (close == u16string::npos) return AHtml;
  const u16string head = AHtml.substr(0, close + 1);
  return TCachedRegEx::Replace(
             head,
             u"(?i)(?<=[\"';\\s])(?:padding(?:-(?:left|right|top|bottom))?|margin-(?:top|bottom))\\s*:[^;\"']*;?", u"") +
         AHtml.substr(close + 1);
}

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

u16string InlineBlockFallbackHtml(const THtmlNode* AContainer, const THtmlResolvedStyle& CS,
                                  THtmlCssStylesheet* AStylesheet, bool ALogging, float AAvailableWidth,
                                  std::unique_ptr<THtmlResolvedChildStyles>* AResolvedChildren) {
  if (!AContainer || AContainer->Kind != hnElement) return {};
  const bool logOn = ALogging && IsMailColumnContainer(AContainer);
  float contentWidth = 0;
  const float base = CS.WidthPx > 0 ? CS.WidthPx : CS.MaxWidthPx > 0 ? CS.MaxWidthPx : AAvailableWidth > 0 ? AAvailableWidth : 0;
  if (base > 0) contentWidth = base - CS.PaddingLeft - CS.PaddingRight;

  // A cheap first pass: any element child at all, and no text that rules the rewrite out.
  size_t elements = 0;
  for (const auto& c : AContainer->Children) {
    if (c->Kind == hnText && !TrimmedView(NbspAsSpace(c->Text)).empty()) return {};
    if (c->Kind == hnElement) ++elements;
  }
  // A lone column is rewritten only when the container's alignment moves it.
  if (elements < 2 && !logOn && !(elements == 1 && (CS.TextAlign == mtaCenter || CS.TextAlign == mtaRight)))
    return {};

  std::vector<TItem> items;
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
  int32_t visible = 0, inlineCount = 0, separators = 0;
  bool sized = false;
  const THtmlParentStyleScope parentScope(CS);
  for (const auto& c : AContainer->Children) {
    const THtmlNode* e = c.get();
    if (e->Kind != hnElement || e->TagName == u"style" || e->TagName == u"script") continue;
    const THtmlResolvedStyle* stored = map ? map->Find(e) : nullptr;
    const THtmlResolvedStyle& s =
        stored ? *stored : resolved.emplace_back(e, ResolveHtmlNodeStyle(e, CS, AStylesheet)).second;
    if (s.Display == mdHidden) continue;
    ++visible;
    if (s.IsInlineBlock || HasInlineBlockDeclaration(StyleText(e))) {
      ++inlineCount;
      if (s.WidthPercent > 0 || s.WidthPx > 0 || s.MaxWidthPx > 0 || s.MaxWidthPercent > 0) sized = true;
    } else if (IsShortInlineSeparator(e, s)) {
      ++separators;
    }
    // More than 48 visible items never apply: stop resolving.
    if (visible > 48) break;
    items.push_back({e, s});
  }
  const float loneShare = items.size() == 1 ? EffectivePercent(items.front().Style) : 0;
  const bool loneNarrow = visible == 1 && inlineCount == 1 && sized && loneShare > 0.5f && loneShare < 99.5f &&
                          (CS.TextAlign == mtaCenter || CS.TextAlign == mtaRight);
  if ((visible < 2 && !loneNarrow) || visible > 48) {
    if (logOn) LogFallback(AContainer, u"inlineblock fallback skip visible=" + Dec(visible));
    return {};
  }
  if (inlineCount < 2 && !loneNarrow) {
    if (logOn)
      LogFallback(AContainer, u"inlineblock fallback skip inline=" + Dec(inlineCount) + u" visible=" + Dec(visible));
    return {};
  }
  if (inlineCount + separators != visible) {
    if (logOn)
      LogFallback(AContainer,
                  u"inlineblock fallback skip mismatch inline=" + Dec(inlineCount) + u" visible=" + Dec(visible));
    return {};
  }

  bool allPercent = separators == 0;
  for (const TItem& it : items) {
    if (!allPercent) break;
    const THtmlResolvedStyle& s = it.Style;
    if (EffectivePercent(s) <= 0 || (s.WidthPx > 0 && s.WidthPercent <= 0 && s.MaxWidthPercent <= 0) ||
        (s.MaxWidthPx > 0 && s.MaxWidthPercent <= 0))
      allPercent = false;
  }

  // Percentage columns that share one line and leave room on it: the container's text-align
  // moves the line of them (centred or to the right), so the table is only as wide as they are.
  float lineShare = 0;
  for (const TItem& it : items) lineShare += EffectivePercent(it.Style);
  const bool narrowLine = sized && allPercent && lineShare > 0.5f && lineShare < 99.5f &&
                          (CS.TextAlign == mtaCenter || CS.TextAlign == mtaRight);
  const float columnScale = narrowLine ? 100.0f / lineShare : 1.0f;
  u16string out;
  if (narrowLine) {
    out = u"<table " + u16string(kInlineBlockFallbackAttribute) + u"=\"1\" role=\"presentation\" align=\"" +
          (CS.TextAlign == mtaCenter ? u"center" : u"right") + u"\" style=\"width:" +
          (contentWidth > 0 ? HtmlNumberText(contentWidth * lineShare / 100) + u"px"
                            : HtmlNumberText(lineShare) + u"%") +
          u";table-layout:fixed;border-collapse:collapse;border-spacing:0;\"><tr>";
  } else if (sized) {
    out = u"<table " + u16string(kInlineBlockFallbackAttribute) + u"=\"1\" role=\"presentation\" style=\"width:100%;";
    if (allPercent) out += u"table-layout:fixed;";
    out += u"border-collapse:collapse;border-spacing:0;\"><tr>";
  } else {
    out = u"<table " + u16string(kInlineBlockFallbackAttribute) + u"=\"1\" role=\"presentation\"";
    if (CS.TextAlign == mtaCenter) out += u" align=\"center\"";
    else if (CS.TextAlign == mtaRight) out += u" align=\"right\"";
    out += u" style=\"width:auto;border-collapse:collapse;border-spacing:0;\"><tr>";
  }

  float percentSum = 0, usedPx = 0;
  for (const TItem& it : items) {
    const THtmlNode* e = it.Node;
    const THtmlResolvedStyle& s = it.Style;
    const float p = EffectivePercent(s);
    if (p > 0 && s.MaxWidthPx <= 0 && percentSum > 0 && percentSum + p > 100.5f) {
      out += u"</tr><tr>";
      percentSum = 0;
      usedPx = 0;
    }
    auto track = [&](float w) {
      float itemWidth = w + std::max(0.0f, s.MarginLeft) + std::max(0.0f, s.MarginRight);
      if (s.BoxSizingKind != mbxBorderBox)
        itemWidth += std::max(0.0f, s.PaddingLeft) + std::max(0.0f, s.PaddingRight) + std::max(0.0f, 2 * s.BorderWidth);
      if (contentWidth > 0 && usedPx > 0 && usedPx + itemWidth > contentWidth + 0.5f) {
        out += u"</tr><tr>";
        percentSum = 0;
        usedPx = 0;
      }
      usedPx += itemWidth;
    };
    if (s.MaxWidthPx > 0 && (s.WidthPercent > 0 || s.WidthPx <= 0 || s.MaxWidthPx < s.WidthPx)) track(s.MaxWidthPx);
    else if (s.WidthPx > 0 && s.WidthPercent <= 0) track(s.WidthPx);

    u16string html;
    bool fromChildren = false;
    if (UseInlineBlockChildrenAsCell(e, s, allPercent)) {
      html = SerializeStyledChildrenHtml(e, s, AStylesheet);
      fromChildren = true;
      if (e->TagName == u"table" && !TrimmedView(html).empty())
        html = u"<table role=\"presentation\" style=\"width:100%;border-collapse:collapse;border-spacing:0;\">" + html +
               u"</table>";
      if (TrimmedView(html).empty()) {
        html = SerializeStyledNodeHtml(e, CS, AStylesheet, AAvailableWidth);
        fromChildren = false;
      }
    } else {
      html = SerializeStyledNodeHtml(e, CS, AStylesheet, AAvailableWidth);
    }
    if (TrimmedView(html).empty()) continue;

    u16string cell = s.VerticalAlign == mvaMiddle   ? u"vertical-align:middle;"
                     : s.VerticalAlign == mvaBottom ? u"vertical-align:bottom;"
                                                    : u"vertical-align:top;";
    if (s.WidthPercent > 0 && s.MaxWidthPx > 0) {
      cell += u"width:" + Dec(RoundHalfEven(s.MaxWidthPx)) + u"px;";
    } else if (p > 0) {
      cell += u"width:" + HtmlNumberText(p * columnScale) + u"%;";
      percentSum += p;
    }
    if (s.WidthPx > 0 && s.WidthPercent <= 0) cell += u"width:" + Dec(RoundHalfEven(s.WidthPx)) + u"px;";
    if (s.BoxSizingKind == mbxBorderBox) cell += u"box-sizing:border-box;";
    if (s.TextAlign == mtaCenter) cell += u"text-align:center;";
    if (!sized && !fromChildren) html = StripFirstTagSpacing(html);
    if (!sized && TrimmedView(HtmlTextContent(e)).size() <= 40) cell += u"white-space:nowrap;";
    if (s.PaddingLeft > 0) cell += u"padding-left:" + HtmlNumberText(s.PaddingLeft) + u"px;";
    if (s.PaddingRight > 0) cell += u"padding-right:" + HtmlNumberText(s.PaddingRight) + u"px;";
    const float top = s.PaddingTop + std::max(0.0f, s.MarginTop);
    const float bottom = s.PaddingBottom + std::max(0.0f, s.MarginBottom);
    if (top > 0) cell += u"padding-top:" + HtmlNumberText(top) + u"px;";
    if (bottom > 0) cell += u"padding-bottom:" + HtmlNumberText(bottom) + u"px;";
    if (s.PaddingLeft > 0 || s.PaddingRight > 0 || s.PaddingTop > 0 || s.PaddingBottom > 0 || s.MarginTop > 0 ||
        s.MarginBottom > 0)
      cell += u"box-sizing:border-box;";
    out += u"<td style=\"" + cell + u"\">" + html + u"</td>";
  }
  out += u"</tr></table>";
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
