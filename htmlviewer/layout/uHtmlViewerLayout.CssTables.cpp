// Elements displayed as a table whose children are table cells or rows of them, rewritten as a
// presentation table: the table layout only lays out real tables. The cells keep their own
// attributes; their computed width and vertical alignment move into their inline styles.
#include <algorithm>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"

using std::u16string;
using std::u16string_view;
using zef::html::detail::IsTag;
using zef::html::detail::TrimmedView;

namespace zef::html::layout::detail_csstables {

constexpr u16string_view kAnonymousTableStart =
    u"<table role=\"presentation\" data-htmlviewer-css-table-fallback=\"1\" style=\"border-spacing:0;";
constexpr u16string_view kTableHeadEnd = u"\"><tbody><tr>";
constexpr u16string_view kTableEnd = u"</tr></tbody></table>";

struct TCssCell {
  const THtmlNode* Node;
  THtmlResolvedStyle Style;
};

// The visible cells in order; false when a loose text or a child of another display rules the
// rewrite out, or when there are more than the limit.
bool CollectCells(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                  std::vector<TCssCell>& ACells, size_t& ACount) {
  for (const auto& c : ANode->Children) {
    // Decoded as the builders read text, so that "&nbsp;" between cells counts as blank.
    if (c->Kind == hnText) {
      if (!TrimmedView(zef::html::layout::NodeTextContent(c.get())).empty()) return false;
      continue;
    }
    if (c->Kind != hnElement) continue;
    THtmlResolvedStyle s = ResolveHtmlNodeStyle(c.get(), AStyle, ASheet);
    if (s.Display == mdHidden) continue;
    if (s.Display != mdTableCell) return false;
    if (static_cast<int32_t>(ACount) == kCssTableMaxCells) return false;
    ++ACount;
    ACells.push_back({c.get(), std::move(s)});
  }
  return true;
}

// The rows in order: the children cells are one row, and children of display:table-row are one
// row each (the white space between them and between their cells is no text of the table).
bool CollectRows(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                 std::vector<std::vector<TCssCell>>& ARows, size_t& ACount) {
  bool rows = false;
  for (const auto& c : ANode->Children) {
    if (c->Kind != hnElement) continue;
    const THtmlResolvedStyle s = ResolveHtmlNodeStyle(c.get(), AStyle, ASheet);
    if (s.Display == mdHidden) continue;
    rows = s.Display == mdTableRow;
    break;
  }
  if (!rows) {
    ARows.emplace_back();
    return CollectCells(ANode, AStyle, ASheet, ARows.back(), ACount);
  }
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnText) {
      if (!TrimmedView(zef::html::layout::NodeTextContent(c.get())).empty()) return false;
      continue;
    }
    if (c->Kind != hnElement) continue;
    const THtmlResolvedStyle s = ResolveHtmlNodeStyle(c.get(), AStyle, ASheet);
    if (s.Display == mdHidden) continue;
    if (s.Display != mdTableRow || AsciiMatchText(c->TagName, {u"tr", u"td", u"th"})) return false;
    ARows.emplace_back();
    if (!CollectCells(c.get(), s, ASheet, ARows.back(), ACount) || ARows.back().empty()) return false;
  }
  return true;
}

}  // namespace zef::html::layout::detail_csstables

namespace zct = zef::html::layout::detail_csstables;

namespace zef::html::layout::detail_csstables {

u16string CellsTableHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet,
                         bool AAnonymous);

}  // namespace zef::html::layout::detail_csstables

u16string CssTableFallbackHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                               THtmlCssStylesheet* AStylesheet) {
  if (!ANode || ANode->Kind != hnElement || AStyle.Display != mdTable || IsTag(ANode, u"table")) return u16string();
  return zct::CellsTableHtml(ANode, AStyle, AStylesheet, false);
}

