// Character and text helpers shared by the interpreter's sources.
#pragma once

#include <string_view>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"

namespace html_script_common {

inline bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
inline bool IsQuote(char16_t c) { return c == u'"' || c == u'\'' || c == u'`'; }
inline bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// ASCII letters folded, nothing else; code units up to U+0020 off both ends.
inline bool SameAscii(std::u16string_view a, std::u16string_view b) { return AsciiSameText(a, b); }
inline std::u16string_view Trim(std::u16string_view s) { return zef::html::detail::TrimmedView(s); }

}  // namespace html_script_common
