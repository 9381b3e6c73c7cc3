// The colours and sizes toolbars and their buttons paint and lay themselves out with: light or
// dark by the system appearance, fixed to light or dark, or custom colours from a palette.
#pragma once

#include <functional>
#include <string>

#include "platform/skia/zefSkia.h"
#include "ui/dock/model/zefDockManager.Theme.h"

class TzefToolBar;
class TzefToolBarTheme;

enum TzefToolBarThemeMode : uint8_t { ttmAutomatic, ttmLight, ttmDark, ttmCustom };

struct TzefToolBarPalette {
  TAlphaColor Accent, Header, Content, Surface, Border, Line, Text, TextMuted, Selection, Hover, AccentText;
  static TzefToolBarPalette Light();
  static TzefToolBarPalette Dark();
};

// Gives the theme for the controls inside the implementer; buttons look for it along their
// parent chain.
class IZefToolBarThemeSource {
 public:
  virtual ~IZefToolBarThemeSource() = default;
  virtual TzefToolBarTheme* GetToolBarTheme() = 0;
};

// A parent that arranges toolbar bands (rows, reordering by the grip, a context menu). Points
// are in the host's coordinates, except ShowBarMenu's, which is on the screen.
class IZefToolBarHost {
 public:
  virtual ~IZefToolBarHost() = default;
  virtual void BeginBarDrag(TzefToolBar* ABar, TPointF APoint) = 0;
  virtual void DragBar(TzefToolBar* ABar, TPointF APoint) = 0;
  virtual void EndBarDrag(TzefToolBar* ABar, bool ACancelled) = 0;
  virtual void BarChanged(TzefToolBar* ABar) = 0;
  virtual void ShowBarMenu(TPointF APoint) = 0;
  virtual bool BarsLocked() = 0;
};

// Each channel (alpha included) from A towards B; the fraction is clamped into 0..1.
TAlphaColor ZefToolBarBlend(TAlphaColor A, TAlphaColor B, float AFraction);

class TzefToolBarTheme : public TzefDockPersistent {
 public:
  // How the automatic mode learns whether the desktop is dark; by default the user-interface
  // layer's appearance service. An empty function counts the desktop as light.
  static void SetSystemAppearanceQuery(std::function<bool()> AQuery);
  static bool SystemIsDark();
  // The theme of buttons that stand in no theme source; created on first use, kept until exit.
  static TzefToolBarTheme& SharedDefault();

  TzefToolBarTheme();
  const char* ClassName() const override { return "TzefToolBarTheme"; }
  // From another toolbar theme: every value as it is, then one notification. Other sources
  // raise EConvertError.
  void Assign(const TzefDockPersistent* ASource) override;
  // The whole palette, and the mode becomes custom.
  void ApplyPalette(const TzefToolBarPalette& APalette);
  // Re-applies the palette of a non-custom mode (automatic: the appearance now).
  void Refresh();
  // Luminance of Header below 128.
  bool IsDark() const;
  // Colours are stored with the theme only in the custom mode.
  bool IsColorStored() const { return FMode == ttmCustom; }

  TzefToolBarThemeMode Mode() const { return FMode; }
  void SetMode(TzefToolBarThemeMode AMode);
  const TzefToolBarPalette& Palette() const { return FPalette; }

#define ZEF_TOOLBAR_COLOR(Name)                     \
  TAlphaColor Name() const { return FPalette.Name; } \
  void Set##Name(TAlphaColor AValue) {               \
    FPalette.Name = AValue;                          \
    Changed();                                       \
  }
  ZEF_TOOLBAR_COLOR(Accent)
  ZEF_TOOLBAR_COLOR(Header)
  ZEF_TOOLBAR_COLOR(Surface)
  ZEF_TOOLBAR_COLOR(Border)
  ZEF_TOOLBAR_COLOR(Line)
  ZEF_TOOLBAR_COLOR(Text)
  ZEF_TOOLBAR_COLOR(TextMuted)
  ZEF_TOOLBAR_COLOR(Selection)
  ZEF_TOOLBAR_COLOR(Hover)
  ZEF_TOOLBAR_COLOR(AccentText)
#undef ZEF_TOOLBAR_COLOR
  // The palette's Content has no property of its own.
  TAlphaColor Content() const { return FPalette.Content; }

  float RowSize() const { return FRowSize; }
  void SetRowSize(float AValue) { SetMetric(FRowSize, AValue, 16); }
  float ButtonSize() const { return FButtonSize; }
  void SetButtonSize(float AValue) { SetMetric(FButtonSize, AValue, 12); }
  float GlyphSize() const { return FGlyphSize; }
  void SetGlyphSize(float AValue) { SetMetric(FGlyphSize, AValue, 8); }
  float GripWidth() const { return FGripWidth; }
  void SetGripWidth(float AValue) { SetMetric(FGripWidth, AValue, 4); }
  float BandSpacing() const { return FBandSpacing; }
  void SetBandSpacing(float AValue) { SetMetric(FBandSpacing, AValue, 0); }
  float FontSize() const { return FFontSize; }
  void SetFontSize(float AValue) { SetMetric(FFontSize, AValue, 6); }
  const std::string& FontFamily() const { return FFontFamily; }
  void SetFontFamily(const std::string& AValue);
  float CornerRadius() const { return FCornerRadius; }
  void SetCornerRadius(float AValue) { SetMetric(FCornerRadius, AValue, 0); }

  // Fires after every change, with the theme as sender; there is no update bracket.
  std::function<void(TzefToolBarTheme*)> OnChange;

 private:
  void SetMetric(float& AField, float AValue, float AMinimum);
  void Changed();
  TzefToolBarThemeMode FMode = ttmCustom;
  TzefToolBarPalette FPalette = TzefToolBarPalette::Light();
  float FRowSize = 32;
  float FButtonSize = 26;
  float FGlyphSize = 16;
  float FGripWidth = 10;
  float FBandSpacing = 3;
  float FFontSize = 12;
  std::string FFontFamily;
  float FCornerRadius = 3;
};
