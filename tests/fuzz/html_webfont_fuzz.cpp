// Web-font data as a page delivers it, through the registration and then through glyph lookup,
// family resolution and measuring with the face it made. The first byte picks the family.
// The font state only grows, so past its bound of faces a run exercises the refusals alone.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "htmlviewer/text/uHtmlViewerTextMetrics.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  const std::u16string family = u"Fuzz Face " + std::u16string(1, static_cast<char16_t>(u'a' + data[0] % 8));
  const std::span<const uint8_t> font(data + 1, size - 1);
  const bool registered = RegisterWebFont(family, font);
  Check(!registered || IsRegisteredWebFontFamily(family));
  if (font.size() < 12 || font.size() > kMaxWebFontBytes) Check(!registered);
  if (font.size() >= 4 && font[0] == 'w' && font[1] == 'O' && font[2] == 'F') Check(!registered);
  if (!registered) return 0;
  Check(RegisterWebFont(family, font));  // the same data again: the no-op
  static const std::u16string kText = u"Ab \u00E9\u0301 \u0645\u0631 \u0E01\u0E34 \U0001F600 fi";
  (void)TypefaceCoversText(family, kText);
  (void)ResolveTextFontFamily(family, kText);
  const float w = MeasureHtmlTextWidth(nullptr, kText, 0, family, 16, 1);
  Check(!(w < 0));
  const float h = MeasureHtmlTextHeight(nullptr, kText, 0, family, 120, 16);
  Check(!(h < 0));
  (void)MeasureHtmlClusterAdvances(nullptr, u"Abc", 0, family, mtdAuto, 16, 0);
  return 0;
}
