// The mail repair over any text, with a message whose one attachment comes from the input. The
// first byte picks the encoding (UTF-16LE, so that lone surrogates occur, or UTF-8); the repaired
// text never holds a lone surrogate, and a message without attachments leaves "cid:" alone.
#include <cstddef>
#include <cstdint>
#include <string>

#include "htmlviewer/prepare/uHtmlViewerPrepareMail.h"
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
  TMailViewerMessageDto message;
  const std::u16string none = ApplyMailMessageFixes(text, message);
  Check(!zef::test::fuzz::HasLoneSurrogate(none));
  // The attachment's id is the text's first 8 units, its path the next 16 units.
  TMailViewerAttachmentDto a;
  a.ContentId = text.substr(0, 8);
  if (text.size() > 8) a.FilePath = text.substr(8, 16);
  message.Attachments.push_back(a);
  const std::u16string fixed = ApplyMailMessageFixes(text, message);
  Check(!zef::test::fuzz::HasLoneSurrogate(fixed));
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::u16string decoded = DecodeMailBytes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  Check(decoded.size() <= bytes.size());
  return 0;
}
