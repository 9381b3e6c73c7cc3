/*
 * Installs an event filter that offers key presses to the control's OnKeyDown before the widget
 * gets them; releases and controls without a handler pass straight through.
 */
#include "platform/fmx/zefFmx.NativeKeys.h"

#include <QKeyEvent>
#include <QObject>
#include <QWidget>

#include "platform/fmx/zefFmx.Controls.h"
#include "platform/fmx/zefFmx.Keys.h"

namespace {

class TFmxNativeKeyFilter : public QObject {
 public:
  TFmxNativeKeyFilter(TControl* AControl, QWidget* AWidget) : QObject(AWidget), FControl(AControl) {}

 protected:
  bool eventFilter(QObject*, QEvent* AEvent) override {
    if (AEvent->type() != QEvent::KeyPress || !FControl->OnKeyDown) return false;
    auto* e = static_cast<QKeyEvent*>(AEvent);
    const Qt::KeyboardModifiers m = e->modifiers();
    TShiftState shift = 0;
    if (m & Qt::ShiftModifier) shift |= ssShift;
    if (m & Qt::ControlModifier) shift |= ssCtrl;
    if (m & Qt::AltModifier) shift |= ssAlt;
    uint16_t key = FmxVirtualKeyOf(e->key(), m.testFlag(Qt::KeypadModifier), e->nativeScanCode());
    const QString t = e->text();
    // toUcs4 joins a surrogate pair, so a character beyond 16 bits arrives as one ch.
    char32_t ch = t.isEmpty() ? 0 : t.toUcs4().value(0);
    FControl->OnKeyDown(FControl, key, ch, shift);
    // key and ch are read again after the handler: with both at 0 the press ends here, otherwise
    // the widget handles it as usual.
    if (key != 0 || ch != 0) return false;
    e->accept();
    return true;
  }

 private:
  TControl* FControl;  // owns the widget that owns this filter
};

}  // namespace

void FmxRouteNativeKeys(TControl& AControl, QWidget& AWidget) {
  AWidget.installEventFilter(new TFmxNativeKeyFilter(&AControl, &AWidget));
}
