// A window-like control inside the dock manager for a floated group when floating windows are
// inner: caption bar with title, dock-back and close buttons, a one-pixel frame, eight resize
// zones and a site host for the inner site. It keeps itself inside its parent while dragged and
// raises events; the manager stores the bounds and docks or closes.
#pragma once

#include <functional>
#include <string>

#include "platform/fmx/zefFmx.Controls.h"

class TzefDockManagerBase;
class TzefDockSiteHost;

enum TzefDockInnerHit : uint8_t {
  ihNone, ihCaption, ihDock, ihClose, ihLeft, ihTop, ihRight, ihBottom, ihTopLeft, ihTopRight, ihBottomLeft,
  ihBottomRight
};

class TzefDockInnerWindow : public TControl {
 public:
  static constexpr float kMinWidth = 160;
  static constexpr float kMinHeight = 100;
  static constexpr float kKeepInside = 80;

  TzefDockInnerWindow(TzefDockManagerBase* AManager, const std::string& ASiteId);
  const char* ClassName() const override { return "TzefDockInnerWindow"; }
  TzefDockSiteHost* Host() const { return FHost; }
  const std::string& SiteId() const { return FSiteId; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& AValue);
  bool Active() const { return FActive; }
  void SetActive(bool AValue);
  TzefDockInnerHit Hot() const { return FHot; }

  void ApplyTheme();
  float CaptionHeight();
  TRectF CaptionRect();
  TRectF DockButtonRect();
  TRectF CloseButtonRect();
  TzefDockInnerHit HitAt(TPointF APoint);
  static TCursor CursorFor(TzefDockInnerHit AHit);
  // At least the minimum size, at most the area (not below the minimum), the caption bar kept
  // reachable and 80 pixels kept inside horizontally. An empty area only enforces the minimum.
  static TRectF ClampRect(const TRectF& ARect, const TRectF& AArea, float ACaptionHeight);
  // ClampRect without caption, then shifted fully inside the area.
  static TRectF FitRect(const TRectF& ARect, const TRectF& AArea);
  void ClampToParent();
  bool IsDragging() const { return FDragging; }

  std::function<void(TzefDockInnerWindow*)> OnCloseRequest;
  std::function<void(TzefDockInnerWindow*)> OnDockRequest;
  std::function<void(TzefDockInnerWindow*)> OnActivated;
  std::function<void(TzefDockInnerWindow*)> OnBoundsChanged;

 protected:
  void DblClick() override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void MouseMove(TShiftState AShift, float X, float Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void DoMouseLeave() override;
  void Paint(TCanvas& ACanvas) override;

 private:
  TPointF ToParent(TPointF AAbsolute) const;
  TzefDockManagerBase* FManager;  // outlives every docking control
  TzefDockSiteHost* FHost;        // child, freed with the window
  std::string FSiteId;
  std::string FCaption;
  bool FActive = false;
  TzefDockInnerHit FHot = ihNone;
  TzefDockInnerHit FPressed = ihNone;
  bool FDragging = false;
  TPointF FDragStart;
  TRectF FStartBounds;
};
