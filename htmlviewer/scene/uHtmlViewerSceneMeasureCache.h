// The viewer's shared measure cache: one process-wide map from a measurement key (text widths
// and heights, cell heights, nested-document metrics) to a value in pixels, bounded and evicted
// first in, first out, used from every thread that measures. Text measured through it is shaped
// once per distinct key for the life of the process. A large mail stores several keys per table
// cell: fewer keys than that were evicted before the next width asked for them again, so the bound
// is set by the bytes the keys take, with a cap on their number.
#pragma once

#include <cstddef>
#include <string>

#include "htmlviewer/textlayout/uHtmlViewerTextLayoutCore.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"

inline constexpr size_t kViewerMeasureCacheMaxEntries = 262144;
inline constexpr size_t kViewerMeasureCacheMaxBytes = size_t{48} << 20;
// What one key costs the cache: its characters and the bookkeeping of map and queue.
inline constexpr size_t kViewerMeasureCacheEntryOverhead = 96;

bool TryGetViewerMeasureCacheValue(const std::u16string& AKey, float& AValue);
// A key already present keeps its first value.
void StoreViewerMeasureCacheValue(const std::u16string& AKey, float AValue);
size_t ViewerMeasureCacheCount();
size_t ViewerMeasureCacheBytes();

// The cache behind IHtmlTextMeasureCache for the text metrics; it holds no state of its own.
class TViewerTextMeasureCache : public IHtmlTextMeasureCache {
 public:
  bool TryGetValue(const std::u16string& AKey, float& AValue) override;
  void StoreValue(const std::u16string& AKey, float AValue) override;
  // A key keeps its first value, so results may be kept in front of it.
  bool SharesResults() const override { return true; }
};

// The shared instance, created on first use and kept for the life of the process.
IHtmlTextMeasureCache* ViewerTextMeasureCache();

// One-line advance width of the text, split into script runs, each measured through the cache.
float MeasureViewerTextWidth(std::u16string_view AText, float AFontSize, THtmlFontStyles AStyles,
                             std::u16string_view AFontFamily, float ALetterSpacing);
float MeasureViewerTextHeight(std::u16string_view AText, float AWidth, float AFontSize, THtmlFontStyles AStyles,
                              std::u16string_view AFontFamily);

inline constexpr float kViewerInlineImageFallbackSize = 16;
inline constexpr float kViewerInlineImageMaxSize = 32768;

// Width and height of an inline image from its hints (no natural size known here): both unset
// give 16 x 16, one unset side takes the other, each side clamped to 1..32768.
void ResolveViewerInlineImageDimensions(float AWidthHint, float AHeightHint, float& AWidth, float& AHeight);

// The paragraph layout's metrics over the shared cache; stateless, one instance serves all threads.
class TViewerTextLayoutMetrics : public IHtmlTextLayoutMetrics {
 public:
  float MeasureTextWidth(std::u16string_view AText, THtmlFontStyles AStyles, std::u16string_view AFamily,
                         float AFontSize, float ALetterSpacing) override;
  float MeasureTextHeight(std::u16string_view AText, THtmlFontStyles AStyles, std::u16string_view AFamily,
                          float AMaxWidth, float AFontSize) override;
  // No nested-layout context is tracked yet: no viewport width is offered.
  float GetDocumentViewportWidth() override;
  void ResolveInlineImageDimensions(const std::u16string& AImageKey, float& AWidth, float& AHeight,
                                    float ADeclaredWidth, float ADeclaredHeight) override;
  bool ShowsImageAltText(const std::u16string& AImageKey, std::u16string_view AAlt, float AWidth,
                         float AHeight) override;
  bool ImageHasNaturalSize(const std::u16string& AImageKey) override;
  bool ImageIsBroken(const std::u16string& AImageKey) override;
  bool QuirksDocument() override;
  // Its heights come from the shared memo.
  bool SharesResults() const override { return true; }
};

IHtmlTextLayoutMetrics* ViewerTextLayoutMetrics();
