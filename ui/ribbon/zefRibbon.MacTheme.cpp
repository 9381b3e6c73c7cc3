/*
 * Maps a theme choice to one of two constant palettes, asking for the desktop's appearance only
 * when the choice is neither light nor dark. Nothing is kept here between calls, so callers fetch
 * the palette anew whenever they paint.
 */
#include "ui/ribbon/zefRibbon.MacTheme.h"

#include "platform/fmx/zefFmx.Appearance.h"

namespace {

constexpr TZefRibbonMacPalette kLight{0xFFF4F4F5, 0xFFD1D1D3, 0xFF252528, 0xFF717176,
                                      0xFFE8E8EA, 0xFFDCDCE0, 0xFFDDE7F5, 0xFF3276D2};
constexpr TZefRibbonMacPalette kDark{0xFF28282A, 0xFF4A4A4D, 0xFFF5F5F7, 0xFFA9A9AE,
                                     0xFF3A3A3D, 0xFF48484C, 0xFF454B56, 0xFF78A9FF};

}  // namespace

bool ZefRibbonSystemIsDark() { return FmxAppearanceIsDark(); }

TZefRibbonMacTheme ZefRibbonEffectiveMacTheme(TZefRibbonMacTheme ATheme) {
  if (ATheme == rmtLight || ATheme == rmtDark) return ATheme;
  return ZefRibbonSystemIsDark() ? rmtDark : rmtLight;
}

TZefRibbonMacPalette ZefRibbonMacPaletteOf(TZefRibbonMacTheme ATheme) {
  return ZefRibbonEffectiveMacTheme(ATheme) == rmtDark ? kDark : kLight;
}
