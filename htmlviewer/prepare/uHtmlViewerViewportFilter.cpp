/*
 * Rewrites a document so that its body holds what the style sheet displays at a given width. The
 * text is parsed into a private tree, and the html and body styles are resolved from it. Table
 * cells displayed as inline-blocks are then regrouped inside their rows, which changes the tree in
 * place and so has to happen before the body is serialized. The output joins the html and body
 * tags from the tree, a head taken from the original text and the filtered content. A
 * std::exception on the way gives back the input unchanged.
 */
#include "htmlviewer/prepare/uHtmlViewerViewportFilter.h"

#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/layout/uHtmlViewerDomSerialization.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

using std::u16string;

bool IsCellTag(const THtmlNode* ANode) {
  using zef::html::detail::IsTag;
  return ANode && ANode->Kind == hnElement && (IsTag(ANode, u"td") || IsTag(ANode, u"th"));
}

// Text of length zero counts as blank; a no-break space does not, so it ends a run of line cells.
bool IsBlankText(const THtmlNode* ANode) {
  if (!ANode || ANode->Kind != hnText) return false;
  for (const char16_t c : ANode->Text)
    if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\f') return false;
  return true;
}

// A cell of display inline-block is no cell: it is laid out on the lines of the row's anonymous cell.
bool IsLineCell(const THtmlNode* ANode, THtmlCssStylesheet* ASheet) {
  if (!IsCellTag(ANode)) return false;
  // The style is resolved against the defaults rather than the real ancestors, which spares a walk
  // up the tree for each cell tested. Hidden cells, inline tables, flex and grid containers are
  // left as they are.
  const THtmlResolvedStyle s = ResolveHtmlNodeStyle(ANode, DefaultHtmlResolvedStyle(), ASheet);
  return s.Display != mdHidden && s.IsInlineBlock && !s.IsInlineTable && !s.IsFlexContainer && !s.IsGridContainer;
}

// An infinite or NaN length becomes 0px, so no unreadable number gets into a declaration.
u16string Px(float AValue) { return HtmlNumberText(std::isfinite(AValue) ? AValue : 0) + u"px"; }

