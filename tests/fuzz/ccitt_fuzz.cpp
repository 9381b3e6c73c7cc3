// Fuzz target for the CCITT fax decoder: the first bytes choose the parameters. From 0x80 on,
// the first byte takes Columns and Rows as two big-endian 32-bit values after the flags byte,
// the sizes a decode dictionary may give.
#include <cstddef>
#include <cstdint>

#include "pdf/image/zefPdf.CCITT.h"

namespace {

int32_t Be32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1 << 16)) return 0;
  const int32_t k = int32_t(data[0] % 3) - 1;
  int32_t columns = int32_t(data[1]) << 4 | (data[2] >> 4);
  int32_t rows = data[2] & 15;
  const bool blackIs1 = data[3] & 1, align = data[3] & 2;
  size_t start = 4;
  if (data[0] & 0x80) {
    if (size < 12) return 0;
    columns = Be32(data + 4);
    rows = Be32(data + 8);
    start = 12;
  }
  const TBytes bytes(data + start, data + size);
  PdfCcittDecode(bytes, k, columns, rows, blackIs1, align);
  int32_t used;
  PdfMmrDecode(bytes, int32_t(data[3] >> 2), columns, rows, used);
  return 0;
}
