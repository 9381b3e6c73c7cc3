// The strip along the bottom of the main window: three texts, an optional progress indicator, a
// top border in the accent colour, and the bottom resize handle and size grip of a borderless
// window. Colours come from a styler, else from the ribbon, else from its own properties.
#pragma once

#include <memory>
#include <string>

#include "ui/ribbon/zefRibbon.Styler.h"
#include "ui/ribbon/zefRibbon.WindowSupport.h"

class TZefRibbon;

// The ribbon colours that the window chrome takes when no styler is connected.
struct TZefRibbonChromeColors {
  TAlphaColor HeaderColor, BorderColor, TextColor, MutedTextColor, ButtonCheckedColor, ButtonAccentColor,
      SurfaceColor;
};
// The first ribbon among AOwner's components, or null.
TZefRibbon* ZefRibbonFirstRibbonOf(TComponent* AOwner);
// False without a ribbon.
bool ZefRibbonChromeColorsOf(TZefRibbon* ARibbon, TZefRibbonChromeColors& AOut);

// The style source and ribbon link that the status bar and the layout host share: both are
// free-notified by their client, a styler gets the client registered.
class TZefRibbonStyleLink {
 public:
  explicit TZefRibbonStyleLink(TComponent* AClient);
  ~TZefRibbonStyleLink();
  TZefRibbonStyleLink(const TZefRibbonStyleLink&) = delete;
  TZefRibbonStyleLink& operator=(const TZefRibbonStyleLink&) = delete;
  TComponent* StyleManager() const { return FStyleManager; }
  TZefRibbon* Ribbon() const { return FRibbon; }
  TZefRibbonStyler* Styler() const { return dynamic_cast<TZefRibbonStyler*>(FStyleManager); }
  // Both return whether the value changed.
  bool SetStyleManager(TComponent* AValue);
  bool SetRibbon(TZefRibbon* AValue);
  // `Ribbon`, else the first ribbon among the components of the client's owner.
  TZefRibbon* EffectiveRibbon() const;
  // Without a style manager, takes the effective ribbon's styler.
  void AdoptRibbonStyler();
  // A styler registers the client (and tells it its values); anything else is left alone.
  void Connect();
  // The client's Notification: forgets a removed ribbon or style manager.
  void Removed(TComponent* AComponent);
  // Unregisters and forgets both (the client's destructor).
  void Clear();

 private:
  // Watches the ribbon apart from the client: a ribbon that had the client as its style
  // manager drops its link with the client, which must not end the watch.
  class TRibbonWatch : public TComponent {
   public:
    explicit TRibbonWatch(TZefRibbonStyleLink* ALink) : TComponent(nullptr), FLink(ALink) {}

   protected:
    void Notification(TComponent* AComponent, TOperation AOperation) override;

   private:
    TZefRibbonStyleLink* FLink;
  };
  TComponent* FClient;
  TComponent* FStyleManager = nullptr;  // not owned, free-notified
  TZefRibbon* FRibbon = nullptr;        // not owned, watched
  std::unique_ptr<TRibbonWatch> FRibbonWatch;
};

class TZefRibbonStatusBar : public TControl, public IZefRibbonStyleClient {
 public:
  explicit TZefRibbonStatusBar(TComponent* AOwner);
  ~TZefRibbonStatusBar() override;
  const char* ClassName() const override { return "TZefRibbonStatusBar"; }

  void ApplyStyleManagerValues(TZefRibbonStyler* AStyler) override;
  // Places and shows or hides the handles again; the owner calls it after every resize of the
  // window (maximising, restoring and full screen included).
  void RefreshWindowState();

  TAlphaColor AccentColor() const { return FAccentColor; }
  void SetAccentColor(TAlphaColor v);
  TAlphaColor BarColor() const { return FBarColor; }
  // The colour the bar is painted in: the ribbon's header colour without a style manager.
  TAlphaColor PaintedBarColor();
  void SetBarColor(TAlphaColor v) { SetColorField(FBarColor, v); }
  TAlphaColor BorderColor() const { return FBorderColor; }
  void SetBorderColor(TAlphaColor v) { SetColorField(FBorderColor, v); }
  TAlphaColor GripColor() const { return FGripColor; }
  void SetGripColor(TAlphaColor v);
  TAlphaColor MutedTextColor() const { return FMutedTextColor; }
  void SetMutedTextColor(TAlphaColor v) { SetColorField(FMutedTextColor, v); }
  TAlphaColor ProgressBackColor() const { return FProgressBackColor; }
  void SetProgressBackColor(TAlphaColor v) { SetColorField(FProgressBackColor, v); }
  TAlphaColor ProgressFillColor() const { return FProgressFillColor; }
  void SetProgressFillColor(TAlphaColor v) { SetColorField(FProgressFillColor, v); }
  TAlphaColor TextColor() const { return FTextColor; }
  void SetTextColor(TAlphaColor v) { SetColorField(FTextColor, v); }
  TAlphaColor TopBorderColor() const { return FTopBorderColor; }
  void SetTopBorderColor(TAlphaColor v) { SetColorField(FTopBorderColor, v); }

