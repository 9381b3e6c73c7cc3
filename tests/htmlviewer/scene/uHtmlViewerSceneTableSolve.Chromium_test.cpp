// Where solving follows CSS: tables whose cells all carry pixel widths that fit the available
// width. Headless Chromium lays the fixture out and a closing script writes every cell's box
// (relative to its table) into the DOM; the same tables written as row blocks must be solved
// into the same columns and rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/scene/uHtmlViewerSceneTableSolve.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTableSolveTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerSceneTableSolve_Chromium_test {

using namespace zef::test::html;

struct TTableCase {
  int Spacing;
  int Padding;                                         // the table's own, on all four sides
  std::vector<std::vector<std::pair<int, int>>> Rows;  // per cell: width and height in px
};

std::vector<TTableCase> Cases() {
  return {
      {0, 0, {{{100, 30}, {150, 30}, {50, 30}}, {{100, 40}, {150, 20}, {50, 10}}}},
      {4, 0, {{{200, 20}, {200, 24}}, {{200, 16}, {200, 16}}, {{200, 30}, {200, 10}}}},
      {2, 5, {{{120, 18}, {80, 18}, {60, 18}, {40, 18}}}},
      {6, 3, {{{300, 50}}, {{300, 25}}}},
  };
}

TEST(HtmlSceneTableSolveChromium, PixelWidthTablesPlaceColumnsAndRowsLikeTheBrowser) {
  if (const std::string missing = zef::test::MissingPrograms({"chromium"}); !missing.empty()) {
    if (zef::test::OnCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  const std::vector<TTableCase> cases = Cases();
  std::string html =
      "<!DOCTYPE html><html><head><style>body{margin:0} table{margin:0 0 20px 0} td{padding:0}</style></head><body>";
  for (size_t t = 0; t < cases.size(); ++t) {
    html += "<table id=\"t" + std::to_string(t) + "\" style=\"border-spacing:" + std::to_string(cases[t].Spacing) +
            "px;padding:" + std::to_string(cases[t].Padding) + "px\">";
    for (size_t r = 0; r < cases[t].Rows.size(); ++r) {
      html += "<tr>";
      for (size_t c = 0; c < cases[t].Rows[r].size(); ++c) {
        const auto [w, h] = cases[t].Rows[r][c];
        html += "<td id=\"t" + std::to_string(t) + "_" + std::to_string(r) + "_" + std::to_string(c) +
                "\" style=\"width:" + std::to_string(w) + "px;height:" + std::to_string(h) + "px\"></td>";
      }
      html += "</tr>";
    }
    html += "</table>";
  }
  html +=
      "<script>for (const e of document.querySelectorAll('td')) {"
      " const r = e.getBoundingClientRect(), p = e.closest('table').getBoundingClientRect();"
      " e.setAttribute('data-r', [r.left - p.left, r.top - p.top, r.width, r.height].join(',')); }</script>"
      "</body></html>";
  const std::string dom = zef::test::html::ChromiumDumpDom(html);
  ASSERT_FALSE(dom.empty());
  const auto theirs = ParseHtmlTree(U(dom));

  TFakeTableSolveHost host;
  size_t compared = 0, cells = 0;
  for (size_t table = 0; table < cases.size(); ++table) {
    // The row blocks the layout engine makes of such a table, written out.
    std::vector<THtmlLayoutBlock> rows;
    for (size_t r = 0; r < cases[table].Rows.size(); ++r) {
      THtmlLayoutBlock row;
      row.Kind = mlbTableRow;
      row.TableKey = u"chromium-" + U(std::to_string(table));
      row.Table.Mut().TableRowIndex = static_cast<int32_t>(r);
      row.Rare.Mut().TableCellSpacing = static_cast<float>(cases[table].Spacing);
      row.Table.Mut().TablePaddingLeft = row.Table.Mut().TablePaddingTop = row.Table.Mut().TablePaddingRight =
          row.Table.Mut().TablePaddingBottom = static_cast<float>(cases[table].Padding);
      for (size_t c = 0; c < cases[table].Rows[r].size(); ++c) {
        THtmlLayoutCell cell;
        cell.ColumnIndex = static_cast<int32_t>(c);
        cell.WidthPx = static_cast<float>(cases[table].Rows[r][c].first);
        cell.HeightPx = static_cast<float>(cases[table].Rows[r][c].second);
        row.CellItems.push_back(cell);
        row.Cells.push_back(u"");
        ++cells;
      }
      rows.push_back(row);
    }
    const THtmlSolvedTableLayout s = ComputeAutoTableMetrics(host, rows, {}, {0, 0, 0, 800, 0, 800});
    ASSERT_EQ(s.TableCells.size(), s.CellRects.size());
    for (size_t k = 0; k < s.TableCells.size(); ++k) {
      const THtmlPaintTableCellMeta& meta = s.TableCells[k];
      const std::string id =
          "t" + std::to_string(table) + "_" + std::to_string(meta.RowIndex) + "_" + std::to_string(meta.ColumnIndex);
      const THtmlNode* node = ElementById(theirs.get(), U(id));
      ASSERT_TRUE(node) << id;
      float x = 0, y = 0, w = 0, h = 0;
      ASSERT_EQ(std::sscanf(U8(node->Attr(u"data-r")).c_str(), "%f,%f,%f,%f", &x, &y, &w, &h), 4) << id;
      const TRectF& r = s.CellRects[k];
      EXPECT_NEAR(r.Left - s.Rect.Left, x, 0.5) << id;
      EXPECT_NEAR(r.Top - s.Rect.Top, y, 0.5) << id;
      EXPECT_NEAR(r.Width(), w, 0.5) << id;
      EXPECT_NEAR(r.Height(), h, 0.5) << id;
      ++compared;
    }
  }
  EXPECT_EQ(compared, cells);
}

}  // namespace uHtmlViewerSceneTableSolve_Chromium_test
