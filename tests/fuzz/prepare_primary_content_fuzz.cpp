// Primary-content extraction and the lenient preparation over any text. The first byte picks
// the encoding (UTF-16LE, so that lone surrogates occur, or UTF-8); the extraction never holds a
// lone surrogate and the lenient document always has its fixed shell.
#include <cstddef>
#include <cstdint>
#include <string>

#include "htmlviewer/prepare/uHtmlViewerPrimaryContent.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

void CheckPrimary(bool holds) {
  if (!holds) __builtin_trap();
}

bool HasLoneSurrogatePrimary(const std::u16string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) ++i;
    else if (c >= 0xD800 && c <= 0xDFFF) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  std::u16string text;
  if (data[0] & 1) {
    for (size_t i = 1; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  } else {
    text = Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  }
  const std::u16string primary = ExtractPrimaryContentHtml(text);
  CheckPrimary(!HasLoneSurrogatePrimary(primary));
  const std::u16string lenient = PrepareHtmlForViewerLenient(text, data[0] & 2);
  CheckPrimary(lenient.starts_with(u"<html><head><meta charset=\"utf-8\">") && lenient.ends_with(u"</body></html>"));
  CheckPrimary(!HasLoneSurrogatePrimary(lenient));
  return 0;
}
