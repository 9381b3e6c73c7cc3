// Fuzz target for the TIFF reader.
#include <cstddef>
#include <cstdint>

#include "pdf/core/zefPdf.Objects.h"
#include "pdf/image/zefPdf.Tiff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;  // larger inputs only slow the fuzzer down
  try {
    PdfReadTiff(TBytes(data, data + size));
  } catch (const EpdfError&) {
  }
  return 0;
}
