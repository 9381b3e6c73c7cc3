/*
 * Paints the theme's background behind a site's docked controls and reports each resize to the
 * manager by site id.
 */
#include "ui/dock/zefDockManager.Site.h"

#include "ui/dock/zefDockManager.Base.h"
#include "ui/dock/model/zefDockManager.Theme.h"

TzefDockSiteHost::TzefDockSiteHost(TComponent* AOwner, TzefDockManagerBase* AManager, const std::string& ASiteId)
    : TControl(AOwner), FManager(AManager), FSiteId(ASiteId) {
  // Clicks on empty areas fall through to what lies behind.
  SetHitTest(false);
  // Keeps children larger than a shrunken site from painting beyond its edges.
  SetClipChildren(true);
}

void TzefDockSiteHost::Paint(TCanvas& ACanvas) {
  ACanvas.Fill = {bkSolid, FManager->Theme().Background()};
  ACanvas.FillRect(LocalRect(), 0, 0, AbsoluteOpacity());
}

void TzefDockSiteHost::Resized() {
  TControl::Resized();
  FManager->HandleSiteResized(FSiteId);
}
