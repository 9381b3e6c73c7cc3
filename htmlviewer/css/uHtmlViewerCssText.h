// Character and text helpers the CSS units share; CSS white space is tab, line feed, carriage
// return and space only.
#pragma once

#include <string>
#include <string_view>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"

namespace zef::html::css_text {

inline bool IsCssSpace(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }
inline bool IsQuote(char16_t c) { return c == u'"' || c == u'\''; }
inline bool StartsWith(std::u16string_view s, std::u16string_view p) { return s.substr(0, p.size()) == p; }
inline bool EndsWith(std::u16string_view s, std::u16string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}
inline bool Contains(std::u16string_view s, char16_t c) { return s.find(c) != std::u16string_view::npos; }
inline bool Has(std::u16string_view s, std::u16string_view sub) { return s.find(sub) != std::u16string_view::npos; }
inline std::u16string Lower(std::u16string_view s) { return AsciiLowerText(s); }
inline std::u16string_view Trim(std::u16string_view s) { return zef::html::detail::TrimmedView(s); }

}  // namespace zef::html::css_text
