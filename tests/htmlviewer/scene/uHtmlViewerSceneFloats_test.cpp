#include <gtest/gtest.h>

#include <cmath>

#include "htmlviewer/scene/uHtmlViewerSceneFloats.h"

TEST(HtmlSceneFloats, InsetsAndEdgesOfBands) {
  const THtmlTextFlowExclusions none;
  float l = -1, r = -1, next = -1;
  FloatInsetsInBand(none, l, r, 10, 20, 300);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(r, 300);
  EXPECT_EQ(NextFloatEdgeBelow(none, 42), 42);

  THtmlTextFlowExclusions ex;
  ex.LeftRects = {{0, 0, 100, 50}};
  ex.RightRects = {{250, 20, 300, 80}};
  struct TCase {
    float Y, Height, Left, Right;
  };
  const TCase bands[] = {
      {50, 10, 0, 250},   // the left float ends exactly at 50: no overlap
      {10, 5, 100, 300},  // before the right float starts
      {30, 5, 100, 250},  // both
      {80, 5, 0, 300},    // below both
  };
  for (const TCase& c : bands) {
    FloatInsetsInBand(ex, l, r, c.Y, c.Height, 300);
    EXPECT_EQ(l, c.Left) << c.Y;
    EXPECT_EQ(r, c.Right) << c.Y;
  }
  EXPECT_EQ(NextFloatEdgeBelow(ex, 10), 20);  // the right float's top
  EXPECT_EQ(NextFloatEdgeBelow(ex, 30), 50);  // the left float's bottom
  EXPECT_EQ(NextFloatBottomInBand(ex, 0, 30), 50);
  EXPECT_EQ(NextFloatBottomInBand(ex, 85, 10), 85);

  // A left float reaching past a right float's left edge leaves no room.
  THtmlTextFlowExclusions crossing;
  crossing.LeftRects = {{0, 0, 280, 50}};
  crossing.RightRects = {{250, 0, 300, 50}};
  FloatInsetsInBand(crossing, l, r, 10, 10, 300);
  EXPECT_EQ(l, 280);
  EXPECT_EQ(r, 280);

  // A box of height 40 whose top band is free but meets a float 10 px below its top is
  // blocked over its whole height: the narrowest segment wins.
  THtmlTextFlowExclusions later;
  later.LeftRects = {{0, 10, 200, 100}};
  FloatInsetsForBox(later, l, r, next, 0, 40, 300);
  EXPECT_EQ(l, 200);
  EXPECT_EQ(r, 300);
  EXPECT_EQ(next, 10);
}

TEST(HtmlSceneFloats, SortingAndPruning) {
  std::vector<TRectF> list = {{0, 30, 10, 60}, {0, 10, 10, 90}, {0, 10, 10, 40}};
  SortFloatRects(list);
  EXPECT_EQ(list[0].Bottom, 40);
  EXPECT_EQ(list[1].Bottom, 90);
  EXPECT_EQ(list[2].Top, 30);
  PruneFloatRectsAbove(list, 40);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Bottom, 90);

  // Later left float inside the earlier one vertically: dropped unless it reaches further right.
  std::vector<TRectF> left = {{0, 0, 100, 100}, {0, 20, 80, 60}, {0, 30, 120, 50}};
  std::vector<TRectF> right = {{200, 0, 300, 100}, {220, 10, 300, 50}, {150, 10, 300, 50}};
  PruneDominatedFloats(left, right);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[1].Right, 120);
  ASSERT_EQ(right.size(), 2u);
  EXPECT_EQ(right[1].Left, 150);
}

TEST(HtmlSceneFloats, HostileHeightsEndTheSearch) {
  THtmlTextFlowExclusions ex;
  for (int i = 0; i < 1000; ++i) ex.LeftRects.push_back({0, i * 2.0f, 10.0f + i % 7, i * 2.0f + 1});
  float l = 0, r = 0, next = 0;
  for (const float h : {std::nanf(""), INFINITY, 1e30f}) {
    FloatInsetsForBox(ex, l, r, next, 0, h, 300);
    EXPECT_LE(l, r);
  }
  FloatInsetsForBox(ex, l, r, next, std::nanf(""), 40, 300);
  FloatInsetsForBox(ex, l, r, next, INFINITY, 40, 300);
}
