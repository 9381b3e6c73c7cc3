// A light popup panel inside the form that stacks ribbon buttons as menu items. It opens under
// an opener control or at a point, closes on a click outside it (anywhere in the form's window,
// standard Qt controls included), on running an item or when another menu opens, and nests:
// an item may open another popup menu.
#pragma once

#include <memory>

#include "platform/fmx/zefFmx.Controls.h"

class TCommonCustomForm;
class TFmxFormPressWatch;

class TZefRibbonPopupMenu : public TControl {
 public:
  explicit TZefRibbonPopupMenu(TComponent* AOwner);
  ~TZefRibbonPopupMenu() override;
  const char* ClassName() const override { return "TZefRibbonPopupMenu"; }

  bool AutoClose() const { return FAutoClose; }
  void SetAutoClose(bool AValue) { FAutoClose = AValue; }
  bool CloseOnExecute() const { return FCloseOnExecute; }
  void SetCloseOnExecute(bool AValue) { FCloseOnExecute = AValue; }
  float ItemHeight() const { return FItemHeight; }
  // At least 22.
  void SetItemHeight(float AValue);
  TControl* OpenerControl() const { return FOpenerControl; }
  TCommonCustomForm* HookedForm() const { return FHookedForm; }

  // Opens for an opener at a point in the coordinates of the menu's new parent (its form).
  void OpenFromControl(TControl* AOpener, float ALeft, float ATop);
  // Opens at a point of its parent, without opener and without watching the form.
  void OpenAt(float ALeft, float ATop);
  // Hides the menu; with AClosParentChain also the menu holding its opener, and so on up.
  virtual void CloseMenu(bool ACloseParentChain);
  // Stacks the items and sets the height.
  void UpdateLayout();

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void ChildrenChanged() override;
  void Resized() override;
  void VisibleChanged() override;
  void Paint(TCanvas& ACanvas) override;

 private:
  void CloseChildMenus();
  void CloseOtherMenus();
  void WatchForm(TCommonCustomForm* AForm);
  void UnwatchForm();
  void SetOpener(TControl* AOpener);
  void FormPressed(TMouseButton AButton, TPointF APoint);

  bool FAutoClose = true;
  bool FCloseOnExecute = true;
  TCommonCustomForm* FHookedForm = nullptr;  // free-notified
  float FItemHeight = 28;
  TControl* FOpenerControl = nullptr;  // free-notified
  std::unique_ptr<TFmxFormPressWatch> FPressWatch;
  bool FLayingOut = false;
};
