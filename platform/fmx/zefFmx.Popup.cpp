/*
 * Shows a borderless form below a rectangle and reports when it closes. Popup places the form and
 * then shows it; ClosePopup hides it and raises OnClosePopup, which a close of the form itself
 * raises too. Free notifications keep the target and content pointers from outliving their
 * controls.
 */
#include "platform/fmx/zefFmx.Popup.h"

#include <algorithm>
#include <cmath>

#include "platform/fmx/zefFmx.Forms.h"

TPopup::TPopup(TComponent* AOwner) : TFmxObject(AOwner) {
  FForm = new TCommonCustomForm(this);
  FForm->BorderStyle = TFmxFormBorderStyle::None;
  FForm->FormStyle = TFormStyle::Popup;
  FForm->Fill = TBrush{bkSolid, TAlphaColors::White};
  // The window closed from outside (the window manager): tell the opener.
  FForm->OnClose = [this](TCommonCustomForm*, TCloseAction& AAction) {
    // Hiding keeps FForm, so a later Popup can show the same window again.
    AAction = TCloseAction::caHide;
    if (OnClosePopup) OnClosePopup(this);
  };
}

TPopup::~TPopup() {
  BeginDestroy();
  if (FPlacementTarget) FPlacementTarget->RemoveFreeNotification(this);
  if (FContent) FContent->RemoveFreeNotification(this);
  OnClosePopup = nullptr;
}

void TPopup::Notification(TComponent* AComponent, TOperation AOperation) {
  TFmxObject::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  // Separate tests, because one control may be both target and content.
  if (AComponent == FPlacementTarget) FPlacementTarget = nullptr;
  if (AComponent == FContent) FContent = nullptr;
  // With FForm null, Popup, Place and ClosePopup do nothing and IsOpen is false.
  if (AComponent == FForm) FForm = nullptr;
}

void TPopup::SetPopupFormSize(float AWidth, float AHeight) {
  FWidth = std::max(1.0f, AWidth);
  FHeight = std::max(1.0f, AHeight);
  if (FContent) FContent->SetBounds(0, 0, FWidth, FHeight);
  // A closed popup needs no move here, since Popup places it before showing.
  if (IsOpen()) Place();
}

void TPopup::SetPlacementTarget(TControl* ATarget) {
  if (FPlacementTarget == ATarget) return;
  if (FPlacementTarget) FPlacementTarget->RemoveFreeNotification(this);
  FPlacementTarget = ATarget;
  if (FPlacementTarget) FPlacementTarget->FreeNotification(this);
}

void TPopup::SetContent(TControl* AContent) {
  if (FContent && FContent != AContent) FContent->RemoveFreeNotification(this);
  FContent = AContent;
  if (FContent) FContent->FreeNotification(this);
  if (!FContent || !FForm) return;
  FContent->SetParent(FForm);
  FContent->SetBounds(0, 0, FWidth, FHeight);
}

void TPopup::Place() {
  if (!FForm) return;
  // Without a target the rectangle counts as screen coordinates. With one, a Left of 10 and a
  // Bottom of 22 in an unscaled target at screen 300, 200 give 310, 222.
  TPointF at{FPlacementRectangle.Left, FPlacementRectangle.Bottom};
  if (FPlacementTarget) at = FPlacementTarget->LocalToScreen(at);
  FScreenPosition = at;
  // The size is rounded up so a fraction is not cut off: 120.2 becomes 121.
  FForm->SetBounds(static_cast<int32_t>(std::lround(at.X)), static_cast<int32_t>(std::lround(at.Y)),
                   static_cast<int32_t>(std::ceil(FWidth)), static_cast<int32_t>(std::ceil(FHeight)));
}

void TPopup::Popup() {
  if (!FForm) return;
  Place();
  FForm->Show();
}

void TPopup::ClosePopup() {
  if (!IsOpen()) return;
  FForm->Hide();
  if (OnClosePopup) OnClosePopup(this);
}

bool TPopup::IsOpen() const { return FForm && FForm->Visible(); }
