// Character and text helpers shared by the interpreter's sources.
#pragma once

#include <string_view>

namespace html_script_common {

inline bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
inline bool IsQuote(char16_t c) { return c == u'"' || c == u'\'' || c == u'`'; }
inline bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// ASCII letters folded, nothing else.
inline bool SameAscii(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Code units up to U+0020 off both ends.
inline std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && s.front() <= u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() <= u' ') s.remove_suffix(1);
  return s;
}

}  // namespace html_script_common
