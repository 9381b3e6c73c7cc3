// Download names from a server: the input as a Content-Disposition header and as a URL; every
// name that comes out is safe for a folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "htmlviewer/prepare/uHtmlViewerBrowserDownloadNames.h"
#include "platform/rtl/zefRtl.Unicode.h"

using namespace zef::html;

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

void CheckSafe(const std::u16string& AName) {
  Check(!AName.empty() && AName.size() <= kHtmlDownloadNameMaxLength);
  Check(AName != u"." && AName != u".." && AName.front() != u'.');
  for (char16_t c : AName) Check(c >= 32 && c != u'/' && c != u'\\' && c != 0xFEFF && c != 0x202E);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 20000) return 0;
  const std::u16string text = Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
  std::u16string name;
  if (TryGetContentDispositionFileName(text, name)) Check(!name.empty());
  CheckSafe(ChooseDownloadFileName(name, FileNameFromUrl(text)));
  CheckSafe(ChooseDownloadFileName(text, u""));
  return 0;
}
