// The ribbon's command button: small (24 high) or large (84 high) layout, glyph or image-list
// image, one-line or wrapped caption, badge pill, check bar in menus, and an optional
// drop-down control (usually a popup menu) that it opens under itself, as a split button whose
// main part runs the menu's first item. Its command is the control's ordinary click: OnClick
// with the command in TagString. The unit also holds the caption routines ("|" is a forced line
// break, two-line wrapping) that groups, menu buttons and the Mac presentation share.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fmx/zefFmx.Controls.h"
#include "platform/fmx/zefFmx.ImageList.h"
#include "ui/ribbon/zefRibbon.Types.h"

class TZefRibbon;
class TZefRibbonGroup;
class TZefRibbonPopupMenu;
class TZefRibbonQuickAccessBar;
class TCommonCustomForm;

class TZefRibbonButton : public TControl {
 public:
  explicit TZefRibbonButton(TComponent* AOwner);
  ~TZefRibbonButton() override;
  const char* ClassName() const override { return "TZefRibbonButton"; }

  const std::string& Badge() const { return FBadge; }
  void SetBadge(const std::string& AValue);
  TAlphaColor ButtonColor() const { return FButtonColor; }
  void SetButtonColor(TAlphaColor AValue);
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& AValue);
  bool Checked() const { return FChecked; }
  void SetChecked(bool AValue);
  TControl* DropDownControl() const { return FDropDownControl; }
  void SetDropDownControl(TControl* AValue);
  bool SplitButton() const { return FSplitButton; }
  void SetSplitButton(bool AValue) { FSplitButton = AValue; }
  float DropDownWidth() const { return FDropDownWidth; }
  void SetDropDownWidth(float AValue);
  const std::string& Glyph() const { return FGlyph; }
  void SetGlyph(const std::string& AValue);
  TAlphaColor GlyphAccentColor() const { return FGlyphAccentColor; }
  void SetGlyphAccentColor(TAlphaColor AValue);
  TAlphaColor GlyphColor() const { return FGlyphColor; }
  void SetGlyphColor(TAlphaColor AValue);
  TImageIndex ImageIndex() const { return FImageIndex; }
  void SetImageIndex(TImageIndex AValue);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* AValue);
  TImageIndex LargeImageIndex() const { return FLargeImageIndex; }
  void SetLargeImageIndex(TImageIndex AValue);
  TCustomImageList* LargeImages() const { return FLargeImages; }
  void SetLargeImages(TCustomImageList* AValue);
  float LargeWidth() const { return FLargeWidth; }
  void SetLargeWidth(float AValue);
  TZefRibbonButtonWidthMode LargeWidthMode() const { return FLargeWidthMode; }
  void SetLargeWidthMode(TZefRibbonButtonWidthMode AValue);
  TZefRibbonButtonLayout Layout() const { return FLayout; }
  void SetLayout(TZefRibbonButtonLayout AValue);
  bool ShowCaption() const { return FShowCaption; }
  void SetShowCaption(bool AValue);
  // Raised just before a drop-down is placed and shown.
  std::function<void(TControl*)> OnDropDownOpening;
  // The width stored by older layouts as "LargePreferredWidth": > 0 is a manual width.
  void ReadLargePreferredWidth(float AValue);

  // Metrics; the menu button overrides them.
  virtual float LargeCaptionGap() const;
  virtual float LargeLeftPadding() const;
  virtual float LargeRightPadding() const;
  virtual float CaptionLineFactor() const { return 0.8f; }
  virtual TTextAlign LargeCaptionVertAlign() const { return taCenter; }
  virtual float GlyphSize() const;
  virtual float GlyphScale() const;
  virtual float LargeGlyphOffset() const { return 2; }
  virtual void LargeCaptionRect(TCanvas* ACanvas, bool AHasImage, const TRectF& AGlyphZone,
                                TRectF& ACaptionRect) const;
  virtual float LargeBottomPadding() const;
  virtual bool ClosesMenuOnExecute() const { return FDropDownControl == nullptr; }
  virtual float SmallRightPadding() const;
  virtual float PreferredWidth() const;

  // The glyph bitmap for a logical size (owned by the glyph cache), or null.
  virtual TBitmap* GlyphBitmap(float AWidth, float AHeight) const;
  // The image the Mac menu and toolbar show: image-list image or glyph (not owned), or null.
  virtual const TBitmap* CommandBitmap(float ASize, TAlphaColor ABaseColor, TAlphaColor ACurrentColor) const;

  virtual void OpenDropDown();
  virtual void OpenDropDownFrom(TControl* AOpener);
  // AAnchor in the opener's local coordinates.
  virtual void OpenDropDownAt(TControl* AOpener, const TRectF& AAnchor);
  virtual bool IsInArrowZone(float X, float Y) const;
  virtual void ExecuteSplitMain();
  // For the keyboard, the Mac menu bar and toolbar: the click, or the drop-down.
  virtual void ExecuteCommand(bool AShowDropDown);
  virtual void ExecuteCommandFrom(TControl* AOpener, bool AShowDropDown);
  virtual void ExecuteCommandAt(TControl* AOpener, const TRectF& AAnchor, bool AShowDropDown);

  // Paint state, open to tests.
  bool MouseIsDown() const { return FMouseDown; }
  bool HotArrowZone() const { return FHotArrowZone; }
  // The split line between main part and arrow zone (large: 62 % of the height, rounded).
  TRectF ArrowZoneRect(bool AArrow) const;
  // The button lies in a group whose Compact is on.
  bool InCompactGroup() const;
  bool InQuickAccessBar() const;
  // Set while the button's group shows its small form: its own layout is large and comes back
  // when the group has room again.
  bool FSmallByGroup = false;

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void MouseMove(TShiftState AShift, float X, float Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void DoMouseEnter() override;
  void DoMouseLeave() override;
  void EnabledChanged() override { Repaint(); }
  void VisibleChanged() override;
  void Paint(TCanvas& ACanvas) override;
  // Lays out the container: page, group, quick-access bar or popup menu.
  void RequestLayout();
  bool HasImage() const;
  // The image list and index to draw, tried in the layout's order; false when none.
  bool FindImage(TCustomImageList*& AList, TImageIndex& AIndex) const;
  void DrawBadge(TCanvas& ACanvas, float ARight, float ATop, bool ACentred, float AOpacity) const;
  void RunSplitMain(TControl* AOpener, const TRectF& AAnchor);

 private:
  void SwapNotification(TComponent* AOld, TComponent* ANew);
  std::string FBadge;
  TAlphaColor FButtonColor = 0;
  std::string FCaption;
  bool FChecked = false;
  TControl* FDropDownControl = nullptr;  // free-notified, not owned
  bool FSplitButton = false;
  float FDropDownWidth = 180;
  std::string FGlyph;
  TAlphaColor FGlyphAccentColor = 0;
  TAlphaColor FGlyphColor = 0;
  TImageIndex FImageIndex = -1;
  TCustomImageList* FImages = nullptr;  // free-notified
  TImageIndex FLargeImageIndex = -1;
  TCustomImageList* FLargeImages = nullptr;  // free-notified
  float FLargeWidth = 0;
  TZefRibbonButtonWidthMode FLargeWidthMode = bwmAuto;
  TZefRibbonButtonLayout FLayout = blSmall;
  bool FMouseDown = false;
  bool FHotArrowZone = false;
  bool FShowCaption = true;
};

