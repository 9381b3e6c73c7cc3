/*
 * Connects the toolkit's control events to the viewport's painting and input. Each paint asks the
 * viewport for its current state and hands it to the canvas painter, while mouse, key, focus and
 * composition events go to the input object if one is set. Drags are passed to the viewer that
 * owns the viewport. Without a viewport or an input the handlers do little more than the base
 * class.
 */
#include "htmlviewer/viewer/uHtmlViewer.Canvas.h"

#include "htmlviewer/viewer/uHtmlViewer.Input.h"
#include "htmlviewer/viewer/uHtmlViewer.h"
#include "platform/rtl/zefRtl.Unicode.h"

THtmlViewerCanvas::THtmlViewerCanvas(TComponent* AOwner, IHtmlViewerCanvasViewport* AViewer)
    : TControl(AOwner), FViewer(AViewer) {
  SetHitTest(true);
  SetCanFocus(true);
}

void THtmlViewerCanvas::Paint(TCanvas& ACanvas) {
  TControl::Paint(ACanvas);
  if (!FViewer) return;
  THtmlLayerPainter painter(FViewer->SceneStructure(), FViewer->LayerPaintHost(), FViewer->LayerBitmapCache());
  const THtmlCanvasPaintState state = FViewer->CanvasPaintState();
  // Below a page shorter than the view, the page's background goes on.
  if (Height() > state.CanvasHeight) {
    // A canvas 600 high with a page of 400 gets the band from 400 to 600 filled.
    ACanvas.Fill.Kind = bkSolid;
    ACanvas.Fill.Color = state.DocumentBackgroundColor;
    ACanvas.FillRect({0, state.CanvasHeight, Width(), Height()}, 0, 0, 1);
  }
  PaintViewerCanvas(ACanvas, state, &painter, FViewer->CanvasOverlays(), FViewer->LivePaintMetrics());
}

// ---- input ----

void THtmlViewerCanvas::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  // Read before the base class runs, since its handling may move the focus here.
  const bool hadFocus = IsFocused();
  TControl::MouseDown(AButton, AShift, X, Y);
  if (FInput) FInput->MouseDown(AButton, ViewerShiftState(AShift), {X, Y}, hadFocus);
}

void THtmlViewerCanvas::MouseMove(TShiftState AShift, float X, float Y) {
  TControl::MouseMove(AShift, X, Y);
  if (FInput) FInput->MouseMove(ViewerShiftState(AShift), {X, Y});
}

void THtmlViewerCanvas::MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseUp(AButton, AShift, X, Y);
  if (FInput) FInput->MouseUp(AButton, ViewerShiftState(AShift), {X, Y});
}

void THtmlViewerCanvas::DoMouseLeave() {
  TControl::DoMouseLeave();
  if (FInput) FInput->MouseLeave();
}

void THtmlViewerCanvas::KeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) {
  TControl::KeyDown(AKey, AKeyChar, AShift);
  // Key and character both zero mean that the base class has already used the key.
  if (!FInput || (AKey == 0 && AKeyChar == 0)) return;
  // A character beyond the basic plane arrives whole; it is typed as its two units.
  if (AKeyChar > 0xFFFF) {
    // With Ctrl or Command held the character is not typed, and the key stays unconsumed.
    if (HasCmd(ViewerShiftState(AShift))) return;
    // For U+1F600, v is 0xF600, which gives the units 0xD83D and 0xDE00. The high one has to go
    // first to be joined.
    const char32_t v = AKeyChar - 0x10000;
    FInput->HandleTypedChar(static_cast<char16_t>(0xD800 + (v >> 10)));
    FInput->HandleTypedChar(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    AKey = 0;
    AKeyChar = 0;
    return;
  }
  char16_t ch = static_cast<char16_t>(AKeyChar);
  FInput->KeyDown(AKey, ch, ViewerShiftState(AShift));
  // Copied back so that a change the input makes to the character reaches the caller.
  AKeyChar = ch;
}

void THtmlViewerCanvas::DoEnter() {
  TControl::DoEnter();
  if (FInput) FInput->Enter();
}

namespace {

// The viewer owning the viewport that owns the canvas, or null.
TControl* OwningViewer(TComponent* AViewport) {
  // The cast also gives null when the viewport has no owner or one of another type.
  return AViewport ? dynamic_cast<THtmlViewer*>(AViewport->Owner()) : nullptr;
}

}  // namespace

void THtmlViewerCanvas::DragOver(const TDragObject& AData, const TPointF& APoint, TDragOperation& AOperation) {
  TControl::DragOver(AData, APoint, AOperation);
  // The viewer expects its own coordinates, so the point goes through absolute ones.
  if (TControl* v = OwningViewer(Owner())) v->DragOver(AData, v->AbsoluteToLocal(LocalToAbsolute(APoint)), AOperation);
}

void THtmlViewerCanvas::DragDrop(const TDragObject& AData, const TPointF& APoint) {
  TControl::DragDrop(AData, APoint);
  if (TControl* v = OwningViewer(Owner())) v->DragDrop(AData, v->AbsoluteToLocal(LocalToAbsolute(APoint)));
}

void THtmlViewerCanvas::DoExit() {
  // The reverse of DoEnter: the input hears of the loss before the base class handles it.
  if (FInput) FInput->Exit();
  TControl::DoExit();
}

void THtmlViewerCanvas::InputMethodEvent(const std::string& APreedit, const std::string& ACommit) {
  if (FInput) FInput->InputMethodEvent(Utf8ToUtf16(APreedit), Utf8ToUtf16(ACommit));
}

TRectF THtmlViewerCanvas::InputMethodCursorRect() { return FInput ? FInput->GetSelectionRect() : TRectF{}; }

std::u16string THtmlViewerCanvas::InputMethodSurroundingText() {
  if (!FInput) return {};
  // Synced before reading, so the text given out matches the current document and selection.
  FInput->SyncTextService();
  return FInput->TextServiceText();
}

int32_t THtmlViewerCanvas::InputMethodCursorPosition() {
  if (!FInput) return 0;
  FInput->SyncTextService();
  return FInput->TextServiceCaret();
}

int32_t THtmlViewerCanvas::InputMethodAnchorPosition() {
  if (!FInput) return 0;
  // Taken from the selection itself, as an offset into the flat text.
  return FInput->Selection().FlatTextOffsetOf(FInput->Selection().Selection().Anchor);
}
