// Helpers the sources of the text metrics share.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "htmlviewer/text/uHtmlViewerTextMetrics.h"

#include "platform/rtl/zefRtl.BriefLock.h"

namespace zef::html::text {

inline char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Without leading and trailing units up to U+0020.
inline std::u16string_view Trimmed(std::u16string_view s) {
  while (!s.empty() && s.front() <= u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() <= u' ') s.remove_suffix(1);
  return s;
}

// Trimmed, A-Z folded: the form names and keys are compared in.
std::u16string TrimmedLower(std::u16string_view s);

// A memo of results by a 64-bit hash of their inputs, split into shards with a lock each, so that
// the threads of one scene build rarely wait for each other. Each shard keeps its part of the
// byte budget and starts afresh when it would exceed it.
template <class TEntry>
struct TShardedMemo {
  static constexpr size_t kShards = 64;
  struct alignas(64) TShard {
    TBriefLock Lock;
    std::unordered_map<uint64_t, TEntry> Entries;  // a hash shared by two inputs keeps one of them
    size_t Bytes = 0;
  };
  std::array<TShard, kShards> Shards;
  std::atomic<uint64_t> Generation{0};  // counts the clears, for the threads' fronts

  // The top bits pick the shard: the map's buckets use the low ones.
  TShard& For(uint64_t AHash) { return Shards[static_cast<size_t>(AHash >> 58) % kShards]; }
  void Clear() {
    Generation.fetch_add(1);
    for (TShard& s : Shards) {
      std::lock_guard guard(s.Lock);
      s.Entries = {};
      s.Bytes = 0;
    }
  }
  size_t Count() {
    size_t n = 0;
    for (TShard& s : Shards) {
      std::lock_guard guard(s.Lock);
      n += s.Entries.size();
    }
    return n;
  }
};

// A small table of one thread in front of a shared memo: the words a page repeats on every line
// are found without the lock of a shard that the other layout threads want at the same moment.
// A slot is good for the memo generation it was kept in; a clear of the memo moves that on.
template <class TEntry, size_t N = 512>
class TThreadMemoFront {
  static_assert((N & (N - 1)) == 0);

 public:
  // The entry kept under the hash in this generation (its inputs still to be compared), else null.
  const TEntry* Find(uint64_t AHash, uint64_t AGeneration) const {
    const TSlot& s = FSlots[AHash & (N - 1)];
    return s.Full && s.Hash == AHash && s.Generation == AGeneration ? &s.Entry : nullptr;
  }
  void Keep(uint64_t AHash, uint64_t AGeneration, const TEntry& AEntry) {
    TSlot& s = FSlots[AHash & (N - 1)];
    s.Hash = AHash;
    s.Generation = AGeneration;
    s.Entry = AEntry;
    s.Full = true;
  }

 private:
  struct TSlot {
    uint64_t Hash = 0, Generation = 0;
    bool Full = false;
    TEntry Entry;
  };
  std::array<TSlot, N> FSlots;
};

// The cut into shaping runs with every cluster found by the cluster rules and its facts taken
// from the cluster itself, none from the table of single units: what BuildHtmlTextShapingRuns
// must equal.
std::vector<THtmlTextShapingRun> BuildHtmlTextShapingRunsClusterByCluster(std::u16string_view AText,
                                                                          std::u16string_view AFamilyList,
                                                                          THtmlTextDirectionKind ABaseDirection);

// ResolveFontFamilyForText without its memo: what every text resolves to, kept or not.
std::u16string ResolveFontFamilyForTextFresh(std::u16string_view AFamilyList, std::u16string_view AText);

// The run summaries' half of ForgetHtmlTextMeasureMemo.
void ForgetHtmlTextShapingSummaries();
// The resolved families' half.
void ForgetResolvedFontFamilies();

}  // namespace zef::html::text
