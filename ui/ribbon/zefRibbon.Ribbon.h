// The ribbon: caption row with the window title and window buttons, tab row with app button,
// one tab per visible page, help button and collapse chevron, and the page area showing the
// active page. Classic presentation paints all of that; the Mac toolbar presentation paints
// the caption row and leaves the band below to the toolbar companion. Takes its colours from
// its own presets or from a styler, and serves as the title bar of a borderless window.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fmx/zefFmx.Controls.h"
#include "platform/fmx/zefFmx.ImageList.h"
#include "ui/ribbon/zefRibbon.Seams.h"
#include "ui/ribbon/zefRibbon.Styler.h"
#include "ui/ribbon/zefRibbon.Types.h"
#include "ui/ribbon/zefRibbon.WindowSupport.h"

class TZefRibbonPage;
class TZefRibbonPopupMenu;

enum TZefRibbonWindowButton : uint8_t { rwbNone, rwbMinimize, rwbMaximize, rwbClose };
// Set of TZefRibbonWindowButton as bits (1 << value).
using TZefRibbonWindowButtons = uint8_t;
inline constexpr TZefRibbonWindowButtons ZefRibbonWindowButtonBit(TZefRibbonWindowButton AButton) {
  return static_cast<TZefRibbonWindowButtons>(1u << AButton);
}
inline constexpr TZefRibbonWindowButtons ZefRibbonAllWindowButtons =
    ZefRibbonWindowButtonBit(rwbMinimize) | ZefRibbonWindowButtonBit(rwbMaximize) | ZefRibbonWindowButtonBit(rwbClose);

// L = 0.299 R + 0.587 G + 0.114 B of the 8-bit channels.
float ZefRibbonColorLuminance(TAlphaColor AColor);

// Components other than a styler that want the ribbon set when they become its StyleManager
// publish an object property "Ribbon" here (their unit registers it once).
using TZefRibbonObjectSetter = std::function<void(TComponent* AInstance, TComponent* AValue)>;
void ZefRibbonPublishRibbonProperty(const char* AClassName, TZefRibbonObjectSetter ASetter);
// The published "Ribbon" setter of the component's class, or null.
const TZefRibbonObjectSetter* ZefRibbonFindRibbonProperty(const TComponent* AComponent);

class TZefRibbon : public TControl, public IZefRibbonStyleClient, public IZefRibbonRelayout {
 public:
  explicit TZefRibbon(TComponent* AOwner);
  ~TZefRibbon() override;
  const char* ClassName() const override { return "TZefRibbon"; }

