// Run-time library layer: Unicode case mapping and character classes (ICU).
#pragma once

#include <string>
#include <string_view>

// UTF-16 code units of UTF-8 text (code points above U+FFFF count two).
size_t Utf16UnitCount(std::string_view s);
// Unicode lower case of UTF-8 text (root locale).
std::string UnicodeLowerCase(std::string_view s);
// Unicode upper case of UTF-8 text (root locale; ß gives SS).
std::string UnicodeUpperCase(std::string_view s);
// The character classes are UnicodeIsLetter and its siblings in zefRtl.Unicode.h.
