// The control a site's tab groups and splitters are placed in: in the manager for the main
// site, in a floating window or in an inner window.
#pragma once

#include <string>

#include "platform/fmx/zefFmx.Controls.h"

class TzefDockManagerBase;

class TzefDockSiteHost : public TControl {
 public:
  TzefDockSiteHost(TComponent* AOwner, TzefDockManagerBase* AManager, const std::string& ASiteId);
  const char* ClassName() const override { return "TzefDockSiteHost"; }
  const std::string& SiteId() const { return FSiteId; }

 protected:
  void Paint(TCanvas& ACanvas) override;
  // Every resize re-arranges the site.
  void Resized() override;

 private:
  TzefDockManagerBase* FManager;  // outlives every docking control
  std::string FSiteId;
};
