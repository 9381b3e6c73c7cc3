// The column width solver of tables: one constraint per column and the width the columns share
// give every column its width, in fixed layout (declared widths, the rest shared evenly) and in
// auto layout (a ladder of six width levels from each column's minimum to its maximum content
// width). Arithmetic runs in double precision; results are stored as float and not rounded.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

struct THtmlTableColumnConstraint {
  float MinWidth = 0;
  float MaxContentWidth = 0;
  float FixedWidth = 0;
  float PercentWidth = 0;           // of the table width, 0 to 100
  float SpecifiedWidth = 0;         // a declared px width that is not fixed
  float IntrinsicPercentWidth = 0;  // the px width the percent gives
  float LayoutMinWidthFloor = 0;    // the builder's floor, 0 for a phantom column
  float FixedCellChrome = 0;        // fixed layout: the paddings and borders round a percent cell's share
  bool HasFixedWidth = false;
  bool Seeded = false;   // a hint or a cell declared a width
  bool IsPhantom = false;  // nothing touches the column
};

using THtmlTableColumnConstraints = std::vector<THtmlTableColumnConstraint>;
using THtmlTableColumnWidths = std::vector<float>;

inline constexpr float kHtmlTableShrinkBaseFloor = 24;

// No width, percent or measure of the table code exceeds this: sums and products of a table's
// values stay far inside float range.
inline constexpr double kHtmlTableMaxLength = 1e7;

// A width, percent or measure of the table code: not finite or below 0 counts as 0 (not given),
// and anything larger than kHtmlTableMaxLength counts as that.
inline double HtmlTableWidthOrZero(float AValue) {
  return std::isfinite(AValue) && AValue > 0 ? std::min(static_cast<double>(AValue), kHtmlTableMaxLength) : 0.0;
}

// Works on a copy of the constraints; one width per constraint, none for none.
// AWidenPercents: a fixed layout of percent columns only widens them to fill the table.
THtmlTableColumnWidths SolveColumnConstraintWidths(const THtmlTableColumnConstraints& AConstraints, bool AFixedLayout,
                                                   float AAvailableWidth, bool AWidenPercents = true);
// The sum of the widths above 0.
float SumColumnWidths(const THtmlTableColumnWidths& AWidths);
// The shrink floor of a column for a base floor.
float ColumnShrinkFloor(const THtmlTableColumnConstraint& AConstraint, float ABaseFloor);

// The minimum, percent, soft preferred and maximum levels; in auto layout the percent level is
// fitted into the available width first.
void BuildColumnWidthLevels(const THtmlTableColumnConstraints& AConstraints, bool AFixedLayout,
                            THtmlTableColumnWidths& AMinimum, THtmlTableColumnWidths& APercent,
                            THtmlTableColumnWidths& ASoftPreferred, THtmlTableColumnWidths& AMaximum,
                            float AAvailableWidth);
// The content preferred level from the lower levels.
void BuildSoftColumnWidths(const THtmlTableColumnConstraints& AConstraints, const THtmlTableColumnWidths& AMinimum,
                           const THtmlTableColumnWidths& APercent, const THtmlTableColumnWidths& ASoftPreferred,
                           THtmlTableColumnWidths& AContentPreferred);
// The expanded content level between the content preferred and the maximum level.
void BuildContentColumnWidths(const THtmlTableColumnConstraints& AConstraints,
                              const THtmlTableColumnWidths& AContentPreferred, const THtmlTableColumnWidths& AMaximum,
                              THtmlTableColumnWidths& AExpanded);
// Percents of the non-fixed columns summing above 100 are brought back to 100.
void NormalizePercentColumns(THtmlTableColumnConstraints& AConstraints, float AAvailableWidth);
// Per column the minimum level raised to the intrinsic percent and specified widths, and to the
// maximum content width when neither is declared.
THtmlTableColumnWidths BuildIntrinsicPreferredColumnWidths(const THtmlTableColumnConstraints& AConstraints,
                                                           const THtmlTableColumnWidths& AMinimum);

// The steps of the auto solve, for tests and for the row heights.
void DistributeTableSurplus(const THtmlTableColumnConstraints& AConstraints, THtmlTableColumnWidths& AWidths,
                            double ASurplus);
void ShrinkColumnsTowardLevel(const THtmlTableColumnConstraints& AConstraints, THtmlTableColumnWidths& AWidths,
                              const THtmlTableColumnWidths& ALevel, double AAvailable, bool ASpareFixed);
void ShrinkColumnsToTarget(const THtmlTableColumnConstraints& AConstraints, THtmlTableColumnWidths& AWidths,
                           double AAvailable, float ABaseFloor);
