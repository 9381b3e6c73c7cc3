// Response headers of a hostile server through the cache rules: the text is read as lines of
// "Name: value"; every value goes through the date and directive parsers, the whole set through
// the freshness computation (new and revalidated), and the first line through the web text
// decoders (data: URLs, charsets).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "htmlviewer/prepare/uHtmlViewerBrowserResources.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/rtl/zefRtl.WebText.h"

using namespace zef::html;

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

class TLines : public THtmlResponseHeaders {
 public:
  std::vector<std::pair<std::u16string, std::u16string>> Items;
  std::u16string Header(std::u16string_view AName) const override {
    for (auto it = Items.rbegin(); it != Items.rend(); ++it)
      if (it->first == AName) return it->second;
    return {};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  TLines headers;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t colon = line.find(':');
    if (colon != std::string::npos)
      headers.Items.emplace_back(Utf8ToUtf16(line.substr(0, colon)), Utf8ToUtf16(line.substr(colon + 1)));
    start = end + 1;
  }
  for (const auto& [name, value] : headers.Items) {
    TDateTime date = 1;
    if (!TryParseHttpDate(value, date)) Check(date == 0);
    int64_t number = -1;
    if (TryGetHeaderDirectiveInt64(value, u"max-age", number)) Check(number >= 0);
    HeaderHasDirective(value, name);
  }
  for (int32_t status : {200, 203, 206, 201}) {
    THtmlBrowserBinaryResource entry;
    entry.StatusCode = status;
    ApplyResponseCacheHeaders(entry, headers, false, u"*/*", u"a=b");
    Check(entry.StoredAtUtc != 0 && entry.VaryRequestSignature.size() <= 4 * size + 64 * headers.Items.size() + 64);
    ApplyResponseCacheHeaders(entry, headers, true, u"text/css", u"");
    IsCachedResourceFresh(entry);
    BuildVaryRequestSignature(entry.Vary, u"*/*", u"c=d");
  }
  const std::string first = text.substr(0, text.find('\n'));
  TBytes bytes;
  std::string type;
  if (DecodeDataUrl(first, bytes, type)) Check(bytes.size() <= first.size());
  const TBytes raw(data, data + size);
  DecodeWebText(raw, first);
  DecodeWebText(raw, CharsetFromContentType(first));
  return 0;
}
