// How wide a table's box may be and how it is aligned, from the table, the tables around it,
// its wrappers and the alignment markers of the viewer's own rewriting; and what the walk takes
// from that onto an opened block, with list insets and three mail structures. Climbs are loops;
// the table chain holds at most kHtmlMaxNesting tables.
#include <algorithm>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "platform/rtl/zefRtl.HtmlEntities.h"

using std::u16string;
using std::u16string_view;
using zef::html::detail::IsTag;
using zef::html::detail::TrimmedView;

namespace uHtmlViewerLayout_Alignment {

void Narrow(float& AOutput, float AValue) {
  if (AValue <= 0) return;
  AOutput = AOutput <= 0 ? AValue : std::min(AOutput, AValue);
}

bool IsWrapperTag(const THtmlNode* ANode) {
  return ANode && ANode->Kind == hnElement &&
         AsciiMatchText(ANode->TagName, {u"div", u"center", u"main", u"article", u"section"});
}

u16string LowerAttr(const THtmlNode* ANode, u16string_view AName) { return AsciiLowerText(ANode->Attr(AName)); }

void Centre(THtmlTableBoxAlignment& A) {
  A.Align = mtaCenter;
  A.AutoLeft = A.AutoRight = true;
}

void RightWithAutoLeft(THtmlTableBoxAlignment& A) {
  A.Align = mtaRight;
  A.AutoLeft = true;
}

// Auto margins of a wrapper as wide as its area centre nothing.
bool IsWidthCapped(const THtmlResolvedStyle& S) {
  return S.WidthPx > 0 || S.MaxWidthPx > 0 || (S.WidthPercent > 0 && S.WidthPercent < 100) ||
         (S.MaxWidthPercent > 0 && S.MaxWidthPercent < 100);
}

bool Applies(const THtmlTableBoxAlignment& A) {
  return A.Width > 0 || A.WidthPercent > 0 || A.MaxWidth > 0 || A.MaxWidthPercent > 0 || A.Align != mtaAuto ||
         A.AutoLeft || A.AutoRight;
}

}  // namespace uHtmlViewerLayout_Alignment

using namespace uHtmlViewerLayout_Alignment;

// The node's siblings are white space and comments only, and its parent is no cell.
static bool IsInlineTableAloneInBlock(const THtmlNode* ANode) {
  const THtmlNode* p = ANode->Parent;
  if (!p || p->Kind != hnElement || zef::html::detail::IsCellTag(p)) return false;
  for (const auto& c : p->Children) {
    if (c.get() == ANode || c->Kind == hnComment) continue;
    if (c->Kind != hnText || !zef::html::detail::TrimmedView(c->Text).empty()) return false;
  }
  return true;
}

const THtmlNode* PlainInlineBlockAroundTable(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle,
                                             THtmlCssStylesheet* AStylesheet) {
  const THtmlResolvedStyle& S = ATableStyle;
  if (!ATable || !ATable->Parent || ATable->Parent->Kind != hnElement || S.IsInlineBlock || S.Display != mdTable ||
      S.FloatKind != mfNone || S.PositionKind != mpStatic || S.MarginLeftAuto || S.MarginRightAuto ||
      S.WidthPercent > 0 || S.MaxWidthPercent > 0)
    return nullptr;
  const THtmlNode* wrapper = ATable->Parent;
  if (!AsciiMatchText(wrapper->TagName, {u"span", u"div"})) return nullptr;
  for (const auto& c : wrapper->Children) {
    if (c.get() == ATable || c->Kind == hnComment) continue;
    if (c->Kind != hnText || !zef::html::detail::TrimmedView(c->Text).empty()) return nullptr;
  }
  std::optional<THtmlResolvedStyle> scratch;
  const THtmlResolvedStyle& W = ResolveOwnHtmlNodeStyleRef(wrapper, AStylesheet, scratch);
  // Auto side margins of an inline-block are zero.
  if (!W.IsInlineBlock || W.IsInlineTable || W.IsFlexContainer || W.IsGridContainer || W.Display == mdHidden ||
      W.FloatKind != mfNone || W.PositionKind != mpStatic || W.VerticalAlign != mvaUnset ||
      W.BackgroundColor != 0 || !W.BackgroundImageUrl.empty() || W.BorderWidth > 0 || W.HasShadow ||
      W.PaddingLeft != 0 || W.PaddingRight != 0 || W.PaddingTop != 0 || W.PaddingBottom != 0 || W.WidthPx > 0 ||
      W.WidthPercent > 0 || W.MinWidthPx > 0 || W.MinWidthPercent > 0 || W.MaxWidthPx > 0 || W.MaxWidthPercent > 0 ||
      W.MarginLeft != 0 || W.MarginRight != 0 || W.MarginTop != 0 || W.MarginBottom != 0)
    return nullptr;
  return wrapper;
}

