// SVG bytes through the viewer's rasteriser: any bitmap is 1 to 2048 pixels a side.
#include <cstddef>
#include <cstdint>

#include "htmlviewer/viewer/core/uHtmlViewerImageDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 18)) return 0;
  TViewerBitmap bmp = RasterizeSvgBytes({data, size});
  if (bmp && (bmp->Width() < 1 || bmp->Height() < 1 || bmp->Width() > kMaxViewerBitmapSide ||
              bmp->Height() > kMaxViewerBitmapSide))
    __builtin_trap();
  return 0;
}
