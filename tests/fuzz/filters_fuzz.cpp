// Each stream decoder, and the predictors, on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "pdf/core/zefPdf.Filters.h"

// The first byte picks the decoder and the next three are reserved for parameters, hence the
// minimum of four; the payload may be empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1 << 20)) return 0;
  std::span<const uint8_t> in(data + 4, size - 4);
  switch (data[0] % 7) {
    case 0: (void)PdfInflate(in); break;
    case 1: (void)PdfLzwDecode(in, data[1] & 1); break;
    case 2: (void)PdfAsciiHexDecode(in); break;
    case 3: (void)PdfAscii85Decode(in); break;
    case 4: (void)PdfRunLengthDecode(in); break;
    // data[3] sets two arguments: 7 gives 1 << 2 = 4 and 1 + 259 = 260.
    case 5: (void)PdfPredictorDecode(in, data[1] % 16, data[2] % 5, 1 << (data[3] % 5), 1 + data[3] * 37); break;
    default: (void)PdfDeflate(in, data[1] % 10); break;
  }
  return 0;
}
