// Fuzz target for the CCITT fax decoder: the first bytes choose the parameters.
#include <cstddef>
#include <cstdint>

#include "pdf/image/zefPdf.CCITT.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1 << 16)) return 0;
  const int32_t k = int32_t(data[0] % 3) - 1;
  const int32_t columns = int32_t(data[1]) << 4 | (data[2] >> 4);
  const int32_t rows = data[2] & 15;
  const bool blackIs1 = data[3] & 1, align = data[3] & 2;
  const TBytes bytes(data + 4, data + size);
  PdfCcittDecode(bytes, k, columns, rows, blackIs1, align);
  int32_t used;
  PdfMmrDecode(bytes, int32_t(data[3] >> 2), columns, rows, used);
  return 0;
}
