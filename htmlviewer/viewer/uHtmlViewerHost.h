// What the viewer's Qt-free services need of the viewport they work for, and the per-thread
// nested-layout context through which nested HTML is measured and drawn for that viewport.
// The control unit derives its viewport record from THtmlViewerHost and fills the fields and
// services; every service below also runs without one (no viewport), on its degraded paths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "platform/fmx/zefFmx.Graphics.h"

// Trimming removes the characters 0 to 32 from both ends.
inline std::u16string TrimViewerText(const std::u16string& AText) {
  size_t b = 0, e = AText.size();
  while (b < e && AText[b] <= u' ') ++b;
  while (e > b && AText[e - 1] <= u' ') --e;
  return AText.substr(b, e - b);
}
inline bool IsBlankViewerText(const std::u16string& AText) {
  for (char16_t c : AText)
    if (c > u' ') return false;
  return true;
}

// What a nested scene tells the block that carries it.
struct THtmlNestedSceneMetrics {
  float Height = 0;
  bool HasLeadingCollapsibleMargin = false;
  float LeadingCollapsibleMargin = 0;
  bool HasTrailingCollapsibleMargin = false;
  float TrailingCollapsibleMargin = 0;
};

class THtmlViewerHost {
 public:
  virtual ~THtmlViewerHost() = default;

  // The viewport's current width and horizontal padding.
  float Width = 0;
  float PaddingLeft = 0;
  float PaddingRight = 0;
  bool AllowRemoteImages = false;
  // While a paint layer is rendered into its own bitmap every rectangle counts as visible.
  bool PaintingLayerBitmap = false;
  // The quick first layout pass; heights measured in it are cached apart.
  bool FastLayoutPassActive = false;
  TAlphaColor DocumentBackgroundColor = 0;
  std::u16string EmbeddedStylesText;

  // A decoded image of the shared image cache; the cache keeps it.
  virtual bool TryGetCachedImage(const std::u16string& AUrl, const TBitmap*& ABitmap);
  virtual void QueueImageLoad(const std::u16string& AUrl);
  // The visible band in document coordinates grown by AMargin; false while nothing is known of it.
  virtual bool TryGetVisiblePaintRect(float AMargin, TRectF& ARect);
  virtual void DrawNestedHtml(TCanvas* ACanvas, const TRectF& ARect, const std::u16string& AHtml);
  virtual void CollectNestedSceneProbes(const std::u16string& AHtml, const TRectF& ARect,
                                        std::vector<THtmlSceneProbe>& ATextProbes,
                                        std::vector<THtmlSceneProbe>& AImageProbes, int32_t ADepth);
  // The nested scene of the HTML at the width, built or taken from the nested scene cache;
  // false when none could be built (the caller estimates).
  virtual bool TryGetNestedSceneMetrics(const std::u16string& AHtml, float AWidth, THtmlNestedSceneMetrics& AMetrics);
};

// Process-wide services that belong to the image loader; until it installs them no natural size
// is known, no URL is remote and the image generation stays 0.
struct THtmlViewerImageServices {
  bool (*TryGetImageNaturalSize)(const std::u16string& AKey, float& AWidth, float& AHeight) = nullptr;
  bool (*IsRemoteImageUrl)(const std::u16string& AUrl) = nullptr;
  int64_t (*CurrentImageGeneration)() = nullptr;
};
void SetViewerImageServices(const THtmlViewerImageServices& AServices);
bool TryGetImageNaturalSize(const std::u16string& AKey, float& AWidth, float& AHeight);
bool IsRemoteImageUrl(const std::u16string& AUrl);
// The generation the current thread builds against: the installed build host's, else the global one.
int64_t CurrentImageGeneration();

// The per-thread context the services read: on whose behalf nested HTML is measured, laid out
// and drawn (the scene's nested-layout context carries the same three values).
struct THtmlViewerServiceContext {
  THtmlViewerHost* Host = nullptr;
  std::u16string EmbeddedStylesText;
  float LayoutWidth = 0;  // 0 or less: not set
};
THtmlViewerServiceContext& CurrentViewerServiceContext();

// Sets the thread's context for the lifetime of the scope and restores the previous one after.
class TViewerServiceContextScope {
 public:
  TViewerServiceContextScope(THtmlViewerHost* AHost, const std::u16string& AEmbeddedStylesText, float ALayoutWidth);
  ~TViewerServiceContextScope();
  TViewerServiceContextScope(const TViewerServiceContextScope&) = delete;
  TViewerServiceContextScope& operator=(const TViewerServiceContextScope&) = delete;

 private:
  THtmlViewerServiceContext FSaved;
};
