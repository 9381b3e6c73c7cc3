// Run-time library layer: the HTML character-reference decoder shared by every HTML reader.
#pragma once

#include <string>
#include <string_view>

// Replaces the HTML5 named references that end in ";" and the numeric references "&#N;",
// "&#xH;" and "&#XH;". Numeric rules: 0, surrogates and values above U+10FFFF give U+FFFD,
// 0x80-0x9F give their Windows-1252 characters; digit runs of any length never overflow.
// Names without ";", unknown names and references without digits stay as written.
std::u16string HtmlDecodeText(std::u16string_view s);
// The number of named references in the decoder's table.
size_t HtmlNamedReferenceCount();
