/*
 * Connects the scene builder to the viewer's block, table and text routines by filling the shared
 * table of build services once per process. Scene code then calls through that table and needs no
 * direct dependency on the viewer. Where the signatures agree a function is assigned directly;
 * elsewhere a small lambda adapts the arguments. The table has to be installed before a scene
 * build relies on it.
 */
#include "htmlviewer/viewer/uHtmlViewerBuildServices.h"

#include <mutex>

#include "htmlviewer/scene/uHtmlViewerSceneNested.h"
#include "htmlviewer/viewer/uHtmlViewerBlockFlow.h"
#include "htmlviewer/viewer/uHtmlViewerContexts.h"
#include "htmlviewer/viewer/uHtmlViewerItemBuilders.h"
#include "htmlviewer/viewer/uHtmlViewerSceneBuilder.h"

void InstallViewerSceneBuildServices() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Hands over a raw pointer while the shared_ptr returned here is a temporary. This works
    // because the context is a shared one, created once; a context made afresh for each call would
    // be gone at the end of this statement.
    SetSharedTableIntrinsicContext(ViewerTableIntrinsicContext().get());
    THtmlSceneBuildServices& s = DefaultSceneBuildServices();
    s.IsEmptyCollapsibleBlock = IsEmptyCollapsibleBlock;
    s.IsBoxSizedBlock = BlockAvoidsFloats;
    s.BlockAllowsMarginCollapse = IsMarginCollapsibleBlock;
    s.FoldNestedLeadingMargin = HoistContainerLeadingMargin;
    s.EstimateBlockBoxHeight = [](const THtmlLayoutBlock& B, IHtmlViewerSceneHost* AHost,
                                  const THtmlTableGroupMetricsMap& AMetrics, const THtmlLayoutKernel& AKernel,
                                  int32_t AIndex, float AWidth) {
      return EstimateFloatBlockHeight(B, AHost, &AMetrics, &AKernel, AIndex, AWidth);
    };
    s.EstimateBlockBoxWidth = [](const THtmlLayoutBlock& B, const THtmlTableGroupMetricsMap& AMetrics,
                                 const THtmlLayoutKernel& AKernel, int32_t AIndex, float AWidth) {
      return EstimateFloatBlockWidth(B, &AMetrics, &AKernel, AIndex, AWidth);
    };
    // Reduces the scene mode to a bool: kSceneModeDocument gives true and every other mode gives
    // false.
    s.TryBuildBlockPaintItem = [](const THtmlLayoutBlock& B, int32_t AMode, IHtmlViewerSceneHost* AHost,
                                  const THtmlLayoutKernel& AKernel, int32_t AIndex, THtmlPaintItem& AItem,
                                  float& ABottom, float ATop, float ALeft, float AWidth) {
      return TryBuildBlockPaintItem(B, AMode == kSceneModeDocument, AHost, &AKernel, AIndex, AItem, ABottom, ATop,
                                    ALeft, AWidth);
    };
    // The unnamed float is ignored and a constant 0 is passed in its position.
    s.TryBuildTableGroupPaintItem = [](const std::vector<THtmlLayoutBlock>& ABlocks, int32_t AStart,
                                       const THtmlTableGroupMetricsMap& AMetrics, IHtmlViewerSceneHost* AHost,
                                       const THtmlLayoutKernel& AKernel, THtmlPaintItem& AItem, float& ABottom,
                                       int32_t& ALast, float ATop, float ALeft, float AWidth, float,
                                       float AAvailableWidth) {
      return TryBuildTableGroupPaintItem(ABlocks, AStart, &AMetrics, AHost, &AKernel, AItem, ABottom, ALast, ATop,
                                         ALeft, AWidth, 0, AAvailableWidth);
    };
    s.BuildTextBlockPaintItem = BuildTextBlockPaintItem;
    s.AppendSceneItem = [](std::vector<THtmlPaintItem>& AItems, const THtmlPaintItem& AItem) {
      THtmlSceneItemList list;
      list.Items = &AItems;
      // The list wraps the caller's vector, and Count must match its size: with 3 items present,
      // Count starts at 3. The wrapper is dropped afterwards, but the item stays because Items
      // points at the vector itself.
      list.Count = static_cast<int32_t>(AItems.size());
      AppendSceneItem(list, AItem);
    };
  });
}
