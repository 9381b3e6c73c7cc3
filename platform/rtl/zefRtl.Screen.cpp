/*
 * Keeps one process-wide copy of the screen facts, written and read whole under a mutex, so values
 * never mix.
 */
#include "platform/rtl/zefRtl.Screen.h"

#include <mutex>

namespace {

std::mutex gLock;
TScreenFacts gFacts;

}  // namespace

void SetScreenFacts(const TScreenFacts& AFacts) {
  std::lock_guard<std::mutex> guard(gLock);
  gFacts = AFacts;
}

TScreenFacts ScreenFacts() {
  std::lock_guard<std::mutex> guard(gLock);
  return gFacts;
}

void ClearScreenFacts() { SetScreenFacts(TScreenFacts{}); }
