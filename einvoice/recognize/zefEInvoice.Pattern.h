// The regular expressions of invoice parsing and recognition: PCRE2 in UTF mode without
// Unicode properties for \d, \s and \b (digits and word boundaries stay ASCII as the parsers
// expect, while \p{L} and caseless matching still know Unicode), under the engine's match limit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/zefRtl.RegularExpressions.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

class TeiPattern {
 public:
  // Every subject comes from Utf8ToUtf16 and is well-formed: the engine need not rescan it on
  // each of the many searches through one long line.
  explicit TeiPattern(std::string_view APattern, uint32_t AOptions = roNone)
      : FRegEx(Utf8ToUtf16(APattern), AOptions | roWellFormed) {}
  // Patterns are anchored or bounded by the text, but a pathological text may still hit the
  // engine's search limit: that counts as no match.
  bool Find(const std::u16string& AText, size_t AStart, std::vector<int64_t>& AGroups) const {
    try {
      return FRegEx.Match(AText, AStart, AGroups);
    } catch (const ERegularExpressionError&) {
      return false;
    }
  }
  bool Matches(const std::u16string& AText) const {
    std::vector<int64_t> g;
    return Find(AText, 0, g);
  }
  bool Matches(std::string_view AText) const { return Matches(Utf8ToUtf16(AText)); }

 private:
  TRegEx16 FRegEx;
};

// One compiled copy per thread, since a compiled pattern carries its match data.
#define ZEF_PATTERN(name, text, ...)                            \
  const TeiPattern& name() {                                    \
    thread_local TeiPattern p(text __VA_OPT__(, ) __VA_ARGS__); \
    return p;                                                   \
  }
