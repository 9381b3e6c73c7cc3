// The viewer's text measurement services on top of the shared measure cache
// (scene/uHtmlViewerSceneMeasureCache.h holds the cache, its IHtmlTextMeasureCache and the
// width and height measurement): the layout width a viewport offers, inline image sizes
// completed from known natural sizes, and the paragraph layout metrics that see the thread's
// nested-layout context. (The digest of the embedded styles, HashTextMd5Hex, lives with that
// context in the scene.)
#pragma once

#include <memory>
#include <string>

#include "htmlviewer/scene/uHtmlViewerSceneMeasureCache.h"
#include "htmlviewer/viewer/core/uHtmlViewerHost.h"

// The viewport's width less its horizontal padding (at least 120, the viewport's answer); 0
// without a viewport.
float GetViewerLayoutWidth(const IHtmlViewerSceneHost* AViewer);

// The hints completed from the image's natural size when one is known (one side derived from the
// other by the aspect ratio, or both taken), then 16 x 16 for none, one missing side copied from
// the other, each side clamped to 1..32768.
void ResolveViewerInlineImageDimensions(const std::u16string& AImageKey, float AWidthHint, float AHeightHint,
                                        float& AWidth, float& AHeight);

// The paragraph layout's metrics for viewer work: the document viewport width comes from the
// thread's nested-layout context, inline images are completed from natural sizes. Stateless.
class TViewerHostTextLayoutMetrics : public TViewerTextLayoutMetrics {
 public:
  // The host's layout width, else the context's layout width, else 0.
  float GetDocumentViewportWidth() override;
  void ResolveInlineImageDimensions(const std::u16string& AImageKey, float& AWidth, float& AHeight,
                                    float ADeclaredWidth, float ADeclaredHeight) override;
};

// The shared instance, created once.
std::shared_ptr<IHtmlTextLayoutMetrics> ViewerHostTextLayoutMetrics();
