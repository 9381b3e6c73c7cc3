// Tag-soup repair and the generic preparation over any text. The first byte picks the text's
// encoding (UTF-16LE, so that lone surrogates occur, or UTF-8) and the profile; the prepared
// document always has its fixed shell and never holds a lone surrogate.
#include <cstddef>
#include <cstdint>
#include <string>

#include "htmlviewer/prepare/uHtmlViewerPrepareGeneric.h"
#include "htmlviewer/prepare/uHtmlViewerTagSoupRepair.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/fuzz/HtmlFuzzText.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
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
  const bool generic = data[0] & 2;
  const std::u16string repaired = RepairHtmlTagSoup(text, generic);
  Check(!zef::test::fuzz::HasLoneSurrogate(repaired));
  THtmlViewerPrepareOptions options;
  options.ContentProfile = generic ? hvcpGeneric : hvcpEmail;
  THtmlViewerJavaScriptResult js;
  const std::u16string prepared = PrepareHtmlForViewer(text, options, js);
  Check(prepared.starts_with(u"<html><head><meta charset=\"utf-8\">") && prepared.ends_with(u"</body></html>"));
  Check(!zef::test::fuzz::HasLoneSurrogate(prepared));
  Check(!js.Applied);
  return 0;
}
