/*
 * Measures text for the viewer through one process-wide width cache and answers the layout's
 * questions about text and images. The free functions guard the shared map with a lock; the cache
 * object hands it to the measuring functions through an interface, and the metrics object passes
 * its calls on to these helpers. Entries leave in the order they were stored once a count or byte
 * limit is passed. Both interface objects are created on first use and kept for the life of the
 * process.
 */
#include "htmlviewer/scene/uHtmlViewerSceneMeasureCache.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"
#include "platform/rtl/zefRtl.BriefLock.h"

namespace zef::html::detail_measurecache {
namespace {

struct TSharedMeasureCache {
  TBriefLock Lock;  // held for a lookup or an insert only
  // Order points at the keys in this map, so an entry must leave both together.
  std::unordered_map<std::u16string, float> Values;
  // The keys of Values, oldest first, pointing at the map's own copies (its nodes do not move).
  std::deque<const std::u16string*> Order;
  // The sum of EntryBytes over the entries of Values, kept up to date by each insert and removal.
  size_t Bytes = 0;
};

// An estimate: two bytes per unit of the key plus a fixed overhead. It depends on the key alone,
// so a removal subtracts exactly what the insert added.
size_t EntryBytes(const std::u16string& AKey) { return AKey.size() * sizeof(char16_t) + kViewerMeasureCacheEntryOverhead; }

TSharedMeasureCache& SharedCache() {
  static auto* cache = new TSharedMeasureCache;  // never destroyed: measuring threads may outlive statics
  return *cache;
}

}  // namespace
}  // namespace zef::html::detail_measurecache

using namespace zef::html::detail_measurecache;

// On a miss AValue is left as it was. A hit does not renew the entry, so a much-used width is
// dropped by age like the others.
bool TryGetViewerMeasureCacheValue(const std::u16string& AKey, float& AValue) {
  TSharedMeasureCache& c = SharedCache();
  std::lock_guard guard(c.Lock);
  const auto it = c.Values.find(AKey);
  if (it == c.Values.end()) return false;
  AValue = it->second;
  return true;
}

void StoreViewerMeasureCacheValue(const std::u16string& AKey, float AValue) {
  TSharedMeasureCache& c = SharedCache();
  std::lock_guard guard(c.Lock);
  const auto [placed, added] = c.Values.emplace(AKey, AValue);
  // Two threads can miss the same key and both measure it; the first value stays. Going on here
  // would put the key into Order twice, and the second pointer would dangle once the entry was
  // erased.
  if (!added) return;
  c.Order.push_back(&placed->first);
  c.Bytes += EntryBytes(AKey);
  // The byte limit spares the last entry, so a single key larger than the whole limit is still
  // kept until the next one arrives.
  while (c.Order.size() > kViewerMeasureCacheMaxEntries ||
         (c.Bytes > kViewerMeasureCacheMaxBytes && c.Order.size() > 1)) {
    // The key is read through the pointer while its node still exists; its bytes are likewise
    // subtracted before the erase frees it.
    const auto oldest = c.Values.find(*c.Order.front());
    c.Order.pop_front();
    c.Bytes -= EntryBytes(oldest->first);
    c.Values.erase(oldest);
  }
}

size_t ViewerMeasureCacheCount() {
  TSharedMeasureCache& c = SharedCache();
  std::lock_guard guard(c.Lock);
  return c.Values.size();
}

size_t ViewerMeasureCacheBytes() {
  TSharedMeasureCache& c = SharedCache();
  std::lock_guard guard(c.Lock);
  return c.Bytes;
}

// Both methods go straight to the shared map, so widths stored through this object and through the
// free functions are the same entries.
bool TViewerTextMeasureCache::TryGetValue(const std::u16string& AKey, float& AValue) {
  return TryGetViewerMeasureCacheValue(AKey, AValue);
}

void TViewerTextMeasureCache::StoreValue(const std::u16string& AKey, float AValue) {
  StoreViewerMeasureCacheValue(AKey, AValue);
}

IHtmlTextMeasureCache* ViewerTextMeasureCache() {
  static auto* instance = new TViewerTextMeasureCache;
  return instance;
}

