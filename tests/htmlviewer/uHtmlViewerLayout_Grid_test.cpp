// Table spans read from cells and the grid metadata pass over finished block lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerLayout_Grid_test {

using zef::test::html::ElementById;
using zef::test::html::U;

// Checks how table cells are laid onto a grid of slots and how their spans are read from HTML. The
// grid tests build row blocks with Row, run BuildTableGridMetadata over the whole list and read
// the result back through Slots. The pass writes into the blocks themselves, so row index, row
// count, column count and slots are all checked on the list that was passed in. The last test uses
// parsed tables instead, because spans there depend on attributes and on the rows that follow.
struct TCellSpec {
  int32_t Column, ColSpan, RowSpan;
  bool Continuation = false;
};

THtmlLayoutBlock Row(std::u16string AKey, std::vector<TCellSpec> ACells, int32_t AColumnCount = 0) {
  THtmlLayoutBlock b;
  b.Kind = mlbTableRow;
  b.TableKey = std::move(AKey);
  b.TableColumnCount = AColumnCount;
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
  for (const THtmlLayoutTableGridSlot& s : ARow.TableGridSlots) {
    if (!out.empty()) out += " ";
    if (!s.Occupied) {
      out += ".";
      continue;
    }
    // A covered slot carries the row, column and cell index of the cell that reaches into it, so
    // the owner can be found from any slot of a span.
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
    EXPECT_EQ(blocks[k].TableRowIndex, k);
    EXPECT_EQ(blocks[k].TableRowCount, 4);
    // The rows gave no column count, so it comes from the cells: the furthest one starts at column
    // 1 and spans 1, which makes 2 for every row of the table.
    EXPECT_EQ(blocks[k].TableColumnCount, 2);
  }
}

TEST(HtmlTableGrid, ColumnsWidenAndClampAt96) {
  std::vector<THtmlLayoutBlock> blocks = {Row(u"a", {{1, 3, 1}}, 2)};
  BuildTableGridMetadata(blocks);
  // The cell starts at column 1 and spans 3, so it needs four columns and widens the declared two.
  EXPECT_EQ(blocks[0].TableColumnCount, 4);
  EXPECT_EQ(Slots(blocks[0]), ". o0,1,0 c0,1,0 c0,1,0");

  // The first cell of the second row would reach column 110 and stops at 96, column -5 becomes 0
  // and column 500 becomes 95.
  blocks = {Row(u"a", {{0, 200, 1}}), Row(u"a", {{50, 60, 1}, {-5, 1, 1}, {500, 1, 1}}, 400)};
  BuildTableGridMetadata(blocks);
  for (const THtmlLayoutBlock& b : blocks) {
    EXPECT_EQ(b.TableColumnCount, 96);
    ASSERT_EQ(b.TableGridSlots.size(), 96u);
  }
  EXPECT_TRUE(blocks[0].TableGridSlots[95].Occupied);
  // Cut at the last column; columns outside the grid are pulled into it.
  EXPECT_EQ(Slots(blocks[1]).substr(0, 6), "o1,0,1");
  EXPECT_EQ(blocks[1].TableGridSlots[50].OriginCellIndex, 0);
  EXPECT_EQ(blocks[1].TableGridSlots[95].OriginColumnIndex, 95);
  // Both the cut span from column 50 and the cell moved in from column 500 claim slot 95, and the
  // later cell takes it.
  EXPECT_EQ(blocks[1].TableGridSlots[95].OriginCellIndex, 2);
}

// Runs of one key form a table; another block or another key starts a new one; a blank key
// gets no grid data.
TEST(HtmlTableGrid, TablesAreRunsOfOneKey) {
  // A default block is no table row, so it ends the first run of key a, and the row after it
  // counts from zero again.
  THtmlLayoutBlock paragraph;
  std::vector<THtmlLayoutBlock> blocks = {Row(u"a", {{0, 1, 2}}), Row(u"a", {{0, 1, 1}}), paragraph,
                                          Row(u"a", {{0, 1, 1}}),  Row(u"b", {{0, 1, 1}}), Row(u" ", {{0, 1, 1}})};
  BuildTableGridMetadata(blocks);
  EXPECT_EQ(blocks[0].TableRowCount, 2);
  EXPECT_EQ(blocks[1].TableRowIndex, 1);
  EXPECT_EQ(blocks[3].TableRowIndex, 0);
  EXPECT_EQ(blocks[3].TableRowCount, 1);
  EXPECT_EQ(Slots(blocks[3]), "o0,0,0");  // the span of the first run does not reach here
  EXPECT_EQ(blocks[4].TableRowIndex, 0);
  EXPECT_EQ(blocks[4].TableRowCount, 1);
  EXPECT_TRUE(blocks[5].TableGridSlots.empty());
  EXPECT_EQ(blocks[5].TableColumnCount, 0);
  EXPECT_TRUE(blocks[2].TableGridSlots.empty());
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
  // The cell is in the second of five rows, which leaves four including its own. A rowspan of 0
  // means all of these, whereas a colspan of 0 counts as 1.
  EXPECT_EQ(RemainingRowsInGroup(at(u"a")), 4);
  EXPECT_EQ(EffectiveRowSpan(at(u"a")), 4);
  EXPECT_EQ(EffectiveRowSpan(at(u"b")), 2);
  EXPECT_EQ(EffectiveRowSpan(at(u"c")), 1);
  EXPECT_EQ(EffectiveRowSpan(at(u"d")), 1);
  // A number too large for 32 bits falls back to 1, like negative or unreadable text, while a
  // readable 200 is clamped to 96 columns.
  EXPECT_EQ(EffectiveRowSpan(at(u"e")), 1);
  // The cell asks for three rows but sits in the last one, so the span is limited to the rows that
  // remain.
  EXPECT_EQ(EffectiveRowSpan(at(u"z")), 1);
  EXPECT_EQ(EffectiveColumnSpan(at(u"e")), 1);
  EXPECT_EQ(EffectiveColumnSpan(at(u"f")), 96);
  EXPECT_EQ(EffectiveColumnSpan(at(u"g")), 1);
  EXPECT_EQ(EffectiveColumnSpan(at(u"h")), 3);
  EXPECT_EQ(EffectiveColumnSpan(at(u"a")), 1);
  EXPECT_EQ(EffectiveRowSpan(nullptr), 1);
  EXPECT_EQ(RemainingRowsInGroup(nullptr), 1);

  // The lookup returns a const node, and the cast lets the test add a rowspan after parsing, which
  // the next calls then see.
  THtmlNode* first = const_cast<THtmlNode*>(ElementById(big.get(), u"r0"));
  first->Attributes.Add(u"rowspan", u"500");
  // All 300 rows remain from the first one, but the count stops at 128. From row 250 it is 300 -
  // 250 = 50, below that cap.
  EXPECT_EQ(RemainingRowsInGroup(first), 128);
  EXPECT_EQ(EffectiveRowSpan(first), 128);
  EXPECT_EQ(RemainingRowsInGroup(ElementById(big.get(), u"r250")), 50);
  // A cell outside a row covers one row.
  const auto loose = ParseHtmlTree(u"<div><span id=s rowspan=0>x</span></div>");
  EXPECT_EQ(EffectiveRowSpan(ElementById(loose.get(), u"s")), 1);
}

}  // namespace uHtmlViewerLayout_Grid_test
