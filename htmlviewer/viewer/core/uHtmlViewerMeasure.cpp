/*
 * Supplies viewer layout with the width it may use and with inline image sizes. The two overrides
 * of the metrics class forward to the free functions above them and take the viewport from the
 * nested-layout context, so the answer depends on which context is current when layout asks.
 */
#include "htmlviewer/viewer/core/uHtmlViewerMeasure.h"

#include <mutex>

#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"

float GetViewerLayoutWidth(const IHtmlViewerSceneHost* AViewer) { return AViewer ? AViewer->LayoutWidth() : 0; }

void ResolveViewerInlineImageDimensions(const std::u16string& AImageKey, float AWidthHint, float AHeightHint,
                                        float& AWidth, float& AHeight) {
  // Without a key there is no image to look up, so the overload without a key works from the two
  // hints alone.
  if (IsBlankViewerText(AImageKey)) {
    ResolveViewerInlineImageDimensions(AWidthHint, AHeightHint, AWidth, AHeight);
    return;
  }
  ResolveViewerImageKeyDimensions(AImageKey, AWidth, AHeight, AWidthHint, AHeightHint);
}

float TViewerHostTextLayoutMetrics::GetDocumentViewportWidth() {
  const THtmlNestedLayoutContext& ctx = NestedLayoutContext();
  if (ctx.HostViewport) {
    const float w = GetViewerLayoutWidth(ctx.HostViewport);
    // A host that answers 0 does not end the search: with a context width of 600 the result is
    // then 600.
    if (w > 0) return w;
  }
  return ctx.LayoutWidth > 0 ? ctx.LayoutWidth : 0;
}

void TViewerHostTextLayoutMetrics::ResolveInlineImageDimensions(const std::u16string& AImageKey, float& AWidth,
                                                                float& AHeight, float ADeclaredWidth,
                                                                float ADeclaredHeight) {
  ResolveViewerInlineImageDimensions(AImageKey, ADeclaredWidth, ADeclaredHeight, AWidth, AHeight);
}

std::shared_ptr<IHtmlTextLayoutMetrics> ViewerHostTextLayoutMetrics() {
  static std::once_flag once;
  static std::shared_ptr<IHtmlTextLayoutMetrics>* instance = nullptr;
  // Threads that ask at the same time get one instance. The pointer is never deleted, so the
  // metrics stay valid during static destruction.
  std::call_once(once, [] {
    instance = new std::shared_ptr<IHtmlTextLayoutMetrics>(std::make_shared<TViewerHostTextLayoutMetrics>());
  });
  return *instance;
}
