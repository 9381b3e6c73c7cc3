// Fuzz target for the graphics layer's image decoders: PNG and JPEG as the renderer draws them
// encoded, the further formats (GIF and BMP through gdk-pixbuf, WebP) as pictures are loaded,
// and the encoders on what decodes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/skia/zefSkia.Image.h"
#include "platform/skia/zefSkia.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;  // larger inputs only slow the fuzzer down
  const std::span<const uint8_t> bytes(data, size);
  ISkImage img = TSkImage::MakeFromEncoded(bytes);
  if (img && img->Width() <= 64 && img->Height() <= 64) {
    (void)img->Encode(TSkEncodedImageFormat::PNG, 0);
    (void)img->Encode(TSkEncodedImageFormat::JPEG, 75);
  }
  (void)SkDecodeImage(bytes);
  return 0;
}
