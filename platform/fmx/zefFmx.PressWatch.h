// Watching the mouse presses of one form's window without taking them: presses on the form's
// own controls and on wrapped standard Qt controls alike reach the callback first, then go on
// to whatever was pressed. Popups inside a form close on an outside click this way, and on
// Escape typed anywhere in that window.
#pragma once

#include <functional>
#include <memory>

#include "platform/fmx/zefFmx.Forms.h"

class TFmxPressFilter;

class TFmxFormPressWatch {
 public:
  // APoint is in the form's client coordinates.
  using TCallback = std::function<void(TMouseButton AButton, TShiftState AShift, TPointF APoint)>;
  TFmxFormPressWatch(TCommonCustomForm* AForm, TCallback ACallback);
  // Safe inside the callback: the filter stops at once.
  ~TFmxFormPressWatch();
  // Escape pressed in the form's window runs AOnEscape and goes no further (the form's own
  // Escape, a dialog's cancel, stays untouched); the watch made last sees it first.
  void SetOnEscape(std::function<void()> AOnEscape);
  TFmxFormPressWatch(const TFmxFormPressWatch&) = delete;
  TFmxFormPressWatch& operator=(const TFmxFormPressWatch&) = delete;

 private:
  TFmxPressFilter* FFilter;  // owned by the application object; removed and deleted later by us
};
