// Putting a visual style into effect on screen: the style data, the toolkit's style, and the
// recolouring of forms and control trees with the palette of the style in effect.
#pragma once

#include <string>

#include "app/services/zefPDFApp.Theme.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TFmxObject;

// The style file of a style ("Styles/ZefwerkHell.Style" beside the program, in the working
// folder, in ../share/zefpdf/, or "Assets/Styles/..." up to five folders above); empty when none.
std::string ZpThemeStyleDatei(TzpVisualStyle AStyle);
// The style data of a style in effect: the library's resource, else the style file.
bool ZpThemeStyleDaten(TzpVisualStyle AStyle, TBytes& AData);
// Applies a style, recolours every open form and stores the choice when asked. True when toolkit
// style data were loaded and activated; this layer loads none and keeps Qt's own style.
bool ZpThemeAnwenden(TzpVisualStyle AStyle, bool ASpeichern);
// The error text of the last ZpThemeAnwenden, empty after success.
std::string ZpThemeFehler();
// Recolours one form or control tree with the palette of the current style.
void ZpThemeAufObjektAnwenden(TFmxObject* AObj);
// Only the drop-down and check-box fix-ups of a tree.
void ZpThemeDropdowns(TFmxObject* AObj);
// The recolouring walk: colours of the light or dark palette become those of ANew.
void ZpThemeUmfaerben(TFmxObject* AObj, const TzpPalette& ANew, const TzpPalette& ALight, const TzpPalette& ADark);

// The check-box hook: a 16 x 16 box centred in a 20 wide column.
struct TzpKaestchen {
  static void StyleAngewendet(TFmxObject* ASender);
};
