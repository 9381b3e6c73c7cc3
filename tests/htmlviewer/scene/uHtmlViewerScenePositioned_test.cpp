/*
 * Checks the order in which scene items are painted and the moves applied to positioned items, on
 * items built by hand rather than laid out from HTML. Item makes an item from just the fields that
 * ordering and placement need, and Orders reduces a sorted list to its PaintOrder values, so a
 * case can state its result as a number sequence. The sort tests pass from the full key order to
 * the merge sort beneath it, then come offsets, centring and touching rectangles. The last tests
 * cover the separate orders of table rows and cells, and the phase names.
 */
#include <gtest/gtest.h>

#include <random>

#include "htmlviewer/scene/uHtmlViewerScenePaintOrder.h"
#include "htmlviewer/scene/uHtmlViewerScenePositioned.h"

namespace uHtmlViewerScenePositioned_test {

THtmlPaintItem Item(int32_t order, THtmlPositionKind pos, int32_t z, TRectF rect = {0, 0, 10, 10}) {
  THtmlPaintItem i;
  i.PaintOrder = order;
  i.PositionKind = pos;
  i.ZIndex = z;
  i.Rect = rect;
  return i;
}

// PaintOrder doubles as the item's identity here, so within one list each item needs its own value
// for the result to be readable.
std::vector<int32_t> Orders(const std::vector<THtmlPaintItem>& items) {
  std::vector<int32_t> r;
  for (const THtmlPaintItem& i : items) r.push_back(i.PaintOrder);
  return r;
}

}  // namespace uHtmlViewerScenePositioned_test

using namespace uHtmlViewerScenePositioned_test;

TEST(HtmlScenePositioned, OrderKeys) {
  THtmlPaintItem escaping = Item(0, mpStatic, 0);
  escaping.HasEscapingPositiveZIndex = true;
  escaping.EscapingPositiveZIndex = 5;
  // Sorted result: 3 (negative z), then 2, 4, 6 (static, build order), 5 (positioned, z 0), 1 (z
  // 3), 0 (escaping z 5).
  std::vector<THtmlPaintItem> items = {
      escaping,                    // static, content escapes with z 5: after the positioned z 3
      Item(1, mpRelative, 3),      //
      Item(2, mpStatic, 0),        // static ones keep their build order
      Item(3, mpAbsolute, -1),     // z -1: before every static item
      Item(4, mpStatic, 0),        //
      Item(5, mpAbsolute, 0),      // positioned, z 0: after the flow
      Item(6, mpStatic, 0),
  };
  SortSceneItemsByPaintOrder(items);
  EXPECT_EQ(Orders(items), (std::vector<int32_t>{3, 2, 4, 6, 5, 1, 0}));
  // In order but for the last pair, and in order throughout (left as it is).
  std::vector<THtmlPaintItem> late = {Item(0, mpStatic, 0), Item(1, mpStatic, 0), Item(2, mpRelative, 1),
                                      Item(3, mpStatic, 0)};
  SortSceneItemsByPaintOrder(late);
  EXPECT_EQ(Orders(late), (std::vector<int32_t>{0, 1, 3, 2}));
  SortSceneItemsByPaintOrder(late);
  EXPECT_EQ(Orders(late), (std::vector<int32_t>{0, 1, 3, 2}));
  int32_t layer = 0, z = 0, order = 0;
  // The key comes from the escaping z: the item's own ZIndex is 0 and its kind static, yet it
  // reports z 5.
  PaintItemOrderKey(escaping, layer, z, order);
  EXPECT_EQ(layer, 3);
  EXPECT_EQ(z, 5);
}

