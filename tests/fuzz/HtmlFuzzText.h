// The text of an HTML fuzz input: a first byte of 1 makes the rest UTF-16LE (so that lone
// surrogates occur), 0 UTF-8; any other start is UTF-8 from the first byte, so that seeds written
// as plain text replay as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::test::fuzz {

inline std::u16string DecodeHtmlFuzzText(const uint8_t* AData, size_t ASize) {
  std::u16string text;
  if (ASize == 0) return text;
  if (AData[0] == 1) {
    for (size_t i = 1; i + 1 < ASize; i += 2) text += static_cast<char16_t>(AData[i] | (AData[i + 1] << 8));
    return text;
  }
  const size_t skip = AData[0] == 0 ? 1 : 0;
  return Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(AData + skip), ASize - skip));
}

// A high surrogate without its low one, or a low one alone.
inline bool HasLoneSurrogate(const std::u16string& AText) {
  for (size_t i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < AText.size() && AText[i + 1] >= 0xDC00 && AText[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

}  // namespace zef::test::fuzz
