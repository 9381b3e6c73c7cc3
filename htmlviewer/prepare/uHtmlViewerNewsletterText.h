// Newsletters that arrive as one run of text with hardly any tags: recognised and shown as
// flowing text with their paragraphs, contact lines and headings on lines of their own.
#pragma once

#include <string>

// No link with an href, at most two tags, and the VML behaviour rule, "&#43;" or a web address.
bool IsLinklessVmlFragment(const std::u16string& AHtml);
// Plain text with line feeds: leading style rules and tags removed, references decoded.
std::u16string NormalizeNewsletterText(const std::u16string& AHtml);