TEST(HtmlScenePositioned, MergeSortIsStableAndLeavesOrderedListsAlone) {
  // The fixed seed keeps runs repeatable. The checks below compare neighbours instead of a stored
  // sequence, so they hold for whatever list the generator yields.
  std::mt19937 rng(170);
  std::vector<THtmlPaintItem> items;
  const THtmlPositionKind kinds[] = {mpStatic, mpRelative, mpAbsolute};
  // There are at most 50 * 3 * 5 = 750 different combinations for 10000 items, so ties are certain
  // to occur.
  for (int i = 0; i < 10000; ++i) {
    // Equal build orders on purpose: only stability keeps ties in list order.
    THtmlPaintItem it = Item(static_cast<int32_t>(rng() % 50), kinds[rng() % 3], static_cast<int32_t>(rng() % 5) - 2);
    // Remembers the position before sorting, which is the only way to tell tied items apart
    // afterwards.
    it.SourceBlockIndex = i;
    items.push_back(std::move(it));
  }
  std::vector<THtmlPaintItem> temp(items.size());
  int64_t moved = 0;
  // The last bound is inclusive, hence size - 1; temp is scratch space as long as the list.
  MergeSortPaintItems(items, temp, 0, static_cast<int32_t>(items.size()) - 1, &moved);
  EXPECT_GT(moved, 0);
  for (size_t i = 1; i < items.size(); ++i) {
    ASSERT_FALSE(PaintItemOrderGreater(items[i - 1], items[i])) << i;
    // Neither neighbour being greater than the other means a tie, and a stable sort must then
    // leave the original positions rising.
    if (!PaintItemOrderGreater(items[i], items[i - 1])) {
      ASSERT_LT(items[i - 1].SourceBlockIndex, items[i].SourceBlockIndex) << i;
    }
  }
  // Reset so that the second pass, over a list already in order, shows by a count of 0 that it
  // moved nothing.
  moved = 0;
  MergeSortPaintItems(items, temp, 0, static_cast<int32_t>(items.size()) - 1, &moved);
  EXPECT_EQ(moved, 0);
  // Bounds outside the lists are refused, not read.
  MergeSortPaintItems(items, temp, 0, static_cast<int32_t>(items.size()), &moved);
  MergeSortPaintItems(items, temp, -1, 3, &moved);
  EXPECT_EQ(moved, 0);
}

TEST(HtmlScenePositioned, MovesOfPositionedItems) {
  THtmlPaintItem item = Item(0, mpStatic, 0, {10, 20, 30, 60});  // 20 x 40
  item.EditTable().CellRects = {{10, 20, 20, 30}};
  item.EditTable().TableRowRects = {{10, 20, 30, 40}};
  item.TextTokens.resize(1);
  item.TextTokens[0].Rect = {12, 22, 18, 28};

  THtmlLayoutBlock rel;
  rel.PositionKind = mpRelative;
  rel.Position.Mut().ZIndex = 4;
  rel.Position.Mut().HasPositionRight = true;
  rel.Position.Mut().PositionRightPx = 5;
  rel.Position.Mut().HasPositionTop = true;
  rel.Position.Mut().PositionTopPx = 7;
  THtmlPaintItem moved = item;
  // With no left given, right 5 shifts by -5 (10 to 5) and top 7 shifts by +7 (20 to 27). Cell,
  // row and token rectangles must shift by the same amounts, or the contents would come apart from
  // their box.
  ApplyRelativePositionOffset(moved, rel);
  EXPECT_EQ(moved.Rect.Left, 5);
  EXPECT_EQ(moved.Rect.Top, 27);
  EXPECT_EQ(moved.Table().CellRects[0].Left, 5);
  EXPECT_EQ(moved.Table().TableRowRects[0].Top, 27);
  EXPECT_EQ(moved.TextTokens[0].Rect.Left, 7);
  EXPECT_EQ(moved.ZIndex, 4);
  EXPECT_EQ(moved.PositionKind, mpRelative);

  struct TCase {
    const char* Name;
    bool Left, Right, CenterX, Bottom;
    float ExpectedLeft, ExpectedTop;
  };
  // The area is 200 x 100 and the item 20 x 40. Centring gives (200 - 20) / 2 = 90 and overrides
  // the left value, which is set in that case too.
  const TCase cases[] = {
      {"left and right: left wins", true, true, false, false, 15, 20},
      {"right only", false, true, false, false, 200 - 8 - 20, 20},
      {"neither keeps its place", false, false, false, false, 10, 20},
      {"centred", true, false, true, false, 90, 20},
      {"bottom", false, false, false, true, 10, 100 - 3 - 40},
  };
  for (const TCase& c : cases) {
    // The pixel values are filled in for every case, so it is the Has flags alone that decide
    // whether an offset counts.
    THtmlLayoutBlock abs;
    abs.PositionKind = mpAbsolute;
    abs.Position.Mut().HasPositionLeft = c.Left;
    abs.Position.Mut().PositionLeftPx = 15;
    abs.Position.Mut().HasPositionRight = c.Right;
    abs.Position.Mut().PositionRightPx = 8;
    abs.Position.Mut().PositionCenterX = c.CenterX;
    abs.Position.Mut().HasPositionBottom = c.Bottom;
    abs.Position.Mut().PositionBottomPx = 3;
    THtmlPaintItem a = item;
    ApplyAbsolutePosition(a, abs, 200, 100);
    EXPECT_EQ(a.Rect.Left, c.ExpectedLeft) << c.Name;
    EXPECT_EQ(a.Rect.Top, c.ExpectedTop) << c.Name;
    EXPECT_EQ(a.PositionKind, mpAbsolute);
  }
}

