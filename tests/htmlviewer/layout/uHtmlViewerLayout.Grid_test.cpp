// Table spans read from cells and the grid metadata pass over finished block lists.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "tests/htmlviewer/HtmlEditTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerLayout_Grid_test {

using zef::test::html::ElementById;
using zef::test::html::U;

struct TCellSpec {
  int32_t Column, ColSpan, RowSpan;
  bool Continuation = false;
};

THtmlLayoutBlock Row(std::u16string AKey, std::vector<TCellSpec> ACells, int32_t AColumnCount = 0) {
  THtmlLayoutBlock b;
  b.Kind = mlbTableRow;
  b.TableKey = std::move(AKey);
  b.Table.Mut().TableColumnCount = AColumnCount;
  for (const TCellSpec& s : ACells) {
    THtmlLayoutCell c;
    c.ColumnIndex = s.Column;
    c.ColSpan = s.ColSpan;
    c.RowSpan = s.RowSpan;
    c.IsSpanContinuation = s.Continuation;
    b.CellItems.push_back(c);
  }
  return b;
}

// Each slot as "." (free), "o<row>,<col>,<cell>" (origin) or "c<row>,<col>,<cell>" (covered).
std::string Slots(const THtmlLayoutBlock& ARow) {
  std::string out;
  for (const THtmlLayoutTableGridSlot& s : ARow.Table->TableGridSlots) {
    if (!out.empty()) out += " ";
    if (!s.Occupied) {
      out += ".";
      continue;
    }
    out += (s.IsOrigin ? "o" : "c") + std::to_string(s.OriginRowIndex) + "," + std::to_string(s.OriginColumnIndex) +
           "," + std::to_string(s.OriginCellIndex);
  }
  return out;
}

TEST(HtmlTableGrid, RowSpansCarryDownAndEndWithTheirRows) {
  std::vector<THtmlLayoutBlock> blocks = {
      Row(u"t", {{0, 1, 2}, {1, 1, 1}}),
      Row(u"t", {{0, 1, 1, true}, {1, 1, 1}}),
      Row(u"t", {{0, 1, 1}, {1, 1, 3}}),
      Row(u"t", {{0, 1, 1}}),
  };
  BuildTableGridMetadata(blocks);
  EXPECT_EQ(Slots(blocks[0]), "o0,0,0 o0,1,1");
  EXPECT_EQ(Slots(blocks[1]), "c0,0,0 o1,1,1");  // the continuation writes no slot
  EXPECT_EQ(Slots(blocks[2]), "o2,0,0 o2,1,1");
  EXPECT_EQ(Slots(blocks[3]), "o3,0,0 c2,1,1");  // the span past the last row is dropped
  for (int32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(blocks[k].Table->TableRowIndex, k);
    EXPECT_EQ(blocks[k].Table->TableRowCount, 4);
    EXPECT_EQ(blocks[k].Table->TableColumnCount, 2);
  }
}

TEST(HtmlTableGrid, ColumnsWidenAndClampAt96) {
  std::vector<THtmlLayoutBlock> blocks = {Row(u"a", {{1, 3, 1}}, 2)};
  BuildTableGridMetadata(blocks);
  EXPECT_EQ(blocks[0].Table->TableColumnCount, 4);
  EXPECT_EQ(Slots(blocks[0]), ". o0,1,0 c0,1,0 c0,1,0");

  blocks = {Row(u"a", {{0, 200, 1}}), Row(u"a", {{50, 60, 1}, {-5, 1, 1}, {500, 1, 1}}, 400)};
  BuildTableGridMetadata(blocks);
  for (const THtmlLayoutBlock& b : blocks) {
    EXPECT_EQ(b.Table->TableColumnCount, 96);
    ASSERT_EQ(b.Table->TableGridSlots.size(), 96u);
  }
  EXPECT_TRUE(blocks[0].Table->TableGridSlots[95].Occupied);
  // Cut at the last column; columns outside the grid are pulled into it.
  EXPECT_EQ(Slots(blocks[1]).substr(0, 6), "o1,0,1");
  EXPECT_EQ(blocks[1].Table->TableGridSlots[50].OriginCellIndex, 0);
  EXPECT_EQ(blocks[1].Table->TableGridSlots[95].OriginColumnIndex, 95);
  EXPECT_EQ(blocks[1].Table->TableGridSlots[95].OriginCellIndex, 2);
}

