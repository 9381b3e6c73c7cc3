// The scene build from layout blocks: the flat block list and its layout kernel become the
// ordered paint items a viewer paints, blocks stacked with collapsed margins, floats with text
// beside them and clearance, absolutely positioned boxes placed against the finished flow. Also
// the background warm-up that builds a document scene ahead of time into the scene cache.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/prepare/uHtmlViewerPreloadHints.h"
#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedContext.h"
#include "htmlviewer/scene/uHtmlViewerSceneTableMetrics.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"
#include "htmlviewer/viewer/core/uHtmlViewerItemBuilders.h"

inline constexpr int32_t kSceneModeNested = 0;
inline constexpr int32_t kSceneModeDocument = 1;
inline constexpr int32_t kImageWarmMaxThreads = 4;
inline constexpr float kSceneFloatTextMinWidth = 180;
inline constexpr float kSceneFloatTextWidthShare = 0.48f;
inline constexpr float kSceneClearanceGap = 2;
// The most floats a float that drops below them keeps beside the flow; past it the flow moves
// down to the dropped float, so a long run of stacked floats costs no more than a few.
inline constexpr size_t kSceneKeptFloatsMax = 16;
inline constexpr int32_t kSceneFloatSearchMaxSteps = 4096;
inline constexpr size_t kSceneLogTableKeyChars = 40;
inline constexpr size_t kSceneLogParentPathChars = 120;
// Task-pool workers that lay out a document's blocks ahead (one pool thread stays free for others),
// and the fewest blocks worth them.
inline constexpr int32_t kSceneLookaheadMaxWorkers = 15;
// The workers a build starts with; more join while the build overtakes them.
inline constexpr int32_t kSceneLookaheadFirstWorkers = 2;
inline constexpr size_t kSceneLookaheadMinBlocks = 16;
// Text blocks with fewer code units of text are laid out by the build itself.
inline constexpr size_t kSceneLookaheadMinTextUnits = 32;
// How far (in lookahead slots) the workers may run ahead of the build: the plans they hold wait
// for the build, and unbounded they piled up over the whole document (kilobytes per block). A
// few thousand keep every worker busy; four times as many held 8 MB more on deep pages.
inline constexpr size_t kSceneLookaheadWindow = 4096;

using THtmlTableGroupMetricsMap = std::unordered_map<std::u16string, THtmlTableGroupMetrics>;

// The item builders, box estimates and block tests the build calls (the viewer's services).
struct THtmlSceneBuildServices {
  std::function<bool(const THtmlLayoutBlock&)> IsEmptyCollapsibleBlock;
  std::function<bool(const THtmlLayoutBlock&)> IsBoxSizedBlock;
  std::function<bool(const THtmlLayoutBlock&)> BlockAllowsMarginCollapse;
  // Changes container blocks only: the build hands it no other kind.
  std::function<void(THtmlLayoutBlock&, IHtmlViewerSceneHost*, float)> FoldNestedLeadingMargin;
  std::function<float(const THtmlLayoutBlock&, IHtmlViewerSceneHost*, const THtmlTableGroupMetricsMap&,
                      const THtmlLayoutKernel&, int32_t, float)>
      EstimateBlockBoxHeight;
  std::function<float(const THtmlLayoutBlock&, const THtmlTableGroupMetricsMap&, const THtmlLayoutKernel&, int32_t,
                      float)>
      EstimateBlockBoxWidth;
  // (block, mode, viewport, kernel, index, out item, var consumed bottom, top, left, width)
  std::function<bool(const THtmlLayoutBlock&, int32_t, IHtmlViewerSceneHost*, const THtmlLayoutKernel&, int32_t,
                     THtmlPaintItem&, float&, float, float, float)>
      TryBuildBlockPaintItem;
  // (blocks, start, metrics, viewport, kernel, out item, var bottom, var last, top, left, width,
  //  outer left, available width)
  std::function<bool(const std::vector<THtmlLayoutBlock>&, int32_t, const THtmlTableGroupMetricsMap&,
                     IHtmlViewerSceneHost*, const THtmlLayoutKernel&, THtmlPaintItem&, float&, int32_t&, float, float,
                     float, float, float)>
      TryBuildTableGroupPaintItem;
  std::function<THtmlPaintItem(const THtmlLayoutBlock&, const THtmlTextFlowExclusions&, float, float, float)>
      BuildTextBlockPaintItem;
  // (block, left, width) and (plan, block, top): a text block laid out before its top is known and
  // put there, giving what BuildTextBlockPaintItem gives without exclusions; a document build
  // plans its text blocks ahead on the task pool when both are set.
  std::function<THtmlTextBlockPlan(const THtmlLayoutBlock&, float, float)> PlanTextBlockPaintItem;
  std::function<THtmlPaintItem(THtmlTextBlockPlan&&, const THtmlLayoutBlock&, float)> PlaceTextBlockPlan;
  // Workers that plan ahead besides the building thread: 0 none, -1 by the processors.
  int32_t LookaheadWorkers = -1;
  // The most slots the workers may run ahead of the build (at least 1).
  size_t LookaheadWindow = kSceneLookaheadWindow;
  // (blocks, force, layout width): the group metrics of the blocks' tables for a document scene.
  std::function<THtmlTableGroupMetricsMap(const std::vector<THtmlLayoutBlock>&, bool, float)> BuildTableGroupMetrics;
  // Appends with PaintOrder = position (and the extra items a container or form controls give).
  std::function<void(std::vector<THtmlPaintItem>&, THtmlPaintItem&&)> AppendSceneItem;
};
// The services the build uses unless told otherwise; the viewer installs them once.
THtmlSceneBuildServices& DefaultSceneBuildServices();

