// The advance picture of a table group (consecutive row blocks sharing a TableKey): its widths,
// preferred height and column widths, keyed by a digest of the whole group and cached
// process-wide; and the width heuristics the metrics and the solver share (percentage share,
// compact presentation tables, preferred-width resolution, float clamps, stretching).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/tables/uHtmlViewerTableModel.h"
#include "htmlviewer/tables/uHtmlViewerTableWidthMetrics.h"

inline constexpr int32_t kTableMaxColumns = 96;
inline constexpr size_t kTableGroupMetricsCacheMaxEntries = 256;

struct THtmlTableGroupMetrics {
  float GridMinWidth = 0;
  float IntrinsicPreferredWidth = 0;
  float SoftPreferredWidth = 0;
  float ContentPreferredWidth = 0;
  float PreferredWidth = 0;
  float PreferredHeight = 0;
  int32_t ColumnCount = 0;
  std::vector<float> ColumnWidths;
  THtmlTableModel Model;
};

int32_t ClampTableColumnCount(int32_t ACount);
bool HasTableGroupMetrics(const THtmlTableGroupMetrics& AMetrics);

// Empty for no rows.
std::string BuildTableGroupKey(const std::vector<THtmlLayoutBlock>& ARows);
// Tables that reference images carry the image generation, so their entries go stale with it.
std::string TableGroupMetricsCacheKey(const std::vector<THtmlLayoutBlock>& ARows, float AWidth);
bool TryGetCachedTableGroupMetrics(const std::string& AKey, THtmlTableGroupMetrics& AMetrics);
// A present key keeps its metrics; beyond 256 keys the oldest leaves.
void StoreCachedTableGroupMetrics(const std::string& AKey, const THtmlTableGroupMetrics& AMetrics);

// max(count, the largest cell end column), limited to 1..96.
int32_t CountCellGridColumns(const std::vector<THtmlLayoutCell>& ACells, int32_t ACount);
int32_t TableRowColumnCount(const THtmlLayoutBlock& ARow);
// Grows the widths to the new length and keeps the larger value per column.
void MergeColumnWidthsMax(std::vector<float>& AWidths, const std::vector<float>& ANewWidths);
// The share of the width the column percentages claim, 0..1.
float TablePercentShare(const THtmlLayoutBlock& AFirstRow);
bool IsCompactPresentationTable(const THtmlLayoutBlock& AFirstRow, float AShare);
float TablePreferredWidthFromMetrics(const THtmlTableWidthMetrics& AMetrics, const THtmlTableGroupMetrics& AGroup,
                                     bool AUseGroup);
float ClampFloatTableWidth(const THtmlLayoutBlock& ARow, float AAvailable, float AMinimum, float APreferred);
float ResolveTablePreferredWidth(const THtmlLayoutBlock& ARow, const THtmlTableWidthMetrics& AMetrics,
                                 const THtmlTableGroupMetrics& AGroup, bool AUseGroup, float AAvailable);
bool ShouldStretchPresentationTable(const THtmlLayoutBlock& ARow, const THtmlTableModel& AModel,
                                    const THtmlTableWidthMetrics& AMetrics, float AAvailable);
// Blocks with a background image or image markup in nested HTML, or cells that reference images.
bool BlocksReferenceImages(const std::vector<THtmlLayoutBlock>& ABlocks);
