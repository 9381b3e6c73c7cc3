/*
 * Tracks a batch of image URLs from BeginLoad until ApplyResult has removed the last pending one,
 * and only then reports one outcome for the whole batch.
 */
#include "htmlviewer/prepare/uHtmlViewerRemoteImageTracker.h"

namespace zef::html {

void THtmlRemoteImageLoadTracker::AddPending(const std::u16string& AUrl) {
  // A URL with no character above 32, such as an empty one, would hold the batch open, so it is
  // not added.
  for (char16_t c : AUrl)
    if (c > 32) {
      FPending.insert(AUrl);
      return;
    }
}

void THtmlRemoteImageLoadTracker::BeginLoad(const std::vector<std::u16string>& AUrls) {
  FPending.clear();
  FSucceededCount = 0;
  for (const std::u16string& url : AUrls) AddPending(url);
  FActive = true;
}

void THtmlRemoteImageLoadTracker::AddExpected(const std::u16string& AUrl) {
  if (FActive) AddPending(AUrl);
}

THtmlRemoteImageLoadOutcome THtmlRemoteImageLoadTracker::ApplyResult(const std::u16string& AUrl, bool ASucceeded) {
  if (!FActive) return hriloNone;
  const auto it = FPending.find(AUrl);
  if (it == FPending.end()) return hriloNone;
  if (ASucceeded) ++FSucceededCount;
  FPending.erase(it);
  if (!FPending.empty()) return hriloNone;
  // Copied first because Cancel zeroes the counter.
  const int32_t succeeded = FSucceededCount;
  Cancel();
  // One success is enough: two failures and one success give hriloSucceeded.
  return succeeded > 0 ? hriloSucceeded : hriloFailed;
}

void THtmlRemoteImageLoadTracker::Cancel() {
  FActive = false;
  FPending.clear();
  FSucceededCount = 0;
}

}  // namespace zef::html
