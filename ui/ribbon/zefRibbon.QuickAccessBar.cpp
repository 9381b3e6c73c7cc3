/*
 * Lays out a ribbon's quick access buttons in one row and paints the strip behind them. Changed
 * children, a resize or a new image list all lead to UpdateLayout, which first sets the bar's own
 * width and then places the visible ribbon buttons. Setting the width can come back as a resize,
 * so FLayingOut stops the nested call. Both the vertical position and the look of the strip depend
 * on whether the parent ribbon shows the bar below its tabs.
 */
#include "ui/ribbon/zefRibbon.QuickAccessBar.h"

#include <algorithm>

#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"

TZefRibbonQuickAccessBar::TZefRibbonQuickAccessBar(TComponent* AOwner) : TControl(AOwner) { SetSize(90, 28); }

TZefRibbonQuickAccessBar::~TZefRibbonQuickAccessBar() {
  BeginDestroy();
  if (FImages) FImages->RemoveFreeNotification(this);
  if (FLargeImages) FLargeImages->RemoveFreeNotification(this);
}

void TZefRibbonQuickAccessBar::Notification(TComponent* AComponent, TOperation AOperation) {
  TControl::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  if (AComponent == FImages) FImages = nullptr;
  if (AComponent == FLargeImages) FLargeImages = nullptr;
}

void TZefRibbonQuickAccessBar::SetImages(TCustomImageList* AValue) {
  if (AValue == FImages) return;
  // A list that also serves as FLargeImages keeps its notification, because Notification must
  // still clear that field.
  if (FImages && FImages != FLargeImages) FImages->RemoveFreeNotification(this);
  FImages = AValue;
  if (AValue) AValue->FreeNotification(this);
  UpdateLayout();
}

void TZefRibbonQuickAccessBar::SetLargeImages(TCustomImageList* AValue) {
  if (AValue == FLargeImages) return;
  if (FLargeImages && FLargeImages != FImages) FLargeImages->RemoveFreeNotification(this);
  FLargeImages = AValue;
  if (AValue) AValue->FreeNotification(this);
  UpdateLayout();
}

float TZefRibbonQuickAccessBar::PreferredWidth() {
  int32_t n = 0;
  // Counts visible controls of any kind: three give 6 + 84 = 90, one gives 34 and is raised to 42.
  for (int32_t i = 0; i < ChildrenCount(); ++i)
    if (auto* c = dynamic_cast<TControl*>(Children(i)); c && c->Visible()) ++n;
  return std::max(42.0f, 6.0f + 28.0f * static_cast<float>(n));
}

void TZefRibbonQuickAccessBar::UpdateLayout() {
  if (Destroying() || FLayingOut) return;
  FLayingOut = true;
  const TZefRibbon* R = ZefRibbonParentRibbon(this);
  SetWidth(PreferredWidth());
  float x = 3;
  // Beside the title the 24 high buttons are centred, so a bar 28 high gives y = 2.
  const float y = !R || R->ShowQATBelow() ? 2 : std::max(0.0f, (Height() - 24) / 2);
  for (int32_t i = 0; i < ChildrenCount(); ++i) {
    auto* b = dynamic_cast<TZefRibbonButton*>(Children(i));
    if (!b || !b->Visible()) continue;
    // A button that brings its own list keeps it.
    if (!b->Images() && FImages) b->SetImages(FImages);
    b->SetLayout(blSmall);
    b->SetShowCaption(false);
    b->SetBounds(x, y, 24, 24);
    // The button's 24 plus a gap of 4, the same 28 that PreferredWidth counts.
    x += 28;
  }
  FLayingOut = false;
  Repaint();
}

void TZefRibbonQuickAccessBar::ChildrenChanged() {
  TControl::ChildrenChanged();
  UpdateLayout();
}

void TZefRibbonQuickAccessBar::Resized() { UpdateLayout(); }

void TZefRibbonQuickAccessBar::Paint(TCanvas& ACanvas) {
  TControl::Paint(ACanvas);
  const float o = AbsoluteOpacity();
  const TZefRibbon* R = ZefRibbonParentRibbon(this);
  if (R && !R->ShowQATBelow()) {
    ACanvas.Fill = {bkSolid, R->QATColor()};
    ACanvas.FillRect(LocalRect(), 0, 0, o);
    // On a header of the same colour the strip blends in and gets no border.
    if (R->QATColor() == R->HeaderColor()) return;
    ACanvas.Stroke = {bkSolid, R->QATBorderColor(), 1};
    ACanvas.DrawRect(LocalRect(), 4, 4, o);
    return;
  }
  ACanvas.Fill = {bkSolid, R ? R->QATColor() : 0xFFF4F8FC};
  ACanvas.FillRect(LocalRect(), 4, 4, o);
  ACanvas.Stroke = {bkSolid, R ? R->QATBorderColor() : 0xFFB7C1CC, 1};
  ACanvas.DrawRect(LocalRect(), 4, 4, o);
}
