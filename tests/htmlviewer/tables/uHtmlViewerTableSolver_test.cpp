// The column width solver: the level ladder, percent normalisation, surplus, fixed layout, the
// final shrink, hostile numbers and properties over seeded random constraint sets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "htmlviewer/tables/uHtmlViewerTableSolver.h"

namespace uHtmlViewerTableSolver_test {

THtmlTableColumnConstraint Auto(float AMin, float AMax) {
  THtmlTableColumnConstraint c;
  c.MinWidth = AMin;
  c.MaxContentWidth = AMax;
  c.LayoutMinWidthFloor = 24;
  return c;
}

THtmlTableColumnConstraint Fixed(float AWidth) {
  THtmlTableColumnConstraint c = Auto(AWidth, AWidth);
  c.FixedWidth = c.SpecifiedWidth = AWidth;
  c.HasFixedWidth = c.Seeded = true;
  return c;
}

THtmlTableColumnConstraint Percent(float APercent, float AMin = 24) {
  THtmlTableColumnConstraint c = Auto(AMin, AMin);
  c.PercentWidth = APercent;
  c.Seeded = true;
  return c;
}

THtmlTableColumnConstraint Intrinsic(float AMin, float AIntrinsicPercent) {
  THtmlTableColumnConstraint c = Auto(AMin, AMin);
  c.IntrinsicPercentWidth = AIntrinsicPercent;
  c.Seeded = true;
  return c;
}

// A column of a declared pixel width as the constraint builder leaves it: seeded, its intrinsic
// percent width lifted to its minimum.
THtmlTableColumnConstraint Declared(float AWidth, float AMin) {
  THtmlTableColumnConstraint c = Auto(AMin, AWidth);
  c.SpecifiedWidth = AWidth;
  c.IntrinsicPercentWidth = AMin;
  c.Seeded = true;
  return c;
}

struct TSolveCase {
  const char* Name;
  THtmlTableColumnConstraints Columns;
  float Available;
  std::vector<float> Want;
};

void ExpectWidths(const THtmlTableColumnWidths& AGot, const std::vector<float>& AWant, const char* AName) {
  ASSERT_EQ(AGot.size(), AWant.size()) << AName;
  for (size_t i = 0; i < AWant.size(); ++i) EXPECT_NEAR(AGot[i], AWant[i], 0.01) << AName << " column " << i;
}

TEST(HtmlTableSolver, AutoLayoutLadderAndSurplus) {
  const THtmlTableColumnConstraints three = {Auto(50, 100), Auto(50, 100), Auto(50, 100)};
  const std::vector<TSolveCase> cases = {
      // Levels 1 to 3 equal the minimum, so the step is toward the content preferred level
      // (84 each): 50 + 34 × 90 / 102.
      {"content preferred step", three, 240, {80, 80, 80}},
      // Beyond the maximum level the surplus of 300 goes by maximum content widths.
      {"surplus by content", three, 600, {200, 200, 200}},
      {"exactly the minimum", three, 150, {50, 50, 50}},
      // Below the minimum sum the final shrink cuts toward the floors of 24.
      {"below the minimum", three, 120, {40, 40, 40}},
      {"floors exceed the width", three, 30, {24, 24, 24}},
      // A step under 1 px still fills the width exactly.
      {"step under 1 px", {Auto(50, 50), Intrinsic(24, 24.5f)}, 74.3f, {50, 24.3f}},
      // No auto column: the percent columns take the surplus by their percents.
      {"surplus to percent columns", {Percent(20), Percent(30)}, 1000, {400, 600}},
      // Declared columns share the surplus by their widths: 240 over 270 + 20 + 270.
      {"surplus to declared columns", {Declared(270, 70), Declared(20, 1), Declared(270, 65)}, 800,
       {270 + 240 * 270 / 560.0f, 20 + 240 * 20 / 560.0f, 270 + 240 * 270 / 560.0f}},
      // A fixed column keeps its width while the auto column grows.
      {"fixed beside auto", {Fixed(100), Auto(50, 100)}, 500, {100, 400}},
  };
  for (const TSolveCase& c : cases)
    ExpectWidths(SolveColumnConstraintWidths(c.Columns, false, c.Available), c.Want, c.Name);
  EXPECT_TRUE(SolveColumnConstraintWidths({}, false, 500).empty());
  EXPECT_TRUE(SolveColumnConstraintWidths({}, true, 500).empty());
}

TEST(HtmlTableSolver, PercentNormalisationKeepsTheFirstColumn) {
  THtmlTableColumnConstraints sixty = {Percent(60), Percent(60)};
  NormalizePercentColumns(sixty, 500);
  EXPECT_FLOAT_EQ(sixty[0].PercentWidth, 60);
  EXPECT_FLOAT_EQ(sixty[1].PercentWidth, 40);
  EXPECT_FLOAT_EQ(sixty[1].IntrinsicPercentWidth, 200);
  // A first column of 100 or more leaves the others at their share of 100 / sum.
  THtmlTableColumnConstraints over = {Percent(150), Percent(20), Fixed(50)};
  NormalizePercentColumns(over, 1000);
  EXPECT_FLOAT_EQ(over[0].PercentWidth, 100);
  EXPECT_NEAR(over[1].PercentWidth, 20 * 100 / 170.0, 1e-4);
  EXPECT_NEAR(over[1].IntrinsicPercentWidth, 1000 * 20 / 170.0, 1e-3);
  EXPECT_FLOAT_EQ(over[2].FixedWidth, 50);
  // A sum of 100 or less is left alone; the solver works on its own copy.
  const THtmlTableColumnConstraints fine = {Percent(30), Percent(70)};
  THtmlTableColumnConstraints copy = fine;
  NormalizePercentColumns(copy, 800);
  EXPECT_FLOAT_EQ(copy[1].PercentWidth, 70);
  EXPECT_FLOAT_EQ(copy[1].IntrinsicPercentWidth, 0);
  ExpectWidths(SolveColumnConstraintWidths(sixty, false, 500), {300, 200}, "normalised 60 + 40");
}

TEST(HtmlTableSolver, FixedLayoutFillsTheTable) {
  const std::vector<TSolveCase> cases = {
      // The free column takes what the declared ones leave: 400 − 200.
      {"declared and free", {Fixed(100), Fixed(100), Auto(24, 24)}, 400, {100, 100, 200}},
      {"two free columns", {Fixed(100), Auto(24, 24), Auto(24, 24)}, 400, {100, 150, 150}},
      // A percent column keeps its share and is not raised.
      {"percent beside free", {Percent(25), Auto(24, 24)}, 400, {100, 300}},
      // No free column: the pixel columns share what is left in proportion to their widths
      // (350 px in 600 are 7/12 of it), a percent column beside them keeps its share.
      {"pixel columns widen", {Fixed(100), Fixed(200), Fixed(50)}, 600, {171.43f, 342.86f, 85.71f}},
      {"pixel columns beside a percent", {Fixed(100), Percent(20), Fixed(50)}, 600, {320, 120, 160}},
      // Percent columns alone widen in proportion to their widths: 10 % and 30 % of 600 px.
      {"percent columns alone widen", {Percent(10), Percent(30)}, 600, {150, 450}},
      // Declared columns wider than the table: the first pass spares them, the second cuts
      // them, the floors hold.
      {"all fixed too wide", {Fixed(300), Fixed(300)}, 400, {200, 200}},
      {"all fixed floors exceed", {Fixed(300), Fixed(300)}, 20, {24, 24}},
  };
  for (const TSolveCase& c : cases)
    ExpectWidths(SolveColumnConstraintWidths(c.Columns, true, c.Available), c.Want, c.Name);
  // Unless they stand for boxes of those shares: then they keep them.
  ExpectWidths(SolveColumnConstraintWidths({Percent(10), Percent(30)}, true, 600, false), {60, 180}, "percent kept");
}

TEST(HtmlTableSolver, ColumnsBetweenTwoLevelsGrowInProportionToTheirSteps) {
  // Every column specified and seeded, no percents: from its minimum toward its specified width,
  // each column takes the same part of its own step (200 of 400 above the minima of 100: a half).
  THtmlTableColumnConstraint a = Auto(50, 50), b = Auto(50, 50);
  a.SpecifiedWidth = 300, b.SpecifiedWidth = 100;
  a.Seeded = b.Seeded = true;
  const THtmlTableColumnWidths w = SolveColumnConstraintWidths({a, b}, false, 200);
  EXPECT_NEAR(w[0], 50 + 250 / 3.0, 0.01);
  EXPECT_NEAR(w[1], 50 + 50 / 3.0, 0.01);
  // Automatic columns between their least and preferred widths: 300 above minima of 40 and 160
  // (sum 200) toward 100 and 460 (gaps 60 and 300): each takes 100/360 of its gap.
  const THtmlTableColumnWidths v = SolveColumnConstraintWidths({Auto(40, 100), Auto(160, 460)}, false, 300);
  EXPECT_NEAR(v[0], 40 + 60 * 100 / 360.0, 0.01);
  EXPECT_NEAR(v[1], 160 + 300 * 100 / 360.0, 0.01);
}

TEST(HtmlTableSolver, HostileNumbersGiveFiniteWidths) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  THtmlTableColumnConstraint bad = Auto(nan, inf);
  bad.PercentWidth = nan;
  bad.IntrinsicPercentWidth = -500;
  bad.SpecifiedWidth = -inf;
  bad.Seeded = true;
  const THtmlTableColumnConstraints columns = {bad, Auto(-40, nan), Fixed(nan)};
  for (bool fixed : {false, true}) {
    for (float a : {400.0f, nan, -10.0f, inf}) {
      const THtmlTableColumnWidths w = SolveColumnConstraintWidths(columns, fixed, a);
      ASSERT_EQ(w.size(), 3u);
      for (float v : w) EXPECT_TRUE(std::isfinite(v)) << "fixed " << fixed << " width " << a;
    }
  }
  EXPECT_FLOAT_EQ(SumColumnWidths({nan, -5, 10, inf}), 10);
  // Cell paddings of no number add nothing to a percent column's ask and leave the other's alone:
  // 70 % of 400 px asks 280, 60 % with 40 px of paddings 280 too.
  THtmlTableColumnConstraint p = Percent(70), q = Percent(60);
  p.FixedCellChrome = nan, q.FixedCellChrome = 40;
  ExpectWidths(SolveColumnConstraintWidths({p, q}, true, 400), {200, 200}, "chrome of no number");
}

