// The host of a borderless main window: a surface with a 1-pixel border that owns the eight
// window-edge resize handles, keeps them along the edges and in the corners of its form, and
// shows them only while the window may be resized by hand.
#pragma once

#include <array>

#include "ui/ribbon/zefRibbon.StatusBar.h"

class TZefRibbonLayout : public TControl, public IZefRibbonStyleClient {
 public:
  explicit TZefRibbonLayout(TComponent* AOwner);
  ~TZefRibbonLayout() override;
  const char* ClassName() const override { return "TZefRibbonLayout"; }

  void ApplyStyleManagerValues(TZefRibbonStyler* AStyler) override;
  // Places, shows or hides the handles again; the owner calls it after every resize of the form.
  void RefreshWindowState() { PlaceHandles(); }

  TAlphaColor BorderColor() const { return FBorderColor; }
  void SetBorderColor(TAlphaColor v);
  TAlphaColor SurfaceColor() const { return FSurfaceColor; }
  void SetSurfaceColor(TAlphaColor v);
  bool EnableFormResize() const { return FEnableFormResize; }
  void SetEnableFormResize(bool v);
  float ResizeBorderThickness() const { return FResizeBorderThickness; }
  void SetResizeBorderThickness(float v);
  // Published as "Ribbon": a ribbon that takes the host as its style manager sets itself here.
  TZefRibbon* Ribbon() const { return FLink.Ribbon(); }
  void SetRibbon(TZefRibbon* ARibbon);
  TComponent* StyleManager() const { return FLink.StyleManager(); }
  void SetStyleManager(TComponent* AStyleManager);

  // In the order left, top, right, bottom, top-left, top-right, bottom-left, bottom-right.
  TZefRibbonResizeHandle* Handle(int32_t AIndex) const { return FHandles[static_cast<size_t>(AIndex)]; }
  static constexpr int32_t HandleCount = 8;

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void ChildrenChanged() override;
  void Paint(TCanvas& ACanvas) override;
  void Resized() override { PlaceHandles(); }

 private:
  void PlaceHandles();

  TAlphaColor FBorderColor = 0xFFD5DDE7;
  bool FEnableFormResize = true;
  float FResizeBorderThickness = 6;
  TAlphaColor FSurfaceColor = 0xFFFFFFFF;
  // Owned by the host (freed with it wherever they are parented).
  std::array<TZefRibbonResizeHandle*, HandleCount> FHandles{};
  bool FPlacing = false;
  TZefRibbonStyleLink FLink{this};
};
