// Image bytes of outside documents through the viewer's decoder: PNG, JPEG, WebP, GIF (with
// the poster search of animations) and BMP. Any bitmap keeps within 2048 pixels a side and has
// a natural size; refusals raise the decoder's own error.
#include <cstddef>
#include <cstdint>

#include "htmlviewer/viewer/core/uHtmlViewerImageDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  TSizeF natural;
  try {
    TViewerBitmap bmp = DecodeViewerImageBytes({data, size}, natural);
    if (bmp && (bmp->Width() > kMaxViewerBitmapSide || bmp->Height() > kMaxViewerBitmapSide || !(natural.Width > 0)))
      __builtin_trap();
    if (bmp) IsMeaningfulBitmap(bmp.get());
  } catch (const EViewerImageDecodeError&) {
  }
  return 0;
}
