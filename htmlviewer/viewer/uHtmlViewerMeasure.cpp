/*
 * Works out how wide the viewer lays out its text and how large an inline image becomes, and
 * offers both to the text layout through one shared metrics object. The width comes from the
 * current service context's host, or from the context itself when the host gives none.
 */
#include "htmlviewer/viewer/uHtmlViewerMeasure.h"

#include <algorithm>
#include <cmath>
#include <mutex>


namespace zef::html::detail_viewermeasure {
namespace {

float FiniteOrZero(float AValue) { return std::isfinite(AValue) ? AValue : 0; }

}  // namespace
}  // namespace zef::html::detail_viewermeasure

using namespace zef::html::detail_viewermeasure;

// A null viewer gives 0, which callers can tell from a real one: with a viewer the result is at
// least kViewerMinLayoutWidth, even when width or padding is NaN or infinite.
float GetViewerLayoutWidth(const THtmlViewerHost* AViewer) {
  if (!AViewer) return 0;
  const float w = FiniteOrZero(AViewer->Width) - FiniteOrZero(AViewer->PaddingLeft) - FiniteOrZero(AViewer->PaddingRight);
  return std::max(kViewerMinLayoutWidth, w);
}

void ResolveViewerInlineImageDimensions(const std::u16string& AImageKey, float AWidthHint, float AHeightHint,
                                        float& AWidth, float& AHeight) {
  AWidth = FiniteOrZero(AWidthHint);
  AHeight = FiniteOrZero(AHeightHint);
  float nw = 0, nh = 0;
  if (!IsBlankViewerText(AImageKey) && TryGetImageNaturalSize(AImageKey, nw, nh) && nw > 0 && nh > 0) {
    if (AWidth > 0 && AHeight <= 0) {
      // The missing side keeps the natural ratio: a width hint of 300 for a 600 x 200 image gives
      // 300 * 200 / 600 = 100.
      AHeight = AWidth * nh / nw;
    } else if (AHeight > 0 && AWidth <= 0) {
      AWidth = AHeight * nw / nh;
    } else if (AWidth <= 0 && AHeight <= 0) {
      AWidth = nw;
      AHeight = nh;
    }
  }
  // The shared completion: 16 x 16 for none, a missing side copied, both clamped.
  ResolveViewerInlineImageDimensions(AWidth, AHeight, AWidth, AHeight);
}

float TViewerHostTextLayoutMetrics::GetDocumentViewportWidth() {
  const THtmlViewerServiceContext& ctx = CurrentViewerServiceContext();
  if (ctx.Host) {
    const float w = GetViewerLayoutWidth(ctx.Host);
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
  // The shared pointer is allocated once and left alive, so code running during static destruction
  // can still use it.
  static std::once_flag once;
  static std::shared_ptr<IHtmlTextLayoutMetrics>* instance = nullptr;
  std::call_once(once, [] { instance = new std::shared_ptr<IHtmlTextLayoutMetrics>(std::make_shared<TViewerHostTextLayoutMetrics>()); });
  return *instance;
}
