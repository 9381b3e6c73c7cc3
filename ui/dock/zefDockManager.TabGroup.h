// The visible form of one tab node: a strip of tabs over a content area showing the active
// panel. Mouse and keys become calls of the manager base; the group never changes the layout.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/fmx/zefFmx.Controls.h"

class TPopupMenu;
class TzefDockManagerBase;
class TzefDockPanel;
class TzefDockTabNode;

enum TzefDockTabDragState { tdsNone, tdsPending, tdsReorder, tdsDock, tdsClose };

// The parent of the panels' content controls, below the strip.
class TzefDockContentHost : public TControl {
 public:
  TzefDockContentHost(TComponent* AOwner, TzefDockManagerBase* AManager);
  const char* ClassName() const override { return "TzefDockContentHost"; }

 protected:
  void Paint(TCanvas& ACanvas) override;

 private:
  TzefDockManagerBase* FManager;  // outlives every docking control
};

class TzefDockTabGroup : public TControl {
 public:
  TzefDockTabGroup(TComponent* AOwner, TzefDockManagerBase* AManager);
  ~TzefDockTabGroup() override;
  const char* ClassName() const override { return "TzefDockTabGroup"; }

  const std::string& GroupId() const { return FGroupId; }
  const std::vector<std::string>& PanelIds() const { return FPanelIds; }
  int32_t ActiveIndex() const { return FActiveIndex; }
  TzefDockContentHost* ContentHost() const { return FContentHost; }
  bool ShowPin() const { return FShowPin; }
  void SetShowPin(bool AValue);
  bool PinIsFlyout() const { return FPinIsFlyout; }
  void SetPinIsFlyout(bool AValue);
  TzefDockTabDragState DragState() const { return FDragState; }

  // Takes the node's id, panels and active index and parents the panels' content.
  void Sync(const TzefDockTabNode& ANode);
  void ThemeChanged();
  void InvalidateTabs();
  // (0, 0, Width, TabHeight) while the header shows, else empty.
  TRectF HeaderRect();
  // Index before which a drop at the local point inserts (only X counts).
  int32_t InsertIndexAt(TPointF APoint);
  TRectF InsertMarkRect(int32_t AIndex);
  void CancelDrag();
  TRectF TabRectOf(const std::string& APanelId);
  TRectF CloseRectOf(const std::string& APanelId);
  TRectF PinRect();
  bool Overflow();
  // Every tab shows its icon alone, its caption as the tooltip: the captions did not fit and
  // every panel of the group has an icon.
  bool IconTabs();
  TRectF OverflowRect();
  int32_t FirstVisible();
  void UpdateCursor(TPointF APoint);

 protected:
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void MouseMove(TShiftState AShift, float X, float Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void KeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) override;
  void DoMouseLeave() override;
  void Paint(TCanvas& ACanvas) override;
  void Resized() override;

 private:
  TzefDockPanel* PanelAt(int32_t AIndex);
  std::string CaptionAt(int32_t AIndex);
  bool CanCloseAt(int32_t AIndex);
  bool HeaderVisible();
  void EnsureTabs();
  void LayoutTabs();
  void LayoutContentHost();
  float MeasureCaption(const std::string& ACaption);
  int32_t TabIndexAt(TPointF APoint);
  bool IsOverClose(int32_t AIndex, TPointF APoint);
  void SetHover(int32_t AIndex, bool AOverClose, bool AOverOverflow);
  void StartDockDrag();
  void PaintTab(TCanvas& ACanvas, int32_t AIndex, bool AActiveGroup);
  void PaintCloseGlyph(TCanvas& ACanvas, const TRectF& ARect, TAlphaColor AColor, bool AHot);
  void PaintPin(TCanvas& ACanvas);
  void ShowOverflowMenu();
  bool ValidIndex(int32_t AIndex) const { return AIndex >= 0 && AIndex < static_cast<int32_t>(FPanelIds.size()); }

  TzefDockManagerBase* FManager;  // outlives every docking control
  std::string FGroupId;
  std::vector<std::string> FPanelIds;
  int32_t FActiveIndex = -1;
  TzefDockContentHost* FContentHost;  // child, freed with the group
  std::vector<TRectF> FTabRects;
  std::vector<TRectF> FCloseRects;
  bool FOverflow = false;
  bool FIconTabs = false;
  TRectF FOverflowRect;
  int32_t FFirstVisible = 0;
  int32_t FHoverIndex = -1;
  bool FHoverClose = false;
  bool FHoverOverflow = false;
  bool FShowPin = false;
  bool FPinIsFlyout = false;
  bool FHoverPin = false;
  int32_t FPressIndex = -1;
  TzefDockTabDragState FDragState = tdsNone;
  TPointF FDownPos;
  std::unique_ptr<TPopupMenu> FPopup;
  bool FTabsValid = false;
};