bool ResolveTableBoxAlignment(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                              THtmlCssStylesheet* AStylesheet, THtmlTableBoxAlignment& A) {
  A = THtmlTableBoxAlignment{};
  const THtmlNode* t = NearestTable(ANode);
  if (!t) return false;
  // Innermost first; a compact inline table stands alone.
  std::vector<const THtmlNode*> chain{t};
  if (!IsCompactInlineTable(t))
    for (const THtmlNode* n = t->Parent; n && chain.size() < kHtmlMaxNesting; n = n->Parent)
      if (IsTag(n, u"table")) chain.push_back(n);
  THtmlResolvedStyle s = AParentStyle;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const THtmlNode* table = *it;
    s = ResolveHtmlNodeStyle(table, s, AStylesheet);
    Narrow(A.Width, s.WidthPx);
    Narrow(A.WidthPercent, s.WidthPercent);
    Narrow(A.MaxWidth, s.MaxWidthPx);
    Narrow(A.MaxWidthPercent, s.MaxWidthPercent);
    // An outer table that fills its block is placed nowhere by its alignment, and the tables in
    // its cells stand at their start.
    if (table != t && s.WidthPercent >= 100 && s.WidthPx <= 0 && !(s.MaxWidthPx > 0) && !(s.MaxWidthPercent > 0) &&
        s.FloatKind == mfNone)
      continue;
    A.AutoLeft = A.AutoLeft || s.MarginLeftAuto;
    A.AutoRight = A.AutoRight || s.MarginRightAuto;
    const u16string align = LowerAttr(table, u"align");
    if (align == u"center") {
      Centre(A);
    } else if (align == u"right" || align == u"left") {
      A.Align = align == u"right" ? mtaRight : mtaLeft;
      if (table == t) A.AutoLeft = A.AutoRight = false;
    }
    // A floated table's auto margins count as 0: it stays at its side.
    if (table == t && s.FloatKind != mfNone) {
      A.AutoLeft = A.AutoRight = false;
      if (A.Align == mtaCenter) A.Align = s.FloatKind == mfRight ? mtaRight : mtaLeft;
    }
  }
  const THtmlResolvedStyle& ts = s;  // T's own, the last of the chain
  if (ts.WidthPx > 0 && ts.WidthPercent <= 0) {
    A.Width = ts.WidthPx;
    A.WidthPercent = 0;
  } else if (ts.WidthPercent > 0 && A.Width > 0) {
    // A percentage table keeps an outer table's pixel width only as its maximum.
    Narrow(A.MaxWidth, A.Width);
    A.Width = 0;
  } else if (ts.WidthPx <= 0 && ts.WidthPercent <= 0) {
    // A table of automatic width shrinks to its content: the outer tables' widths only cap it.
    Narrow(A.MaxWidth, A.Width);
    Narrow(A.MaxWidthPercent, A.WidthPercent);
    A.Width = A.WidthPercent = 0;
  }
  const THtmlNode* cell = nullptr;
  if (A.Width <= 0 && A.WidthPercent <= 0 && A.Align == mtaCenter && TryGetSoleCell(t, cell)) {
    const float w = ResolveHtmlNodeStyle(cell, ts, AStylesheet).WidthPx;
    if (w > 0) A.Width = w;
  }
  const bool fixed = A.Width > 0 && A.WidthPercent <= 0;
  // A centred wrapper in the sole cell places the table only where the table fills its block:
  // then its box and the wrapper's coincide. A narrower table stands at its own start and the
  // wrapper is centred inside it.
  const bool fills = ts.WidthPercent >= 100 && ts.WidthPx <= 0;
  // A table of automatic width shrinks to the wrapper: its maximum is the table's.
  const bool shrinks = ts.WidthPercent <= 0 && ts.WidthPx <= 0;
  const THtmlNode* inner = t;
  // A wrapper inside a padded cell is as wide as the cell's content: the table is that much wider.
  float cellPadding = 0;
  // The sole cell's (or its row's) align attribute centres or right-aligns the block children of
  // the cell, whatever text-align they declare for their own lines; a CSS text-align does not.
  THtmlTextAlign cellLegacy = mtaAuto;
  for (int32_t step = 0; step < 8; ++step) {
    inner = SoleElementChild(inner);
    if (!inner) break;
    if (AsciiMatchText(inner->TagName, {u"td", u"th"})) {
      std::optional<THtmlResolvedStyle> csScratch;
      const THtmlResolvedStyle& cs = ResolveHtmlNodeStyleRef(inner, ts, AStylesheet, csScratch);
      cellPadding += std::max(0.0f, cs.PaddingLeft) + std::max(0.0f, cs.PaddingRight);
      for (const THtmlNode* n : std::initializer_list<const THtmlNode*>{inner, inner->Parent}) {
        if (!n || !AsciiMatchText(n->TagName, {u"td", u"th", u"tr"})) break;
        std::optional<THtmlResolvedStyle> ownScratch;
        const THtmlResolvedStyle& own = ResolveOwnHtmlNodeStyleRef(n, AStylesheet, ownScratch);
        if (own.TextAlign == mtaAuto) continue;
        if (own.TextAlignFromAlignAttribute) cellLegacy = own.TextAlign;
        break;
      }
    }
    if (AsciiMatchText(inner->TagName, {u"tbody", u"thead", u"tfoot", u"tr", u"td", u"th"})) continue;
    if (IsWrapperTag(inner)) {
      std::optional<THtmlResolvedStyle> wsScratch;
      const THtmlResolvedStyle& ws = ResolveOwnHtmlNodeStyleRef(inner, AStylesheet, wsScratch);
      if (fills || (shrinks && !fixed)) {
        // A content-box max-width leaves the wrapper's own padding and border outside it.
        const float ownChrome = ws.BoxSizingKind == mbxContentBox
                                    ? std::max(0.0f, ws.PaddingLeft) + std::max(0.0f, ws.PaddingRight) +
                                          2 * std::max(0.0f, ws.BorderWidth)
                                    : 0.0f;
        Narrow(A.MaxWidth, ws.MaxWidthPx > 0 ? ws.MaxWidthPx + cellPadding + ownChrome : 0);
        Narrow(A.MaxWidthPercent, ws.MaxWidthPercent);
      }
      if (fills) {
        A.AutoLeft = A.AutoLeft || (ws.MarginLeftAuto && IsWidthCapped(ws));
        A.AutoRight = A.AutoRight || (ws.MarginRightAuto && IsWidthCapped(ws));
        if (IsWidthCapped(ws) && !ws.MarginLeftAuto && !ws.MarginRightAuto &&
            (cellLegacy == mtaCenter || cellLegacy == mtaRight)) {
          A.AutoLeft = true;
          A.AutoRight = A.AutoRight || cellLegacy == mtaCenter;
        }
      }
    }
    break;
  }
  // A CSS text-align of a box between the table and an align attribute replaces that attribute's
  // inherited centring, which alone places tables.
  bool cssAlignBelow = false, pastCell = false;
  // A table's own auto margin places it: the legacy centring of a box around it applies only to
  // a table with neither side auto.
  const bool ownAutoSide = ts.MarginLeftAuto || ts.MarginRightAuto;
  for (const THtmlNode* n = t->Parent; n && !IsTag(n, u"body") && !IsTag(n, u"html"); n = n->Parent) {
    pastCell = pastCell || IsTag(n, u"table") || zef::html::detail::IsCellTag(n) || n->Attr(kInheritAttribute) == u"1";
    if (!IsWrapperTag(n)) continue;
    std::optional<THtmlResolvedStyle> wsScratch;
    const THtmlResolvedStyle& ws = ResolveOwnHtmlNodeStyleRef(n, AStylesheet, wsScratch);
    const bool cssAlign = ws.TextAlign != mtaAuto && !ws.TextAlignFromAlignAttribute;
    if (!fixed) {
      // A maximum width leaves a table cell's box as wide as its column in a table of a set width.
      bool cellBox = false;
      if (ws.Display == mdTableCell && n->Parent && n->Parent->Kind == hnElement) {
        std::optional<THtmlResolvedStyle> psScratch;
        const THtmlResolvedStyle& ps = ResolveOwnHtmlNodeStyleRef(n->Parent, AStylesheet, psScratch);
        cellBox = ps.Display == mdTable && (ps.WidthPx > 0 || ps.WidthPercent > 0);
      }
      if (!cellBox) Narrow(A.MaxWidth, ws.MaxWidthPx);
      Narrow(A.MaxWidth, ws.WidthPx);
      if (!cellBox) Narrow(A.MaxWidthPercent, ws.MaxWidthPercent);
    }
    A.AutoLeft = A.AutoLeft || (ws.MarginLeftAuto && IsWidthCapped(ws));
    A.AutoRight = A.AutoRight || (ws.MarginRightAuto && IsWidthCapped(ws));
    if (cssAlignBelow || ownAutoSide) {
    } else if (IsTag(n, u"center")) {
      // Any text-align declaration, even center, replaces the element's block centring.
      if (A.Align == mtaAuto && ws.TextAlignFromAlignAttribute && ws.TextAlign == mtaCenter) Centre(A);
    } else if (LowerAttr(n, u"align") == u"center" && ws.TextAlignFromAlignAttribute) {
      A.AutoLeft = A.AutoRight = true;
      if (A.Align == mtaAuto) A.Align = mtaCenter;
    }
    cssAlignBelow = cssAlignBelow || (cssAlign && !pastCell);
  }
  const THtmlNode* around = PlainInlineBlockAroundTable(t, ts, AStylesheet);
  const bool inlineLevel = (ts.IsInlineBlock && ts.FloatKind == mfNone) || around;
  // An inline-level table alone in a block is an atomic inline of that block's line: the block's
  // text-align places it.
  if (A.Align == mtaAuto && !A.AutoLeft && !A.AutoRight && inlineLevel &&
      IsInlineTableAloneInBlock(around ? around : t)) {
    // The nearest box above that sets a text-align rules (a quirks-mode table drops the inherited one).
    size_t depth = 0;
    for (const THtmlNode* n = t->Parent; n && n->Kind == hnElement && depth < kHtmlMaxNesting; n = n->Parent, ++depth) {
      if (IsTag(n, u"table") || zef::html::detail::IsCellTag(n)) break;
      const THtmlTextAlign ta = ResolveHtmlNodeStyle(n, ts, AStylesheet).TextAlign;
      if (ta == mtaAuto) continue;
      if (ta == mtaCenter) Centre(A);
      else if (ta == mtaRight) RightWithAutoLeft(A);
      break;
    }
  }
  if (A.Align == mtaAuto && !A.AutoLeft && !A.AutoRight && !cssAlignBelow) {
    for (const THtmlNode* n = t->Parent; n; n = n->Parent) {
      if (n->Kind != hnElement) continue;
      const bool marker = zef::html::detail::IsCellTag(n) || n->Attr(kInheritAttribute) == u"1";
      if (!marker) {
        if (IsTag(n, u"table")) break;
        continue;
      }
      // A nested page of a cell names how the cell places its tables; its text-align is the lines'.
      const u16string box = LowerAttr(n, u"data-htmlviewer-box-align");
      if (box == u"center") Centre(A);
      else if (box == u"right") RightWithAutoLeft(A);
      if (!box.empty()) break;
      const THtmlResolvedStyle ns = ResolveHtmlNodeStyle(n, ts, AStylesheet);
      // A cell's CSS text-align aligns its lines only; its align attribute, while no rule
      // replaced it, also places its tables. A table of display inline-block stands in a line of
      // the cell it is in, which that text-align places.
      // So does the text-align a nested page carries down from its box.
      const bool cell = zef::html::detail::IsCellTag(n);
      const bool inLine = cell && inlineLevel && n == NearestTableCell(t->Parent);
      const THtmlTextAlign ta =
          !inLine && !ns.TextAlignFromAlignAttribute && ns.TextAlign != mtaLeft ? mtaAuto : ns.TextAlign;
      if (ta == mtaCenter) Centre(A);
      else if (ta == mtaRight) RightWithAutoLeft(A);
      else if (ta == mtaLeft && A.Align == mtaAuto) A.Align = mtaLeft;
      u16string align = cell && !ns.TextAlignFromAlignAttribute ? u16string() : LowerAttr(n, u"align");
      // A cell inherits its row's align attribute as one: it places the cell's tables too.
      if (cell && align.empty() && TrimmedView(n->Attr(u"align")).empty()) {
        std::optional<THtmlResolvedStyle> ownScratch;
        const THtmlResolvedStyle& own = ResolveOwnHtmlNodeStyleRef(n, AStylesheet, ownScratch);
        if (own.TextAlignLegacy && own.TextAlign == mtaCenter) align = u"center";
        else if (own.TextAlignLegacy && own.TextAlign == mtaRight) align = u"right";
      }
      if (align == u"center") Centre(A);
      else if (align == u"right") RightWithAutoLeft(A);
      else if (align == u"left" && A.Align == mtaAuto) A.Align = mtaLeft;
      break;
    }
  }
  if (A.Width > 0 && A.MaxWidth > 0) A.Width = std::min(A.Width, A.MaxWidth);
  if (A.WidthPercent > 0 && A.MaxWidthPercent > 0) A.WidthPercent = std::min(A.WidthPercent, A.MaxWidthPercent);
  return Applies(A);
}

