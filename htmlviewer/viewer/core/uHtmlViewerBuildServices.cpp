/*
 * Connects the scene build to the viewer by filling its service hooks and registering the solver
 * that lays out table groups. A table solve first asks the memo in force, if there is one, for a
 * finished table; otherwise it runs the scene's solver with a short-lived host object that answers
 * questions about block placement and cell heights. Tables meant for the memo are solved at top 0
 * and shifted to their real top on use, so one entry serves any vertical position. Installation
 * runs under a once flag, so repeated or concurrent calls leave a single setup.
 */
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"

#include <mutex>
#include <span>

#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"
#include "htmlviewer/scene/uHtmlViewerSceneNested.h"
#include "htmlviewer/scene/uHtmlViewerSceneTableSolve.h"
#include "htmlviewer/viewer/core/uHtmlViewerBlockFlow.h"
#include "htmlviewer/viewer/core/uHtmlViewerContexts.h"
#include "htmlviewer/viewer/core/uHtmlViewerItemBuilders.h"
#include "htmlviewer/viewer/core/uHtmlViewerLinks.h"
#include "htmlviewer/viewer/core/uHtmlViewerNestedDraw.h"
#include "htmlviewer/viewer/core/uHtmlViewerNestedScenes.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneBuilder.h"

namespace zef::html::detail_buildservices {
namespace {

// What the table solver asks of the viewer, for one solve.
class TViewerTableSolveHost final : public IHtmlTableSolveHost {
 public:
  // The viewport and kernel are borrowed and must outlive the host; a host on the stack of one
  // solve meets that. The intrinsic context is held by shared pointer, so the reference handed out
  // stays valid as long as the host.
  TViewerTableSolveHost(IHtmlViewerSceneHost* AViewport, const THtmlLayoutKernel* AKernel)
      : FViewport(AViewport), FKernel(AKernel), FIntrinsic(ViewerTableIntrinsicContext()) {}
  IHtmlTableIntrinsicContext& IntrinsicContext() override { return *FIntrinsic; }
  bool HasViewport() override { return FViewport != nullptr; }
  void ResolveBlockHorizontalPlacement(const THtmlLayoutBlock& ABlock, int32_t ABlockIndex, float AAreaLeft,
                                       float AAreaWidth, float& ALeft, float& AWidth) override {
    const THtmlBlockPlacement place = PlaceBlockInBand(ABlock, FKernel, ABlockIndex, AAreaLeft, AAreaWidth);
    ALeft = place.Left;
    AWidth = place.Width;
  }
  float MeasureTableCellHeight(const THtmlLayoutCell& ACell, float AWidth) override {
    return CellHeightMeasure()->MeasureCellHeight(ACell, AWidth);
  }
  // Created on the first request and then reused for the rest of the solve, so a solve that
  // measures no cell pays nothing. Whether there is a viewport decides which of the two measures
  // is made.
  THtmlTableCellHeightMeasureRef CellHeightMeasure() override {
    if (!FMeasure)
      FMeasure = FViewport ? CreateViewerTableCellHeightMeasure(FViewport) : CreateMeasuredTableCellHeightMeasure();
    return FMeasure;
  }

 private:
  IHtmlViewerSceneHost* FViewport;
  const THtmlLayoutKernel* FKernel;
  std::shared_ptr<IHtmlTableIntrinsicContext> FIntrinsic;
  THtmlTableCellHeightMeasureRef FMeasure;
};

// Leaves the solved table in AItem at ATop, except while the memo is in keep-only mode: then the
// result goes to the memo and AItem comes back empty. The unnamed float is ignored.
void SolveTableGroupForViewer(const std::vector<THtmlLayoutBlock>& ABlocks, int32_t AStartIndex, int32_t ALastIndex,
                              const THtmlTableGroupMetricsIndex* ATableMetrics, IHtmlViewerSceneHost* AViewport,
                              const THtmlLayoutKernel* AKernel, float ALeft, float ATop, float AWidth, float,
                              float ALayoutWidth, THtmlPaintItem& AItem) {
  // Replaces a null ATableMetrics, as the solver is given a reference. The key still holds the
  // null pointer as it was passed.
  static const THtmlTableGroupMetricsIndex kNoMetrics;
  bool keepOnly = false;
  THtmlSolvedTableMemo* memo = CurrentSolvedTableMemo(keepOnly);
  // The key names the rows by index alone, so a memo made for another block list could answer with
  // the wrong table.
  if (memo && !memo->Covers(&ABlocks)) memo = nullptr;
  // ATop is left out on purpose, since it changes where the table stands and not how it is solved.
  // Any further input that affects the layout must be added here, or a stale table will be taken.
  const THtmlSolvedTableKey key{AStartIndex, ALastIndex, ATableMetrics, AViewport,
                                AKernel, ALeft, AWidth, ALayoutWidth};
  // A stored table stands at top 0, so for an ATop of 340 it is moved down by 340. Keep-only mode
  // skips the lookup and solves again.
  if (memo && !keepOnly && memo->Take(key, AItem)) {
    OffsetTablePaintItem(AItem, ATop);
    return;
  }
  TViewerTableSolveHost host(AViewport, AKernel);
  // The rows are read where they stand: the solved layout keeps its own copy of them.
  std::span<const THtmlLayoutBlock> rows;
  // Both indices are inclusive: 2 to 5 gives 4 blocks. Indices out of range leave the span empty,
  // and the solver then runs with no rows.
  if (AStartIndex >= 0 && AStartIndex <= ALastIndex && static_cast<size_t>(ALastIndex) < ABlocks.size())
    rows = std::span(ABlocks).subspan(static_cast<size_t>(AStartIndex), static_cast<size_t>(ALastIndex - AStartIndex) + 1);
  THtmlTableSolveArea area;
  area.BlockIndex = AStartIndex;
  area.Left = ALeft;
  // Must agree with the shifts by ATop: a table solved at ATop and then shifted would be moved
  // twice.
  area.Top = memo ? 0 : ATop;
  area.Width = AWidth;
  area.OuterLeft = ALeft;
  area.OuterWidth = ALayoutWidth > 0 ? ALayoutWidth : AWidth;
  ApplySolvedTableToItem(AItem,
                         ComputeAutoTableMetricsOfBlocks(host, rows, ATableMetrics ? *ATableMetrics : kNoMetrics, area));
  // Without a memo the table was solved at ATop already and needs no shift.
  if (!memo) return;
  if (keepOnly) {
    memo->Keep(key, std::move(AItem));
    // The item was moved from, so it is reset to a defined empty state before the caller sees it.
    AItem = THtmlPaintItem{};
  } else {
    OffsetTablePaintItem(AItem, ATop);
  }
}

}  // namespace
}  // namespace zef::html::detail_buildservices

