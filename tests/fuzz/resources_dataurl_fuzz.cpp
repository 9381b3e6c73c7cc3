// data: URLs from pages: decoded within their limit, or refused.
#include <cstddef>
#include <cstdint>
#include <string>

#include "htmlviewer/prepare/uHtmlViewerBrowserNavigation.h"
#include "platform/rtl/zefRtl.Unicode.h"

using namespace zef::html;

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 100000) return 0;
  const std::u16string text = Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
  // Limit 0 leaves room for an empty result only, 16 is crossed by short inputs, and 1048576 lies
  // above the largest input of 100000 bytes.
  for (const int64_t limit : {int64_t{0}, int64_t{16}, int64_t{1} << 20}) {
    TBytes bytes;
    std::u16string mime;
    if (DecodeDataUrl(text, limit, bytes, mime)) {
      Check(static_cast<int64_t>(bytes.size()) <= limit && !mime.empty());
    } else {
      // A refusal must leave no partial output; both variables are new for each limit, so nothing
      // older can show here.
      Check(bytes.empty() && mime.empty());
    }
    // Reuses the buffer of the first decoder, and only a success is checked.
    if (PercentDecodeToBytes(text, limit, bytes)) Check(static_cast<int64_t>(bytes.size()) <= limit);
  }
  return 0;
}
