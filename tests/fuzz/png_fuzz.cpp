// Fuzz target for the PNG reader, the JPEG header scan and the PNG writer on what decodes.
#include <cstddef>
#include <cstdint>

#include "pdf/image/zefPdf.Images.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;  // larger inputs only slow the fuzzer down
  const TBytes bytes(data, data + size);
  TpdfImage img;
  PdfReadJpegImage(bytes, img);
  if (PdfReadPngImage(bytes, img) && img.Width <= 64 && img.Height <= 64 && img.Components == 3) {
    TBytes rgba(size_t(img.Width) * img.Height * 4);
    for (size_t p = 0; p * 3 + 2 < img.Data.size() && p * 4 + 3 < rgba.size(); ++p)
      for (int c = 0; c < 3; ++c) rgba[p * 4 + c] = img.Data[p * 3 + c];
    PdfPngEncode(img.Width, img.Height, rgba, 72);
  }
  return 0;
}
