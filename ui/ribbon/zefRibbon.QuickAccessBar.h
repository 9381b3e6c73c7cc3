// The row of icon-only ribbon buttons in the ribbon's title area or below its tabs.
#pragma once

#include "platform/fmx/zefFmx.Controls.h"
#include "platform/fmx/zefFmx.ImageList.h"
#include "ui/ribbon/zefRibbon.Seams.h"

// The ribbon finds the bar among its children through IZefRibbonQuickAccessBar and places it.
class TZefRibbonQuickAccessBar : public TControl, public IZefRibbonQuickAccessBar {
 public:
  explicit TZefRibbonQuickAccessBar(TComponent* AOwner);
  ~TZefRibbonQuickAccessBar() override;
  const char* ClassName() const override { return "TZefRibbonQuickAccessBar"; }

  // Fallback image lists of the bar's buttons (free-notified).
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* AValue);
  TCustomImageList* LargeImages() const { return FLargeImages; }
  void SetLargeImages(TCustomImageList* AValue);

  // max(42, 6 + 28 per visible child control).
  float PreferredWidth() override;
  void UpdateLayout() override;

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void ChildrenChanged() override;
  void Paint(TCanvas& ACanvas) override;
  void Resized() override;

 private:
  TCustomImageList* FImages = nullptr;
  TCustomImageList* FLargeImages = nullptr;
  bool FLayingOut = false;
};
