/*
 * Supplies the light and dark palettes, the colour arithmetic and the theme object that the
 * docking controls read. A mode change picks a palette, and ApplyPalette spreads its entries over
 * the theme's colour fields, deriving a few by blending or by replacing alpha. Edits that change a
 * value end in Changed, which calls OnChange at once or, inside BeginUpdate and EndUpdate, marks a
 * change as pending for the outermost EndUpdate. The appearance query is shared by all themes,
 * while colours, metrics and the update count belong to each object.
 */
#include "ui/dock/model/zefDockManager.Theme.h"

#include <algorithm>

#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.SysUtils.h"

// The values fill TzefDockPalette by position, so they must follow its field order. A field
// inserted in the middle of the struct would shift the later colours here and in DockDarkPalette.
TzefDockPalette DockLightPalette() {
  return {0xFF1264A3, 0xFFEEF1F5, 0xFFFFFFFF, 0xFFD9DEE5, 0xFFC4CBD4, 0xFFD5DAE1,
          0xFF1F1F1F, 0xFF5A6270, 0xFFDCE8F4, 0xFFE1E7EF, 0xFFFFFFFF};
}

TzefDockPalette DockDarkPalette() {
  // Content stays light grey: documents are read on it.
  return {0xFF1F5C8A, 0xFF4A4A4A, 0xFFDCDCDC, 0xFF3C3C3C, 0xFF5E5E5E, 0xFF666666,
          0xFFF2F2F2, 0xFFC8C8C8, 0xFF5A5F66, 0xFF575757, 0xFFFFFFFF};
}

TAlphaColor DockBlendColor(TAlphaColor A, TAlphaColor B, float AFraction) {
  const double t = std::clamp(static_cast<double>(AFraction), 0.0, 1.0);
  TAlphaColor out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // Alpha is blended like the other channels. With 217 in A, 18 in B and a fraction of 0.55, the
    // result is 217 - 109.45 = 107.55, rounded to 108.
    const double a = (A >> shift) & 0xFF, b = (B >> shift) & 0xFF;
    out |= static_cast<TAlphaColor>(std::clamp<int64_t>(RoundHalfEven(a + (b - a) * t), 0, 255)) << shift;
  }
  return out;
}

TAlphaColor DockColorWithAlpha(TAlphaColor AColor, uint8_t AAlpha) {
  return (AColor & 0x00FFFFFF) | (static_cast<TAlphaColor>(AAlpha) << 24);
}

// Reached from TzefDockTheme::Assign when the source is null or of another class. A null source
// appears as "nil" in the message.
void TzefDockPersistent::Assign(const TzefDockPersistent* ASource) {
  throw EConvertError(std::string(ASource ? ASource->ClassName() : "nil") + " kann nicht zu " + ClassName() +
                      " zugewiesen werden.");
}

// The function-local static is built on first use, so a query can be installed before any theme
// exists.
static std::function<bool()>& AppearanceQuery() {
  static std::function<bool()> query;
  return query;
}

void TzefDockTheme::SetSystemAppearanceQuery(std::function<bool()> AQuery) { AppearanceQuery() = std::move(AQuery); }

bool TzefDockTheme::SystemIsDark() {
  const auto& query = AppearanceQuery();
  // An empty std::function throws when called, hence the test first.
  return query && query();
}

// FMode starts as tmCustom, so this call passes SetMode's equality test and fills the colours,
// which are zero until then.
TzefDockTheme::TzefDockTheme() { SetMode(tmAutomatic); }

void TzefDockTheme::Changed() {
  if (FUpdateCount > 0) {
    FPending = true;
    return;
  }
  if (OnChange) OnChange(this);
}

void TzefDockTheme::EndUpdate() {
  // A surplus EndUpdate is ignored, which keeps the count from going negative.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0 && FPending) {
    // Cleared before the callback, so a handler that opens its own update block does not trigger a
    // second notice for the same change.
    FPending = false;
    if (OnChange) OnChange(this);
  }
}

void TzefDockTheme::SetColor(TAlphaColor& AField, TAlphaColor AValue) {
  if (AField == AValue) return;
  AField = AValue;
  Changed();
}

void TzefDockTheme::SetMetric(float& AField, float AValue) {
  if (AField == AValue) return;
  AField = AValue;
  Changed();
}

