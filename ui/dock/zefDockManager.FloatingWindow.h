// Floating windows (a resizable tool window holding a floating site) and the ghost window that
// can follow a drag to show where a floated panel would appear.
#pragma once

#include <functional>
#include <string>

#include "platform/fmx/zefFmx.Forms.h"

class TzefDockManagerBase;
class TzefDockSiteHost;

class TzefDockFloatingWindow : public TForm {
 public:
  // A tool window with only a close box, above the main form, bounds set by the manager.
  TzefDockFloatingWindow(TzefDockManagerBase* AManager, const std::string& ASiteId);
  const char* ClassName() const override { return "TzefDockFloatingWindow"; }
  TzefDockSiteHost* Host() const { return FHost; }
  const std::string& SiteId() const { return FSiteId; }
  void ApplyTheme();
  // Left, top, width and height each rounded to the nearest integer (halves to even).
  void SetScreenBounds(const TRectF& ARect);
  TRectF ScreenBounds() const;
  // Lets the window close and hides it; freeing it is the manager's task.
  void ForceClose();
  // A user's close is refused and reported here; the manager closes the site's panels.
  std::function<void(TzefDockFloatingWindow*)> OnCloseRequest;
  std::function<void(TzefDockFloatingWindow*)> OnActivated;

 private:
  TzefDockManagerBase* FManager;  // outlives its floating windows
  TzefDockSiteHost* FHost;        // child of the window
  std::string FSiteId;
  bool FAllowClose = false;
};

// Paints the ghost: the preview colour with an accent caption band and frame.
class TzefDockGhostView : public TControl {
 public:
  TzefDockGhostView(TComponent* AOwner, TzefDockManagerBase* AManager);
  const char* ClassName() const override { return "TzefDockGhostView"; }

 protected:
  void Paint(TCanvas& ACanvas) override;

 private:
  TzefDockManagerBase* FManager;  // outlives the ghost
};

// A frameless translucent hint window that never takes the focus.
class TzefDockGhostWindow : public TForm {
 public:
  explicit TzefDockGhostWindow(TzefDockManagerBase* AManager);
  const char* ClassName() const override { return "TzefDockGhostWindow"; }
  TzefDockGhostView* View() const { return FView; }
  // Places the window on the rounded rectangle and shows it.
  void ShowAt(const TRectF& AScreenRect);
  void HideGhost();

 private:
  TzefDockGhostView* FView;  // child of the window
};