// What the cell's own tag gave its box (attributes, the table's cellpadding and border, rules
// naming td), as declarations of a div; its vertical-align defaults to its row's, middle.
u16string LineCellDeclarations(const THtmlResolvedStyle& S, const THtmlResolvedStyle& ACell) {
  u16string out = u"display:inline-block;";
  out += S.VerticalAlign == mvaTop ? u"vertical-align:top;" : S.VerticalAlign == mvaBottom ? u"vertical-align:bottom;"
                                                                                          : u"vertical-align:middle;";
  if (S.BoxSizingKind == mbxBorderBox) out += u"box-sizing:border-box;";
  // A percentage wins over a pixel length, and a value of zero or less writes nothing, which
  // leaves the property at its default for a div.
  if (S.WidthPercent > 0) out += u"width:" + HtmlNumberText(S.WidthPercent) + u"%;";
  else if (S.WidthPx > 0) out += u"width:" + Px(S.WidthPx) + u";";
  if (S.MinWidthPercent > 0) out += u"min-width:" + HtmlNumberText(S.MinWidthPercent) + u"%;";
  else if (S.MinWidthPx > 0) out += u"min-width:" + Px(S.MinWidthPx) + u";";
  if (S.MaxWidthPercent > 0) out += u"max-width:" + HtmlNumberText(S.MaxWidthPercent) + u"%;";
  else if (S.MaxWidthPx > 0) out += u"max-width:" + Px(S.MaxWidthPx) + u";";
  if (S.HeightPx > 0) out += u"height:" + Px(S.HeightPx) + u";";
  // Padding is written for all four sides even when it is zero; negative pixel values are raised
  // to 0.
  const auto side = [&](const char16_t* AName, float APx, float APercent) {
    out += u"padding-" + u16string(AName) + u":" +
           (APercent > 0 ? HtmlNumberText(APercent) + u"%" : Px(std::max(0.0f, APx))) + u";";
  };
  side(u"top", S.PaddingTop, S.PaddingTopPercent);
  side(u"right", S.PaddingRight, S.PaddingRightPercent);
  side(u"bottom", S.PaddingBottom, S.PaddingBottomPercent);
  side(u"left", S.PaddingLeft, S.PaddingLeftPercent);
  static constexpr const char16_t* kSide[] = {u"top", u"right", u"bottom", u"left"};
  static constexpr const char16_t* kStyle[] = {u"none",   u"hidden", u"solid", u"dashed", u"dotted",
                                               u"double", u"groove", u"ridge", u"inset",  u"outset"};
  for (const THtmlBorderEdge edge : {hbeTop, hbeRight, hbeBottom, hbeLeft}) {
    const float given = S.BorderSideWidths[edge];
    // A side's own width comes first. Without one, the common width applies if the edge set is
    // empty or names this side: with BorderWidth 1, only the bottom edge in the set and no side
    // widths, just border-bottom is written.
    const float w = given > 0 ? given : S.BorderEdges.Empty() || S.BorderEdges.Contains(edge) ? S.BorderWidth : 0.0f;
    // Written as a negated comparison so that NaN is skipped along with zero and negative widths.
    if (!(w > 0) || !std::isfinite(w)) continue;
    const THtmlBorderStyleKind kind = S.BorderSideStyles[edge];
    // The range test also guards the index into kStyle; a side without a visible style of its own
    // falls back to the common dashed or solid one.
    const u16string style = kind > hbsHidden && kind <= hbsOutset ? kStyle[kind]
                            : S.BorderDashed                    ? u"dashed"
                                                                : u"solid";
    // A side colour of 0 means none was given, so the common border colour is used.
    const TAlphaColor c = S.BorderSideColors[edge] != 0 ? S.BorderSideColors[edge] : S.BorderColor;
    out += u"border-" + u16string(kSide[edge]) + u":" + Px(w) + u" " + style + u" " + HtmlHexColor(c) + u";";
  }
  // The top byte is alpha. An opaque colour is written as hex, a fully transparent one is left
  // out, and 0x80FF0000 becomes rgba with 255, 0, 0 and 128/255.
  if (const uint32_t alpha = S.BackgroundColor >> 24; alpha == 255)
    out += u"background-color:" + HtmlHexColor(S.BackgroundColor) + u";";
  else if (alpha != 0)
    out += u"background-color:rgba(" + HtmlNumberText((S.BackgroundColor >> 16) & 255) + u"," +
           HtmlNumberText((S.BackgroundColor >> 8) & 255) + u"," + HtmlNumberText(S.BackgroundColor & 255) + u"," +
           HtmlNumberText(alpha / 255.0) + u");";
  // The address goes into url() without quotes, where a quote or parenthesis would break the
  // declaration, so such an address is left out.
  if (!S.BackgroundImageUrl.empty() && S.BackgroundImageUrl.find_first_of(u"\"'()") == u16string::npos)
    out += u"background-image:url(" + S.BackgroundImageUrl + u");";
  if (S.NoWrapText) out += u"white-space:nowrap;";
  // Written only where it differs from what the div would inherit from the anonymous cell. The
  // mtaAuto test also keeps the empty table entry from being written.
  if (!S.TextAlignLegacy && S.TextAlign != ACell.TextAlign && S.TextAlign != mtaAuto) {
    static constexpr const char16_t* kAlign[] = {u"", u"left", u"center", u"right", u"justify"};
    out += u"text-align:" + u16string(kAlign[S.TextAlign]) + u";";
  }
  return out + ItemTextDeclarations(S, ACell);
}

// The style of the node as the cascade gives it, its ancestors' resolved from the body down.
THtmlResolvedStyle ResolvedInTree(const THtmlNode* ANode, const THtmlNode* ABody, const THtmlResolvedStyle& ABodyStyle,
                                  THtmlCssStylesheet* ASheet) {
  std::vector<const THtmlNode*> chain;
  // The chain runs from the node upwards and stops below the body, whose style the caller
  // supplies; the loop after it goes backwards so that each parent is resolved before its child.
  // For the body itself the chain is empty and ABodyStyle comes back.
  for (const THtmlNode* n = ANode; n && n != ABody; n = n->Parent) chain.push_back(n);
  THtmlResolvedStyle s = ABodyStyle;
  for (size_t k = chain.size(); k-- > 0;) s = ResolveHtmlNodeStyle(chain[k], s, ASheet);
  return s;
}

