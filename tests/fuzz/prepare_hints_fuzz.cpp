// The preload-hint scan and URL resolution over any text. The first byte splits the input into
// a base URL and the HTML; the scan never fails, never holds two hints of one URL and kind, and
// never returns a blank URL.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "htmlviewer/prepare/uHtmlViewerPreloadHints.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  const size_t split = std::min<size_t>(data[0], size - 1);
  const std::u16string base = Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data) + 1, split));
  const std::u16string html = Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data) + 1 + split, size - 1 - split));
  const auto hints = CollectDocumentPreloadHints(html, base);
  std::set<std::u16string> seen;
  for (const auto& h : hints) {
    Check(!h.Url.empty() && h.Url[0] > u' ' && h.Url.back() > u' ');
    std::u16string key = h.Url;
    for (auto& c : key)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    key.push_back(static_cast<char16_t>(u'0' + h.Kind));
    Check(seen.insert(key).second);
  }
  (void)ResolveDocumentUrl(base, html.substr(0, 64));
  (void)GetTagAttribute(html, u"src");
  return 0;
}