// ---- Caption routines (captions as stored, "|" included) -----------------------------------

// Every "|" becomes a line feed.
std::string ZefRibbonDisplayCaption(std::string_view ACaption);
// Widest line plus 4 (size > 0 absolute, else the measuring size plus ASizeDelta, at least
// AMinSize when that is > 0); 0 when nothing is measurable.
float ZefRibbonCaptionWidth(std::string_view ACaption, float ASize = 0, float ASizeDelta = 0, float AMinSize = 0);
// Widest word plus 4.
float ZefRibbonLongestWordWidth(std::string_view ACaption, float ASize = 0, float ASizeDelta = 0, float AMinSize = 0);
// Greedy word wrap at AMaxWidth: the number of lines, and the lines on a canvas's font.
int32_t ZefRibbonWrapLineCount(std::string_view ACaption, float AMaxWidth, float ASize = 0, float ASizeDelta = 0,
                               float AMinSize = 0);
std::vector<std::string> ZefRibbonWrapCaption(TCanvas* ACanvas, std::string_view ACaption, float AMaxWidth);
// The first whole width from ALow to AHigh at which the caption wraps into at most AMaxLines.
float ZefRibbonMinWrapWidth(std::string_view ACaption, int32_t AMaxLines, float ALow, float AHigh, float ASize = 0,
                            float ASizeDelta = 0, float AMinSize = 0);
bool ZefRibbonCaptionHasBreakPoint(std::string_view ACaption);
bool ZefRibbonCaptionHasLineBreak(std::string_view ACaption);
void ZefRibbonDrawWrappedCaption(TCanvas* ACanvas, const TRectF& ARect, std::string_view ACaption,
                                 TTextAlign AHorzAlign, TTextAlign AVertAlign, float AOpacity, float ALineFactor);
// The ribbon a control belongs to (parents, a popup menu's opener, then the owners), or null.
TZefRibbon* ZefRibbonFindRibbon(TFmxObject* AControl);
// The first ribbon among the parents only, or null.
TZefRibbon* ZefRibbonParentRibbon(const TFmxObject* AControl);
// The control itself or its first parent that is a popup menu, or null.
TZefRibbonPopupMenu* ZefRibbonFindPopupMenu(TFmxObject* AControl);
bool ZefRibbonInCompactGroup(const TControl* AControl);
// The form a control stands on, or null.
TCommonCustomForm* ZefRibbonOwningForm(TControl* AControl);
// The nearest parent control that does not clip its children, or null.
TControl* ZefRibbonDropDownHost(TControl* AControl);

// ---- Colours and images -------------------------------------------------------------------

TAlphaColor ZefRibbonTextColor(const TZefRibbon* R);
TAlphaColor ZefRibbonMutedTextColor(const TZefRibbon* R);
TAlphaColor ZefRibbonBorderColor(const TZefRibbon* R);
TAlphaColor ZefRibbonResolveGlyphColor(const TZefRibbon* R, const TZefRibbonButton* B);
TAlphaColor ZefRibbonResolveAccentColor(const TZefRibbon* R, const TZefRibbonButton* B);
std::vector<std::string> ZefRibbonGlyphCollections(const TZefRibbon* R, const TZefRibbonButton* B, bool ALarge);
// ceil(text width at 8 pt) + 8.
float ZefRibbonBadgeWidth(std::string_view ABadge);
// Box of the pixels that are not fully transparent (right and bottom exclusive); the whole
// bitmap when none is.
TRectF ZefRibbonOpaqueBounds(const TBitmap& ABitmap);
// The source scaled into the zone, at most AMaxW × AMaxH when those are > 0, centred.
TRectF ZefRibbonFitRect(const TRectF& AZone, const TRectF& ASrc, float AMaxW, float AMaxH);
