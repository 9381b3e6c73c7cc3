// Image bytes of report items (PNG, JPEG, WebP, GIF, BMP, SVG): drawn or ignored, never a
// crash, a huge allocation or a read of a file.
#include <cstddef>
#include <cstdint>

#include "report/rendering/zefReport.Rendering.Skia.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  TzrDrawItem it;
  it.Kind = zdkImage;
  it.Width = 30000;
  it.Height = 20000;
  it.ImageMode = static_cast<TzrImageMode>(size > 20 ? data[size - 1] % 3 : 1);
  it.ImageData.assign(data, data + size);
  auto s = TSkSurface::MakeRaster(90, 60);
  ZrSkiaDrawItem(*s->Canvas(), it, 0.0028346457f);
  return 0;
}
