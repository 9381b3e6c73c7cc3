// Fuzz target for the JPEG decoder (and the encoder on what it decodes).
#include <cstddef>
#include <cstdint>

#include "pdf/image/zefPdf.Jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;  // larger inputs only slow the fuzzer down
  const TBytes bytes(data, data + size);
  int32_t comps, w, h;
  // The decoder allows 120 million pixels; keep fuzzing runs fast with a lower limit.
  if (PdfJpegInfo(bytes, comps, w, h) && int64_t(w) * h > 250000) return 0;
  for (int32_t transform : {-1, 0, 1}) {
    TpdfJpegImage img;
    if (PdfJpegDecode(bytes, img, transform) && transform == -1 && img.Width <= 256 && img.Height <= 256 &&
        img.Height > 0)
      PdfJpegEncode(img.Samples, img.Width, img.Height, img.Components, 75);
  }
  return 0;
}
