/*
 * Builds the scrolling viewport with its timers, canvas, form side and input, and keeps them in
 * step with the control. A resize closes an open select list, passes the new size to the core and
 * then fits the canvas to the content. Repaint requests go to the canvas, and drags are also
 * offered to the owning viewer.
 */
#include "htmlviewer/viewer/uHtmlViewer.h"

#include <algorithm>

#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"

#include "platform/fmx/zefFmx.Forms.h"

// One hidden ancestor is enough to make the control count as hidden. A control without a form is
// judged by its parents alone.
bool IsViewportShowing(TControl* AControl) {
  if (!AControl) return false;
  for (TControl* c = AControl; c; c = c->ParentControl())
    if (!c->Visible()) return false;
  TCommonCustomForm* form = AControl->ParentForm();
  return !form || form->Visible();
}

THtmlViewerViewport::THtmlViewerViewport(TComponent* AOwner) : TVertScrollBox(AOwner) {
  // Once per process: the scene build's item builders, table solver and nested scenes.
  InstallViewerSceneBuildServices();
  SetUniformPadding(kViewportDefaultPadding);
  for (size_t i = 0; i < FTimers.size(); ++i) {
    auto* timer = new TClockTimer(this);
    timer->SetEnabled(false);
    timer->SetInterval(kViewerTimerIntervalsMs[i]);
    const auto which = static_cast<THtmlViewerTimer>(i);
    // The general handler for each timer; Input later replaces the one for the caret blink.
    timer->OnTimer = [this, which](TClockTimer*) { TimerFired(which); };
    FTimers[i] = timer;
  }
  FCanvas = new THtmlViewerCanvas(this, this);
  FCanvas->SetParent(this);
  CreateFormSide();
  CanvasGeometryChanged();
  // Comes last because the input object attaches itself to the canvas and the caret timer, which
  // must exist by then.
  Input();
}

THtmlViewerViewport::~THtmlViewerViewport() {
  // Marks the teardown first, so that callbacks checking for it hold back, then stops the timers.
  BeginViewportDestroy();
  for (TClockTimer* t : FTimers) t->SetEnabled(false);
}

void THtmlViewerViewport::SetUniformPadding(float AValue) {
  SetPadding({AValue, AValue, AValue, AValue});
  SetViewportPadding({AValue, AValue, AValue, AValue});
}

void THtmlViewerViewport::DragOver(const TDragObject& AData, const TPointF& APoint, TDragOperation& AOperation) {
  TVertScrollBox::DragOver(AData, APoint, AOperation);
  // The point goes through absolute coordinates, since the viewer's origin may differ from the
  // viewport's.
  if (auto* v = dynamic_cast<THtmlViewer*>(Owner()))
    v->DragOver(AData, v->AbsoluteToLocal(LocalToAbsolute(APoint)), AOperation);
}

void THtmlViewerViewport::DragDrop(const TDragObject& AData, const TPointF& APoint) {
  TVertScrollBox::DragDrop(AData, APoint);
  if (auto* v = dynamic_cast<THtmlViewer*>(Owner())) v->DragDrop(AData, v->AbsoluteToLocal(LocalToAbsolute(APoint)));
}

void THtmlViewerViewport::Resized() {
  TVertScrollBox::Resized();
  if (OnResize) OnResize(this);
  // An open list would hang beside the field it belongs to.
  if (FForms && FForms->OpenSelectNodeId() != 0) FForms->CloseSelectPopup(false);
  // The size is stored before the resize is handled, so that the handling works with the new
  // dimensions.
  SetControlSize(Width(), Height());
  HandleResize();
  CanvasGeometryChanged();
}

void THtmlViewerViewport::RequestCanvasRepaint() {
  if (SuspendLiveCanvasRepaint()) return;
  // Form controls are drawn from their live state, which the cached layer bitmaps do not follow.
  if (FormState().ControlCount() > 0) MarkPaintLayersDirty(SceneStructure());
  if (FCanvas)
    FCanvas->Repaint();
  else
    Repaint();
}

void THtmlViewerViewport::CanvasGeometryChanged() {
  if (!FCanvas) return;
  // At least as high as the view, so that a short page's background reaches its bottom.
  FCanvas->SetBounds(0, 0, CanvasWidth(), std::max(CanvasHeight(), Height()));
  ContentChanged();
}

void THtmlViewerViewport::SetTimerEnabled(THtmlViewerTimer ATimer, bool AEnabled) {
  THtmlViewerViewportCore::SetTimerEnabled(ATimer, AEnabled);
  // Copies the state the core settled on rather than the requested one, so the real timer follows
  // the core.
  if (TClockTimer* t = FTimers[static_cast<size_t>(ATimer)]) t->SetEnabled(TimerEnabled(ATimer));
}

bool THtmlViewerViewport::IsShowing() const { return IsViewportShowing(const_cast<THtmlViewerViewport*>(this)); }