TEST(HtmlScenePositioned, CentredOverlayOverTheOnlyFlowItem) {
  THtmlLayoutBlock block;
  block.PositionKind = mpAbsolute;
  block.Position.Mut().ZIndex = 2;
  block.Position.Mut().PositionCenterX = block.Position.Mut().PositionCenterY = true;
  const THtmlPaintItem overlay = Item(0, mpStatic, 0, {0, 0, 20, 10});
  THtmlPaintItem a = overlay;
  // The flow item is 40 x 20 and the overlay 20 x 10, so left is 100 + (40 - 20) / 2 = 110 and top
  // 50 + (20 - 10) / 2 = 55.
  EXPECT_TRUE(CenterOverSingleFlowItem(a, block, {Item(1, mpStatic, 0, {100, 50, 140, 70})}));  // exactly twice
  EXPECT_EQ(a.Rect.Left, 110);
  EXPECT_EQ(a.Rect.Top, 55);
  EXPECT_EQ(a.ZIndex, 2);
  THtmlPaintItem b = overlay;
  // A width of 39 is just under twice the overlay's 20. A refusal must leave both the rectangle
  // and the z-index as they were, which the last two checks confirm.
  EXPECT_FALSE(CenterOverSingleFlowItem(b, block, {Item(1, mpStatic, 0, {100, 50, 139, 70})}));
  EXPECT_FALSE(CenterOverSingleFlowItem(b, block, {}));
  EXPECT_EQ(b.Rect.Left, 0);
  EXPECT_EQ(b.ZIndex, 0);
}

TEST(HtmlScenePositioned, RectsIntersectWhenTheyTouch) {
  const TRectF a{0, 0, 10, 10};
  // A single shared corner point is enough; the next case shares only a stretch of the top edge.
  EXPECT_TRUE(RectsIntersect(a, {10, 10, 20, 20}));
  EXPECT_TRUE(RectsIntersect(a, {5, -5, 6, 0}));
  EXPECT_FALSE(RectsIntersect(a, {10.5f, 0, 20, 10}));
  EXPECT_FALSE(RectsIntersect(a, {0, -3, 10, -0.5f}));
}

TEST(HtmlScenePaintOrder, TableRowsAndCellsGetTheirOwnOrder) {
  THtmlPaintItem table;
  table.Kind = mpiTableGroup;
  table.EditTable().TableRows.resize(3);
  table.EditTable().TableRows[1].PositionKind = mpRelative;
  table.EditTable().TableRows[1].ZIndex = 1;
  table.EditTable().CellItems.resize(4);
  THtmlPaintItem text;
  text.Kind = mpiText;
  text.EditTable().TableRows.resize(2);
  text.EditTable().CellItems.resize(2);
  std::vector<THtmlPaintItem> items = {table, text};
  PrepareSceneItemOrder(items);
  // Row 1 is relative with z 1, so it paints after its plain siblings; the untouched cells keep 0
  // to 3.
  EXPECT_EQ(items[0].Table().TableRowPaintOrder, (std::vector<int32_t>{0, 2, 1}));
  EXPECT_EQ(items[0].Table().CellPaintOrder, (std::vector<int32_t>{0, 1, 2, 3}));
  // The text item carries rows and cells too, but its kind is not a table group, so no orders are
  // made for it.
  EXPECT_TRUE(items[1].Table().TableRowPaintOrder.empty());
  EXPECT_TRUE(items[1].Table().CellPaintOrder.empty());
}

TEST(HtmlScenePaintOrder, PhaseNamesAndLists) {
  // The final entry, a value outside the named phases, checks the fallback name.
  const std::pair<THtmlDocumentLifecyclePhase, const char*> names[] = {
      {hdlpIdle, "idle"},       {hdlpDomReady, "dom-ready"}, {hdlpPreloadScan, "preload-scan"},
      {hdlpStyle, "style"},     {hdlpLayout, "layout"},      {hdlpPrePaint, "prepaint"},
      {hdlpPaint, "paint"},     {hdlpComposite, "composite"}, {hdlpComplete, "complete"},
      {static_cast<THtmlDocumentLifecyclePhase>(42), "unknown"},
  };
  for (const auto& [phase, name] : names) EXPECT_EQ(DocumentLifecyclePhaseName(phase), name);
  // An empty list takes the first name without a leading comma.
  EXPECT_EQ(AppendCommaSeparated("", "style"), "style");
  EXPECT_EQ(AppendCommaSeparated("style", "layout"), "style,layout");
}
