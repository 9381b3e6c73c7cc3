// The table model over runs of table-row blocks: columns, slot grids, spans, sections, lookups
// and hostile spans and indexes.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "htmlviewer/tables/uHtmlViewerTableModel.h"

namespace uHtmlViewerTableModel_test {

struct TCellSpec {
  int32_t Column, ColSpan = 1, RowSpan = 1;
};

THtmlLayoutBlock Row(std::vector<TCellSpec> ACells, int32_t AColumnCount = 0,
                     THtmlLayoutTableSectionKind ASection = mtsBody) {
  THtmlLayoutBlock b;
  b.Kind = mlbTableRow;
  b.TableKey = u"t1";
  b.Table.Mut().TableColumnCount = AColumnCount;
  b.Table.Mut().TableSectionKind = ASection;
  for (const TCellSpec& s : ACells) {
    THtmlLayoutCell c;
    c.ColumnIndex = s.Column;
    c.ColSpan = s.ColSpan;
    c.RowSpan = s.RowSpan;
    b.CellItems.push_back(c);
    b.Cells.push_back(u"c" + std::u16string(1, static_cast<char16_t>(u'0' + b.Cells.size() % 10)));
  }
  return b;
}

// The slot grid as text, one line per row: "." free, "A".. the model cell, lower case where it
// is not the cell's origin.
std::string Grid(const THtmlTableModel& M) {
  std::string out;
  for (size_t r = 0; r < M.RowOffsets.size(); ++r) {
    for (int32_t c = 0; c < M.ColumnCount; ++c) {
      THtmlTableModelSlot s;
      if (!TryGetTableModelSlot(M, static_cast<int32_t>(r), c, s)) {
        out += '.';
        continue;
      }
      EXPECT_EQ(s.RowIndex, static_cast<int32_t>(r));
      EXPECT_EQ(s.ColumnIndex, c);
      EXPECT_EQ(s.CellIndex, s.OriginCellIndex);
      const char letter = static_cast<char>('A' + s.ModelCellIndex % 26);
      out += s.IsOrigin ? letter : static_cast<char>(letter - 'A' + 'a');
    }
    out += '|';
  }
  return out;
}

TEST(HtmlTableModel, SlotGridsOfSpansAndOverlaps) {
  struct TCase {
    const char* Name;
    std::vector<THtmlLayoutBlock> Rows;
    int32_t Columns;
    std::string Grid;
  };
  const std::vector<TCase> cases = {
      // <tr><td>A<td>B <tr><td>C<td rowspan=5>D <tr><td>E: the row span is clipped to the
      // group's last row, as the HTML table-forming rules end a row group.
      {"row span clipped",
       {Row({{0}, {1}}), Row({{0}, {1, 1, 5}}), Row({{0}})},
       2,
       "AB|CD|Ed|"},
      // <td colspan=2 rowspan=2>A<td>B / <td>C / <td>D<td>E<td>F: the span covers a 2 × 2 block.
      {"column and row span",
       {Row({{0, 2, 2}, {2}}), Row({{2}}), Row({{0}, {1}, {2}})},
       3,
       "AaB|aaC|DEF|"},
      // Two cells claim (1, 0): an overlap is a table-model error in HTML; the later cell owns it.
      {"later claim owns the slot", {Row({{0, 1, 2}, {1}}), Row({{0}, {1}})}, 2, "AB|CD|"},
      // Spans of 0 or below count as 1.
      {"zero and negative spans", {Row({{0, 0, 0}, {1, -3, -1}}), Row({{0}, {1}})}, 2, "AB|CD|"},
      // A lone cell at column 0 spanning the row's declared columns does not widen the grid...
      {"full-width rows only", {Row({{0, 3}}, 3), Row({{0, 4}}, 3)}, 3, "Aaa|Bbb|"},
      // ...but one that spans fewer than the declared columns does.
      {"narrow lone cell widens", {Row({{0, 2}}, 3), Row({{0, 3}}, 3)}, 2, "Aa|Bb|"},
  };
  for (const TCase& c : cases) {
    const THtmlTableModel m = BuildHtmlTableModel(c.Rows);
    EXPECT_EQ(m.ColumnCount, c.Columns) << c.Name;
    EXPECT_EQ(m.Slots.size(), c.Rows.size() * static_cast<size_t>(m.ColumnCount)) << c.Name;
    EXPECT_EQ(Grid(m), c.Grid) << c.Name;
    for (const THtmlTableModelCell& cell : m.Cells) {
      EXPECT_GE(cell.LastRowIndex, cell.RowIndex) << c.Name;
      EXPECT_LT(cell.LastRowIndex, static_cast<int32_t>(m.Rows.size())) << c.Name;
    }
  }
}

TEST(HtmlTableModel, CellsRowsTextsAndHints) {
  std::vector<THtmlLayoutBlock> rows = {Row({{0}, {1, 1, 5}}), Row({{0}}), Row({{0}})};
  rows[0].Table.Mut().TableColumnHints = {100, 200};
  rows[0].Rare.Mut().TableCellSpacing = 4;
  rows[0].Table.Mut().TableLayoutFixed = true;
  rows[1].Table.Mut().TableColumnHints = {999};  // only the first row's hints count
  rows[1].Cells.clear();             // a shorter text array leaves the text empty
  THtmlLayoutCell continuation;
  continuation.IsSpanContinuation = true;
  continuation.ColumnIndex = 1;
  rows[1].CellItems.push_back(continuation);
  const THtmlTableModel m = BuildHtmlTableModel(rows);
  EXPECT_EQ(m.TableKey, u"t1");
  EXPECT_EQ(m.ColumnHints, (std::vector<float>{100, 200}));
  EXPECT_EQ(m.CellSpacing, 4);
  EXPECT_TRUE(m.LayoutFixed);
  ASSERT_EQ(m.Cells.size(), 4u);  // the continuation is no cell
  EXPECT_EQ(m.Cells[1].LastRowIndex, 2);
  EXPECT_EQ(m.Cells[1].CellText, u"c1");
  EXPECT_EQ(m.Cells[2].CellText, u"");
  EXPECT_EQ(m.RowOffsets, (std::vector<int32_t>{0, 2, 4}));
  EXPECT_EQ(GetTableRowOriginCells(m, 0), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(GetTableRowOriginCells(m, 1), (std::vector<int32_t>{2}));  // (1,1) is covered, no origin
  EXPECT_TRUE(GetTableRowOriginCells(m, 3).empty());
  EXPECT_TRUE(GetTableRowOriginCells(m, -1).empty());
}

TEST(HtmlTableModel, EmptyInputAndLookupsOutsideTheGrid) {
  const THtmlTableModel empty = BuildHtmlTableModel({});
  EXPECT_EQ(empty.ColumnCount, 0);
  EXPECT_TRUE(empty.Rows.empty() && empty.Cells.empty() && empty.Slots.empty() && empty.SectionRanges.empty());
  THtmlTableModelSlot s;
  EXPECT_FALSE(TryGetTableModelSlot(empty, 0, 0, s));

  const THtmlTableModel m = BuildHtmlTableModel({Row({{0}, {1}}), Row({{0}})});
  for (auto [r, c] : std::vector<std::pair<int32_t, int32_t>>{{-1, 0}, {0, 2}, {0, -1}, {2, 0}, {1, 1}}) {
    s.Occupied = true;
    s.ModelCellIndex = 7;
    EXPECT_FALSE(TryGetTableModelSlot(m, r, c, s)) << r << "," << c;
    EXPECT_FALSE(s.Occupied);
    EXPECT_EQ(s.ModelCellIndex, 0);
  }
}

TEST(HtmlTableModel, SectionRangesFollowRowOrder) {
  const THtmlTableModel hbbf = BuildHtmlTableModel(
      {Row({{0}}, 1, mtsHead), Row({{0}}, 1, mtsBody), Row({{0}}, 1, mtsBody), Row({{0}}, 1, mtsFoot)});
  ASSERT_EQ(hbbf.SectionRanges.size(), 3u);
  const int32_t expected[3][3] = {{mtsHead, 0, 0}, {mtsBody, 1, 2}, {mtsFoot, 3, 3}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(hbbf.SectionRanges[i].SectionKind, expected[i][0]);
    EXPECT_EQ(hbbf.SectionRanges[i].StartRowIndex, expected[i][1]);
    EXPECT_EQ(hbbf.SectionRanges[i].EndRowIndex, expected[i][2]);
  }
  const THtmlTableModel bhb =
      BuildHtmlTableModel({Row({{0}}, 1, mtsBody), Row({{0}}, 1, mtsHead), Row({{0}}, 1, mtsBody)});
  ASSERT_EQ(bhb.SectionRanges.size(), 3u);  // not sorted by kind
  EXPECT_EQ(bhb.SectionRanges[2].SectionKind, mtsBody);
}

TEST(HtmlTableModel, GridSlotsPlaceTheirOriginCells) {
  std::vector<THtmlLayoutBlock> rows = {Row({{0}, {1}}), Row({{0}})};
  // Row 0 names its second item as the cell at column 1 and a cell beyond the grid; stray,
  // foreign, negative and out-of-range slots are passed over.
  rows[0].Table.Mut().TableGridSlots = {{true, true, 0, 0, 0},  {true, true, 0, 1, 1}, {true, true, 0, 7, 0},
                                        {true, true, 1, 0, 0},  {true, true, 0, 0, 5}, {true, true, 0, 0, -1},
                                        {true, false, 0, 0, 1}, {false, true, 0, 0, 1}};
  rows[1].Table.Mut().TableGridSlots = {{true, true, 1, 0, 0}};
  const THtmlTableModel m = BuildHtmlTableModel(rows);
  ASSERT_EQ(m.Cells.size(), 4u);
  EXPECT_EQ(m.Cells[1].ColumnIndex, 1);
  EXPECT_EQ(m.Cells[1].CellIndex, 1);
  EXPECT_EQ(m.Cells[2].ColumnIndex, 7);  // listed, but covers no slot
  EXPECT_EQ(Grid(m), "AB|D.|");
}

TEST(HtmlTableModel, HostileSpansAndIndexesStayBounded) {
  // Spans of 2^31 - 1 are clamped to 96 columns and 128 rows: no overflow, a bounded grid.
  const THtmlTableModel huge = BuildHtmlTableModel({Row({{0, INT32_MAX, INT32_MAX}, {1}}), Row({{0}}), Row({{0}})});
  EXPECT_EQ(huge.ColumnCount, 96);
  EXPECT_EQ(huge.Slots.size(), 3u * 96u);
  EXPECT_EQ(huge.Cells[0].LastRowIndex, 2);

  // Column -5 is skipped; column 10^9 is listed without a slot and the grid stays 96 wide.
  const THtmlTableModel far = BuildHtmlTableModel({Row({{-5}, {0}, {1000000000}})});
  EXPECT_EQ(far.ColumnCount, 96);
  ASSERT_EQ(far.Cells.size(), 2u);
  EXPECT_EQ(far.Cells[1].ColumnIndex, 1000000000);
  EXPECT_EQ(GetTableRowOriginCells(far, 0), (std::vector<int32_t>{0}));

  // 10,000 rows covering all 96 columns (eight cells of span 12 each, which keeps the records
  // of the input small): 960,000 slots, built in one pass.
  std::vector<THtmlLayoutBlock> rows;
  rows.reserve(10000);
  const THtmlLayoutBlock row = Row({{0, 12}, {12, 12}, {24, 12}, {36, 12}, {48, 12}, {60, 12}, {72, 12}, {84, 12}});
  for (int i = 0; i < 10000; ++i) rows.push_back(row);
  const auto start = std::chrono::steady_clock::now();
  const THtmlTableModel big = BuildHtmlTableModel(rows);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));  // hang guard only
  EXPECT_EQ(big.ColumnCount, 96);
  EXPECT_EQ(big.Slots.size(), 960000u);
  EXPECT_EQ(big.Cells.size(), 80000u);
  THtmlTableModelSlot s;
  ASSERT_TRUE(TryGetTableModelSlot(big, 9999, 95, s));
  EXPECT_EQ(s.ModelCellIndex, 79999);
}

}  // namespace uHtmlViewerTableModel_test
