/*
 * Supplies toolbar colours and sizes and announces changes to them through one callback. Built-in
 * palettes are picked by mode, and automatic mode asks a process-wide query whether the desktop is
 * dark. That answer is taken only when the mode is set or refreshed, so a theme keeps its palette
 * until Refresh runs after the desktop switches.
 */
#include "ui/toolbar/zefToolBar.Theme.h"

#include <algorithm>
#include <memory>

#include "platform/fmx/zefFmx.Platform.h"

TzefToolBarPalette TzefToolBarPalette::Light() {
  return {0xFF1264A3, 0xFFF7F9FB, 0xFFFFFFFF, 0xFFE9EDF2, 0xFFD0D6DE, 0xFFC4CBD4,
          0xFF1F1F1F, 0xFF8792A0, 0xFFCFE0F2, 0xFFDCE8F4, 0xFFFFFFFF};
}

TzefToolBarPalette TzefToolBarPalette::Dark() {
  return {0xFF4F9EE3, 0xFF4A4A4A, 0xFFDCDCDC, 0xFF3C3C3C, 0xFF5E5E5E, 0xFF707070,
          0xFFF2F2F2, 0xFFA8A8A8, 0xFF1F5C8A, 0xFF5A5A5A, 0xFFFFFFFF};
}

// The same per-channel blend as the docking controls'.
TAlphaColor ZefToolBarBlend(TAlphaColor A, TAlphaColor B, float AFraction) { return DockBlendColor(A, B, AFraction); }

// Being a function-local static, the query exists from its first use, even if that comes during
// another file's static initialisation.
static std::function<bool()>& AppearanceQuery() {
  static std::function<bool()> query = [] { return FmxSystemPrefersDark(); };
  return query;
}

void TzefToolBarTheme::SetSystemAppearanceQuery(std::function<bool()> AQuery) { AppearanceQuery() = std::move(AQuery); }

bool TzefToolBarTheme::SystemIsDark() {
  const auto& query = AppearanceQuery();
  return query && query();
}

TzefToolBarTheme& TzefToolBarTheme::SharedDefault() {
  static const auto theme = std::make_unique<TzefToolBarTheme>();
  return *theme;
}

TzefToolBarTheme::TzefToolBarTheme() {
  // The mode starts as custom so that writing automatic applies a palette at once.
  SetMode(ttmAutomatic);
}

void TzefToolBarTheme::Changed() {
  if (OnChange) OnChange(this);
}

void TzefToolBarTheme::SetMode(TzefToolBarThemeMode AMode) {
  if (AMode == FMode) return;
  FMode = AMode;
  // Custom keeps the current palette, so editing starts from the colours already shown.
  if (AMode != ttmCustom)
    FPalette = AMode == ttmDark || (AMode == ttmAutomatic && SystemIsDark()) ? TzefToolBarPalette::Dark()
                                                                             : TzefToolBarPalette::Light();
  Changed();
}

void TzefToolBarTheme::ApplyPalette(const TzefToolBarPalette& APalette) {
  FPalette = APalette;
  FMode = ttmCustom;
  Changed();
}

void TzefToolBarTheme::Refresh() {
  if (FMode == ttmCustom) return;
  const TzefToolBarThemeMode mode = FMode;
  // SetMode ignores an unchanged mode; parking the field at custom gets past that check, so
  // listeners are notified even if the palette comes out equal.
  FMode = ttmCustom;
  SetMode(mode);
}

bool TzefToolBarTheme::IsDark() const {
  const uint32_t c = FPalette.Header;
  const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  // Light's header F7F9FB gives 248, Dark's 4A4A4A gives 74.
  return (r * 299 + g * 587 + b * 114) / 1000 < 128;
}

void TzefToolBarTheme::SetMetric(float& AField, float AValue, float AMinimum) {
  AValue = std::max(AValue, AMinimum);
  // Compared after clamping: asking for row size 10 when it is already 16 notifies nobody.
  if (AValue == AField) return;
  AField = AValue;
  Changed();
}

void TzefToolBarTheme::SetFontFamily(const std::string& AValue) {
  if (AValue == FFontFamily) return;
  FFontFamily = AValue;
  Changed();
}

void TzefToolBarTheme::Assign(const TzefDockPersistent* ASource) {
  const auto* src = dynamic_cast<const TzefToolBarTheme*>(ASource);
  // A null source lands here too.
  if (!src) {
    TzefDockPersistent::Assign(ASource);
    return;
  }
  // Fields are copied directly because each setter could notify by itself.
  FMode = src->FMode;
  FPalette = src->FPalette;
  FRowSize = src->FRowSize;
  FButtonSize = src->FButtonSize;
  FGlyphSize = src->FGlyphSize;
  FGripWidth = src->FGripWidth;
  FBandSpacing = src->FBandSpacing;
  FFontSize = src->FFontSize;
  FFontFamily = src->FFontFamily;
  FCornerRadius = src->FCornerRadius;
  Changed();
}
