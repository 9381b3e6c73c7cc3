// Bookkeeping of one batch of remote image loads: which addresses are still awaited and
// whether any arrived, turned into one outcome when the batch is over.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace zef::html {

enum THtmlRemoteImageLoadOutcome : uint8_t { hriloNone, hriloSucceeded, hriloFailed };

class THtmlRemoteImageLoadTracker {
 public:
  void BeginLoad(const std::vector<std::u16string>& AUrls);
  void AddExpected(const std::u16string& AUrl);
  THtmlRemoteImageLoadOutcome ApplyResult(const std::u16string& AUrl, bool ASucceeded);
  void Cancel();
  size_t PendingCount() const { return FPending.size(); }
  bool Active() const { return FActive; }

 private:
  void AddPending(const std::u16string& AUrl);
  bool FActive = false;
  // Addresses as the caller passed them, compared exactly.
  std::unordered_set<std::u16string> FPending;
  int32_t FSucceededCount = 0;
};

}  // namespace zef::html