void AdoptTableAlignment(THtmlLayoutBlock& ABlock, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                         THtmlCssStylesheet* AStylesheet) {
  THtmlLayoutBlock& b = ABlock;
  const bool hasWidth = b.WidthPx > 0 || b.WidthPercent > 0 || b.Rare->MinWidthPx > 0 || b.Rare->MinWidthPercent > 0 ||
                        b.MaxWidthPx > 0 || b.Rare->MaxWidthPercent > 0 || b.MarginLeftAuto || b.MarginRightAuto;
  const bool hasBox = b.BackgroundColor != 0 || !TrimmedView(b.BackgroundImageUrl).empty() || b.BorderWidth > 0 ||
                      b.Rare->BorderRadius > 0 || b.HasShadow || b.PaddingLeft > 0 || b.PaddingTop > 0 ||
                      b.PaddingRight > 0 || b.PaddingBottom > 0;
  // A box of its own without width constraints keeps its own width.
  if (hasBox && !hasWidth) return;
  THtmlTableBoxAlignment a;
  if (!ResolveTableBoxAlignment(ANode, AParentStyle, AStylesheet, a)) return;
  if (b.WidthPx <= 0 && a.Width > 0) b.WidthPx = a.Width;
  if (b.WidthPercent <= 0 && a.WidthPercent > 0) b.WidthPercent = a.WidthPercent;
  const float ownMax = b.MaxWidthPx;
  if (b.MaxWidthPx <= 0 && a.MaxWidth > 0) b.MaxWidthPx = a.MaxWidth;
  if (b.Rare->MaxWidthPercent <= 0 && a.MaxWidthPercent > 0) b.Rare.Mut().MaxWidthPercent = a.MaxWidthPercent;
  if (a.Width > 0 && (b.WidthPercent > 0 || a.WidthPercent > 0 || (b.MaxWidthPx <= 0 && b.WidthPx <= 0)))
    b.MaxWidthPx = b.MaxWidthPx <= 0 ? a.Width : std::min(b.MaxWidthPx, a.Width);
  if (ownMax <= 0 && b.MaxWidthPx > 0) b.Table.Mut().MaxWidthIsTables = true;
  if (b.WidthPercent > 0) b.WidthPx = 0;
  // A table that fills its area has no room to be centred in: a narrower block of its content
  // stays at the start of its cell.
  const bool fills = a.WidthPercent >= 100 && a.Width <= 0 && a.MaxWidth <= 0 &&
                     !(a.MaxWidthPercent > 0 && a.MaxWidthPercent < 100);
  if (!fills) {
    b.MarginLeftAuto = b.MarginLeftAuto || a.AutoLeft;
    b.MarginRightAuto = b.MarginRightAuto || a.AutoRight;
  }
  if (b.FloatKind == mfNone && !a.AutoLeft && !a.AutoRight) {
    const THtmlFloatKind f = EnclosingTableFloat(ANode, AParentStyle, AStylesheet);
    if (f != mfNone) b.FloatKind = f;
  }
}

