// Visual styles: which style is configured and in effect, and the colour sets derived from it.
#pragma once

#include <cstdint>

#include "platform/skia/zefSkia.h"
#include "ui/dock/model/zefDockManager.Palette.h"

class TComponent;

enum TzpVisualStyle : uint8_t { zvsSystem, zvsHell, zvsDunkel };

struct TzpPalette {
  TAlphaColor Akzent, Kopf, Inhalt, Feld, Navigation, Sekundaer, Rahmen, Linie, Text, TextGedaempft, Auswahl, Hover,
      Hinweis;
};

// Windows, panels and controls that recolour themselves when the visual style changes.
class IzpThemeClient {
 public:
  virtual ~IzpThemeClient() = default;
  virtual void ApplyTheme(const TzpPalette& P) = 0;
};

// The setting "ui.style" overridden by the last "--theme=" option.
TzpVisualStyle ZpThemeGespeichert();
// The style last applied (zvsSystem until one is).
TzpVisualStyle ZpThemeAktuell();
// Records the applied style; only the code that applies styles calls it.
void ZpThemeSetAktuell(TzpVisualStyle AStyle);
// Whether the desktop currently prefers a dark appearance (read anew at every call).
bool ZpSystemDunkel();
TzpVisualStyle ZpThemeEffektiv(TzpVisualStyle AStyle);
bool ZpThemeIstDunkel();
TzpPalette ZpPalette(TzpVisualStyle AStyle);
TzpPalette ZpPalette();
// Per channel a + (b − a) · T, rounded half to even, low 8 bits kept.
TAlphaColor ZpBlend(TAlphaColor A, TAlphaColor B, float T);
TAlphaColor ZpGlyphBase();
TzefDockPalette ZpDockPalette();
// Colours a TZefRibbonStyler and a ribbon; other or absent components are skipped.
void ZpThemeRibbon(TComponent* AStyler, TComponent* ARibbon);