// AOverhang, when given, receives where the in-flow content ends and the floats that reach below it.
float BuildSceneItemsFromBlocks(const std::vector<THtmlLayoutBlock>& ABlocks, int32_t AMode,
                                IHtmlViewerSceneHost* AViewport, const THtmlLayoutKernel& AKernel,
                                std::vector<THtmlPaintItem>& AItems, float AAvailableWidth,
                                THtmlSceneCacheEntry* AOverhang = nullptr);
float BuildSceneItemsFromBlocks(const THtmlSceneBuildServices& AServices, const std::vector<THtmlLayoutBlock>& ABlocks,
                                int32_t AMode, IHtmlViewerSceneHost* AViewport, const THtmlLayoutKernel& AKernel,
                                std::vector<THtmlPaintItem>& AItems, float AAvailableWidth,
                                const THtmlTableGroupMetricsMap* ATableMetrics = nullptr,
                                THtmlSceneCacheEntry* AOverhang = nullptr);
// The kernel of a document's blocks at AWidth and, worked out beside its serial walk on the task
// pool, the table group metrics a document scene of that width solves its tables with: handed to
// BuildSceneItemsFromBlocks as ATableMetrics they give the scene it would give alone.
THtmlLayoutKernel BuildDocumentKernelAndTableMetrics(const THtmlSceneBuildServices& AServices,
                                                     const std::vector<THtmlLayoutBlock>& ABlocks, float AWidth,
                                                     THtmlTableGroupMetricsMap& ATableMetrics);
THtmlLayoutKernel BuildDocumentKernelAndTableMetrics(const std::vector<THtmlLayoutBlock>& ABlocks, float AWidth,
                                                     THtmlTableGroupMetricsMap& ATableMetrics);
// The most slots the workers of the last build that planned ahead were ahead of it.
size_t SceneLookaheadMostAhead();
// The blocks the last document build offered its workers (0 when it planned none ahead).
size_t SceneLookaheadSlots();
float ResolveSceneContentHeight(const std::vector<THtmlPaintItem>& AItems, IHtmlViewerSceneHost* AViewport,
                                float AHeight, float ABottomPadding);

// Loads one remote image from the persistent cache into the decoded-image cache (the viewer's).
using THtmlPersistentImageLoader = std::function<bool(const std::u16string& AImageKey)>;
void SetPersistentViewerImageLoader(THtmlPersistentImageLoader ALoader);
// Returns the number of keys ready (decoded before or loaded now).
int32_t WarmPersistentHtmlImagesForScene(const std::vector<THtmlBrowserPreloadHint>& AHints, bool AAllowRemoteImages);
int64_t SnapshotPreloadHintImageSizes(const std::vector<THtmlBrowserPreloadHint>& AHints, bool AAllowRemoteImages,
                                      THtmlImageNaturalSizeMap& ASnapshot);
bool WarmDocumentSceneCache(const std::u16string& AHtml, const std::vector<THtmlLayoutBlock>& ABlocks,
                            const std::vector<THtmlBrowserPreloadHint>& AHints, bool AAllowRemoteImages,
                            const THtmlViewerSceneCancelQuery& ACancelQuery, float AWidth);
// The viewport's image warm-up on its worker thread: the scene's cached images first, then its scene
// for those images into the shared scene cache; true when that scene is cached afterwards.
bool WarmImageSceneCache(const std::u16string& AHtml, const std::vector<THtmlLayoutBlock>& ABlocks,
                         const std::vector<THtmlBrowserPreloadHint>& AHints, bool AAllowRemoteImages,
                         const THtmlViewerSceneCancelQuery& ACancelQuery, float AViewportWidth);
