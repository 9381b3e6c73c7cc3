/*
 * Holding the lock across test and creation lets concurrent first calls share one registry.
 */
#include "report/rendering/zefReport.Rendering.Fonts.h"

#include <mutex>

ISkTypefaceFontProvider ZrSharedFontProvider() {
  static std::mutex lock;
  static ISkTypefaceFontProvider provider;
  std::lock_guard g(lock);
  if (!provider) provider = std::make_shared<TSkTypefaceFontProvider>();
  return provider;
}