  // ---- Pages ----
  TZefRibbonPage* ActivePage() const;
  int32_t PageCount() const { return static_cast<int32_t>(FVisiblePages.size()); }
  // Raises EArgumentOutOfRangeException outside 0..PageCount-1.
  TZefRibbonPage* PageByIndex(int32_t Index) const;
  int32_t ActivePageIndex() const { return FActivePageIndex; }
  void SetActivePageIndex(int32_t AValue);
  // "(N pages)".
  std::string Pages() const;
  void RefreshPages();
  void UpdateLayout() override;
  void Expand() { SetExpanded(true); }
  void Collapse() { SetExpanded(false); }
  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool AValue);
  void ToggleBackstage();
  void ToggleFormMaximize();

  // ---- Presentation ----
  TZefRibbonPresentationMode PresentationMode() const { return FPresentationMode; }
  void SetPresentationMode(TZefRibbonPresentationMode AValue);
  TZefRibbonPresentationMode EffectivePresentationMode() const;
  bool IsMacToolbarPresentation() const;
  TZefRibbonMacTheme MacTheme() const { return FMacTheme; }
  void SetMacTheme(TZefRibbonMacTheme AValue);

  // ---- Texts and buttons ----
  const std::string& Caption() const { return FCaption; }
  void SetCaption(std::string AValue);
  const std::string& AppButtonCaption() const { return FAppButtonCaption; }
  void SetAppButtonCaption(std::string AValue);
  bool AppButtonVisible() const { return FAppButtonVisible; }
  void SetAppButtonVisible(bool AValue);
  bool HelpButtonVisible() const { return FHelpButtonVisible; }
  void SetHelpButtonVisible(bool AValue);
  bool ShowWindowButtons() const { return FShowWindowButtons; }
  void SetShowWindowButtons(bool AValue);
  TZefRibbonWindowButtons WindowButtons() const { return FWindowButtons; }
  void SetWindowButtons(TZefRibbonWindowButtons AValue);
  bool ShowTabImages() const { return FShowTabImages; }
  void SetShowTabImages(bool AValue);
  bool ShowTabShortCutHints() const { return FShowTabShortCutHints; }
  void SetShowTabShortCutHints(bool AValue);
  bool ShowQATBelow() const { return FShowQATBelow; }
  void SetShowQATBelow(bool AValue);
  bool UseAsFormCaption() const { return FUseAsFormCaption; }
  void SetUseAsFormCaption(bool AValue) { FUseAsFormCaption = AValue; }
  bool UseStyleGlyphColors() const { return FUseStyleGlyphColors; }
  void SetUseStyleGlyphColors(bool AValue);
  bool EnableFormResize() const { return FEnableFormResize; }
  void SetEnableFormResize(bool AValue);

  // ---- Sizes ----
  float CaptionHeight() const { return FCaptionHeight; }
  void SetCaptionHeight(float AValue);
  float TabHeight() const { return FTabHeight; }
  void SetTabHeight(float AValue);
  float PageLeftMargin() const { return FPageLeftMargin; }
  void SetPageLeftMargin(float AValue);
  float PageRightMargin() const { return FPageRightMargin; }
  void SetPageRightMargin(float AValue);
  float ResizeBorderThickness() const { return FResizeBorderThickness; }
  void SetResizeBorderThickness(float AValue);

  // ---- Colours and styling ----
  TZefRibbonStyle Style() const { return FStyle; }
  void SetStyle(TZefRibbonStyle AValue);
  // Sets Style and the preset's colours without asking a style manager.
  void ApplyStylePreset(TZefRibbonStyle AStyle);
  TComponent* StyleManager() const { return FStyleManager; }
  void SetStyleManager(TComponent* AValue);
  void ApplyStyleManager();
  void ApplyStyleManagerValues(TZefRibbonStyler* AStyler) override;
  TAlphaColor EffectiveFaceColor() const { return FFaceColor != 0 ? FFaceColor : FSurfaceColor; }
  // HeaderTextColor, else white on a dark header, else TextColor.
  TAlphaColor EffectiveHeaderTextColor() const;
  bool HeaderNeedsContrast() const;
  TAlphaColor EffectiveTabAccentColor() const;
  TAlphaColor StyleGlyphColor() const { return FUseStyleGlyphColors ? FButtonAccentColor : 0; }
  std::vector<std::string> TabGlyphCollections() const;
  static TAlphaColor WindowButtonColor(TZefRibbonWindowButton AButton);
  TAlphaColor HeaderTextColor() const { return FHeaderTextColor; }
  void SetHeaderTextColor(TAlphaColor AValue);

