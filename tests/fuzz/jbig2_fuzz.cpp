// Fuzz target for the JBIG2 segment decoder. Input: two bytes giving the length of the
// globals (big-endian, cut to what is there), the globals, then the page stream. The limits
// are lowered so that every input decodes in milliseconds; the logic is the same.
#include <cstddef>
#include <cstdint>

#include "pdf/image/zefPdf.Jbig2.Detail.h"
#include "pdf/image/zefPdf.Jbig2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1 << 16)) return 0;
  static const bool limited = [] {
    zef::pdf::jbig2::SetJbig2Limits({1 << 18, 1 << 20});
    return true;
  }();
  (void)limited;
  size_t glen = size_t(data[0]) << 8 | data[1];
  if (glen > size - 2) glen = size - 2;
  const TBytes globals(data + 2, data + 2 + glen);
  const TBytes page(data + 2 + glen, data + size);
  try {
    TpdfJbig2Image img = PdfJbig2Decode(page, globals);
    if (img.Pixels.size() != size_t(img.Width) * size_t(img.Height)) __builtin_trap();
    TBytes rows = PdfJbig2ToRows(img);
    if (img.Width > 0 && img.Height > 0 && rows.size() != size_t((img.Width + 7) / 8) * size_t(img.Height))
      __builtin_trap();
  } catch (const EpdfJbig2Error&) {
    // every failure of damaged data is the decoder's own error; anything else is a fault
  }
  return 0;
}
