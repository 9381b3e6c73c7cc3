// The viewer's shared measure cache: one process-wide map from a measurement key (text widths
// and heights, cell heights, nested-document metrics) to a value in pixels, bounded and evicted
// first in, first out, used from every thread that measures. Text measured through it is shaped
// once per distinct key for the life of the process.
#pragma once

#include <cstddef>
#include <string>

#include "htmlviewer/text/uHtmlViewerTextMetrics.h"

inline constexpr size_t kViewerMeasureCacheMaxEntries = 16384;

bool TryGetViewerMeasureCacheValue(const std::u16string& AKey, float& AValue);
// A key already present keeps its first value.
void StoreViewerMeasureCacheValue(const std::u16string& AKey, float AValue);
size_t ViewerMeasureCacheCount();

// The cache behind IHtmlTextMeasureCache for the text metrics; it holds no state of its own.
class TViewerTextMeasureCache : public IHtmlTextMeasureCache {
 public:
  bool TryGetValue(const std::u16string& AKey, float& AValue) override;
  void StoreValue(const std::u16string& AKey, float AValue) override;
};

// The shared instance, created on first use and kept for the life of the process.
IHtmlTextMeasureCache* ViewerTextMeasureCache();

// One-line advance width of the text, split into script runs, each measured through the cache.
float MeasureViewerTextWidth(std::u16string_view AText, float AFontSize, THtmlFontStyles AStyles,
                             std::u16string_view AFontFamily, float ALetterSpacing);