  const std::string& LeftText() const { return FLeftText; }
  void SetLeftText(const std::string& v) { SetTextField(FLeftText, v); }
  const std::string& CenterText() const { return FCenterText; }
  void SetCenterText(const std::string& v) { SetTextField(FCenterText, v); }
  const std::string& RightText() const { return FRightText; }
  void SetRightText(const std::string& v) { SetTextField(FRightText, v); }
  const std::string& ProgressText() const { return FProgressText; }
  void SetProgressText(const std::string& v) { SetTextField(FProgressText, v); }
  bool LeftTextUsesMutedColor() const { return FLeftTextUsesMutedColor; }
  void SetLeftTextUsesMutedColor(bool v);
  bool ProgressVisible() const { return FProgressVisible; }
  void SetProgressVisible(bool v);
  bool EnableFormResize() const { return FEnableFormResize; }
  void SetEnableFormResize(bool v);
  bool ShowSizeGrip() const { return FShowSizeGrip; }
  void SetShowSizeGrip(bool v);

  float ProgressHeight() const { return FProgressHeight; }
  void SetProgressHeight(float v);
  float ProgressMax() const { return FProgressMax; }
  void SetProgressMax(float v);
  float ProgressValue() const { return FProgressValue; }
  void SetProgressValue(float v);
  float ResizeBorderThickness() const { return FResizeBorderThickness; }
  void SetResizeBorderThickness(float v);
  float TopBorderThickness() const { return FTopBorderThickness; }
  void SetTopBorderThickness(float v);

  // Published as "Ribbon": a ribbon that takes the bar as its style manager sets itself here.
  TZefRibbon* Ribbon() const { return FLink.Ribbon(); }
  void SetRibbon(TZefRibbon* ARibbon);
  TComponent* StyleManager() const { return FLink.StyleManager(); }
  void SetStyleManager(TComponent* AStyleManager);

  TZefRibbonResizeHandle* BottomResizeHandle() const { return FBottomResizeHandle; }
  TZefRibbonSizeGripHandle* SizeGripHandle() const { return FSizeGripHandle; }

  // The areas of one paint, in local coordinates (recomputed from the texts, children and size).
  struct TLayoutInfo {
    float GripReserve = 0, RightEdge = 0, ZoneWidth = 0, LeftStart = 10, RightReserve = 0;
    TRectF LeftArea, CenterArea, RightArea, ProgressTextArea, Track;
    float Fraction = 0;
    std::string ProgressLabel;
    // The three texts as drawn: one too wide for its area ends with "…" and starts at its left
    // edge (centred, it would lose both ends).
    std::string LeftShown, CenterShown, RightShown;
    bool CenterCut = false, RightCut = false;
  };
  // Texts are measured at AFontSize, the size the paint's canvas draws them in (by default
  // the canvas's default size).
  TLayoutInfo ComputeLayout() const;
  TLayoutInfo ComputeLayout(float AFontSize) const;

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void ChildrenChanged() override;
  void Paint(TCanvas& ACanvas) override;
  void Resized() override;

 private:
  void SetColorField(TAlphaColor& AField, TAlphaColor v);
  void SetTextField(std::string& AField, const std::string& v);
  void UpdateHandles();
  void RaiseHandles();

  TAlphaColor FAccentColor = 0xFF2D4B73;
  TAlphaColor FBarColor = 0xFFF7F9FB;
  TZefRibbonResizeHandle* FBottomResizeHandle = nullptr;  // child, freed with the bar
  TAlphaColor FBorderColor = 0xFFB7C1CC;
  std::string FCenterText;
  bool FEnableFormResize = true;
  TAlphaColor FGripColor = 0xFF6A7078;
  std::string FLeftText = "Bereit";
  bool FLeftTextUsesMutedColor = false;
  TAlphaColor FMutedTextColor = 0xFF6A7078;
  TAlphaColor FProgressBackColor = 0xFFE7EDF3;
  TAlphaColor FProgressFillColor = 0xFF2D4B73;
  float FProgressHeight = 8;
  float FProgressMax = 100;
  std::string FProgressText;
  float FProgressValue = 0;
  bool FProgressVisible = false;
  float FResizeBorderThickness = 5;
  std::string FRightText;
  bool FShowSizeGrip = true;
  TZefRibbonSizeGripHandle* FSizeGripHandle = nullptr;  // child, freed with the bar
  TAlphaColor FTextColor = 0xFF1F2933;
  TAlphaColor FTopBorderColor = 0xFF2D4B73;
  float FTopBorderThickness = 1;
  bool FRaising = false;
  TZefRibbonStyleLink FLink{this};
};
