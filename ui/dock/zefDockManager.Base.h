// The operations through which docking controls report user actions. Every control holds its
// manager as this base, so no control unit depends on the manager itself.
#pragma once

#include <string>
#include <vector>

#include "platform/fmx/zefFmx.Controls.h"

class TzefDockTheme;
class TzefDockPanel;
class TzefDockSplitNode;

class TzefDockManagerBase : public TControl {
 public:
  using TControl::TControl;
  const char* ClassName() const override { return "TzefDockManagerBase"; }
  TzefDockTheme& Theme() { return *GetTheme(); }

  // Each operation raises EAbstractError unless a descendant overrides it.
  virtual TzefDockTheme* GetTheme();
  virtual TzefDockPanel* FindPanel(const std::string& AId);
  virtual bool IsActiveGroup(const std::string& AGroupId);
  virtual bool IsDragging();
  virtual void HandleGroupActivate(const std::string& AGroupId);
  virtual void HandleTabActivate(const std::string& APanelId);
  virtual void HandleTabClose(const std::string& APanelId);
  virtual void HandleTabDoubleClick(const std::string& APanelId);
  virtual void HandleTabReorder(const std::string& APanelId, int32_t ANewIndex);
  // Screen positions come from DockPlatform().MouseScreenPos().
  virtual void HandleDragBegin(const std::string& APanelId, TPointF AScreenPos);
  virtual void HandleDragMove(TPointF AScreenPos);
  virtual void HandleDragEnd(TPointF AScreenPos, bool ACancel);
  // The children's lengths in child order; a splitter drags only with one entry per child.
  virtual std::vector<float> HandleSplitterBegin(TzefDockSplitNode* ASplit);
  // ADelta is the travel since the press along the split's axis.
  virtual void HandleSplitterMove(TzefDockSplitNode* ASplit, int32_t AIndex, const std::vector<float>& AStartLengths,
                                  float ADelta);
  virtual void HandleSplitterEnd(TzefDockSplitNode* ASplit);
  virtual void HandleSplitterReset(TzefDockSplitNode* ASplit, int32_t AIndex);
  virtual void HandleSiteResized(const std::string& ASiteId);
  // APanelId is empty when the group has no valid active tab.
  virtual void HandlePinClick(const std::string& AGroupId, const std::string& APanelId);
  // Empty when no strip tab is hovered.
  virtual void HandleAutoHideHover(const std::string& APanelId);
  virtual void HandleAutoHideClick(const std::string& APanelId);
  virtual void HandleFlyoutResize(float ASize);
};
