/*
 * Filters the events of the whole application and picks out the mouse presses and Escape keys of
 * one window. The watch object installs the filter and hands it the callbacks; eventFilter sorts
 * out foreign and repeated events, then calls back. Mouse presses go on to their widget, while a
 * claimed Escape stops here.
 */
#include "platform/fmx/zefFmx.PressWatch.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

class TFmxPressFilter : public QObject {
 public:
  TFmxPressFilter(QWidget* AWindow, TFmxFormPressWatch::TCallback ACallback)
      : QObject(qApp), FWindow(AWindow), FCallback(std::move(ACallback)) {}
  void Stop() { FActive = false; }
  std::function<void()> OnEscape;

 protected:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override {
    // Events can still arrive between Stop and the deferred deletion.
    if (!FActive) return false;
    const bool key = AEvent->type() == QEvent::KeyPress || AEvent->type() == QEvent::ShortcutOverride;
    if (!key && AEvent->type() != QEvent::MouseButtonPress && AEvent->type() != QEvent::MouseButtonDblClick)
      return false;
    auto* w = qobject_cast<QWidget*>(AObject);
    // FWindow turns null when the window is destroyed; from then on, as with a null form, nothing
    // is reported.
    if (!w || !FWindow || w->window() != FWindow) return false;
    if (key) return EscapeTyped(*static_cast<QKeyEvent*>(AEvent));
    auto* e = static_cast<QMouseEvent*>(AEvent);
    // A press that no widget accepts travels up the parents and passes here once per widget.
    const QPointF global = e->globalPosition();
    // Same time, place and button mean the same press on its way up the parents, so only its first
    // widget reports it.
    if (FSeen && e->timestamp() == FLastTime && global == FLastGlobal && e->button() == FLastButton) return false;
    FSeen = true;
    FLastTime = e->timestamp();
    FLastGlobal = global;
    FLastButton = e->button();
    TShiftState shift = 0;
    if (e->modifiers() & Qt::ShiftModifier) shift |= ssShift;
    if (e->modifiers() & Qt::ControlModifier) shift |= ssCtrl;
    if (e->modifiers() & Qt::AltModifier) shift |= ssAlt;
    const TMouseButton b = e->button() == Qt::RightButton ? mbRight : e->button() == Qt::MiddleButton ? mbMiddle : mbLeft;
    const QPointF p = FWindow->mapFromGlobal(global);
    const auto callback = FCallback;  // the callback may end the watch
    callback(b, shift, {static_cast<float>(p.x()), static_cast<float>(p.y())});
    return false;
  }

 private:
  bool EscapeTyped(QKeyEvent& AEvent) {
    // The keypad flag is tolerated, but Shift+Escape, for example, passes on.
    if (!OnEscape || AEvent.key() != Qt::Key_Escape || (AEvent.modifiers() & ~Qt::KeypadModifier) != 0) return false;
    // Claimed at the shortcut stage, so no shortcut of the window takes it first.
    AEvent.accept();
    // The key press that follows runs the callback; running it here as well would act twice on one
    // key.
    if (AEvent.type() == QEvent::ShortcutOverride) return true;
    const auto callback = OnEscape;  // the callback may end the watch
    callback();
    return true;
  }
  QPointer<QWidget> FWindow;
  TFmxFormPressWatch::TCallback FCallback;
  bool FActive = true;
  bool FSeen = false;
  quint64 FLastTime = 0;
  QPointF FLastGlobal;
  Qt::MouseButton FLastButton = Qt::NoButton;
};

TFmxFormPressWatch::TFmxFormPressWatch(TCommonCustomForm* AForm, TCallback ACallback) {
  // Comes first because the filter takes qApp as its parent and is installed on it.
  Application().Initialize();
  FFilter = new TFmxPressFilter(AForm ? AForm->Widget() : nullptr, std::move(ACallback));
  qApp->installEventFilter(FFilter);
}

TFmxFormPressWatch::~TFmxFormPressWatch() {
  FFilter->Stop();
  if (qApp) {
    qApp->removeEventFilter(FFilter);
    // Deleted later because the watch may end inside a callback, while the filter's own
    // eventFilter is still running.
    FFilter->deleteLater();
  }
}

void TFmxFormPressWatch::SetOnEscape(std::function<void()> AOnEscape) { FFilter->OnEscape = std::move(AOnEscape); }
