// The colours and metrics the docking controls paint with, following the system's light or
// dark appearance, fixed to one of them, or custom.
#pragma once

#include <functional>
#include <string>

#include "platform/skia/zefSkia.h"
#include "ui/dock/model/zefDockManager.Palette.h"

enum TzefDockThemeMode { tmAutomatic, tmLight, tmDark, tmCustom };

TzefDockPalette DockLightPalette();
TzefDockPalette DockDarkPalette();

// Each channel blended from A towards B (fraction clamped into 0..1, halves to even).
TAlphaColor DockBlendColor(TAlphaColor A, TAlphaColor B, float AFraction);
TAlphaColor DockColorWithAlpha(TAlphaColor AColor, uint8_t AAlpha);

// Something that can take over the values of another object of its own class.
class TzefDockPersistent {
 public:
  virtual ~TzefDockPersistent() = default;
  virtual const char* ClassName() const = 0;
  // Raises EConvertError "<source> kann nicht zu <this> zugewiesen werden." for a foreign source.
  virtual void Assign(const TzefDockPersistent* ASource);
};

class TzefDockTheme : public TzefDockPersistent {
 public:
  // How the automatic mode learns the desktop's appearance; the dock manager sets it to the
  // user-interface layer's service. Without one the desktop counts as light.
  static void SetSystemAppearanceQuery(std::function<bool()> AQuery);
  static bool SystemIsDark();

  TzefDockTheme();
  const char* ClassName() const override { return "TzefDockTheme"; }
  void Assign(const TzefDockPersistent* ASource) override;

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  void ApplyPalette(const TzefDockPalette& APalette);
  // Re-applies the palette of a non-custom mode (for automatic: the current appearance).
  void Refresh();
  bool IsDark() const;
  // Colours are stored with the theme only in the custom mode.
  bool IsColorStored() const { return FMode == tmCustom; }

  TzefDockThemeMode Mode() const { return FMode; }
  void SetMode(TzefDockThemeMode AMode);

#define ZEF_DOCK_COLOR(Name)                           \
  TAlphaColor Name() const { return F##Name; }         \
  void Set##Name(TAlphaColor AValue) { SetColor(F##Name, AValue); }
  ZEF_DOCK_COLOR(Accent)
  ZEF_DOCK_COLOR(AccentText)
  ZEF_DOCK_COLOR(Background)
  ZEF_DOCK_COLOR(HeaderBackground)
  ZEF_DOCK_COLOR(ContentBackground)
  ZEF_DOCK_COLOR(Border)
  ZEF_DOCK_COLOR(TabText)
  ZEF_DOCK_COLOR(TabInactiveText)
  ZEF_DOCK_COLOR(TabHover)
  ZEF_DOCK_COLOR(TabActiveInactiveGroup)
  ZEF_DOCK_COLOR(Splitter)
  ZEF_DOCK_COLOR(SplitterHover)
  ZEF_DOCK_COLOR(IndicatorBackground)
  ZEF_DOCK_COLOR(IndicatorBorder)
  ZEF_DOCK_COLOR(IndicatorGlyph)
  ZEF_DOCK_COLOR(PreviewFill)
#undef ZEF_DOCK_COLOR

  float TabHeight() const { return FTabHeight; }
  void SetTabHeight(float AValue);
  float TabMinWidth() const { return FTabMinWidth; }
  void SetTabMinWidth(float AValue);
  float TabMaxWidth() const { return FTabMaxWidth; }
  void SetTabMaxWidth(float AValue);
  float SplitterSize() const { return FSplitterSize; }
  void SetSplitterSize(float AValue);
  const std::string& FontFamily() const { return FFontFamily; }
  void SetFontFamily(const std::string& AValue);
  float FontSize() const { return FFontSize; }
  void SetFontSize(float AValue);

  std::function<void(TzefDockTheme* ASender)> OnChange;

 private:
  void Changed();
  void SetColor(TAlphaColor& AField, TAlphaColor AValue);
  void SetMetric(float& AField, float AValue);

  TzefDockThemeMode FMode = tmCustom;
  TAlphaColor FAccent = 0, FAccentText = 0, FBackground = 0, FHeaderBackground = 0, FContentBackground = 0,
              FBorder = 0, FTabText = 0, FTabInactiveText = 0, FTabHover = 0, FTabActiveInactiveGroup = 0,
              FSplitter = 0, FSplitterHover = 0, FIndicatorBackground = 0, FIndicatorBorder = 0,
              FIndicatorGlyph = 0, FPreviewFill = 0;
  float FTabHeight = 30, FTabMinWidth = 48, FTabMaxWidth = 240, FSplitterSize = 3;
  std::string FFontFamily;
  float FFontSize = 12;
  int FUpdateCount = 0;
  bool FPending = false;
};