constexpr float kHtmlMaxListPullBack = 160;

void ApplyListItemInset(THtmlLayoutBlock& ABlock, const THtmlNode* AItem, const THtmlResolvedStyle& AListStyle) {
  if (!AItem || !AItem->Parent || AItem->Parent->Kind != hnElement ||
      !AsciiMatchText(AItem->Parent->TagName, {u"ul", u"ol", u"menu", u"dir"}))
    return;
  const THtmlResolvedStyle& l = AListStyle;
  // The marker and its inset stand at the start of the item's lines: on the right of a
  // right-to-left item, whose other side takes the list's left padding as a margin.
  const bool rtl = ABlock.TextDirection == mtdRtl;
  float& start = rtl ? ABlock.MarginRight : ABlock.MarginLeft;
  float& end = rtl ? ABlock.MarginLeft : ABlock.MarginRight;
  // A negative margin pulls the list's items out as it pulls any block's content.
  const float startMargin = rtl ? l.MarginRight : l.MarginLeft;
  if (std::isfinite(startMargin)) start += std::max(-kHtmlMaxListPullBack, startMargin);
  end += std::max(0.0f, rtl ? l.MarginLeft : l.MarginRight) + std::max(0.0f, l.BorderWidth) +
         std::max(0.0f, rtl ? l.PaddingLeft : l.PaddingRight);
  const float inset = std::max(0.0f, l.BorderWidth) + std::max(0.0f, rtl ? l.PaddingRight : l.PaddingLeft);
  ABlock.ListContentInset = std::max(ABlock.ListContentInset, inset);
}