// Cells of display inline-block stand in one anonymous cell of their row, side by side on its
// lines as any inline-blocks do, white space between them left out as a row leaves it out: each
// run of them goes into a cell of no box of its own, each as a div that keeps what its cell tag
// gave it.
void GatherLineCellsOfRows(THtmlNode* ABody, const THtmlResolvedStyle& ABodyStyle, THtmlCssStylesheet* ASheet) {
  if (!ASheet) return;
  // Rows are collected first and changed afterwards, so the walk never meets a child list that is
  // being rearranged. A row is found before the rows nested in it, and the pointers stay valid
  // because elements are moved, not destroyed.
  std::vector<THtmlNode*> rows, stack{ABody};
  while (!stack.empty()) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind != hnElement && n != ABody) continue;
    if (zef::html::detail::IsTag(n, u"tr")) {
      for (const auto& c : n->Children)
        if (IsLineCell(c.get(), ASheet)) {
          rows.push_back(n);
          break;
        }
    }
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
  for (THtmlNode* row : rows) {
    const THtmlResolvedStyle rowStyle = ResolvedInTree(row, ABody, ABodyStyle, ASheet);
    size_t i = 0;
    while (i < row->Children.size()) {
      if (!IsLineCell(row->Children[i].get(), ASheet)) {
        ++i;
        continue;
      }
      // The run: line cells and the blank text between them.
      std::vector<THtmlNode*> run;
      // One past the last line cell, so blank text after it stays in the row. For children A,
      // blank, B, blank, C with only A and B line cells, end is 3.
      size_t end = i;
      for (size_t k = i; k < row->Children.size(); ++k) {
        THtmlNode* c = row->Children[k].get();
        if (IsLineCell(c, ASheet)) {
          run.push_back(c);
          end = k + 1;
        } else if (!IsBlankText(c)) {
          break;
        }
      }
      std::vector<std::pair<THtmlNode*, THtmlResolvedStyle>> cells;
      // The styles are taken while the nodes are still cells in their old places; once they are
      // divs, rules naming td no longer match them.
      for (THtmlNode* c : run) cells.emplace_back(c, ResolveHtmlNodeStyle(c, rowStyle, ASheet));
      auto own = std::make_unique<THtmlNode>(hnElement);
      own->TagName = u"td";
      // No cellpadding, border or rule of td belongs to the anonymous cell.
      own->Attributes.Add(u"style", u"padding:0;border:0;width:auto;height:auto;background:none;");
      // Inserted in front of the run, which shifts every index of the run up by one.
      THtmlNode* cell = row->AppendChild(std::move(own), row->Children[i].get());
      const THtmlResolvedStyle cellStyle = ResolveHtmlNodeStyle(cell, rowStyle, ASheet);
      for (auto& [node, s] : cells) {
        const u16string declarations = LineCellDeclarations(s, cellStyle);
        // Apart from style, these attributes are removed: the declarations carry the box they
        // gave, and the spans have no meaning on a div. Others, such as class and id, stay.
        for (const char16_t* name : {u"width", u"height", u"bgcolor", u"background", u"valign", u"nowrap", u"colspan",
                                     u"rowspan", u"style"})
          if (const int at = node->Attributes.IndexOfName(name); at >= 0) {
            if (std::u16string_view(name) == u"style") {
              const u16string given = node->Attributes.ValueFromIndex(static_cast<size_t>(at));
              // The cell's own style text goes last, so that it wins over the generated
              // declarations of equal importance.
              node->Attributes.SetValueAt(static_cast<size_t>(at), declarations + given);
              continue;
            }
            node->Attributes.Delete(static_cast<size_t>(at));
          }
        if (node->Attributes.IndexOfName(u"style") < 0) node->Attributes.Add(u"style", declarations);
        node->TagName = u"div";
      }
      // Blank text of the run goes; the cells move into the anonymous one in their order.
      const size_t first = i + 1;  // the run now starts after the new cell
      // With the run at 0 and end 3, positions 1 to 3 are moved out and erased. Blank text is not
      // passed on and is freed together with this vector.
      std::vector<std::unique_ptr<THtmlNode>> moved;
      const size_t stop = end + 1;
      for (size_t k = first; k < stop; ++k) moved.push_back(std::move(row->Children[k]));
      row->Children.erase(row->Children.begin() + static_cast<std::ptrdiff_t>(first),
                          row->Children.begin() + static_cast<std::ptrdiff_t>(stop));
      for (auto& m : moved)
        if (m->Kind == hnElement) cell->AppendChild(std::move(m));
      // Continues behind the new cell, so it is not gathered again and the loop always advances.
      i = first;
    }
  }
}

}  // namespace