float MeasureViewerTextWidth(std::u16string_view AText, float AFontSize, THtmlFontStyles AStyles,
                             std::u16string_view AFontFamily, float ALetterSpacing) {
  return MeasureHtmlTextRunsWidth(ViewerTextMeasureCache(), AText, AStyles, AFontFamily, mtdAuto,
                                  AFontSize, ALetterSpacing);
}

float MeasureViewerTextHeight(std::u16string_view AText, float AWidth, float AFontSize, THtmlFontStyles AStyles,
                              std::u16string_view AFontFamily) {
  return MeasureHtmlTextHeight(ViewerTextMeasureCache(), AText, AStyles, AFontFamily, AWidth, AFontSize);
}

// A side that is missing, NaN, zero or negative takes the other's value: 40 by NaN gives 40 by 40.
// With neither side given, both take the fallback size.
void ResolveViewerInlineImageDimensions(float AWidthHint, float AHeightHint, float& AWidth, float& AHeight) {
  // NaN is turned to 0 first, as it would fail the comparisons below and pass through the clamp.
  AWidth = std::isnan(AWidthHint) ? 0 : AWidthHint;
  AHeight = std::isnan(AHeightHint) ? 0 : AHeightHint;
  if (AWidth <= 0 && AHeight <= 0) {
    AWidth = AHeight = kViewerInlineImageFallbackSize;
  } else if (AWidth <= 0) {
    AWidth = AHeight;
  } else if (AHeight <= 0) {
    AHeight = AWidth;
  }
  // Each side is clamped by itself, so the ratio may change: 0.5 by 10 becomes 1 by 10.
  AWidth = std::clamp(AWidth, 1.0f, kViewerInlineImageMaxSize);
  AHeight = std::clamp(AHeight, 1.0f, kViewerInlineImageMaxSize);
}

// The interface and the helper order their arguments differently; size and letter spacing are both
// floats, so the compiler would not notice a swap.
float TViewerTextLayoutMetrics::MeasureTextWidth(std::u16string_view AText, THtmlFontStyles AStyles,
                                                 std::u16string_view AFamily, float AFontSize, float ALetterSpacing) {
  return MeasureViewerTextWidth(AText, AFontSize, AStyles, AFamily, ALetterSpacing);
}

float TViewerTextLayoutMetrics::MeasureTextHeight(std::u16string_view AText, THtmlFontStyles AStyles,
                                                  std::u16string_view AFamily, float AMaxWidth, float AFontSize) {
  return MeasureViewerTextHeight(AText, AMaxWidth, AFontSize, AStyles, AFamily);
}

float TViewerTextLayoutMetrics::GetDocumentViewportWidth() { return 0; }

void TViewerTextLayoutMetrics::ResolveInlineImageDimensions(const std::u16string& AImageKey, float& AWidth,
                                                            float& AHeight, float ADeclaredWidth,
                                                            float ADeclaredHeight) {
  // A picture that has loaded gives the side left automatic by its own ratio.
  ResolveViewerImageKeyDimensions(AImageKey, AWidth, AHeight, ADeclaredWidth, ADeclaredHeight);
}

bool TViewerTextLayoutMetrics::ShowsImageAltText(const std::u16string& AImageKey, std::u16string_view AAlt,
                                                 float AWidth, float AHeight) {
  return ImageShowsAltText(AImageKey, AAlt, AWidth, AHeight);
}

// A known size with a zero side counts as no natural size.
bool TViewerTextLayoutMetrics::ImageHasNaturalSize(const std::u16string& AImageKey) {
  TSizeF natural;
  return TryGetImageNaturalSize(AImageKey, natural) && natural.Width > 0 && natural.Height > 0;
}

bool TViewerTextLayoutMetrics::ImageIsBroken(const std::u16string& AImageKey) { return ImageCannotLoad(AImageKey); }

// Read from the nested layout context at each call, as the one shared metrics object keeps no mode
// of its own here.
bool TViewerTextLayoutMetrics::QuirksDocument() { return NestedLayoutContext().QuirksMode; }

IHtmlTextLayoutMetrics* ViewerTextLayoutMetrics() {
  static auto* instance = new TViewerTextLayoutMetrics;
  return instance;
}
