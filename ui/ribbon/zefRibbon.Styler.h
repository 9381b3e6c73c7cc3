// The colour scheme of a ribbon window: four named presets or custom colours, per-preset
// overrides, and the components that take their colours from it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/fmx/zefFmx.Controls.h"
#include "ui/ribbon/zefRibbon.MacTheme.h"
#include "ui/ribbon/zefRibbon.Types.h"

// The values serve as indexes: directly into the styler's five stored slots, and minus one into
// the table of built-in palettes. Reordering them would attach colours to the wrong style.
enum TZefRibbonStyle : uint8_t { zrsCustom, zrsStyle2026White, zrsStyle2026Gray, zrsStyle2026Black, zrsStyle2026Pink };

// The built-in table fills this aggregate by position, so a field added or moved here needs the
// same change in each of its rows.
struct TZefRibbonStylePalette {
  // Colours carry alpha in the top byte, then red, green and blue.
  TAlphaColor ButtonAccentColor, BorderColor, ButtonCheckedColor, ButtonColor, ButtonHotColor, ButtonPressedColor,
      GlyphBaseColor, HeaderColor, MutedTextColor, QATColor, QATButtonAccentColor, QATButtonColor,
      QATButtonCheckedColor, QATButtonHotColor, QATButtonPressedColor, QATBorderColor, StatusBarAccentColor,
      StatusBarBorderColor, StatusBarColor, StatusBarTopBorderColor;
  // The only float, at position 21 among the initialisers, after twenty colours.
  float StatusBarTopBorderThickness;
  TAlphaColor SurfaceColor, TextColor;
};

// The built-in palette of a preset (zrsCustom gives the White one).
TZefRibbonStylePalette ZefRibbonDefaultPalette(TZefRibbonStyle AStyle);

// Serves one ribbon and a list of further clients and owns none of them. The getters read the live
// palette.
class TZefRibbonStyler : public TComponent {
 public:
  explicit TZefRibbonStyler(TComponent* AOwner);
  ~TZefRibbonStyler() override;
  const char* ClassName() const override { return "TZefRibbonStyler"; }

  TZefRibbonStyle Style() const { return FStyle; }
  void SetStyle(TZefRibbonStyle AStyle);
  // Loads a preset's colours (its stored overrides when it has any); FaceColor becomes 0.
  void ApplyPreset(TZefRibbonStyle AStyle);
  // Null and repeated clients are ignored; a new one is told the current values before this
  // returns. A component without IZefRibbonStyleClient is listed but gets no call.
  void RegisterClient(TComponent* AClient);
  void UnregisterClient(TComponent* AClient);
  TComponent* Ribbon() const { return FRibbon; }
  void SetRibbon(TComponent* ARibbon);
  // A ribbon set through SetRibbon counts only if it was registered as well.
  int32_t ClientCount() const { return static_cast<int32_t>(FClients.size()); }

  // Refers to the live values, so what the caller sees changes with the next setter; copy it to
  // compare old with new.
  const TZefRibbonStylePalette& Palette() const { return FValues; }
  TAlphaColor FaceColor() const { return FFaceColor; }
  void SetFaceColor(TAlphaColor c);
  float StatusBarTopBorderThickness() const { return FValues.StatusBarTopBorderThickness; }
  void SetStatusBarTopBorderThickness(float v);

// Name and field are separate arguments because GlyphColor and GlyphBaseColor are two names for
// the one field GlyphBaseColor.
#define ZEF_STYLER_COLOR(Name, Field)                 \
  TAlphaColor Name() const { return FValues.Field; } \
  void Set##Name(TAlphaColor c) { SetColor(&TZefRibbonStylePalette::Field, c); }
  ZEF_STYLER_COLOR(ButtonAccentColor, ButtonAccentColor)
  ZEF_STYLER_COLOR(BorderColor, BorderColor)
  ZEF_STYLER_COLOR(ButtonCheckedColor, ButtonCheckedColor)
  ZEF_STYLER_COLOR(ButtonColor, ButtonColor)
  ZEF_STYLER_COLOR(ButtonHotColor, ButtonHotColor)
  ZEF_STYLER_COLOR(ButtonPressedColor, ButtonPressedColor)
  ZEF_STYLER_COLOR(GlyphColor, GlyphBaseColor)
  ZEF_STYLER_COLOR(GlyphBaseColor, GlyphBaseColor)
  ZEF_STYLER_COLOR(HeaderColor, HeaderColor)
  ZEF_STYLER_COLOR(MutedTextColor, MutedTextColor)
  ZEF_STYLER_COLOR(QATColor, QATColor)
  ZEF_STYLER_COLOR(QATButtonAccentColor, QATButtonAccentColor)
  ZEF_STYLER_COLOR(QATButtonColor, QATButtonColor)
  ZEF_STYLER_COLOR(QATButtonCheckedColor, QATButtonCheckedColor)
  ZEF_STYLER_COLOR(QATButtonHotColor, QATButtonHotColor)
  ZEF_STYLER_COLOR(QATButtonPressedColor, QATButtonPressedColor)
  ZEF_STYLER_COLOR(QATBorderColor, QATBorderColor)
  ZEF_STYLER_COLOR(StatusBarAccentColor, StatusBarAccentColor)
  ZEF_STYLER_COLOR(StatusBarBorderColor, StatusBarBorderColor)
  ZEF_STYLER_COLOR(StatusBarColor, StatusBarColor)
  ZEF_STYLER_COLOR(StatusBarTopBorderColor, StatusBarTopBorderColor)
  ZEF_STYLER_COLOR(SurfaceColor, SurfaceColor)
  ZEF_STYLER_COLOR(TextColor, TextColor)
#undef ZEF_STYLER_COLOR

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  void SetColor(TAlphaColor TZefRibbonStylePalette::*AField, TAlphaColor c);
  void StorePalette();
  void NotifyClients();
  void Tell(TComponent* AClient);
  TZefRibbonStylePalette FValues{};
  TComponent* FRibbon = nullptr;  // not owned; free notification clears it
  // Indexed by TZefRibbonStyle; slot 0 is never written.
  std::array<TZefRibbonStylePalette, 5> FStoredPalettes{};
  // Tells a saved palette from a slot that still holds only zeros.
  std::array<bool, 5> FStoredPaletteValid{};
  // Has to agree with the preset the constructor loads.
  TZefRibbonStyle FStyle = zrsStyle2026White;
  TAlphaColor FFaceColor = 0;
  std::vector<TComponent*> FClients;  // not owned; free notification removes them
};