#define ZEF_RIBBON_COLOR(Name) \
  TAlphaColor Name() const { return F##Name; } \
  void Set##Name(TAlphaColor AValue) { SetColorValue(&TZefRibbon::F##Name, &TZefRibbonStyler::Set##Name, AValue); }
  ZEF_RIBBON_COLOR(ButtonAccentColor)
  ZEF_RIBBON_COLOR(BorderColor)
  ZEF_RIBBON_COLOR(ButtonCheckedColor)
  ZEF_RIBBON_COLOR(ButtonColor)
  ZEF_RIBBON_COLOR(ButtonHotColor)
  ZEF_RIBBON_COLOR(ButtonPressedColor)
  ZEF_RIBBON_COLOR(GlyphBaseColor)
  ZEF_RIBBON_COLOR(HeaderColor)
  ZEF_RIBBON_COLOR(MutedTextColor)
  ZEF_RIBBON_COLOR(QATColor)
  ZEF_RIBBON_COLOR(QATButtonAccentColor)
  ZEF_RIBBON_COLOR(QATButtonColor)
  ZEF_RIBBON_COLOR(QATButtonCheckedColor)
  ZEF_RIBBON_COLOR(QATButtonHotColor)
  ZEF_RIBBON_COLOR(QATButtonPressedColor)
  ZEF_RIBBON_COLOR(QATBorderColor)
  ZEF_RIBBON_COLOR(SurfaceColor)
  ZEF_RIBBON_COLOR(FaceColor)
  ZEF_RIBBON_COLOR(TextColor)
#undef ZEF_RIBBON_COLOR
  TAlphaColor GlyphColor() const { return FGlyphBaseColor; }
  void SetGlyphColor(TAlphaColor AValue) { SetGlyphBaseColor(AValue); }

  // ---- Companions ----
  // The backstage view (not owned): a control that normally implements IZefRibbonBackstageView.
  TControl* Backstage() const { return FBackstage; }
  void SetBackstage(TControl* AValue);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* AValue);
  TControl* QuickAccessBar() const { return FQuickAccessBar; }
  IZefRibbonMacMenu* MacMenu() const { return FMacMenu; }
  IZefRibbonMacToolbar* MacToolbar() const { return FMacToolbar; }
  IZefRibbonMacWindow* MacWindow() const { return FMacWindow; }
  TZefRibbonResizeHandle* ResizeHandle(TZefRibbonResizeEdge AEdge) const;

  // ---- Events ----
  TZefRibbonNotifyEvent OnAppButtonClick;
  TZefRibbonNotifyEvent OnHelpButtonClick;
  const TZefRibbonNotifyEvent& OnAboutClick() const { return FOnAboutClick; }
  void SetOnAboutClick(TZefRibbonNotifyEvent AEvent);
  const TZefRibbonMacSectionClickEvent& OnMacSectionClick() const { return FOnMacSectionClick; }
  void SetOnMacSectionClick(TZefRibbonMacSectionClickEvent AEvent);

  // ---- Geometry (ribbon coordinates) ----
  TRectF WindowButtonRect(TZefRibbonWindowButton AButton) const;
  float WindowButtonsExtent() const;
  TZefRibbonWindowButton WindowButtonAt(TPointF P) const;
  float HeaderLeftInset() const;
  TRectF AppButtonRect() const;
  TRectF HelpButtonRect() const;
  TRectF CollapseButtonRect() const;
  TRectF QuickAccessBarRect() const;
  float QuickAccessBarMaxWidth() const;
  TRectF CaptionTextRect() const;
  TRectF PageAreaRect() const;
  float TabWidth(const TZefRibbonPage* APage) const;
  float ShortCutHintWidth(std::string_view AText) const;
  // Empty for a tab that gave way to the overflow chevron.
  TRectF TabRect(int32_t AIndex) const;
  // The rectangles of the tabs shown in the row, in page order (ShownTabCount of them).
  std::vector<TRectF> TabRects() const;
  // 1 when a visible quick-access bar sits in the caption row, else 0.
  float QuickAccessRowOffset() const;
  // Caption row plus tab row (plus the QAT row below the tabs).
  float HeaderHeight() const;
  // The height the presentation asks for now.
  float TargetHeight() const;
  bool IsHeaderDragArea(TPointF P) const;
  TCommonCustomForm* HostForm() const;
  bool NativeTitleBarActive() const;
  int32_t HotPageIndex() const { return FHotPageIndex; }
  TZefRibbonWindowButton HotWindowButton() const { return FHotWindowButton; }
  TZefRibbonWindowButton PressedWindowButton() const { return FPressedWindowButton; }

  // ---- Tab overflow ----
  // Tabs that do not fit before the help button give way, last first, to a chevron after the
  // last shown tab; its drop-down lists them. With room for all, the row stays as it is.
  int32_t ShownTabCount() const;
  // Where the chevron sits; empty while every tab fits (and in the Mac presentation).
  TRectF TabOverflowRect() const;
  TControl* TabOverflowButton() const { return FTabOverflowButton; }
  // The drop-down, null until it first opens.
  TZefRibbonPopupMenu* TabOverflowMenu() const { return FTabOverflowMenu; }
  bool TabOverflowMenuVisible() const;
  // Opens the drop-down of the hidden tabs, or closes it when open. AFromKeyboard marks a row
  // as current from the start (the active page's, else the first), for Return to take.
  void ToggleTabOverflowMenu(bool AFromKeyboard = false);
  void CloseTabOverflowMenu();
  // The page index of the drop-down's current row, −1 for none; AStep moves it over the
  // enabled rows, wrapping around.
  int32_t TabOverflowCurrent() const { return FTabOverflowCurrent; }
  void MoveTabOverflowCurrent(int32_t AStep);
  // Activates the current row's page and closes the drop-down; false without a current row.
  bool ChooseTabOverflowCurrent();
  // A page's caption, glyph, badge or enabled state changed: the row is placed anew.
  void TabsChanged();

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void ChildrenChanged() override;
  void Paint(TCanvas& ACanvas) override;
  void Resized() override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void MouseMove(TShiftState AShift, float X, float Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void MouseClick(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void DblClick() override;
  void DoMouseLeave() override;

 private:
  void SetColorValue(TAlphaColor TZefRibbon::*AField, void (TZefRibbonStyler::*ASetter)(TAlphaColor),
                     TAlphaColor AValue);
  void DoUpdateLayout(bool AForce);
  void UpdatePresentationHeight();
  void UpdateResizeHandles();
  bool ActivateTabAt(TPointF P);
  void FindCompanionChildren();
  void MacAppButtonClick();
  void PaintWindowButtons(TCanvas& ACanvas);
  void PaintTabs(TCanvas& ACanvas, TAlphaColor T, bool C);
  void PaintChevron(TCanvas& ACanvas, TAlphaColor AColor);
  void PaintText(TCanvas& ACanvas, const TRectF& ARect, std::string_view AText, TAlphaColor AColor);
  // Every visible page's rectangle as if the row had room for all.
  std::vector<TRectF> NaturalTabRects() const;
  float TabRowRight() const;
  void PlaceTabOverflow();
  void MarkTabOverflowCurrent();

  TAlphaColor FButtonAccentColor = 0;
  int32_t FActivePageIndex = 0;
  std::string FAppButtonCaption = "File";
  bool FAppButtonVisible = true;
  TControl* FBackstage = nullptr;
  TAlphaColor FBorderColor = 0, FButtonCheckedColor = 0, FButtonColor = 0, FButtonHotColor = 0,
              FButtonPressedColor = 0;
  std::string FCaption = "zefRibbon";
  float FCaptionHeight = 30;
  float FClassicExpandedHeight = 166;
  bool FEnableFormResize = true;
  bool FExpanded = true;
  float FExpandedHeight = 166;
  TAlphaColor FGlyphBaseColor = 0, FHeaderColor = 0, FHeaderTextColor = 0;
  bool FHeaderNativeMoveHandled = false;
  bool FHeaderDoubleClickHandled = false;
  TPointF FHeaderMouseDownPoint{};
  bool FHelpButtonVisible = true;
  int32_t FHotPageIndex = -1;
  TZefRibbonWindowButton FHotWindowButton = rwbNone;
  TZefRibbonWindowButton FPressedWindowButton = rwbNone;
  TCustomImageList* FImages = nullptr;
  TPointF FLastHeaderClickPoint{};
  uint32_t FLastHeaderClickTime = 0;  // tick count; 0 when no click is pending
  TZefRibbonResizeHandle* FLeftResizeHandle = nullptr;
  bool FMacPresentationApplied = false;
  IZefRibbonMacMenu* FMacMenu = nullptr;
  TZefRibbonMacTheme FMacTheme = rmtSystem;
  IZefRibbonMacToolbar* FMacToolbar = nullptr;
  IZefRibbonMacWindow* FMacWindow = nullptr;
  // The companions as components, taken at creation: compared in free notifications without
  // calling into an object that is being destroyed.
  TComponent* FMacMenuComponent = nullptr;
  TControl* FMacToolbarControl = nullptr;
  TComponent* FMacWindowComponent = nullptr;
  TAlphaColor FMutedTextColor = 0;
  TZefRibbonNotifyEvent FOnAboutClick;
  TZefRibbonMacSectionClickEvent FOnMacSectionClick;
  float FPageLeftMargin = 8, FPageRightMargin = 8;
  TAlphaColor FQATColor = 0, FQATButtonAccentColor = 0, FQATButtonColor = 0, FQATButtonCheckedColor = 0,
              FQATButtonHotColor = 0, FQATButtonPressedColor = 0, FQATBorderColor = 0;
  TControl* FQuickAccessBar = nullptr;
  TZefRibbonPresentationMode FPresentationMode = rpmAuto;
  bool FPresentationUpdateActive = false;
  bool FConstructionActive = true;
  float FResizeBorderThickness = 7;
  TZefRibbonResizeHandle* FRightResizeHandle = nullptr;
  bool FShowQATBelow = false;
  bool FShowTabImages = true;
  bool FShowTabShortCutHints = true;
  bool FShowWindowButtons = false;
  TZefRibbonStyle FStyle = zrsStyle2026White;
  TComponent* FStyleManager = nullptr;
  TAlphaColor FSurfaceColor = 0, FFaceColor = 0;
  float FTabHeight = 28;
  TAlphaColor FTextColor = 0;
  TZefRibbonResizeHandle *FTopLeftResizeHandle = nullptr, *FTopResizeHandle = nullptr,
                         *FTopRightResizeHandle = nullptr;
  bool FUseStyleGlyphColors = false;
  bool FUseAsFormCaption = false;
  std::vector<TZefRibbonPage*> FVisiblePages;
  TControl* FTabOverflowButton = nullptr;        // owned child
  TZefRibbonPopupMenu* FTabOverflowMenu = nullptr;  // owned, free-notified
  std::vector<int32_t> FTabOverflowPages;       // page index of each drop-down row
  int32_t FTabOverflowCurrent = -1;
  std::vector<TFmxObject*> FKnownChildren;  // sorted; tells additions and removals from reordering
  TZefRibbonWindowButtons FWindowButtons = ZefRibbonAllWindowButtons;
  // A header press the window manager could not move: the ribbon moves the form itself.
  bool FManualMoveActive = false;
  TPointF FManualMoveStart{};
  TRectF FManualMoveBounds{};
};
