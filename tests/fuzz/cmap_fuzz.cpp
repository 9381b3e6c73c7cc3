// CMap programs parsed, then every lookup driven over the input bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "pdf/core/zefPdf.Objects.h"
#include "pdf/text/zefPdf.CMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The size limit also keeps the cast of size to int32_t below within range.
  if (size > (1 << 20)) return 0;
  std::span<const uint8_t> bytes(data, size);
  try {
    auto m = TpdfCMap::Parse(bytes);
    std::string text;
    for (int32_t pos = 0; pos < static_cast<int32_t>(size);) {
      int32_t len = 0;
      uint32_t code = m->ReadCode(bytes, pos, len);
      // A code must take up at least one byte, even in malformed input. With a length of 0 the
      // position would stand still and the loop never end, so this stops as a crash.
      if (len < 1) __builtin_trap();
      (void)m->CodeToCid(code);
      (void)m->CodeToUnicode(code, text);
      pos += len;
    }
  } catch (const EpdfError&) {
  }
  return 0;
}