// Random constraint sets over every class of column; the solver must answer one finite width
// per column, keep the floors and fill the width wherever the floors allow it.
TEST(HtmlTableSolver, PropertiesOverRandomConstraintSets) {
  std::mt19937 rng(158);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };
  int filled = 0;
  for (int run = 0; run < 4000; ++run) {
    const bool fixedLayout = run % 4 == 3;
    const int n = std::uniform_int_distribution<int>(1, 12)(rng);
    THtmlTableColumnConstraints columns(static_cast<size_t>(n));
    for (THtmlTableColumnConstraint& c : columns) {
      c.MinWidth = chance(0.2) ? 0 : uniform(0, 300);
      c.MaxContentWidth = c.MinWidth + (chance(0.3) ? 0 : uniform(0, 500));
      c.LayoutMinWidthFloor = chance(0.5) ? 24 : chance(0.5) ? 1 : 0;
      if (chance(0.2)) {
        c.HasFixedWidth = c.Seeded = true;
        c.FixedWidth = c.SpecifiedWidth = uniform(0, 400);
      } else if (chance(0.25)) {
        c.Seeded = true;
        c.PercentWidth = uniform(0, 90);
      } else if (chance(0.2)) {
        c.Seeded = true;
        c.SpecifiedWidth = uniform(0, 400);
      }
      if (chance(0.1)) c.IsPhantom = true, c.LayoutMinWidthFloor = 0;
    }
    const float available = chance(0.1) ? uniform(0, 60) : uniform(0, 1500);
    const THtmlTableColumnWidths w = SolveColumnConstraintWidths(columns, fixedLayout, available);
    ASSERT_EQ(w.size(), columns.size()) << "run " << run;
    // A fixed table whose pixel widths and percentages ask for all of it: the columns of no width
    // get nothing and the percent columns share what the pixel columns leave, below any floor.
    double pixels = 0, percents = 0;
    bool unsized = false;
    for (const THtmlTableColumnConstraint& c : columns) {
      if (c.HasFixedWidth)
        pixels += std::max(c.FixedWidth, ColumnShrinkFloor(c, kHtmlTableShrinkBaseFloor));
      else if (c.PercentWidth > 0)
        percents += c.PercentWidth;
      else
        unsized = true;
    }
    const bool shared =
        fixedLayout && unsized && percents > 0 && pixels < available && pixels + available * percents / 100 >= available;
    // A fixed layout gives a column of no width no floor: it takes a share of what is left.
    const auto noWidth = [&](const THtmlTableColumnConstraint& c) {
      return fixedLayout && !c.IsPhantom && !c.HasFixedWidth && !(c.PercentWidth > 0) && !(c.SpecifiedWidth > 0);
    };
    double floors = 0, sum = 0;
    for (size_t i = 0; i < w.size(); ++i) {
      ASSERT_TRUE(std::isfinite(w[i])) << "run " << run;
      const float floor = noWidth(columns[i]) ? 0.0f : ColumnShrinkFloor(columns[i], kHtmlTableShrinkBaseFloor);
      floors += floor;
      sum += w[i];
      if (shared && !columns[i].HasFixedWidth)
        EXPECT_NEAR(w[i], (available - pixels) * columns[i].PercentWidth / percents, 0.01) << "run " << run;
      else
        EXPECT_GE(w[i], floor - 1e-3) << "run " << run << " column " << i;
    }
    if (shared) EXPECT_NEAR(sum, available, 0.01 + available * 1e-6) << "run " << run;
    // Fixed layout fills the table when some column takes a share of what is left.
    bool shares = !fixedLayout;
    for (const THtmlTableColumnConstraint& c : columns) shares |= !c.HasFixedWidth && !(c.PercentWidth > 0);
    if (floors <= available && shares) {
      EXPECT_NEAR(sum, available, 0.01 + available * 1e-6) << "run " << run << " fixed " << fixedLayout;
      ++filled;
    }
  }
  EXPECT_GT(filled, 2000);  // the fill check ran on most sets
}

}  // namespace uHtmlViewerTableSolver_test
