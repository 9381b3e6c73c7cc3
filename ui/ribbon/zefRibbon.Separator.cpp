/*
 * Draws one vertical line at half the width, inset 6 at top and bottom, in the parent ribbon's
 * border colour or a fixed grey without a ribbon.
 */
#include "ui/ribbon/zefRibbon.Separator.h"

#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"

TZefRibbonSeparator::TZefRibbonSeparator(TComponent* AOwner) : TControl(AOwner) {
  SetSize(10, 70);
  SetCanFocus(false);
  SetHitTest(false);
}

void TZefRibbonSeparator::Paint(TCanvas& ACanvas) {
  TControl::Paint(ACanvas);
  const TZefRibbon* R = ZefRibbonParentRibbon(this);
  ACanvas.Stroke = {bkSolid, R ? R->BorderColor() : 0xFFB7C1CC, 1};
  ACanvas.DrawLine({Width() / 2, 6}, {Width() / 2, Height() - 6}, AbsoluteOpacity());
}
