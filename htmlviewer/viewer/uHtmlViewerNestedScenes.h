// Nested HTML scenes: HTML that containers and table cells carry is laid out as a scene of its
// own at the width they offer, through a process-wide cache (least recently used first, bounded
// by entries and an estimated cost) with a second map from the unprepared request, a nesting
// limit with a plain-text fallback, and a guard against a fragment that asks for itself. The
// per-thread nested-layout context (host viewport, its embedded style text, its layout width)
// is set by EnterNestedLayoutContext and restored on every way out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "htmlviewer/scene/uHtmlViewerSceneModel.h"

class IHtmlItemDrawHost;

inline constexpr size_t kNestedSceneCacheEntries = 4096;
inline constexpr int64_t kNestedSceneCacheCostLimit = 100663296;  // 96 MiB
inline constexpr size_t kNestedSceneAliasEntries = 1024;
inline constexpr size_t kNestedSceneCacheableChars = 2097152;
inline constexpr size_t kNestedSceneStoredItems = 4096;
inline constexpr int32_t kNestedSceneDepthLimit = 40;
inline constexpr float kNestedSceneMinWidth = 24, kNestedSceneLongHtmlMinWidth = 40;
inline constexpr size_t kNestedSceneLongHtmlChars = 2048;
inline constexpr int32_t kNestedSceneDrawDepthLimit = 45;

// The viewport as nested scenes see it.
class IHtmlNestedSceneHost {
 public:
  virtual ~IHtmlNestedSceneHost() = default;
  virtual float ViewerLayoutWidth() = 0;
  virtual std::u16string EmbeddedStylesText() = 0;
  // The image generation scenes with images are keyed by.
  virtual int64_t SceneImageGeneration() = 0;
  virtual bool ShowsDeferredContentPlaceholders() = 0;
  virtual bool CaptureSnapshotMode() = 0;
};

// The stages a nested build runs, filled by the scene units at start-up; an empty one is left
// out (preparation and normalisation keep the HTML, the build gives an empty scene).
struct THtmlNestedSceneServices {
  // The HTML with its embedded styles made explicit.
  std::function<std::u16string(const std::u16string& AHtml)> PrepareHtml;
  // Column layouts (three or more columns of inline blocks) rewritten with resolved styles;
  // false keeps the HTML.
  std::function<bool(const std::u16string& AHtml, const std::u16string& AStyles, float ACssWidth,
                     std::u16string& AResult)>
      NormalizeColumns;
  // Layout, kernel, items, their order and visual bounds, content height and collapsible margins.
  std::function<THtmlSceneCacheEntry(const std::u16string& APrepared, const std::u16string& AStyles, float AWidth,
                                     float ACssWidth, IHtmlNestedSceneHost* AHost)>
      BuildScene;
};
void SetNestedSceneServices(THtmlNestedSceneServices AServices);

struct THtmlNestedLayoutContext {
  std::u16string EmbeddedStyles;
  float LayoutWidth = 0;
  IHtmlNestedSceneHost* Host = nullptr;
};
// The calling thread's context.
const THtmlNestedLayoutContext& CurrentNestedLayoutContext();

// A built scene, shared read-only with the cache (never null).
using THtmlNestedSceneRef = std::shared_ptr<const THtmlSceneCacheEntry>;

// Sets the thread's context from the host where it has none yet, builds, and restores it.
THtmlNestedSceneRef EnterNestedLayoutContext(const std::u16string& AHtml, IHtmlNestedSceneHost* AHost, float AWidth);
// The scene of the nested HTML; empty for blank HTML, a re-entered request or a failed build.
THtmlNestedSceneRef BuildNestedScene(const std::u16string& AHtml, IHtmlNestedSceneHost* AHost, float AWidth);

int32_t NestedSceneCacheCost(const std::u16string& APrepared, const THtmlSceneCacheEntry& AScene);
std::u16string BuildNestedSceneCacheKey(const std::u16string& AHtml, const std::u16string& AStyles,
                                        IHtmlNestedSceneHost* AHost, float AWidth, float ACssWidth);
void ClearNestedSceneCache();

struct THtmlNestedSceneCacheFigures {
  size_t Entries = 0;
  int64_t TotalCost = 0;
  size_t Aliases = 0;
};
THtmlNestedSceneCacheFigures NestedSceneCacheFigures();

// Draws nested HTML into the rectangle: the skeleton while the host defers nested content,
// else the scene's items moved there, down to a draw depth of 45.
void DrawNestedHtmlScene(IHtmlItemDrawHost& ADrawHost, IHtmlNestedSceneHost* AHost, TCanvas* ACanvas,
                         const TRectF& ARect, const std::u16string& AHtml);
