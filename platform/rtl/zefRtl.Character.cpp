/*
 * Counts UTF-16 units of UTF-8 text and maps its case, going to UTF-16 for ICU and back again.
 */
#include "platform/rtl/zefRtl.Character.h"

#include <unicode/ustring.h>

#include "platform/rtl/zefRtl.Unicode.h"

size_t Utf16UnitCount(std::string_view s) {
  size_t n = 0, pos = 0;
  while (pos < s.size()) n += Utf8Next(s, pos) > 0xFFFF ? 2 : 1;
  return n;
}

namespace {

std::string CaseMapped(std::string_view s, bool AUpper) {
  std::u16string src = Utf8ToUtf16(s);
  if (src.empty()) return {};
  // Case mapping may grow a text (U+0130 gives two units); ICU tells the size it needs.
  std::u16string dst(src.size() + 16, u'\0');
  // A second round happens only after an overflow, with the buffer at the size ICU reported for
  // this very text.
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode err = U_ZERO_ERROR;
    const auto map = AUpper ? u_strToUpper : u_strToLower;
    int32_t n = map(reinterpret_cast<UChar*>(dst.data()), static_cast<int32_t>(dst.size()),
                    reinterpret_cast<const UChar*>(src.data()), static_cast<int32_t>(src.size()), "", &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      dst.assign(static_cast<size_t>(n), u'\0');
      continue;
    }
    if (U_FAILURE(err)) break;
    dst.resize(static_cast<size_t>(n));
    return Utf16ToUtf8(dst);
  }
  // When ICU fails, or overflows twice, the caller gets the text back unchanged instead of an
  // error.
  return std::string(s);
}

}  // namespace

std::string UnicodeLowerCase(std::string_view s) { return CaseMapped(s, false); }

std::string UnicodeUpperCase(std::string_view s) { return CaseMapped(s, true); }
