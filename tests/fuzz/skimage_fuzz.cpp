// Fuzz target for the graphics layer's PNG and JPEG decoders (encoded images the renderer
// draws as they are) and its encoders on what decodes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/skia/zefSkia.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;  // larger inputs only slow the fuzzer down
  ISkImage img = TSkImage::MakeFromEncoded(std::span<const uint8_t>(data, size));
  if (img && img->Width() <= 64 && img->Height() <= 64) {
    (void)img->Encode(TSkEncodedImageFormat::PNG, 0);
    (void)img->Encode(TSkEncodedImageFormat::JPEG, 75);
  }
  return 0;
}
