// A thread's small memo of the entries it used last, in sets of two by a hash.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

// Two entries per set, the one used last first: two keys a walk alternates between (a list and
// its items) keep a place each even when their hashes pick the same set, where a slot of its own
// per hash had each push the other out on every lookup.
template <class TEntry, size_t NSets>
class THtmlRecentMemo {
 public:
  // The entry of the set of AHash that AMatch accepts, moved to the front; null when neither is.
  template <class TMatch>
  TEntry* Find(size_t AHash, TMatch&& AMatch) {
    std::array<TEntry, 2>& set = FSets[AHash % NSets];
    if (AMatch(set[0])) return &set[0];
    if (!AMatch(set[1])) return nullptr;
    std::swap(set[0], set[1]);
    return &set[0];
  }
  // The front entry of the set of AHash to overwrite; the entry used less recently goes.
  TEntry& Fill(size_t AHash) {
    std::array<TEntry, 2>& set = FSets[AHash % NSets];
    set[1] = std::move(set[0]);
    return set[0];
  }

 private:
  std::array<std::array<TEntry, 2>, NSets> FSets{};
};
