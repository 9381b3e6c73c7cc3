// A popup: a frameless window the application places under a target control (a drop-down list
// under its field), holding one content control. It does not take the program's modal loop;
// whoever opened it closes it, and OnClosePopup tells when it went.
#pragma once

#include <functional>

#include "platform/fmx/zefFmx.Controls.h"

class TCommonCustomForm;

class TPopup : public TFmxObject {
 public:
  explicit TPopup(TComponent* AOwner);
  ~TPopup() override;
  const char* ClassName() const override { return "TPopup"; }

  // The control the popup opens under, and the rectangle in its local coordinates it opens below.
  TControl* PlacementTarget() const { return FPlacementTarget; }
  // The popup hears when the target goes: a target freed first (a sibling) leaves no stale pointer.
  void SetPlacementTarget(TControl* ATarget);
  const TRectF& PlacementRectangle() const { return FPlacementRectangle; }
  void SetPlacementRectangle(const TRectF& ARect) { FPlacementRectangle = ARect; }
  float Width() const { return FWidth; }
  float Height() const { return FHeight; }
  // The window's client size (the content control fills it).
  void SetPopupFormSize(float AWidth, float AHeight);
  // The control shown inside; the popup's window becomes its parent.
  void SetContent(TControl* AContent);
  TControl* Content() const { return FContent; }

  void Popup();
  void ClosePopup();
  bool IsOpen() const;
  // The window's screen position as last placed (tests read it).
  TPointF ScreenPosition() const { return FScreenPosition; }
  std::function<void(TPopup*)> OnClosePopup;

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  void Place();
  TCommonCustomForm* FForm = nullptr;  // owned through the component tree
  TControl* FPlacementTarget = nullptr;
  TControl* FContent = nullptr;
  TRectF FPlacementRectangle;
  float FWidth = 0, FHeight = 0;
  TPointF FScreenPosition;
};
