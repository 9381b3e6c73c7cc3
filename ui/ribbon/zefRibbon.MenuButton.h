// A ribbon button whose drop-down is a popup menu: wider inner margins and a chevron.
#pragma once

#include "ui/ribbon/zefRibbon.Button.h"

class TZefRibbonMenuButton : public TZefRibbonButton {
 public:
  using TZefRibbonButton::TZefRibbonButton;
  const char* ClassName() const override { return "TZefRibbonMenuButton"; }

  float LargeCaptionGap() const override { return 10; }
  float LargeLeftPadding() const override { return 9; }
  float LargeRightPadding() const override { return 9; }
  TTextAlign LargeCaptionVertAlign() const override { return taCenter; }
  float LargeBottomPadding() const override { return 3; }
  float SmallRightPadding() const override { return 10; }
  float PreferredWidth() const override;
  // Where the chevron goes (large: after the last caption line, or centred at the bottom).
  TPointF ChevronCentre(TCanvas& ACanvas) const;

 protected:
  void Paint(TCanvas& ACanvas) override;
};