void InstallViewerSceneBuildServices() {
  static std::once_flag once;
  // If a step throws, the flag stays unset and the next call runs all the steps again.
  std::call_once(once, [] {
    // Containers lay out their content as nested scenes: without the builder they come out empty.
    InstallNestedSceneBuilder();
    // The scene dump reaches the texts and images of table cells through the viewer's table code.
    SetTableItemProbeCollector(CollectTableItemProbes);
    SetSharedTableIntrinsicContext(ViewerTableIntrinsicContext().get());
    SetTableGroupSolver(zef::html::detail_buildservices::SolveTableGroupForViewer);
    THtmlSceneBuildServices& s = DefaultSceneBuildServices();
    s.IsEmptyCollapsibleBlock = IsEmptyCollapsibleBlock;
    s.IsBoxSizedBlock = BlockAvoidsFloats;
    s.BlockAllowsMarginCollapse = IsMarginCollapsibleBlock;
    s.FoldNestedLeadingMargin = HoistContainerLeadingMargin;
    // The service passes metrics and kernel by reference while the viewer's routine takes
    // pointers, so neither is null on this path.
    s.EstimateBlockBoxHeight = [](const THtmlLayoutBlock& B, IHtmlViewerSceneHost* AHost,
                                  const THtmlTableGroupMetricsMap& AMetrics, const THtmlLayoutKernel& AKernel,
                                  int32_t AIndex, float AWidth) {
      return EstimateFloatBlockHeight(B, AHost, &AMetrics, &AKernel, AIndex, AWidth);
    };
    s.EstimateBlockBoxWidth = [](const THtmlLayoutBlock& B, const THtmlTableGroupMetricsMap& AMetrics,
                                 const THtmlLayoutKernel& AKernel, int32_t AIndex, float AWidth) {
      return EstimateFloatBlockWidth(B, &AMetrics, &AKernel, AIndex, AWidth);
    };
    // The scene mode is reduced to a flag here: the document mode gives true and all other modes
    // give false.
    s.TryBuildBlockPaintItem = [](const THtmlLayoutBlock& B, int32_t AMode, IHtmlViewerSceneHost* AHost,
                                  const THtmlLayoutKernel& AKernel, int32_t AIndex, THtmlPaintItem& AItem,
                                  float& ABottom, float ATop, float ALeft, float AWidth) {
      return TryBuildBlockPaintItem(B, AMode == kSceneModeDocument, AHost, &AKernel, AIndex, AItem, ABottom, ATop,
                                    ALeft, AWidth);
    };
    // The unnamed float before the available width is dropped and 0 is passed in its place.
    s.TryBuildTableGroupPaintItem = [](const std::vector<THtmlLayoutBlock>& ABlocks, int32_t AStart,
                                       const THtmlTableGroupMetricsMap& AMetrics, IHtmlViewerSceneHost* AHost,
                                       const THtmlLayoutKernel& AKernel, THtmlPaintItem& AItem, float& ABottom,
                                       int32_t& ALast, float ATop, float ALeft, float AWidth, float,
                                       float AAvailableWidth) {
      return TryBuildTableGroupPaintItem(ABlocks, AStart, &AMetrics, AHost, &AKernel, AItem, ABottom, ALast, ATop,
                                         ALeft, AWidth, 0, AAvailableWidth);
    };
    s.BuildTextBlockPaintItem = BuildTextBlockPaintItem;
    s.PlanTextBlockPaintItem = PlanTextBlockPaintItem;
    s.PlaceTextBlockPlan = PlaceTextBlockPlan;
    s.BuildTableGroupMetrics = BuildTableGroupMetricsMap;
    // Wraps the caller's vector in a temporary list that points at it, with Count taken from its
    // size, so 7 items start with a Count of 7. The list ends with the call, and with it any
    // change to its Count.
    s.AppendSceneItem = [](std::vector<THtmlPaintItem>& AItems, THtmlPaintItem&& AItem) {
      THtmlSceneItemList list;
      list.Items = &AItems;
      list.Count = static_cast<int32_t>(AItems.size());
      AppendSceneItem(list, std::move(AItem));
    };
  });
}
