// Fuzz target for the JPEG 2000 decoder (JP2 boxes, code-stream headers, packets, tier-1).
#include <cstddef>
#include <cstdint>
#include <span>

#include "pdf/image/zefPdf.Jpx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;  // larger inputs only slow the fuzzer down
  TpdfJpxImage img;
  PdfJpxDecode(std::span<const uint8_t>(data, size), img);
  return 0;
}
