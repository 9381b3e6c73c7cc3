// The platform services docking needs: the pointer on the screen, tying floating windows to the
// main form, the drag ghost and keeping floating windows on a display. Controls and manager
// reach them only through DockPlatform(); tests install a descendant with a scripted pointer
// and displays.
//
// Top-level window positions (floating windows, the ghost, the pointer in screen coordinates)
// exist on X11 and XWayland. Under a native Wayland session windows cannot place themselves and
// the pointer position is only known inside our own windows, so the program runs through
// XWayland there (QT_QPA_PLATFORM=xcb) rather than losing floating layouts.
#pragma once

#include <cstdint>

#include "platform/skia/zefSkia.h"

class TCommonCustomForm;

class TzefDockPlatform {
 public:
  virtual ~TzefDockPlatform() = default;
  // The pointer in screen coordinates (QCursor::pos).
  virtual TPointF MouseScreenPos();
  // Hook for a platform that must tie a floating window to the form holding the manager.
  virtual void AttachFloatingWindow(TCommonCustomForm* AWindow, TCommonCustomForm* AOwnerForm);
  virtual bool SupportsGhostWindow();
  // Whether top-level windows may choose their position (not on a native Wayland session).
  virtual bool CanPlaceWindows();
  // ARect when its top 30 pixels touch some display's work area; otherwise the rectangle
  // centred on display 0 and shrunk to fit it. ARect unchanged without displays.
  TRectF ClampToDisplays(const TRectF& ARect);

 protected:
  // The displays' work areas (QScreen::availableGeometry), display 0 first.
  virtual int32_t DisplayCount();
  virtual TRectF DisplayWorkArea(int32_t AIndex);
};

// The platform in force; the base behaviour unless a descendant was installed.
TzefDockPlatform& DockPlatform();
// Installs a platform (not owned; null restores the base). Returns the one replaced.
TzefDockPlatform* SetDockPlatform(TzefDockPlatform* APlatform);
