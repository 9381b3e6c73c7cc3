// A form's window as the user moves, sizes, maximises and minimises it: window state, size
// constraints, the window manager's own move and resize, and the control holding the pointer.
#pragma once

#include <cstdint>

#include "platform/fmx/zefFmx.Forms.h"

enum class TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };

// Full screen counts as maximised.
TWindowState FmxWindowState(TCommonCustomForm& AForm);
bool FmxIsMaximized(TCommonCustomForm& AForm);
bool FmxIsFullScreen(TCommonCustomForm& AForm);
bool FmxIsMinimized(TCommonCustomForm& AForm);
// Some window is shown modally now.
bool FmxModalFormShowing();
// A window shown while another one runs modally is blocked by it: shown through this it stands
// above that window and takes input until it is hidden. Without another modal window it is an
// ordinary window again.
void FmxShowAboveModal(TCommonCustomForm& AForm);
// A shown window changes at once; a hidden one takes the state when shown. Normal also leaves
// full screen.
void FmxSetWindowState(TCommonCustomForm& AForm, TWindowState AState);
// Enters or leaves full screen; leaving returns to the state the window had before (maximised
// or normal). A hidden window takes it when shown.
void FmxSetFullScreen(TCommonCustomForm& AForm, bool AOn);

// Size limits of a form, 0 for none; the window keeps to them.
struct TSizeConstraints {
  float MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
};
TSizeConstraints FmxConstraints(TCommonCustomForm& AForm);
void FmxSetConstraints(TCommonCustomForm& AForm, const TSizeConstraints& AConstraints);

// The form's window position and size (client area) as a rectangle.
TRectF FmxFormBounds(const TCommonCustomForm& AForm);

// Edges of a system resize, as bits.
enum TWindowEdge : uint8_t { weLeft = 1, weTop = 2, weRight = 4, weBottom = 8 };
// Hands the pressed pointer to the window manager, which moves (resizes at the edges) the window
// until the button is released; returns at once. False where the platform cannot (offscreen):
// the caller then moves or sizes the window itself. The resize keeps the window at least
// AMinWidth × AMinHeight.
bool FmxStartSystemMove(TCommonCustomForm& AForm);
bool FmxStartSystemResize(TCommonCustomForm& AForm, uint8_t AEdges, float AMinWidth, float AMinHeight);

// The control that holds the pointer between press and release (one for the program).
void FmxSetCaptured(TControl* AControl);
// Releases the capture when AControl holds it.
void FmxReleaseCapture(TControl* AControl);