// Runs of one key form a table; another block or another key starts a new one; a blank key
// gets no grid data.
TEST(HtmlTableGrid, TablesAreRunsOfOneKey) {
  THtmlLayoutBlock paragraph;
  std::vector<THtmlLayoutBlock> blocks = {Row(u"a", {{0, 1, 2}}), Row(u"a", {{0, 1, 1}}), paragraph,
                                          Row(u"a", {{0, 1, 1}}),  Row(u"b", {{0, 1, 1}}), Row(u" ", {{0, 1, 1}})};
  BuildTableGridMetadata(blocks);
  EXPECT_EQ(blocks[0].Table->TableRowCount, 2);
  EXPECT_EQ(blocks[1].Table->TableRowIndex, 1);
  EXPECT_EQ(blocks[3].Table->TableRowIndex, 0);
  EXPECT_EQ(blocks[3].Table->TableRowCount, 1);
  EXPECT_EQ(Slots(blocks[3]), "o0,0,0");  // the span of the first run does not reach here
  EXPECT_EQ(blocks[4].Table->TableRowIndex, 0);
  EXPECT_EQ(blocks[4].Table->TableRowCount, 1);
  EXPECT_TRUE(blocks[5].Table->TableGridSlots.empty());
  EXPECT_EQ(blocks[5].Table->TableColumnCount, 0);
  EXPECT_TRUE(blocks[2].Table->TableGridSlots.empty());
}

TEST(HtmlTableGrid, SpansReadFromCells) {
  std::u16string rows;
  for (int i = 0; i < 300; ++i) rows += u"<tr><td id=r" + U(std::to_string(i)) + u">x</td></tr>";
  const auto big = ParseHtmlTree(u"<table><tbody>" + rows + u"</tbody></table>");
  const auto root = ParseHtmlTree(
      u"<table><tbody><tr><td>1</td></tr><tr><td id=a rowspan=0>2</td><td id=b rowspan=' 2 '>x</td>"
      u"<td id=c rowspan=-1>x</td><td id=d rowspan=two>x</td><td id=e rowspan=99999999999 colspan=99999999999>x</td>"
      u"<td id=f colspan=200>x</td><td id=g colspan=0>x</td><td id=h colspan=' 3 '>x</td></tr>"
      u"<tr><td>3</td></tr><tr><td>4</td></tr><tr><td id=z rowspan=3>5</td></tr></tbody></table>");
  const auto at = [&](const char16_t* id) { return ElementById(root.get(), id); };
  EXPECT_EQ(RemainingRowsInGroup(at(u"a")), 4);
  EXPECT_EQ(EffectiveRowSpan(at(u"a")), 4);
  EXPECT_EQ(EffectiveRowSpan(at(u"b")), 2);
  EXPECT_EQ(EffectiveRowSpan(at(u"c")), 1);
  EXPECT_EQ(EffectiveRowSpan(at(u"d")), 1);
  EXPECT_EQ(EffectiveRowSpan(at(u"e")), 1);
  EXPECT_EQ(EffectiveRowSpan(at(u"z")), 1);
  EXPECT_EQ(EffectiveColumnSpan(at(u"e")), 1);
  EXPECT_EQ(EffectiveColumnSpan(at(u"f")), 96);
  EXPECT_EQ(EffectiveColumnSpan(at(u"g")), 1);
  EXPECT_EQ(EffectiveColumnSpan(at(u"h")), 3);
  EXPECT_EQ(EffectiveColumnSpan(at(u"a")), 1);
  EXPECT_EQ(EffectiveRowSpan(nullptr), 1);
  EXPECT_EQ(RemainingRowsInGroup(nullptr), 1);

  THtmlNode* first = const_cast<THtmlNode*>(ElementById(big.get(), u"r0"));
  first->Attributes.Add(u"rowspan", u"500");
  EXPECT_EQ(RemainingRowsInGroup(first), 128);
  EXPECT_EQ(EffectiveRowSpan(first), 128);
  EXPECT_EQ(RemainingRowsInGroup(ElementById(big.get(), u"r250")), 50);
  // A cell outside a row covers one row.
  const auto loose = ParseHtmlTree(u"<div><span id=s rowspan=0>x</span></div>");
  EXPECT_EQ(EffectiveRowSpan(ElementById(loose.get(), u"s")), 1);
}

