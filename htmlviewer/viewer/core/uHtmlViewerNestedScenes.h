// The nested-scene cache's builder: HTML that containers and table cells carry, laid out as a
// scene of its own at the width they offer. Scenes live in the shared nested-scene cache (least
// recently used first, bounded by entries and an estimated cost) with the alias table from the
// unprepared request, so repeated requests skip the preparation; nesting deeper than 40 builds
// degrades to the plain-text fallback; a fragment that asks for itself gets an empty scene.
// BuildNestedHtmlScene (scene units) sets the thread's nested-layout context and calls it once
// InstallNestedSceneBuilder has run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "htmlviewer/scene/uHtmlViewerSceneNested.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedContext.h"

inline constexpr size_t kNestedSceneCacheEntries = 4096;
inline constexpr int64_t kNestedSceneCacheCostLimit = 100663296;  // 96 MiB
inline constexpr size_t kNestedSceneStoredItems = 4096;
inline constexpr int32_t kNestedSceneDepthLimit = 40;
inline constexpr float kNestedSceneMinWidth = 24, kNestedSceneLongHtmlMinWidth = 40;
inline constexpr size_t kNestedSceneLongHtmlChars = 2048;

// Stages of a nested build that other units fill; an empty one takes the default: the
// preparation PrepareNestedHtmlWithEmbeddedStyles, no column normalisation, and the build
// layout, kernel, BuildSceneItemsFromBlocks, item order, visual bounds and content height.
struct THtmlNestedSceneServices {
  std::function<std::u16string(const std::u16string& AHtml)> PrepareHtml;
  // Column layouts (three or more columns of inline blocks) rewritten with resolved styles;
  // false keeps the HTML.
  std::function<bool(const std::u16string& AHtml, const std::u16string& AStyles, float ACssWidth,
                     std::u16string& AResult)>
      NormalizeColumns;
  std::function<THtmlSceneCacheEntry(const std::u16string& APrepared, const std::u16string& AStyles, float AWidth,
                                     float ACssWidth, IHtmlViewerSceneHost* AHost)>
      BuildScene;
};
void SetNestedSceneServices(THtmlNestedSceneServices AServices);

// Makes BuildNestedScene the scene units' nested-scene entry builder.
void InstallNestedSceneBuilder();
// Empty for blank HTML, a re-entered request or a failed build.
THtmlSceneCacheEntry BuildNestedScene(const std::u16string& AHtml, IHtmlViewerSceneHost* AHost, float AWidth);
// The default build stage (collapsible margins of the first and last in-flow blocks included).
THtmlSceneCacheEntry BuildNestedSceneFromLayout(const std::u16string& APrepared, const std::u16string& AStyles,
                                                float AWidth, float ACssWidth, IHtmlViewerSceneHost* AHost);

int32_t NestedSceneCacheCost(const std::u16string& APrepared, const THtmlSceneCacheEntry& AScene);

struct THtmlNestedSceneCacheFigures {
  size_t Entries = 0;
  int64_t TotalCost = 0;
  size_t Aliases = 0;
};
THtmlNestedSceneCacheFigures NestedSceneCacheFigures();
