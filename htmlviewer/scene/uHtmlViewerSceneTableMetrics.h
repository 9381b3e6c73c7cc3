// The advance picture of a table group (consecutive row blocks sharing a TableKey): its widths,
// preferred height and column widths, keyed by a digest of the whole group and cached
// process-wide; and the width heuristics the metrics and the solver share (percentage share,
// compact presentation tables, preferred-width resolution, float clamps, stretching).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/tables/uHtmlViewerTableIntrinsicWidths.h"
#include "htmlviewer/tables/uHtmlViewerTableModel.h"
#include "htmlviewer/tables/uHtmlViewerTableWidthMetrics.h"

inline constexpr int32_t kTableMaxColumns = 96;
inline constexpr size_t kTableGroupMetricsCacheMaxEntries = 256;
// Tables in a document worth measuring beside each other on the task pool.
inline constexpr size_t kTableMetricsSpreadMinGroups = 8;
// Intrinsic widths of cells are measured up to this width.
struct THtmlCellAutoWidthsRecord;

inline constexpr float kTableIntrinsicLimit = 1200;

struct THtmlTableGroupMetrics {
  float GridMinWidth = 0;
  float IntrinsicPreferredWidth = 0;
  float SoftPreferredWidth = 0;
  float ContentPreferredWidth = 0;
  float PreferredWidth = 0;
  float PreferredHeight = 0;
  int32_t ColumnCount = 0;
  std::vector<float> ColumnWidths;
  // Shared by the cache, the document's index and every solve that reads it: never changed once
  // measured. Null when none was built.
  std::shared_ptr<const THtmlTableModel> Model;
  // The auto widths measured for Model's cells while these metrics were worked out, for the solve
  // that copies Model; held by the document's index only, never by the cache.
  std::shared_ptr<const THtmlCellAutoWidthsRecord> ModelAutoWidths;
};

int32_t ClampTableColumnCount(int32_t ACount);
bool HasTableGroupMetrics(const THtmlTableGroupMetrics& AMetrics);

// Empty for no rows.
std::string BuildTableGroupKey(std::span<const THtmlLayoutBlock> ARows);
// Tables that reference images carry the image generation, so their entries go stale with it.
std::string TableGroupMetricsCacheKey(std::span<const THtmlLayoutBlock> ARows, float AWidth);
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
bool BlocksReferenceImages(std::span<const THtmlLayoutBlock> ABlocks);

// Text other than spaces once no-break spaces, line ends and tabs count as spaces.
bool HasMeaningfulWhitespaceNormalizedText(const std::u16string& AText);
// An editor placeholder, an image with a URL, a form control or meaningful text.
bool HasMeaningfulCellRuns(const std::vector<THtmlLayoutRun>& ARuns);
// A height and nothing else: no image, HTML, background image, meaningful runs or text.
bool IsExplicitSpacerCell(const THtmlLayoutCell& ACell);
// An image and nothing that decorates, links or adds content.
bool IsBareImageCell(const THtmlLayoutCell& ACell);
// One cell per row in one column, in a table that is presentational or sized; without any
// width constraint only spacer and bare image cells qualify.
bool IsSingleColumnStackTable(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutBlock& AFirstRow,
                              const THtmlTableModel& AModel);
// The first row's part of that test: false rules the table out whatever its cells.
bool MayBeSingleColumnStackTable(const THtmlLayoutBlock& AFirstRow);

THtmlTableWidthMetrics MeasureTableWidthMetrics(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel,
                                                const THtmlLayoutBlock& ARow, float AWidth);
std::vector<float> ComputeTableColumnWidths(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel,
                                            int32_t AColumnCount, const std::vector<float>& AColumnHints,
                                            bool AFixed, bool APresentation, float AWidth, float ASpacing,
                                            bool AWidenPercents = true);
// Grows the metrics (they never shrink) from the rows at the width.
void ComputeTableGroupMetrics(IHtmlTableIntrinsicContext& AContext, THtmlTableGroupMetrics& AMetrics,
                              const std::vector<THtmlLayoutBlock>& ARows, const THtmlTableModel& AModel,
                              const THtmlLayoutBlock& AFirstRow, float AWidth);
// How often ComputeTableGroupMetrics ran in this process (a test hook for cache hits).
int64_t TableGroupMetricsComputeCount();

using THtmlTableGroupMetricsIndex = std::unordered_map<std::u16string, THtmlTableGroupMetrics>;
// Every table group of the blocks by TableKey, from the metrics cache or computed and cached;
// without AForce single-column stack tables are only taken from the cache.
THtmlTableGroupMetricsIndex BuildTableGroupMetricsIndex(IHtmlTableIntrinsicContext& AContext,
                                                        const std::vector<THtmlLayoutBlock>& ABlocks, bool AForce,
                                                        float AWidth);
