// Solving a table group (consecutive row blocks sharing a TableKey) for painting: its width and
// horizontal place, column widths, row heights, row and cell rectangles, the paint metadata of
// every cell (with a break token where a clipped cell cuts its text) and a trace of how the widths
// were found. Single-column stack tables (mail templates stacking images and spacers) take a fast
// path; document-wide group metrics, when present, are reused as they are or as a seed.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "htmlviewer/scene/uHtmlViewerSceneTableMetrics.h"
#include "htmlviewer/tables/uHtmlViewerTableModel.h"
#include "htmlviewer/tables/uHtmlViewerTablePaintRecords.h"
#include "htmlviewer/tables/uHtmlViewerTableRowHeights.h"

inline constexpr size_t kTableCellSnippetMaxChars = 160;
inline constexpr size_t kTableCellDiagnosticMaxChars = 60;
inline constexpr size_t kTableDiagnosticKeyMaxChars = 160;

struct THtmlSolvedTableLayout {
  TRectF Rect;
  std::vector<THtmlLayoutBlock> TableRows;
  THtmlTableModel TableModel;
  std::vector<TRectF> TableRowRects;
  std::vector<float> TableColumnWidths;
  float TableCellSpacing = 0;
  bool TableBorderCollapse = false;
  std::u16string TableKey;
  std::vector<std::u16string> Cells;
  std::vector<THtmlLayoutCell> CellItems;
  std::vector<TRectF> CellRects;
  std::vector<THtmlPaintTableCellMeta> TableCells;
  THtmlPaintTableSolverTrace SolverTrace;
};

// What a solve needs of the viewer (which may be absent: then the host measures without one).
class IHtmlTableSolveHost {
 public:
  virtual ~IHtmlTableSolveHost() = default;
  virtual IHtmlTableIntrinsicContext& IntrinsicContext() = 0;
  // A viewport stands behind the host: its decoded images and its cell height measure are used.
  virtual bool HasViewport() = 0;
  // The block's border-box left and width inside the area (its margins, indent and width rules).
  virtual void ResolveBlockHorizontalPlacement(const THtmlLayoutBlock& ABlock, int32_t ABlockIndex, float AAreaLeft,
                                               float AAreaWidth, float& ALeft, float& AWidth) = 0;
  // A cell's height at the width, with the cell image's decoded bitmap when the viewport has it.
  virtual float MeasureTableCellHeight(const THtmlLayoutCell& ACell, float AWidth) = 0;
  // The measure the row heights use: the viewport's, or one that measures without a viewport.
  virtual THtmlTableCellHeightMeasureRef CellHeightMeasure() = 0;
};

// Where a solve takes place: the block area (after the block's own margins are known) and the
// outer area before them.
struct THtmlTableSolveArea {
  int32_t BlockIndex = 0;  // of the first row
  float Left = 0;
  float Top = 0;
  float Width = 0;
  float OuterLeft = 0;
  float OuterWidth = 0;
};

// All zero for no rows.
THtmlSolvedTableLayout ComputeAutoTableMetrics(IHtmlTableSolveHost& AHost, const std::vector<THtmlLayoutBlock>& ARows,
                                               const THtmlTableGroupMetricsIndex& AMetrics,
                                               const THtmlTableSolveArea& AArea);
// The same for rows that stand in a document's blocks: the solved layout takes the one copy of them.
THtmlSolvedTableLayout ComputeAutoTableMetricsOfBlocks(IHtmlTableSolveHost& AHost,
                                                       std::span<const THtmlLayoutBlock> ARows,
                                                       const THtmlTableGroupMetricsIndex& AMetrics,
                                                       const THtmlTableSolveArea& AArea);
// True (and the layout filled) when the rows form a single-column stack table.
bool ComputeSingleColumnTableMetrics(IHtmlTableSolveHost& AHost, const std::vector<THtmlLayoutBlock>& ARows,
                                     THtmlSolvedTableLayout& ASolved, const THtmlTableSolveArea& AArea);
