// Auto-hidden panels: rotated tabs in a strip along one edge of the main site, and the flyout
// that slides out from that edge holding a tab group, resized with a grip on its inner edge.
// Both only report input; the manager decides what is shown and how large it is.
#pragma once

#include <string>
#include <vector>

#include "platform/fmx/zefFmx.Controls.h"
#include "ui/dock/model/zefDockManager.Types.h"

class TzefDockManagerBase;

struct TzefDockAutoHideTab {
  std::string PanelId;
  std::string Caption;
  std::string GroupKey;  // tabs with the same key came from the same tab group
  TRectF Rect;           // set by the strip's layout
};

class TzefDockAutoHideStrip : public TControl {
 public:
  TzefDockAutoHideStrip(TComponent* AOwner, TzefDockManagerBase* AManager, TzefDockPosition ASide);
  const char* ClassName() const override { return "TzefDockAutoHideStrip"; }
  TzefDockPosition Side() const { return FSide; }
  const std::vector<TzefDockAutoHideTab>& Tabs() const { return FTabs; }
  void SetTabs(const std::vector<TzefDockAutoHideTab>& ATabs);
  void SetActivePanel(const std::string& APanelId);
  int32_t TabAt(TPointF APoint) const;
  TRectF TabRectOf(const std::string& APanelId) const;

 protected:
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void MouseMove(TShiftState AShift, float X, float Y) override;
  void DoMouseLeave() override;
  void Paint(TCanvas& ACanvas) override;
  void Resized() override;

 private:
  bool Vertical() const { return FSide == dkLeft || FSide == dkRight; }
  void LayoutTabs();
  TzefDockManagerBase* FManager;  // outlives every docking control
  TzefDockPosition FSide;
  std::vector<TzefDockAutoHideTab> FTabs;
  int32_t FHoverIndex = -1;
  std::string FActivePanel;
};

class TzefDockFlyout : public TControl {
 public:
  TzefDockFlyout(TComponent* AOwner, TzefDockManagerBase* AManager);
  const char* ClassName() const override { return "TzefDockFlyout"; }
  TzefDockPosition Side() const { return FSide; }
  void SetSide(TzefDockPosition ASide) { FSide = ASide; }
  // The local rectangle without the 5-pixel grip on the inner edge.
  TRectF ContentRect() const;
  TRectF GripRect() const;
  bool IsResizing() const { return FResizing; }

 protected:
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void MouseMove(TShiftState AShift, float X, float Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void Paint(TCanvas& ACanvas) override;

 private:
  bool Vertical() const { return FSide == dkLeft || FSide == dkRight; }
  TzefDockManagerBase* FManager;  // outlives every docking control
  TzefDockPosition FSide = dkLeft;
  bool FResizing = false;
  TPointF FResizeStart;
  float FResizeStartSize = 0;
};
