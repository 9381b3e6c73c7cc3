// Run-time library layer: regular expressions on UTF-16 text (PCRE2, 16-bit code units),
// so every position is a UTF-16 code unit. Lone surrogates are matched, never refused.
// TRegEx8 does the same on UTF-8 text with byte positions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

// roWellFormed: the caller passes only well-formed UTF-16 (as Utf8ToUtf16 makes), so the
// engine skips its scan of the rest of the subject on every call and repeated searches through
// a long text stay linear; a lone surrogate must then never reach Match.
enum TRegExOption : uint32_t { roNone = 0, roIgnoreCase = 1, roMultiLine = 2, roNotEmpty = 4, roWellFormed = 8 };

class TRegEx16 {
 public:
  // Bounds of one match attempt; passing one raises ERegularExpressionError.
  static constexpr uint32_t kMatchLimit = 1000000;
  static constexpr uint32_t kDepthLimit = 10000;

  // Raises ERegularExpressionError for a pattern that does not compile.
  TRegEx16(const std::u16string& APattern, uint32_t AOptions);
  ~TRegEx16();
  TRegEx16(const TRegEx16&) = delete;
  TRegEx16& operator=(const TRegEx16&) = delete;

  // The first match at or after AStart. AGroups receives start and end of the whole
  // match and of every group (2 * (GroupCount() + 1) entries; -1 for a group that took
  // no part).
  bool Match(const std::u16string& ASubject, size_t AStart, std::vector<int64_t>& AGroups) const;
  int32_t GroupCount() const { return FGroups; }
  // The number of a named group, or -1.
  int32_t GroupNumber(const std::u16string& AName) const;

 private:
  void* FCode = nullptr;
  void* FData = nullptr;
  void* FContext = nullptr;
  uint32_t FOptions;
  int32_t FGroups = 0;
};

// The 8-bit twin of TRegEx16, in UTF mode without Unicode classes; invalid UTF-8 is matched
// as far as it goes, never refused.
class TRegEx8 {
 public:
  // Raises ERegularExpressionError for a pattern that does not compile.
  TRegEx8(std::string_view APattern, uint32_t AOptions);
  ~TRegEx8();
  TRegEx8(const TRegEx8&) = delete;
  TRegEx8& operator=(const TRegEx8&) = delete;

  // As TRegEx16::Match, with byte positions.
  bool Match(std::string_view ASubject, size_t AStart, std::vector<int64_t>& AGroups) const;
  bool IsMatch(std::string_view ASubject) const;
  int32_t GroupCount() const { return FGroups; }
  // AText with every ASCII character that is not a letter or digit escaped by a backslash,
  // so that the pattern matches the text literally.
  static std::string Escape(std::string_view AText);

 private:
  void* FCode = nullptr;
  void* FData = nullptr;
  void* FContext = nullptr;
  uint32_t FOptions;
  int32_t FGroups = 0;
};