const THtmlNode* FindCssTableFallbackTable(const THtmlNode* ARoot) {
  if (!ARoot) return nullptr;
  const auto isFallback = [](const THtmlNode* n) {
    return IsTag(n, u"table") && AsciiSameText(n->Attr(u"data-htmlviewer-css-table-fallback"), u"1");
  };
  if (isFallback(ARoot)) return ARoot;
  const THtmlNode* found = nullptr;
  zef::html::layout::detail::ForEachDescendantElement(ARoot, [&](const THtmlNode* n) {
    if (isFallback(n)) found = n;
    return found == nullptr;
  });
  return found;
}

const THtmlNode* FindHeroSectionChild(const THtmlNode* ACell) {
  if (!ACell) return nullptr;
  for (const auto& c : ACell->Children) {
    if (c->Kind != hnElement || !AsciiMatchText(c->TagName, {u"div", u"center", u"section", u"article"})) continue;
    const u16string cls = LowerAttr(c.get(), u"class");
    const u16string id = LowerAttr(c.get(), u"id");
    const bool named = ContainsAnyLowerText(cls, {u"u-row-container", u"hero", u"banner"}) ||
                       ContainsAnyLowerText(id, {u"hero", u"banner"});
    if (!named) continue;
    const u16string style = LowerAttr(c.get(), u"style");
    if (ContainsAnyLowerText(style, {u"background-image", u"background-color", u"background:"}) ||
        !c->Attr(u"background").empty() || !c->Attr(u"bgcolor").empty())
      return c.get();
  }
  return nullptr;
}

