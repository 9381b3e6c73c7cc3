/*
 * Passes double clicks on to OnDblClick and reads the device scale from the top-level native
 * window, using 1 while there is none.
 */
#include "platform/fmx/zefFmx.PaintBox.h"

#include <QWidget>
#include <QWindow>

TPaintBox::TPaintBox(TComponent* AOwner) : TControl(AOwner) { SetAutoCapture(true); }

void TPaintBox::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

float FmxScreenScale(TControl& AControl) {
  QWidget* top = AControl.Widget()->window();
  QWindow* w = top ? top->windowHandle() : nullptr;
  if (!w) return 1;
  const qreal r = w->devicePixelRatio();
  return r > 0 ? static_cast<float>(r) : 1;
}
