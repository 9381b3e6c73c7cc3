// Nested HTML of containers and table cells as scenes of their own: building one in the thread's
// nested-layout context, drawing it with depth limits, collecting its probes, its height at a
// width, and its minimum and preferred widths with a re-entry guard.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedContext.h"

inline constexpr int32_t kNestedDrawDepthLimit = 45;     // this deep draws nothing
inline constexpr int32_t kNestedDrawFallbackDepth = 44;  // this deep draws the plain fallback
inline constexpr int32_t kNestedProbeMaxDepth = 40;
inline constexpr size_t kNestedNarrowLongHtmlChars = 2048;

// The nested-scene cache's builder (the viewer's): the scene of the HTML at the width, from the
// cache or built afresh, in the thread's nested-layout context. Installed once by the viewer.
using THtmlNestedSceneEntryBuilder =
    std::function<THtmlSceneCacheEntry(const std::u16string& AHtml, IHtmlViewerSceneHost* AHost, float AWidth)>;
void SetNestedSceneEntryBuilder(THtmlNestedSceneEntryBuilder ABuilder);
// The plain-text document the deepest drawn level shows instead of the HTML.
using THtmlFallbackDocumentBuilder = std::function<std::u16string(const std::u16string& AHtml)>;
void SetNestedFallbackDocumentBuilder(THtmlFallbackDocumentBuilder ABuilder);
// Probes of a table item (the scene's table code); may come back into nested scenes.
using THtmlTableItemProbeCollector =
    std::function<void(IHtmlViewerSceneHost* AViewport, const THtmlPaintItem& AItem, std::vector<THtmlSceneProbe>& AText,
                       std::vector<THtmlSceneProbe>& AImages, int32_t ADepth)>;
void SetTableItemProbeCollector(THtmlTableItemProbeCollector ACollector);

THtmlSceneCacheEntry BuildNestedHtmlScene(const std::u16string& AHtml, IHtmlViewerSceneHost* AHost, float AWidth);
void DrawNestedHtmlScene(IHtmlViewerSceneHost& AViewport, TCanvas& ACanvas, const TRectF& ARect,
                         const std::u16string& AHtml);
void CollectSceneProbes(IHtmlViewerSceneHost* AViewport, const std::vector<THtmlPaintItem>& AItems, TPointF AOrigin,
                        std::vector<THtmlSceneProbe>& ATextProbes, std::vector<THtmlSceneProbe>& AImageProbes,
                        int32_t ADepth);
float MeasureNestedHtmlLayoutHeight(const std::u16string& AHtml, float AWidth);
std::u16string PrepareNestedHtmlWithEmbeddedStyles(const std::u16string& AHtml);
void ExtractNestedHtmlIntrinsicWidths(const std::u16string& AHtml, float& AMinWidth, float& APreferredWidth);
bool HtmlHasComplexIntrinsicLayoutStructure(const std::u16string& AHtml);
void ExtractIntrinsicInlineHtmlMetrics(const std::u16string& AHtml, std::u16string& AText, float& AMinWidth,
                                       float& APreferredWidth);
