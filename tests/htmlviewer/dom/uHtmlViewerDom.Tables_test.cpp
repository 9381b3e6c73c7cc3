// The logical grid of tables and the shared table lookups.
#include <gtest/gtest.h>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlEditTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerDom_Tables_test {

using zef::test::html::U;
using zef::test::html::edit::FindElement;
using zef::test::html::edit::FindText;

// The slots row by row ("1 1 2/1 1 3"), or "none" when the table has no grid.
std::string Slots(const std::string& html, TTableLogicalGrid* out = nullptr) {
  auto doc = ParseHtmlDocument(U(html));
  TTableLogicalGrid g;
  if (!BuildTableLogicalGrid(FindElement(*doc, u"table"), g)) return "none";
  std::string s;
  for (const auto& row : g.Slots) {
    if (!s.empty()) s += "/";
    for (size_t c = 0; c < row.size(); ++c) s += (c ? " " : "") + std::to_string(row[c]);
  }
  if (out != nullptr) *out = g;
  return s;
}

TEST(HtmlTableGrid, RegularAndIrregularTables) {
  const struct {
    const char* Html;
    const char* Slots;
  } kCases[] = {
      {"<table><tr><td>a<td>b<tr><td>c<td>d</table>", "1 2/3 4"},
      {"<table><tr><td rowspan=2 colspan=2>a<td>b<tr><td>c<tr><td>d<td>e<td>f</table>", "1 1 2/1 1 3/4 5 6"},
      {"<table><tr><td rowspan=' 2 '>a<td>b<tr><td>c</table>", "1 2/1 3"},
      {"<table><tr><td colspan=\"\">a</table>", "1"},
      // Rows of a table nested in a cell are not rows of the outer table.
      {"<table><tr><td><table><tr><td>x</td><td>y</td></tr></table><td>b</table>", "1 2"},
      // thead, tbody and tfoot rows all count, in document order.
      {"<table><thead><tr><th>h</thead><tbody><tr><td>b</tbody><tfoot><tr><td>f</tfoot></table>", "1/2/3"},
      // Irregular: fewer cells, a span past the last row or across a row group, bad spans,
      // overlapping cells, a span beyond column 1000, no cells at all.
      {"<table><tr><td>a<td>b<tr><td>c</table>", "none"},
      {"<table><tr><td>a<tr><td rowspan=2>b</table>", "none"},
      {"<table><thead><tr><td rowspan=2>a</thead><tbody><tr><td>b</tbody></table>", "none"},
      {"<table><tr><td colspan=abc>a</table>", "none"},
      {"<table><tr><td colspan=0>a</table>", "none"},
      {"<table><tr><td colspan=1001>a</table>", "none"},
      {"<table><tr><td rowspan=2.5>a</table>", "none"},
      {"<table><tr><td>a<td rowspan=2>b<tr><td colspan=2>c</table>", "none"},
      {"<table><tr><td>a<td>b<td colspan=999>c</table>", "none"},
      {"<table><tr></tr></table>", "none"},
      {"<table></table>", "none"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Slots(c.Html), c.Slots) << c.Html;
}

TEST(HtmlTableGrid, RowSpanZeroReachesTheEndOfItsGroup) {
  TTableLogicalGrid g;
  EXPECT_EQ(Slots("<table><thead><tr><th>h<th>i</thead><tbody><tr><td rowspan=0>a<td>b<tr><td>c<tr><td>d</tbody>"
                  "<tfoot><tr><td>f<td>g</tfoot></table>",
                  &g),
            "1 2/3 4/3 5/3 6/7 8");
  ASSERT_EQ(g.Cells.size(), 8u);
  const TTableLogicalCell& a = g.Cells[2];
  EXPECT_EQ(a.RowSpan, 3);
  EXPECT_TRUE(a.RowSpanToEnd);
  EXPECT_EQ(a.OriginRow, 1);
  EXPECT_EQ(a.OriginColumn, 0);
  EXPECT_EQ(g.ColumnCount, 2);
  EXPECT_EQ(g.Rows.size(), 5u);
}

TEST(HtmlTableGrid, SpanAttributes) {
  const struct {
    const char* Value;
    bool Ok;
    int32_t Count;
  } kCases[] = {{nullptr, true, 1}, {"", true, 1},      {"1", true, 1},    {" 7 ", true, 7}, {"1000", true, 1000},
                {"1001", false, 1}, {"0", false, 1},    {"-1", false, 1},  {"abc", false, 1}, {"2px", false, 1},
                {"\xD9\xA3", false, 1}};
  for (const auto& c : kCases) {
    THtmlNode td(hnElement);
    td.TagName = u"td";
    if (c.Value != nullptr) td.Attributes.Add(u"colspan", U(c.Value));
    int32_t n = -5;
    EXPECT_EQ(TryReadTableSpan(&td, u"colspan", n), c.Ok) << (c.Value ? c.Value : "(none)");
    EXPECT_EQ(n, c.Count) << (c.Value ? c.Value : "(none)");
  }
  THtmlNode td(hnElement);
  td.TagName = u"td";
  SetTableSpanAttribute(&td, u"rowspan", 3);
  EXPECT_EQ(td.Attr(u"rowspan"), u"3");
  EXPECT_TRUE(td.SyntaxModified);
  SetTableSpanAttribute(&td, u"rowspan", 1);
  EXPECT_EQ(td.Attributes.IndexOfName(u"rowspan"), -1);
}

TEST(HtmlTableGrid, LookupsStayInTheirTable) {
  auto doc = ParseHtmlDocument(
      U("<div><table><tr><td>a<table><tr><td>in</td></tr></table></td><th>h</th></tr></table></div>"));
  THtmlNode* outer = FindElement(*doc, u"table", 0);
  THtmlNode* inner = FindElement(*doc, u"table", 1);
  EXPECT_EQ(CollectTableRows(outer).size(), 1u);
  std::vector<THtmlNode*> cells;
  CollectTableCells(cells, outer, outer);
  EXPECT_EQ(cells.size(), 2u);  // td and th of the outer row; the nested table is skipped
  EXPECT_EQ(TableRowCells(CollectTableRows(outer)[0]).size(), 2u);
  THtmlNode* in = FindText(*doc, u"in");
  EXPECT_EQ(FindAncestorByTags(in, {u"TD", u"th"}), FindElement(*doc, u"td", 1));
  EXPECT_EQ(FindAncestorByTags(in, {u"table"}), inner);
  EXPECT_EQ(FindAncestorByTags(in, {u"ul"}), nullptr);
  THtmlNode* table = nullptr;
  TTableLogicalGrid g;
  int32_t cell = -1;
  ASSERT_TRUE(ResolveTableCellGrid(in, table, g, cell));
  EXPECT_EQ(table, inner);
  EXPECT_EQ(cell, 0);
  ASSERT_TRUE(ResolveTableCellGrid(FindText(*doc, u"a"), table, g, cell));
  EXPECT_EQ(table, outer);
  EXPECT_EQ(IndexOfTableLogicalCell(g, FindElement(*doc, u"th")), 1);
  EXPECT_EQ(IndexOfTableLogicalCell(g, inner), -1);
  EXPECT_FALSE(ResolveTableCellGrid(FindElement(*doc, u"div"), table, g, cell));
}

std::u16string SpanTable(int rows, int colspan) {
  std::u16string html = u"<table>";
  const std::u16string row = u"<tr><td colspan=" + U(std::to_string(colspan)) + u">x</td></tr>";
  for (int r = 0; r < rows; ++r) html += row;
  return html + u"</table>";
}

TEST(HtmlTableGrid, SlotBudget) {
  // 1000 rows of 1000 columns fill the budget exactly; one row more has no grid.
  for (int rows : {1000, 1001}) {
    auto doc = ParseHtmlDocument(SpanTable(rows, 1000));
    TTableLogicalGrid g;
    EXPECT_EQ(BuildTableLogicalGrid(FindElement(*doc, u"table"), g), rows == 1000) << rows;
    EXPECT_LE(zef::html::detail::LastGridWork().Slots, uint64_t(kHtmlTableGridMaxSlots));
  }
}

TEST(HtmlTableGrid, HostileTenThousandRowsOfColspanThousand) {
  const double start = zef::test::CpuSeconds();
  auto doc = ParseHtmlDocument(SpanTable(10000, 1000));
  THtmlNode* table = FindElement(*doc, u"table");
  TTableLogicalGrid g;
  EXPECT_FALSE(BuildTableLogicalGrid(table, g));
  EXPECT_EQ(zef::html::detail::LastGridWork().Slots, 0u);  // refused before a slot is made
  // No table operation edits it; anchors leave it alone, its cells have text.
  EXPECT_EQ(doc->EnsureEditorCaretAnchors(), 0);
  EXPECT_TRUE(zef::test::NoHang(start));
}

}  // namespace uHtmlViewerDom_Tables_test
