// Helpers the sources of the text metrics share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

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
    std::mutex Lock;
    std::unordered_map<uint64_t, TEntry> Entries;  // a hash shared by two inputs keeps one of them
    size_t Bytes = 0;
  };
  std::array<TShard, kShards> Shards;

  // The top bits pick the shard: the map's buckets use the low ones.
  TShard& For(uint64_t AHash) { return Shards[static_cast<size_t>(AHash >> 58) % kShards]; }
  void Clear() {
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

// The run summaries' half of ForgetHtmlTextMeasureMemo.
void ForgetHtmlTextShapingSummaries();
// The resolved families' half.
void ForgetResolvedFontFamilies();

}  // namespace zef::html::text
