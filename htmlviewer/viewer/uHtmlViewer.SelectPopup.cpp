/*
 * Connects the popup control to the viewport it borrows: left presses and keys go to the form
 * side, and painting draws the open list at the control's size. Each handler runs the base
 * control's first and does nothing more when there is no viewport.
 */
#include "htmlviewer/viewer/uHtmlViewer.SelectPopup.h"

#include "htmlviewer/viewer/uHtmlViewer.h"
#include "htmlviewer/viewer/core/uHtmlViewerFormPaint.h"

THtmlViewerSelectPopupSurface::THtmlViewerSelectPopupSurface(TComponent* AOwner, THtmlViewerViewport* AViewer)
    : TControl(AOwner), FViewer(AViewer) {
  SetHitTest(true);
  SetCanFocus(true);
  SetTabStop(false);
}

void THtmlViewerSelectPopupSurface::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseDown(AButton, AShift, X, Y);
  if (AButton == mbLeft && FViewer) FViewer->Forms().HandleSelectPopupClick({X, Y});
}

void THtmlViewerSelectPopupSurface::KeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) {
  TControl::KeyDown(AKey, AKeyChar, AShift);
  if (!FViewer) return;
  // Characters beyond the basic plane reach the type-ahead as their first unit.
  char16_t ch = AKeyChar > 0xFFFF ? static_cast<char16_t>(0xD800 + ((AKeyChar - 0x10000) >> 10))
                                  : static_cast<char16_t>(AKeyChar);
  // A key the form side took is cleared in both forms, so the caller sees nothing left to handle.
  // U+1F600, for example, was passed on as 0xD83D.
  if (FViewer->DispatchFormControlKeyInput(AKey, ch, AShift)) {
    AKey = 0;
    AKeyChar = 0;
  }
}

void THtmlViewerSelectPopupSurface::Paint(TCanvas& ACanvas) {
  TControl::Paint(ACanvas);
  if (FViewer) FViewer->PaintSelectPopup(ACanvas, Width(), Height());
}

// The leading :: picks the free function; the plain name would find this method again.
void THtmlViewerViewport::PaintSelectPopup(TCanvas& ACanvas, float AWidth, float AHeight) {
  ::PaintSelectPopup(*FForms, ACanvas, AWidth, AHeight);
}
