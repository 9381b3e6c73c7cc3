// Character and text helpers shared by the interpreter's sources.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"

namespace html_script_common {

inline bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
inline bool IsQuote(char16_t c) { return c == u'"' || c == u'\'' || c == u'`'; }
inline bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// ASCII letters folded, nothing else; code units up to U+0020 off both ends.
inline bool SameAscii(std::u16string_view a, std::u16string_view b) { return AsciiSameText(a, b); }
inline std::u16string_view Trim(std::u16string_view s) { return zef::html::detail::TrimmedView(s); }

// A text node made by the startup pass: written from its Text.
inline std::unique_ptr<THtmlNode> MakeStartupTextNode(THtmlNode* AParent, const std::u16string& AText) {
  auto text = std::make_unique<THtmlNode>(hnText);
  text->Text = AText;
  text->SyntaxModified = true;
  text->Parent = AParent;
  return text;
}

// The force argument of a toggle call, read from the matched call text (case-sensitive).
inline void ReadToggleForce(const std::u16string& AMatched, bool& AHasForce, bool& AForce) {
  AHasForce = TCachedRegEx::IsMatch(AMatched, u",\\s*(?:true|false)\\s*\\)", roNone);
  AForce = TCachedRegEx::IsMatch(AMatched, u",\\s*true\\s*\\)", roNone);
}

}  // namespace html_script_common
