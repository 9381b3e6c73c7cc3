// The table-level entries of the width machinery: how wide a table's column grid can be at
// least and at most, which widths it would prefer and which it uses, and the column widths of
// a table in one call. Neither keeps state.
#pragma once

#include <cstdint>
#include <vector>

#include "htmlviewer/tables/uHtmlViewerTableConstraints.h"

struct THtmlTableWidthMetrics {
  float GridMinWidth = 0;
  float GridMaxWidth = 0;
  float IntrinsicPreferredWidth = 0;
  float SoftPreferredWidth = 0;
  float ContentPreferredWidth = 0;
  float UsedMinWidth = 0;
  float UsedWidth = 0;
  float AssignableWidth = 0;  // UsedWidth less the spacing, at least 80
  bool PercentSized = false;  // an auto table its percent columns sized from their content
};

inline constexpr float kHtmlTableMinAssignableWidth = 80;

// The widths above 0 plus the spacing between two or more columns.
float SumColumnWidthsWithSpacing(const THtmlTableColumnWidths& AWidths, float ACellSpacing);
// The table block is the table's first row block: its hints, flags, declared widths and chrome.
THtmlTableWidthMetrics ComputeTableWidthMetrics(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel,
                                                const THtmlLayoutBlock& ATableBlock, float AAvailableWidth,
                                                float ACellAvailableWidth);
// One width per column, the spacing not included. Column hints that already describe the whole
// table at its width are only scaled; otherwise the metrics, constraints and solver run.
// At most 96 hints count.
THtmlTableColumnWidths SolveHtmlTableColumnWidths(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel,
                                                  int32_t AColumnCount, const std::vector<float>& AColumnHints,
                                                  bool AFixedLayout, bool APresentation, float ATableWidth,
                                                  float ACellSpacing, float ACellAvailableWidth,
                                                  bool AWidenPercents = true);
// A table that has a full-width content row beside other content rows.
bool HasFullWidthContentRows(const THtmlTableModel& AModel);
