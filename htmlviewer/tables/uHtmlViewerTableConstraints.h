// The column constraints of a table: one THtmlTableColumnConstraint per column from the table
// model, the layout engine's column hints and every cell's declared and intrinsic widths, with
// the rules that keep presentation (page-layout) tables of mail templates at their designed
// widths. The span distribution shares a spanning cell's requirement among its columns.
#pragma once

#include <cstdint>
#include <vector>

#include "htmlviewer/tables/uHtmlViewerTableIntrinsicWidths.h"
#include "htmlviewer/tables/uHtmlViewerTableModel.h"
#include "htmlviewer/tables/uHtmlViewerTableSolver.h"

// The larger of the requested and the model's column count, 1 to 96.
int32_t EffectiveTableColumnCount(const THtmlTableModel& AModel, int32_t ARequested);

THtmlTableColumnConstraints BuildTableColumnConstraints(IHtmlTableIntrinsicContext& AContext,
                                                        const THtmlTableModel& AModel,
                                                        const std::vector<float>& AMinHints,
                                                        const std::vector<float>& AMinPercentHints,
                                                        const std::vector<float>& AColumnHints,
                                                        const std::vector<float>& APercentHints, bool AFixedLayout,
                                                        bool APresentation, float ATableWidth,
                                                        float ACellAvailableWidth);

// ---- Span distribution ----
// Each works in place on the columns from the start column (clamped into the array) over the
// span (at least 1); nothing happens for an empty array or an amount of 0 or less.

// 3 fixed, 2 specified, 1 percent, 0 auto.
int32_t ClassifyConstraintColumn(const THtmlTableColumnConstraint& AConstraint);
// Level 0 minimum, 1 percent, 2 specified, 3 maximum content.
float ConstraintLevelWidth(const THtmlTableColumnConstraint& AConstraint, int32_t ALevel);
void RaiseConstraintLevel(THtmlTableColumnConstraint& AConstraint, int32_t ALevel, float AWidth);

// Grows the spanned columns' level only as much as needed, columns without declarations first.
void DistributeSpanLevelWidth(THtmlTableColumnConstraints& AConstraints, int32_t AStartColumn, int32_t ASpan,
                              int32_t ALevel, float AWidth);
// AByContent: the columns without a declaration share the percent by their widest content (an
// automatic layout), else by their least widths.
void DistributeSpanPercent(THtmlTableColumnConstraints& AConstraints, int32_t AStartColumn, int32_t ASpan,
                           float APercent, float ATableWidth, bool AByContent = false);
// Even shares of what the columns lack; a one-column range with AMakeFixed becomes fixed.
void DistributeSpanWidth(THtmlTableColumnConstraints& AConstraints, int32_t AStartColumn, int32_t ASpan,
                         bool AToMaxContent, bool AMakeFixed, float AWidth);
// A spanning cell's fragments one by one, so the columns reach the widest fragment (with the
// cell's chrome), not the sum of all.
void DistributeCellFragmentsOverSpan(IHtmlTableIntrinsicContext& AContext, THtmlTableColumnConstraints& AConstraints,
                                     int32_t AStartColumn, int32_t ASpan, const THtmlLayoutCell& ACell, int32_t ALevel,
                                     bool AUsePreferredWidths, float ACellAvailableWidth);
