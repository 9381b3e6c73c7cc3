// Keyboard focus and window activation of forms: the focused control of a form, the form's
// focus-change event (served from QApplication::focusChanged), the active form and the order in
// which top-level forms were last activated. Also the window state and screen-to-local points.
#pragma once

#include <functional>
#include <vector>

#include "platform/fmx/zefFmx.Forms.h"

using TFmxFocusEvent = std::function<void(TCommonCustomForm*)>;
// The form's focus-change event: runs when the keyboard focus moves to, within or away from
// the form. Assign to it like to a field; it goes with the form.
TFmxFocusEvent& FmxOnFocusChanged(TCommonCustomForm* AForm);

// The control of AForm that holds the keyboard focus, or null.
TControl* FmxFocusedControl(TCommonCustomForm* AForm);
// Connects QApplication's focus and window-activation signals once; forms do it on creation.
void FmxInstallFocusHook();
// Forgets a form that goes away (from its destructor).
void FmxFormGone(TCommonCustomForm* AForm);
// The form of a form's window widget, or null.
TCommonCustomForm* FmxFormOfWidget(QWidget* AWidget);

// The active form (its window has the input focus), or null.
TCommonCustomForm* FmxActiveForm();
// Raises the form's window and asks for the input focus.
void FmxActivateForm(TCommonCustomForm* AForm);
// The forms in the order they were activated, most recently activated last.
std::vector<TCommonCustomForm*> FmxFormsByActivation();

// False on a native Wayland session, where windows cannot choose their position.
bool FmxCanPlaceWindows();
bool FmxIsMaximized(TCommonCustomForm* AForm);
bool FmxIsMinimized(TCommonCustomForm* AForm);
// Normal or maximised (the window keeps its normal bounds for later).
void FmxSetMaximized(TCommonCustomForm* AForm, bool AMaximized);

// A screen point in a control's local coordinates (the inverse of LocalToScreen).
TPointF FmxScreenToLocal(TControl& AControl, TPointF AScreenPoint);
// A control's rectangle (0, 0, width, height) in screen coordinates.
TRectF FmxScreenRect(TControl& AControl);
