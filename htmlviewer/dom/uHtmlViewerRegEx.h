// Compiled patterns for the HTML units, kept per thread so that no lock is ever taken.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.RegularExpressions.h"

// Six instances of one pattern handed out in turn: a match still being read survives five
// nested uses of the same pattern.
class TRegExRing {
 public:
  static constexpr int32_t kInstances = 6;

  TRegExRing(const std::u16string& APattern, TRegExOptions AOptions);
  // Compiles the instance at FNext on first use; raises for a pattern that does not compile.
  std::shared_ptr<TRegEx16> Take();

 private:
  std::u16string FPattern;
  TRegExOptions FOptions;
  std::array<std::shared_ptr<TRegEx16>, kInstances> FItems;
  std::array<bool, kInstances> FCreated{};
  int32_t FNext = 0;
};

// Static operations only. A search that hits the engine's limit counts as no match (a
// "MAILHTML" line says so), so the value parsers never raise for a costly text.
class TCachedRegEx {
 public:
  // More distinct keys than this on one thread clear its cache before the next is added.
  static constexpr size_t kMaxEntries = 2048;
  static constexpr TRegExOptions kDefaultOptions = roNotEmpty;

  TCachedRegEx() = delete;

  static std::shared_ptr<TRegEx16> Get(const std::u16string& APattern, TRegExOptions AOptions);
  static bool IsMatch(const std::u16string& AInput, const std::u16string& APattern,
                      TRegExOptions AOptions = kDefaultOptions);
  static TMatch Match(const std::u16string& AInput, const std::u16string& APattern,
                      TRegExOptions AOptions = kDefaultOptions);
  static TMatchCollection Matches(const std::u16string& AInput, const std::u16string& APattern,
                                  TRegExOptions AOptions = kDefaultOptions);
  static std::u16string Replace(const std::u16string& AInput, const std::u16string& APattern,
                                const std::u16string& AReplacement, TRegExOptions AOptions = kDefaultOptions);
  static std::u16string Replace(const std::u16string& AInput, const std::u16string& APattern,
                                const TMatchEvaluator& AEvaluator, TRegExOptions AOptions = kDefaultOptions);
  // Replace into AText itself; false, with AText untouched and not copied, when nothing matches
  // (or the search limit is hit).
  static bool ReplaceIn(std::u16string& AText, const std::u16string& APattern, const std::u16string& AReplacement,
                        TRegExOptions AOptions = kDefaultOptions);
  static std::vector<std::u16string> Split(const std::u16string& AInput, const std::u16string& APattern,
                                           TRegExOptions AOptions = kDefaultOptions);
  static std::u16string Escape(const std::u16string& AText, bool AUseWildCards = false);
  static void ClearThreadCache();

  // The calling thread's number of cache entries (0 without a cache); for tests.
  static size_t ThreadCacheCount();
};

// "64|pattern" for the default options: bit 0 roIgnoreCase up to bit 6 roNotEmpty.
std::u16string MakeRegExCacheKey(const std::u16string& APattern, TRegExOptions AOptions);
