// A measurement cache for the HTML benchmarks: a locked map, as a viewer would supply one.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

#include "htmlviewer/text/uHtmlViewerTextMetrics.h"

namespace zef::bench {

class TMapMeasureCache : public IHtmlTextMeasureCache {
 public:
  bool TryGetValue(const std::u16string& AKey, float& AValue) override {
    std::lock_guard g(FLock);
    const auto it = FValues.find(AKey);
    if (it == FValues.end()) return false;
    AValue = it->second;
    return true;
  }
  void StoreValue(const std::u16string& AKey, float AValue) override {
    std::lock_guard g(FLock);
    FValues[AKey] = AValue;
  }

 private:
  std::mutex FLock;
  std::unordered_map<std::u16string, float> FValues;
};

}  // namespace zef::bench
