// Helpers the sources of the text metrics share.
#pragma once

#include <string>
#include <string_view>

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

// The run summaries' half of ForgetHtmlTextMeasureMemo.
void ForgetHtmlTextShapingSummaries();
// The resolved families' half.
void ForgetResolvedFontFamilies();

}  // namespace zef::html::text
