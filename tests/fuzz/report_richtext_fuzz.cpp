// Rich and plain texts of report items: measured, split and drawn; any text ends in a height,
// never in a crash, a runaway loop or half a character.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rtl/zefRtl.Unicode.h"
#include "report/rendering/zefReport.Rendering.Skia.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  TzrDrawItem it;
  it.Kind = zdkText;
  it.Text = Utf8Sanitized(std::string_view(reinterpret_cast<const char*>(data), size));
  it.Width = 40000;
  it.Height = 20000;
  it.FontFamily = "Roboto";
  it.FontSize = 10;
  it.WordWrap = true;
  it.RichText = size > 0 && data[0] == '<';
  it.TextDirection = size > 1 && (data[1] & 1) ? tdRightToLeft : tdLeftToRight;
  it.Align = static_cast<TzrHAlign>(size > 2 ? data[2] % 4 : 0);
  TzrSkiaTextMeasurer m;
  (void)m.MeasureHeight(it);
  std::string first, rest;
  (void)m.SplitText(it, 10000, first, rest);
  auto s = TSkSurface::MakeRaster(120, 60);
  ZrSkiaDrawItem(*s->Canvas(), it, 0.0028346457f);
  return 0;
}
