// Layout containers: a flow layout that places its children left to right and wraps them into
// rows, and a vertical scroll box whose content is as wide as the box and as high as its
// children need.
#pragma once

#include "platform/fmx/zefFmx.Controls.h"

// Children in child order, each at its own size, left to right with HorizontalGap between them;
// a child that would pass the right edge starts a new row VerticalGap below the tallest of the
// row before. Hidden children take no place. The layout keeps its own size.
class TFlowLayout : public TControl {
 public:
  using TControl::TControl;
  const char* ClassName() const override { return "TFlowLayout"; }
  float HorizontalGap() const { return FHorizontalGap; }
  void SetHorizontalGap(float v);
  float VerticalGap() const { return FVerticalGap; }
  void SetVerticalGap(float v);
  // The height the children need at the layout's current width.
  float ContentHeight() const { return FContentHeight; }
  void Realign() override;

 private:
  float FHorizontalGap = 0;
  float FVerticalGap = 0;
  float FContentHeight = 0;
};

// A scroll box that only scrolls vertically: aligned children are laid out across its width
// (top-aligned ones stacked in child order), and the scrolled area is as high as the lowest child.
class TVertScrollBox : public TControl {
 public:
  using TControl::TControl;
  const char* ClassName() const override { return "TVertScrollBox"; }
  QWidget* ContentWidget() override;
  // Height of the area the children cover.
  float ContentHeight() const;
  float ViewportPositionY() const;
  void ScrollTo(float Y);
  // Call after a child changed its size by itself, so the scrolled area follows.
  void ContentChanged();
  bool ShowScrollBars() const { return FShowScrollBars; }
  void SetShowScrollBars(bool v);
  void Realign() override;

 protected:
  QWidget* CreateWidget(QWidget* AParent) override;
  void ChildrenChanged() override;
  void Resized() override;

 private:
  void UpdateContentSize();
  QWidget* FContent = nullptr;  // owned by the scroll area
  bool FShowScrollBars = true;
  bool FInRealign = false;
};
