// The bar between two neighbouring children of a split node: paints itself, shows a resize
// cursor and reports press, drag, release and double click to the manager.
#pragma once

#include <vector>

#include "platform/fmx/zefFmx.Controls.h"

class TzefDockManagerBase;
class TzefDockSplitNode;

class TzefDockSplitter : public TControl {
 public:
  TzefDockSplitter(TComponent* AOwner, TzefDockManagerBase* AManager);
  const char* ClassName() const override { return "TzefDockSplitter"; }
  // Binds the bar to the split and the gap after child AIndex.
  void Assign(TzefDockSplitNode* ASplit, int32_t AIndex);
  TzefDockSplitNode* Split() const { return FSplit; }
  int32_t Index() const { return FIndex; }
  bool Dragging() const { return FDragging; }
  bool Hover() const { return FHover; }

 protected:
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void MouseMove(TShiftState AShift, float X, float Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void DoMouseEnter() override;
  void DoMouseLeave() override;
  void Paint(TCanvas& ACanvas) override;

 private:
  bool Vertical() const;
  TzefDockManagerBase* FManager;  // outlives every docking control
  TzefDockSplitNode* FSplit = nullptr;  // the layout's node; the manager re-binds or frees the bar first
  int32_t FIndex = 0;
  bool FHover = false;
  bool FDragging = false;
  TPointF FStartAbsolute;
  std::vector<float> FStartLengths;
};