std::u16string ExtractOrBuildHeadHtml(const std::u16string& AHtml) {
  // The word boundary keeps a header element from matching. A head without an end tag does not
  // match either, so one is built instead.
  const TMatch head = TCachedRegEx::Match(AHtml, u"(?is)<head\\b[^>]*>.*?</head>");
  if (head.Success) return head.Value;
  return u"<head><meta charset=\"utf-8\">" + CollectStyleBlocks(AHtml) + u"</head>";
}

std::u16string ApplyViewportVisibilityFilter(const std::u16string& AHtml, float AViewportWidth) {
  if (TrimHtmlText(AHtml).empty()) return AHtml;
  try {
    const std::unique_ptr<THtmlNode> tree = ParseHtmlTree(AHtml);
    if (!tree) return AHtml;
    const std::unique_ptr<THtmlCssStylesheet> sheet = ParseDocumentStylesheet(AHtml, AViewportWidth);
    THtmlNode* htmlElement = FindFirstElementByTag(tree.get(), u"html");
    THtmlNode* body = FindFirstElementByTag(tree.get(), u"body");
    if (!body) return AHtml;
    THtmlResolvedStyle parentStyle = DefaultHtmlResolvedStyle();
    if (htmlElement) parentStyle = ResolveHtmlNodeStyle(htmlElement, DefaultHtmlResolvedStyle(), sheet.get());
    const THtmlResolvedStyle bodyStyle = ResolveHtmlNodeStyle(body, parentStyle, sheet.get());
    // Has to precede the serialization, which reads the rearranged rows.
    GatherLineCellsOfRows(body, bodyStyle, sheet.get());
    // A hidden body loses its content, but its start and end tags are still written.
    const std::u16string content =
        bodyStyle.Display == mdHidden ? std::u16string() : SerializeChildrenHtmlFiltered(body, bodyStyle, sheet.get());
    // Taken from the input text, not from the tree, so an existing head passes through as written.
    const std::u16string head = ExtractOrBuildHeadHtml(AHtml);
    const std::u16string htmlOpen = htmlElement ? HtmlStartTagText(htmlElement) : u"<html>";
    const std::u16string htmlClose = htmlElement ? HtmlEndTagText(htmlElement) : u"</html>";
    const std::u16string bodyOpen = HtmlStartTagText(body), bodyClose = HtmlEndTagText(body);
    // Sized once: the document is kept as long as it is shown.
    std::u16string out;
    out.reserve(htmlOpen.size() + head.size() + bodyOpen.size() + content.size() + bodyClose.size() + htmlClose.size());
    out.append(htmlOpen).append(head).append(bodyOpen).append(content).append(bodyClose).append(htmlClose);
    return out;
  } catch (const std::exception& e) {
    if (ComponentLogEnabled())
      ComponentLog(u"MAILHTML",
                   u"viewport visibility filter skipped after DOM/CSS prune failure: " + Utf8ToUtf16(e.what()));
    // The changes were made to the parsed tree only, so the input is still intact here.
    return AHtml;
  }
}
