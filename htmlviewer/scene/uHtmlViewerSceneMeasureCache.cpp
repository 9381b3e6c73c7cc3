#include "htmlviewer/scene/uHtmlViewerSceneMeasureCache.h"

#include <deque>
#include <mutex>
#include <unordered_map>

namespace zef::html::detail_measurecache {
namespace {

struct TSharedMeasureCache {
  std::mutex Lock;
  std::unordered_map<std::u16string, float> Values;
  std::deque<std::u16string> Order;  // the keys of Values, oldest first
};

TSharedMeasureCache& SharedCache() {
  static auto* cache = new TSharedMeasureCache;  // never destroyed: measuring threads may outlive statics
  return *cache;
}

}  // namespace
}  // namespace zef::html::detail_measurecache

using namespace zef::html::detail_measurecache;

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
  if (!c.Values.emplace(AKey, AValue).second) return;
  c.Order.push_back(AKey);
  while (c.Order.size() > kViewerMeasureCacheMaxEntries) {
    c.Values.erase(c.Order.front());
    c.Order.pop_front();
  }
}

size_t ViewerMeasureCacheCount() {
  TSharedMeasureCache& c = SharedCache();
  std::lock_guard guard(c.Lock);
  return c.Values.size();
}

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
