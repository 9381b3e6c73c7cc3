// Run-time library layer: regular expressions on UTF-16 text (PCRE2, 16-bit code units),
// so every position is a UTF-16 code unit. Lone surrogates are matched, never refused.
// TRegEx8 does the same on UTF-8 text with byte positions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

// roWellFormed: the caller passes only well-formed UTF-16 (as Utf8ToUtf16 makes), so the
// engine skips its scan of the rest of the subject on every call and repeated searches through
// a long text stay linear; a lone surrogate must then never reach Match.
// roExplicitCapture: only named groups capture; roCompiled: machine code where the library has
// it; roSingleLine: "." matches line ends too; roIgnorePatternSpace: blanks and "#" comments
// in the pattern are ignored.
enum TRegExOption : uint32_t {
  roNone = 0,
  roIgnoreCase = 1,
  roMultiLine = 2,
  roNotEmpty = 4,
  roWellFormed = 8,
  roExplicitCapture = 16,
  roCompiled = 32,
  roSingleLine = 64,
  roIgnorePatternSpace = 128
};
using TRegExOptions = uint32_t;

// A search that ran into the match or depth limit: the subject is too costly for the pattern,
// which says nothing about whether it would match.
ZEF_DECLARE_EXCEPTION(ERegExLimitError, ERegularExpressionError)

// One group of a match; Index is the 0-based code unit where it starts.
struct TGroup {
  bool Success = false;
  int64_t Index = 0;
  int64_t Length = 0;
  std::u16string Value;
};

// A match with its groups (Groups[0] is the whole match); a copy of the text, so it stays
// valid whatever happens to the expression afterwards.
struct TMatch {
  bool Success = false;
  int64_t Index = 0;
  int64_t Length = 0;
  std::u16string Value;
  std::vector<TGroup> Groups;
};
using TMatchCollection = std::vector<TMatch>;
using TMatchEvaluator = std::function<std::u16string(const TMatch&)>;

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

  // The whole-text operations; each raises ERegExLimitError when a search hits a limit.
  bool IsMatch(const std::u16string& AInput) const;
  TMatch Match(const std::u16string& AInput) const;
  // Every match from the start on, each search beginning where the last match ended (one code
  // point further after an empty match).
  TMatchCollection Matches(const std::u16string& AInput) const;
  // AReplacement refers to groups by "$1", "${1}" or "${name}"; "$$" is one dollar sign.
  std::u16string Replace(const std::u16string& AInput, const std::u16string& AReplacement) const;
  std::u16string Replace(const std::u16string& AInput, const TMatchEvaluator& AEvaluator) const;
  // The pieces between the matches, empty ones included.
  std::vector<std::u16string> Split(const std::u16string& AInput) const;
  // AText with the engine's special characters escaped; with AUseWildCards "*" and "?" become
  // ".*" and ".".
  static std::u16string Escape(const std::u16string& AText, bool AUseWildCards = false);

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
