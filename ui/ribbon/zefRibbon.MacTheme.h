// Light or dark for the Mac-style presentation of the ribbon controls, and its two palettes.
#pragma once

#include "platform/skia/zefSkia.h"
#include "ui/ribbon/zefRibbon.Types.h"

struct TZefRibbonMacPalette {
  TAlphaColor SurfaceColor, BorderColor, TextColor, MutedTextColor, HotColor, PressedColor, CheckedColor, AccentColor;
};

// The desktop's appearance is dark (the layer's kept answer; see zefFmx.Appearance).
bool ZefRibbonSystemIsDark();
// rmtLight and rmtDark stay; rmtSystem becomes rmtDark or rmtLight as the desktop is.
TZefRibbonMacTheme ZefRibbonEffectiveMacTheme(TZefRibbonMacTheme ATheme);
TZefRibbonMacPalette ZefRibbonMacPaletteOf(TZefRibbonMacTheme ATheme);
