/*
 * Keeps a whole-number value in step with a Qt spin box. User input arrives through valueChanged,
 * program changes through SetValue, and both raise OnChange.
 */
#include "platform/fmx/zefFmx.SpinBox.h"

#include <QApplication>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>
#include <cmath>

TSpinBox::TSpinBox(TComponent* AOwner) : TControl(AOwner) { SetSize(100, 22); }

QWidget* TSpinBox::CreateWidget(QWidget* AParent) {
  auto* s = new QSpinBox(AParent);
  QObject::connect(s, &QSpinBox::valueChanged, s, [this](int v) {
    FValue = v;
    if (OnChange) OnChange(this);
  });
  return s;
}

void TSpinBox::UpdateWidget() {
  auto* s = static_cast<QSpinBox*>(Widget());
  // Without the block, setRange and setValue would come back through valueChanged and raise
  // OnChange once more.
  const QSignalBlocker block(s);
  s->setRange(static_cast<int>(std::lround(FMin)), static_cast<int>(std::lround(FMax)));
  s->setValue(static_cast<int>(std::lround(FValue)));
  // Starts from the style's palette, so an earlier own colour disappears once ssFontColor is set
  // again.
  QPalette p = QApplication::palette(s);
  if (!(StyledSettings & ssFontColor)) p.setColor(QPalette::Text, QColor::fromRgba(FFontColor));
  s->setPalette(p);
}

void TSpinBox::SetFontColor(TAlphaColor AColor) {
  FFontColor = AColor;
  if (HasWidget()) UpdateWidget();
}

void TSpinBox::SetRange(double AMin, double AMax) {
  FMin = AMin;
  FMax = std::max(AMin, AMax);
  SetValue(FValue);
  // SetValue returns early when the value stays, so the new range is passed on here.
  if (HasWidget()) UpdateWidget();
}

void TSpinBox::SetValue(double AValue) {
  const double v = std::clamp(std::round(AValue), FMin, FMax);
  if (v == FValue) return;
  FValue = v;
  if (HasWidget()) UpdateWidget();
  if (OnChange) OnChange(this);
}