bool IsBlockFlexRow(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet) {
  if (!ANode || !AStyle.IsFlexContainer || ContainsTable(ANode)) return false;
  if (AStyle.BackgroundColor != 0 || !AStyle.BackgroundImageUrl.empty() || AStyle.BorderWidth > 0 ||
      AStyle.BorderRadius > 0 || AStyle.HasShadow || AStyle.PaddingLeft > 0 || AStyle.PaddingTop > 0 ||
      AStyle.PaddingRight > 0 || AStyle.PaddingBottom > 0)
    return false;
  int32_t counted = 0;
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnText) {
      u16string t = HtmlDecodeText(HtmlDecodeText(c->Text));
      std::replace(t.begin(), t.end(), u'\u00A0', u' ');
      if (!TrimmedView(t).empty()) return false;
      continue;
    }
    if (c->Kind != hnElement) continue;
    std::optional<THtmlResolvedStyle> sScratch;
    const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(c.get(), AStyle, AStylesheet, sScratch);
    if (s.Display == mdHidden) continue;
    ++counted;
    const bool blockLike = s.Display == mdBlock || s.Display == mdListItem || s.Display == mdTableRow ||
                           s.Display == mdImage || s.Display == mdButton || s.Display == mdRule;
    if (!blockLike && !s.IsFlexContainer) return false;
  }
  return counted >= 2;
}

int32_t CountContentChildren(const THtmlNode* ANode) {
  if (!ANode) return 0;
  int32_t n = 0;
  for (const auto& c : ANode->Children)
    if (c->Kind == hnElement && !AsciiMatchText(c->TagName, {u"style", u"script"})) ++n;
  return n;
}