// Random tables, spans and column indexes in and out of range: every occupied slot names a cell
// that exists, starts there and reaches the slot, and every row of a table has one width.
TEST(HtmlTableGrid, RandomTablesKeepTheSlotInvariants) {
  for (uint64_t seed = 0; seed < 300; ++seed) {
    zef::test::html::edit::TRandom rnd(seed);
    const auto value = [&](int32_t lo, int32_t hi) {
      return lo + static_cast<int32_t>(rnd.Pick(static_cast<size_t>(hi - lo + 1)));
    };
    std::vector<THtmlLayoutBlock> blocks;
    for (int t = value(1, 4); t > 0; --t) {
      const std::u16string key = rnd.Pick(6) == 0 ? u"" : u"t" + U(std::to_string(rnd.Pick(2)));
      for (int r = value(1, 7); r > 0; --r) {
        std::vector<TCellSpec> cells;
        for (int c = value(0, 5); c > 0; --c)
          cells.push_back(
              TCellSpec{value(-3, 110), rnd.Pick(8) == 0 ? value(-2, 300) : value(1, 4), value(-1, 5), rnd.Pick(5) == 0});
        blocks.push_back(Row(key, cells, value(0, 3) == 0 ? value(-5, 120) : 0));
      }
      if (rnd.Pick(3) == 0) blocks.push_back(THtmlLayoutBlock());
    }
    BuildTableGridMetadata(blocks);
    size_t first = 0;
    for (size_t k = 0; k < blocks.size(); ++k) {
      const THtmlLayoutBlock& row = blocks[k];
      if (row.Kind != mlbTableRow || row.TableKey.empty()) {
        EXPECT_TRUE(row.Table->TableGridSlots.empty()) << seed;
        continue;
      }
      if (row.Table->TableRowIndex == 0) first = k;
      ASSERT_EQ(static_cast<size_t>(row.Table->TableRowIndex), k - first) << seed;
      EXPECT_EQ(row.Table->TableColumnCount, blocks[first].Table->TableColumnCount) << seed;
      ASSERT_GE(row.Table->TableColumnCount, 1) << seed;
      ASSERT_LE(row.Table->TableColumnCount, 96) << seed;
      ASSERT_EQ(row.Table->TableGridSlots.size(), static_cast<size_t>(row.Table->TableColumnCount)) << seed;
      for (size_t c = 0; c < row.Table->TableGridSlots.size(); ++c) {
        const THtmlLayoutTableGridSlot& s = row.Table->TableGridSlots[c];
        if (!s.Occupied) continue;
        ASSERT_LE(s.OriginRowIndex, row.Table->TableRowIndex) << seed;
        const THtmlLayoutBlock& origin = blocks[first + static_cast<size_t>(s.OriginRowIndex)];
        ASSERT_LT(static_cast<size_t>(s.OriginCellIndex), origin.CellItems.size()) << seed;
        const THtmlLayoutCell& cell = origin.CellItems[static_cast<size_t>(s.OriginCellIndex)];
        EXPECT_FALSE(cell.IsSpanContinuation) << seed;
        EXPECT_EQ(std::clamp(cell.ColumnIndex, 0, row.Table->TableColumnCount - 1), s.OriginColumnIndex) << seed;
        EXPECT_GE(static_cast<int32_t>(c), s.OriginColumnIndex) << seed;
        EXPECT_LT(static_cast<int32_t>(c), s.OriginColumnIndex + ClampColumnSpan(cell.ColSpan)) << seed;
        EXPECT_EQ(s.IsOrigin,
                  s.OriginRowIndex == row.Table->TableRowIndex && static_cast<int32_t>(c) == s.OriginColumnIndex)
            << seed;
        if (s.OriginRowIndex < row.Table->TableRowIndex) {
          EXPECT_LT(row.Table->TableRowIndex - s.OriginRowIndex, cell.RowSpan) << seed;
        }
      }
    }
  }
}

