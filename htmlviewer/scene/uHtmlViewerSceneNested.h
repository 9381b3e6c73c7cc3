// Nested HTML of containers and table cells as scenes of their own: building one in the thread's
// nested-layout context, its height at a width, its minimum and preferred widths with a re-entry
// guard, and the host's style blocks kept from applying twice.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedContext.h"

inline constexpr float kNestedIntrinsicLayoutWidth = 1200;

// The nested-scene cache's builder (the viewer's): the scene of the HTML at the width, from the
// cache or built afresh, in the thread's nested-layout context. Installed once by the viewer.
using THtmlNestedSceneEntryBuilder =
    std::function<THtmlSceneCacheEntry(const std::u16string& AHtml, IHtmlViewerSceneHost* AHost, float AWidth)>;
void SetNestedSceneEntryBuilder(THtmlNestedSceneEntryBuilder ABuilder);
// The viewer's shared table intrinsic context, through which nested tables are measured.
class IHtmlTableIntrinsicContext;
void SetSharedTableIntrinsicContext(IHtmlTableIntrinsicContext* AContext);
IHtmlTableIntrinsicContext* SharedTableIntrinsicContext();

THtmlSceneCacheEntry BuildNestedHtmlScene(const std::u16string& AHtml, IHtmlViewerSceneHost* AHost, float AWidth);
float MeasureNestedHtmlLayoutHeight(const std::u16string& AHtml, float AWidth);
std::u16string PrepareNestedHtmlWithEmbeddedStyles(const std::u16string& AHtml);
// Cached in the measure cache; a request for the same key under way on this thread gets 48 and 80.
void ExtractNestedHtmlIntrinsicWidths(const std::u16string& AHtml, float& AMinWidth, float& APreferredWidth);
bool HtmlHasComplexIntrinsicLayoutStructure(const std::u16string& AHtml);
void ExtractIntrinsicInlineHtmlMetrics(const std::u16string& AHtml, std::u16string& AText, float& AMinWidth,
                                       float& APreferredWidth);
