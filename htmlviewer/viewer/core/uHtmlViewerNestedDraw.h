// Drawing nested HTML scenes into a rectangle of their host with depth limits, and collecting
// the probes of scene items down through nested scenes.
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
inline constexpr float kNestedDrawVisibleMargin = 200;

void DrawNestedHtmlScene(IHtmlViewerSceneHost& AViewport, TCanvas& ACanvas, const TRectF& ARect,
                         const std::u16string& AHtml);

// Probes of a table item (the viewer's table code); may come back into nested scenes.
using THtmlTableItemProbeCollector =
    std::function<void(IHtmlViewerSceneHost* AViewport, const THtmlPaintItem& AItem, std::vector<THtmlSceneProbe>& AText,
                       std::vector<THtmlSceneProbe>& AImages, int32_t ADepth)>;
void SetTableItemProbeCollector(THtmlTableItemProbeCollector ACollector);
void CollectSceneProbes(IHtmlViewerSceneHost* AViewport, const std::vector<THtmlPaintItem>& AItems, TPointF AOrigin,
                        std::vector<THtmlSceneProbe>& ATextProbes, std::vector<THtmlSceneProbe>& AImageProbes,
                        int32_t ADepth);