// Collapsed borders: each horizontal line between rows is the widest border of the rows and cells
// meeting there, shared half and half, the outer ones kept whole; across a row a line two cells
// declare is shared, one only one cell declares stays in it, and the table's own borders join the
// outer cells' (widths snapped to whole pixels as browsers lay them out). Separated tables keep the
// cells' own borders.
TEST(HtmlLayoutGrid, CollapsedBordersShareTheLinesBetweenCells) {
  struct TCase {
    const char* Name;
    std::string Html;
    std::vector<std::vector<std::array<float, 4>>> Want;  // per row, per cell: top, right, bottom, left
  };
  const std::string c = "<table style=\"border-collapse:collapse";
  const std::vector<TCase> cases = {
      {"row borders", c + "\"><tr style=\"border-bottom:3px solid #000\"><td>a</td><td>b</td></tr>"
                          "<tr style=\"border-top:1px solid #000\"><td>c</td><td>d</td></tr></table>",
       {{{0, 0, 1.5f, 0}, {0, 0, 1.5f, 0}}, {{1.5f, 0, 0, 0}, {1.5f, 0, 0, 0}}}},
      {"table frame and cells", c + ";border:2px solid #000\"><tr><td style=\"border:1px solid #000\">a</td>"
                                    "<td>b</td></tr></table>",
       {{{2, 1, 2, 2}, {2, 2, 2, 0}}}},
      {"shared grid", c + "\" border=\"1\" cellspacing=\"0\"><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td>"
                          "</tr></table>",
       {{{1, 0.5f, 0.5f, 1}, {1, 1, 0.5f, 0.5f}}, {{0.5f, 0.5f, 1, 1}, {0.5f, 1, 1, 0.5f}}}},
      {"row span", c + "\"><tr><td rowspan=\"2\" style=\"border-bottom:4px solid #000\">a</td><td>b</td></tr>"
                       "<tr><td style=\"border-top:2px solid #000\">c</td></tr></table>",
       {{{0, 0, 4, 0}, {0, 0, 1, 0}}, {{1, 0, 4, 0}}}},
      {"points snapped", c + "\"><tr><td style=\"border:solid windowtext 1.0pt\">a</td><td>b</td></tr></table>",
       {{{1, 1, 1, 1}, {1, 0, 1, 0}}}},
      {"separated", "<table><tr><td style=\"border:1px solid #000\">a</td><td>b</td></tr></table>",
       {{{-1, -1, -1, -1}, {-1, -1, -1, -1}}}},
  };
  for (const TCase& k : cases) {
    const std::vector<THtmlLayoutBlock> blocks =
        BuildHtmlLayout(U("<html><body>" + k.Html + "</body></html>"), u"", 800, 800);
    std::vector<const THtmlLayoutBlock*> rows;
    for (const THtmlLayoutBlock& b : blocks)
      if (b.Kind == mlbTableRow) rows.push_back(&b);
    ASSERT_EQ(rows.size(), k.Want.size()) << k.Name;
    for (size_t r = 0; r < rows.size(); ++r) {
      std::vector<const THtmlLayoutCell*> cells;
      for (const THtmlLayoutCell& cell : rows[r]->CellItems)
        if (!cell.IsSpanContinuation) cells.push_back(&cell);
      ASSERT_EQ(cells.size(), k.Want[r].size()) << k.Name << " row " << r;
      for (size_t i = 0; i < cells.size(); ++i) {
        const std::array<float, 4>& w = k.Want[r][i];
        const std::string at = std::string(k.Name) + " row " + std::to_string(r) + " cell " + std::to_string(i);
        EXPECT_FLOAT_EQ(cells[i]->CollapsedBorderTop, w[0]) << at;
        EXPECT_FLOAT_EQ(cells[i]->CollapsedBorderRight, w[1]) << at;
        EXPECT_FLOAT_EQ(cells[i]->CollapsedBorderBottom, w[2]) << at;
        EXPECT_FLOAT_EQ(cells[i]->CollapsedBorderLeft, w[3]) << at;
      }
    }
  }
}

}  // namespace uHtmlViewerLayout_Grid_test