void TzefDockTheme::SetTabHeight(float AValue) { SetMetric(FTabHeight, std::max(AValue, 18.0f)); }
void TzefDockTheme::SetTabMinWidth(float AValue) { SetMetric(FTabMinWidth, std::max(AValue, 24.0f)); }
// The lower limit is the current minimum width: with FTabMinWidth at 48, asking for 40 stores 48.
// Set the minimum first when changing both.
void TzefDockTheme::SetTabMaxWidth(float AValue) { SetMetric(FTabMaxWidth, std::max(AValue, FTabMinWidth)); }
void TzefDockTheme::SetSplitterSize(float AValue) { SetMetric(FSplitterSize, std::max(AValue, 2.0f)); }
void TzefDockTheme::SetFontSize(float AValue) { SetMetric(FFontSize, std::max(AValue, 6.0f)); }

void TzefDockTheme::SetFontFamily(const std::string& AValue) {
  if (FFontFamily == AValue) return;
  FFontFamily = AValue;
  Changed();
}

bool TzefDockTheme::IsDark() const {
  const int r = (FHeaderBackground >> 16) & 0xFF, g = (FHeaderBackground >> 8) & 0xFF, b = FHeaderBackground & 0xFF;
  // Weighted brightness in integers from 0 to 255. The light header EEF1F5 gives 240559 / 1000 =
  // 240, not dark; the dark header 4A4A4A gives 74, dark.
  return (r * 299 + g * 587 + b * 114) / 1000 < 128;
}

void TzefDockTheme::ApplyPalette(const TzefDockPalette& P) {
  BeginUpdate();
  FMode = tmCustom;
  FAccent = P.Accent;
  FAccentText = P.AccentText;
  FBackground = P.Surface;
  FHeaderBackground = P.Header;
  FContentBackground = P.Content;
  FBorder = P.Border;
  FTabText = P.Text;
  FTabInactiveText = P.TextMuted;
  FTabHover = P.Hover;
  FTabActiveInactiveGroup = P.Selection;
  FSplitter = P.Surface;
  FSplitterHover = DockBlendColor(P.Surface, P.Accent, 0.55f);
  // IsDark reads FHeaderBackground, so the header must already hold the new palette's colour here.
  FIndicatorBackground = IsDark() ? DockBlendColor(P.Header, 0xFF000000, 0.15f) : 0xFFFFFFFF;
  FIndicatorBorder = P.Border;
  FIndicatorGlyph = P.Accent;
  FPreviewFill = DockColorWithAlpha(P.Accent, 85);
  // The fields are written directly, past SetColor, so the change is flagged by hand. OnChange
  // therefore fires even when the palette equals the current colours.
  FPending = true;
  EndUpdate();
}

void TzefDockTheme::SetMode(TzefDockThemeMode AMode) {
  if (AMode == FMode) return;
  if (AMode != tmCustom)
    ApplyPalette(AMode == tmDark || (AMode == tmAutomatic && SystemIsDark()) ? DockDarkPalette() : DockLightPalette());
  // ApplyPalette leaves tmCustom behind, so the requested mode can only be stored after it.
  // Switching to tmCustom itself keeps the present colours.
  FMode = AMode;
  Changed();
}

void TzefDockTheme::Refresh() {
  if (FMode == tmCustom) return;
  const TzefDockThemeMode mode = FMode;
  // Without this, SetMode would see an unchanged mode and return before applying the palette.
  FMode = tmCustom;
  SetMode(mode);
}

void TzefDockTheme::Assign(const TzefDockPersistent* ASource) {
  const auto* src = dynamic_cast<const TzefDockTheme*>(ASource);
  if (!src) {
    TzefDockPersistent::Assign(ASource);
    return;
  }
  BeginUpdate();
  // Copied directly because SetMode would load a standard palette. OnChange and the update count
  // stay with the target.
  FMode = src->FMode;
  FAccent = src->FAccent;
  FAccentText = src->FAccentText;
  FBackground = src->FBackground;
  FHeaderBackground = src->FHeaderBackground;
  FContentBackground = src->FContentBackground;
  FBorder = src->FBorder;
  FTabText = src->FTabText;
  FTabInactiveText = src->FTabInactiveText;
  FTabHover = src->FTabHover;
  FTabActiveInactiveGroup = src->FTabActiveInactiveGroup;
  FSplitter = src->FSplitter;
  FSplitterHover = src->FSplitterHover;
  FIndicatorBackground = src->FIndicatorBackground;
  FIndicatorBorder = src->FIndicatorBorder;
  FIndicatorGlyph = src->FIndicatorGlyph;
  FPreviewFill = src->FPreviewFill;
  FTabHeight = src->FTabHeight;
  FTabMinWidth = src->FTabMinWidth;
  FTabMaxWidth = src->FTabMaxWidth;
  FSplitterSize = src->FSplitterSize;
  FFontFamily = src->FFontFamily;
  FFontSize = src->FFontSize;
  FPending = true;
  EndUpdate();
}
