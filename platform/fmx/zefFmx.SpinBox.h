// A number box with arrows: a value kept inside Min .. Max.
#pragma once

#include <functional>

#include "platform/fmx/zefFmx.Controls.h"

class TSpinBox : public TControl {
 public:
  explicit TSpinBox(TComponent* AOwner);
  const char* ClassName() const override { return "TSpinBox"; }
  double Min() const { return FMin; }
  double Max() const { return FMax; }
  // The value is kept inside the new range.
  void SetRange(double AMin, double AMax);
  double Value() const { return FValue; }
  void SetValue(double AValue);
  std::function<void(TControl*)> OnChange;
  // The number's colour counts once ssFontColor is taken out of StyledSettings (as for text
  // controls); until then the style's own colour stands.
  TStyledSettings StyledSettings = ssFontColor;
  TAlphaColor FontColor() const { return FFontColor; }
  void SetFontColor(TAlphaColor AColor);

 protected:
  QWidget* CreateWidget(QWidget* AParent) override;
  void UpdateWidget() override;

 private:
  double FMin = 0, FMax = 100, FValue = 0;
  TAlphaColor FFontColor = TAlphaColors::Black;
};