u16string AnonymousCssTableHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                THtmlCssStylesheet* AStylesheet) {
  if (!ANode || ANode->Kind != hnElement || !AStylesheet) return u16string();
  if (AStyle.Display == mdTable || AStyle.Display == mdTableRow || AStyle.Display == mdHidden) return u16string();
  if (AsciiMatchText(ANode->TagName, {u"table", u"tbody", u"thead", u"tfoot", u"tr"})) return u16string();
  // Cheap refusal first: most blocks start with a child that is no cell.
  for (const auto& c : ANode->Children) {
    if (c->Kind != hnElement) continue;
    if (AsciiMatchText(c->TagName, {u"td", u"th", u"tr"})) return u16string();
    // Loose rows stand in one anonymous table as loose cells do.
    const THtmlDisplayKind d = ResolveHtmlNodeStyle(c.get(), AStyle, AStylesheet).Display;
    if (d != mdTableCell && d != mdTableRow) return u16string();
    break;
  }
  return zct::CellsTableHtml(ANode, AStyle, AStylesheet, true);
}

// AAnonymous: the cells' parent is no table; the table around them is as wide as they make it, in
// the parent's box, as a browser's anonymous table.
u16string zct::CellsTableHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet,
                              bool AAnonymous) {
  std::vector<std::vector<zct::TCssCell>> rows;
  size_t count = 0;
  if (!zct::CollectRows(ANode, AStyle, AStylesheet, rows, count) || count < (AAnonymous ? 1u : 2u)) return u16string();
  float maxWidth = 0;
  bool centred = false;
  for (const THtmlNode* a = AAnonymous ? nullptr : ANode->Parent; a; a = a->Parent) {
    if (a->Kind != hnElement) continue;
    const THtmlResolvedStyle s = ResolveHtmlNodeStyle(a, DefaultHtmlResolvedStyle(), AStylesheet);
    if (s.MaxWidthPx > 0 && (maxWidth <= 0 || s.MaxWidthPx < maxWidth)) maxWidth = s.MaxWidthPx;
    centred = centred || (s.MarginLeftAuto && s.MarginRightAuto);
    if (IsTag(a, u"body") || IsTag(a, u"html")) break;
  }
  u16string r;
  r.reserve(1024);
  r += zct::kAnonymousTableStart;
  // An element of display:table is as wide as it declares, else as its cells make it.
  if (!AAnonymous && AStyle.WidthPercent > 0) r += u"width:" + HtmlNumberText(AStyle.WidthPercent, "0.##") + u"%;";
  else if (!AAnonymous && AStyle.WidthPx > 0) r += u"width:" + HtmlNumberText(AStyle.WidthPx, "0.##") + u"px;";
  if (maxWidth > 0) r += u"max-width:" + HtmlNumberText(maxWidth, "0.##") + u"px;";
  if (centred) r += u"margin-left:auto;margin-right:auto;";
  if (AStyle.TableLayoutFixed) r += u"table-layout:fixed;";
  r += AStyle.BorderCollapse ? u"border-collapse:collapse;" : u"border-collapse:separate;";
  r += zct::kTableHeadEnd;
  for (size_t row = 0; row < rows.size(); ++row) {
  if (row > 0) r += u"</tr><tr>";
  for (const zct::TCssCell& cell : rows[row]) {
    const u16string inner = SerializeStyledChildrenHtml(cell.Node, cell.Style, AStylesheet);
    r += u"<td";
    u16string style;
    for (const auto& attr : cell.Node->Attributes.Items()) {
      if (AsciiSameText(attr.Name, u"style")) {
        if (style.empty()) style = attr.Value;
        continue;
      }
      // A name that would not read back as itself is left out, as the serializers do.
      if (!IsWritableHtmlName(attr.Name)) continue;
      r += u" " + attr.Name + u"=\"" + HtmlEscapeAttribute(attr.Value) + u"\"";
    }
    if (!TrimmedView(style).empty() && TrimmedView(style).back() != u';') style += u";";
    style += u"display:table-cell;";
    if (cell.Style.WidthPercent > 0) style += u"width:" + HtmlNumberText(cell.Style.WidthPercent, "0.##") + u"%;";
    else if (cell.Style.WidthPx > 0) style += u"width:" + HtmlNumberText(cell.Style.WidthPx, "0.##") + u"px;";
    style += cell.Style.VerticalAlign == mvaMiddle   ? u"vertical-align:middle;"
             : cell.Style.VerticalAlign == mvaBottom ? u"vertical-align:bottom;"
                                                     : u"vertical-align:top;";
    r += u" style=\"" + HtmlEscapeAttribute(style) + u"\">" + inner + u"</td>";
  }
  }
  r += zct::kTableEnd;
  return r;
}
