/*
 * Builds the real window a floated panel group lives in, and the translucent ghost that can mark a
 * landing place during a drag. The floating window fills itself with a site host and passes close
 * and activation events on through its callbacks. A user's close is turned down and reported;
 * ForceClose is the way past that. The ghost window leaves its drawing to a client-aligned view,
 * which reads the theme at each paint.
 */
#include "ui/dock/zefDockManager.FloatingWindow.h"

#include "platform/rtl/zefRtl.Math.h"
#include "ui/dock/zefDockManager.Base.h"
#include "ui/dock/zefDockManager.Site.h"
#include "ui/dock/model/zefDockManager.Theme.h"

namespace {
// Halves go to the even neighbour: 10.5 becomes 10 and 11.5 becomes 12.
int32_t RoundPx(float v) { return static_cast<int32_t>(RoundHalfEven(v)); }
}  // namespace

TzefDockFloatingWindow::TzefDockFloatingWindow(TzefDockManagerBase* AManager, const std::string& ASiteId)
    : TForm(nullptr), FManager(AManager), FSiteId(ASiteId) {
  BorderStyle = TFmxFormBorderStyle::SizeToolWin;
  BorderIcons = biSystemMenu;
  Position = TFormPosition::Designed;
  SetCaption("");
  OnCloseQuery = [this](TCommonCustomForm*, bool& ACanClose) {
    ACanClose = FAllowClose;
    if (!FAllowClose && OnCloseRequest) OnCloseRequest(this);
  };
  OnActivate = [this](TCommonCustomForm*) {
    if (OnActivated) OnActivated(this);
  };
  FHost = new TzefDockSiteHost(this, AManager, ASiteId);
  FHost->SetParent(this);
  FHost->SetAlign(TAlignLayout::Client);
  ApplyTheme();
}

void TzefDockFloatingWindow::ApplyTheme() {
  // The form keeps a copy of the colour, so a theme change shows here after another call.
  Fill = {bkSolid, FManager->Theme().Background()};
  Invalidate();
  FHost->Repaint();
}

void TzefDockFloatingWindow::SetScreenBounds(const TRectF& ARect) {
  // The size is rounded apart from the position: left 10.5 and width 100.5 give 10 and 100, a
  // right edge of 110 and not 111.
  SetBounds(RoundPx(ARect.Left), RoundPx(ARect.Top), RoundPx(ARect.Width()), RoundPx(ARect.Height()));
}

TRectF TzefDockFloatingWindow::ScreenBounds() const {
  return {static_cast<float>(Left()), static_cast<float>(Top()), static_cast<float>(Left() + Width()),
          static_cast<float>(Top() + Height())};
}

void TzefDockFloatingWindow::ForceClose() {
  // Nothing sets this back, so from here on OnCloseQuery agrees to every close.
  FAllowClose = true;
  Hide();
}

TzefDockGhostView::TzefDockGhostView(TComponent* AOwner, TzefDockManagerBase* AManager)
    : TControl(AOwner), FManager(AManager) {
  SetHitTest(false);
}

void TzefDockGhostView::Paint(TCanvas& ACanvas) {
  const TzefDockTheme& t = FManager->Theme();
  const float o = AbsoluteOpacity();
  const TRectF r = LocalRect();
  ACanvas.Fill = {bkSolid, t.PreviewFill()};
  ACanvas.FillRect(r, 4, 4, o);
  ACanvas.Fill = {bkSolid, DockColorWithAlpha(t.Accent(), 176)};
  ACanvas.FillRect({r.Left, r.Top, r.Right, r.Top + t.TabHeight()}, 4, 4, crnTopLeft | crnTopRight, o);
  ACanvas.Stroke = {bkSolid, t.Accent(), 2};
  ACanvas.DrawRectOnEdges({r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, 4, 4, AllCorners, o);
}

TzefDockGhostWindow::TzefDockGhostWindow(TzefDockManagerBase* AManager) : TForm(nullptr) {
  BorderStyle = TFmxFormBorderStyle::None;
  FormStyle = TFormStyle::Popup;
  Transparency = true;
  Position = TFormPosition::Designed;
  FView = new TzefDockGhostView(this, AManager);
  FView->SetParent(this);
  FView->SetAlign(TAlignLayout::Client);
}

void TzefDockGhostWindow::ShowAt(const TRectF& AScreenRect) {
  SetBounds(RoundPx(AScreenRect.Left), RoundPx(AScreenRect.Top), RoundPx(AScreenRect.Width()),
            RoundPx(AScreenRect.Height()));
  // Calls during a drag move a ghost that is already visible without showing it again.
  if (!Visible()) Show();
  FView->Repaint();
}

void TzefDockGhostWindow::HideGhost() {
  if (Visible()) Hide();
}