void ApplySolvedTableToItem(THtmlPaintItem& AItem, const THtmlSolvedTableLayout& ASolved);
void ApplySolvedTableToItem(THtmlPaintItem& AItem, THtmlSolvedTableLayout&& ASolved);
// Moves the solved table, or a table item, down by ADy (rows, cells and their paint metadata with it).
void OffsetSolvedTableLayout(THtmlSolvedTableLayout& ASolved, float ADy);
void OffsetTablePaintItem(THtmlPaintItem& AItem, float ADy);

// Everything a table group's solve in a scene build depends on but its top.
struct THtmlSolvedTableKey {
  int32_t First = 0, Last = 0;
  const void* Metrics = nullptr;
  const void* Viewport = nullptr;
  const void* Kernel = nullptr;
  float Left = 0, Width = 0, LayoutWidth = 0;
  bool operator==(const THtmlSolvedTableKey&) const = default;
};

// The tables of one block list solved ahead by the workers of its scene build, each kept as the
// item's table fields at top 0 until the build takes it for the top it gives the table. Lives as
// long as that build, while the list stays unchanged.
class THtmlSolvedTableMemo {
 public:
  explicit THtmlSolvedTableMemo(const std::vector<THtmlLayoutBlock>* ABlocks) : FBlocks(ABlocks) {}
  bool Covers(const std::vector<THtmlLayoutBlock>* ABlocks) const { return ABlocks == FBlocks; }
  void Keep(const THtmlSolvedTableKey& AKey, THtmlPaintItem&& AItem);
  // The item kept under the key, moved out (a table is placed once); False when none is.
  bool Take(const THtmlSolvedTableKey& AKey, THtmlPaintItem& AItem);

 private:
  const std::vector<THtmlLayoutBlock>* FBlocks;
  std::mutex FLock;
  std::unordered_map<int32_t, std::pair<THtmlSolvedTableKey, THtmlPaintItem>> FTables;
};

// Makes the memo the calling thread's table solves use; AKeepOnly: they solve ahead into it and
// leave the item empty.
class THtmlSolvedTableMemoScope {
 public:
  THtmlSolvedTableMemoScope(THtmlSolvedTableMemo* AMemo, bool AKeepOnly);
  ~THtmlSolvedTableMemoScope();
  THtmlSolvedTableMemoScope(const THtmlSolvedTableMemoScope&) = delete;
  THtmlSolvedTableMemoScope& operator=(const THtmlSolvedTableMemoScope&) = delete;

 private:
  THtmlSolvedTableMemo* FPrevious;
  bool FPreviousKeepOnly;
};
// Null when no scope is active on this thread.
THtmlSolvedTableMemo* CurrentSolvedTableMemo(bool& AKeepOnly);

// The cell lists of a solved layout from its model, rows rectangles and column widths.
void BuildSolvedTableCells(THtmlSolvedTableLayout& ASolved);
// Lays the cell's text into the rectangle under its fixed or hidden-overflow height; True with
// the break token when text was cut.
bool TryLayoutClippedCellText(const THtmlLayoutCell& ACell, const std::u16string& AText, const TRectF& ARect,
                              THtmlTextLayoutBreakToken& AToken);
TRectF ApplyRelativeCellOffset(const TRectF& ARect, const THtmlLayoutCell& ACell);
// The widest image cell of known natural size without width hints, its chrome included (at most 1200).
float WidestNaturalImageCellWidth(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel);
bool HasFullWidthCellHtml(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel);
// Every width times total / sum, each at least 1; unchanged when nothing can be scaled.
void ScaleColumnWidthsToTotal(std::vector<float>& AWidths, float ATotal);
// Per column max(1, a x (1 - t) + b x t) for lists of equal length, else a copy of a.
std::vector<float> BlendColumnWidths(const std::vector<float>& A, const std::vector<float>& B, float AT);
std::string FormatColumnWidths(const std::vector<float>& AWidths);
std::u16string CellDiagnosticText(const THtmlLayoutCell& ACell);
float MeasureViewerCellMinWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell);
float MeasureViewerCellMaxWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell);

// How often a table group was solved in this process (a test hook for the metrics cache).
int64_t TableGroupSolveCount();
// How many table models a solve built of its own rows (none where the group's model stands in).
int64_t TableSolveRowModelsBuilt();
