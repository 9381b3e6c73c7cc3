/*
 * Checks three steps that turn laid-out table rows into painted ones: choosing the paint order,
 * shifting relatively positioned rows, and copying layout blocks into paint rows. The sort tests
 * work on vectors of indexes, so the rows and cells themselves keep their places. The order rests
 * on a layer from position kind and z-index, then on z, then on the index, and the helpers for
 * layer and comparison are also tested alone. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "htmlviewer/tables/uHtmlViewerTablePaintModel.h"

namespace {

TEST(HtmlTablePaintModel, RowsAndCellsSortByLayerThenZThenIndex) {
  const std::pair<THtmlPositionKind, int32_t> keys[] = {
      {mpStatic, 5}, {mpRelative, 0}, {mpRelative, -1}, {mpAbsolute, 2}, {mpStatic, 0}};
  // Rows and cells get the same five keys, so one expected order serves both sort functions.
  std::vector<THtmlPaintTableRow> rows(5);
  std::vector<THtmlLayoutCell> cells(5);
  for (size_t i = 0; i < 5; ++i) {
    std::tie(rows[i].PositionKind, rows[i].ZIndex) = keys[i];
    std::tie(cells[i].PositionKind, cells[i].ZIndex) = keys[i];
  }
  // The layers of indexes 0 to 4 are 1, 2, 0, 3, 1. Index 2 goes first for its negative z; 4 and 0
  // share layer 1, where z 0 precedes z 5; then come 1 and 3.
  const std::vector<int32_t> expected = {2, 4, 0, 1, 3};
  // Any starting order gives the same result: the index breaks every tie.
  for (const std::vector<int32_t>& start : {std::vector<int32_t>{0, 1, 2, 3, 4}, std::vector<int32_t>{4, 3, 2, 1, 0},
                                            std::vector<int32_t>{3, 0, 4, 2, 1}}) {
    std::vector<int32_t> rowOrder = start, cellOrder = start;
    SortTablePaintRowOrder(rows, rowOrder);
    SortTablePaintCellOrder(cells, cellOrder);
    EXPECT_EQ(rowOrder, expected);
    EXPECT_EQ(cellOrder, expected);
  }
  std::vector<int32_t> empty, one = {7};
  SortTablePaintRowOrder(rows, empty);
  SortTablePaintCellOrder(cells, one);  // left alone, even out of range
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(one, (std::vector<int32_t>{7}));

  struct Case { THtmlPositionKind Kind; int32_t Z; int32_t Layer; };
  // A negative z gives layer 0 whatever the kind. Otherwise static content stays in layer 1 even
  // at z 9, while positioned content takes layer 2 at z 0 and layer 3 above it.
  for (const Case& c : {Case{mpStatic, -3, 0}, Case{mpAbsolute, -1, 0}, Case{mpStatic, 9, 1},
                        Case{mpRelative, 0, 2}, Case{mpAbsolute, 0, 2}, Case{mpRelative, 4, 3}})
    EXPECT_EQ(PaintStackLayer(c.Kind, c.Z), c.Layer) << c.Kind << " z " << c.Z;
  EXPECT_TRUE(PaintOrderIsAfter(2, 0, 0, 1, 9, 5));   // layer first
  EXPECT_TRUE(PaintOrderIsAfter(1, 3, 0, 1, 2, 5));   // then z
  EXPECT_FALSE(PaintOrderIsAfter(1, 3, 4, 1, 3, 5));  // then the index
  // Equal keys are not after one another: a sort comparator must be strict, or the sort's
  // behaviour is undefined.
  EXPECT_FALSE(PaintOrderIsAfter(1, 3, 5, 1, 3, 5));
}

TEST(HtmlTablePaintModel, RelativeRowsMoveAndOthersStay) {
  struct Case {
    THtmlPositionKind Kind;
    bool Left, Right, Top, Bottom;
    float Dx, Dy;
  };
  const TRectF rect{10, 20, 110, 40};
  // When both sides of an axis are set, left beats right and top beats bottom. Right or bottom
  // alone moves the row the opposite way, so a right of 30 gives -30.
  for (const Case& c : {Case{mpRelative, true, true, false, false, 10, 0},
                        Case{mpRelative, false, true, false, false, -30, 0},
                        Case{mpRelative, false, false, true, true, 0, 5},
                        Case{mpRelative, false, false, false, true, 0, -7},
                        Case{mpAbsolute, true, false, true, false, 0, 0},
                        Case{mpStatic, true, false, true, false, 0, 0}}) {
    // All four distances are filled in for each case, so the flags and the position kind alone
    // decide the shift.
    THtmlLayoutBlock block;
    block.PositionKind = c.Kind;
    block.Position.Mut().HasPositionLeft = c.Left;
    block.Position.Mut().HasPositionRight = c.Right;
    block.Position.Mut().HasPositionTop = c.Top;
    block.Position.Mut().HasPositionBottom = c.Bottom;
    block.Position.Mut().PositionLeftPx = 10;
    block.Position.Mut().PositionRightPx = 30;
    block.Position.Mut().PositionTopPx = 5;
    block.Position.Mut().PositionBottomPx = 7;
    const TRectF moved = ApplyTableRowRelativeOffset(rect, block);
    // Opposite edges move by the same amount, which keeps the row's size: with Dx -30 the edges 10
    // and 110 become -20 and 80.
    EXPECT_FLOAT_EQ(moved.Left, rect.Left + c.Dx);
    EXPECT_FLOAT_EQ(moved.Right, rect.Right + c.Dx);
    EXPECT_FLOAT_EQ(moved.Top, rect.Top + c.Dy);
    EXPECT_FLOAT_EQ(moved.Bottom, rect.Bottom + c.Dy);
  }
}

TEST(HtmlTablePaintModel, PaintRowsCarryTheirBlocksChromeAndBackground) {
  // Block 0 keeps its defaults, to show that nothing from block 1 leaks into its row and that an
  // unset background stays colour 0 with an empty key.
  std::vector<THtmlLayoutBlock> blocks(2);
  blocks[1].BackgroundColor = 0xFF112233;
  blocks[1].BackgroundImageUrl = u"https://example.org/bg.png";
  blocks[1].BorderColor = 0xFF445566;
  blocks[1].BorderWidth = 2;
  blocks[1].Rare.Mut().BorderRadius = 6;
  blocks[1].HasShadow = true;
  blocks[1].PositionKind = mpRelative;
  blocks[1].Position.Mut().ZIndex = 3;
  blocks[1].SectionKind = mlsCta;
  blocks[1].Table.Mut().TableIsPresentation = true;
  blocks[1].Rare.Mut().BackgroundSize = mbsCover;
  blocks[1].Rare.Mut().BackgroundRepeat = mbrNoRepeat;
  blocks[1].BackgroundLayerSpansTable = true;
  blocks[1].Rare.Mut().HasBackgroundPositionYPx = true;
  blocks[1].Rare.Mut().BackgroundPositionYPx = 12;
  blocks[1].Rare.Mut().BackgroundPositionX = mbpRight;
  const std::vector<THtmlPaintTableRow> rows = BuildTablePaintRows(blocks);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].BackgroundColor, 0u);
  EXPECT_TRUE(rows[0].BackgroundImageKey.empty());
  const THtmlPaintTableRow& r = rows[1];
  EXPECT_EQ(r.BackgroundColor, 0xFF112233u);
  EXPECT_EQ(r.BackgroundImageKey, u"https://example.org/bg.png");
  EXPECT_EQ(r.BorderColor, 0xFF445566u);
  EXPECT_FLOAT_EQ(r.BorderWidth, 2);
  EXPECT_FLOAT_EQ(r.BorderRadius, 6);
  EXPECT_TRUE(r.HasShadow);
  EXPECT_EQ(r.PositionKind, mpRelative);
  EXPECT_EQ(r.ZIndex, 3);
  EXPECT_EQ(r.SectionKind, mlsCta);
  EXPECT_TRUE(r.TableIsPresentation);
  EXPECT_EQ(r.BackgroundSize, mbsCover);
  EXPECT_EQ(r.BackgroundRepeat, mbrNoRepeat);
  EXPECT_TRUE(r.BackgroundLayerSpansTable);
  EXPECT_TRUE(r.HasBackgroundPositionYPx);
  EXPECT_FLOAT_EQ(r.BackgroundPositionYPx, 12);
  EXPECT_EQ(r.BackgroundPositionX, mbpRight);
  EXPECT_TRUE(BuildTablePaintRows({}).empty());
}

}  // namespace
