// The toolbar's button: plain, check (optionally in a radio group), split with a drop-down
// arrow, menu, or separator. Its glyph is a vector path in a square view box, an image of an
// image list, or what an OnPaintGlyph handler draws; it paints in the toolbar theme it finds
// along its parent chain and tells the bar the width it wants.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/fmx/zefFmx.Controls.h"
#include "platform/fmx/zefFmx.ImageList.h"
#include "platform/fmx/graphics/zefFmx.TextLayout.h"
#include "ui/toolbar/zefToolBar.Theme.h"

class TPopupMenu;

enum TzefToolButtonStyle : uint8_t { tbsButton, tbsCheck, tbsDropDown, tbsMenu, tbsSeparator };

using TzefToolGlyphPaintEvent =
    std::function<void(TControl* ASender, TCanvas& ACanvas, const TRectF& ARect, TAlphaColor AColor, float AOpacity)>;

class TzefToolButton : public TControl {
 public:
  explicit TzefToolButton(TComponent* AOwner);
  ~TzefToolButton() override;
  const char* ClassName() const override { return "TzefToolButton"; }

  // The theme of the first theme source along the parent chain, else the shared default.
  TzefToolBarTheme& Theme() const;
  float PreferredWidth() const;
  // Fires OnDropDown, then opens DropdownMenu under the button's bottom-left corner and returns
  // when it is closed.
  void ShowDropdown();
  void Click() override;

  TzefToolButtonStyle Style() const { return FStyle; }
  void SetStyle(TzefToolButtonStyle AValue);
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& AValue);
  bool ShowCaption() const { return FShowCaption; }
  void SetShowCaption(bool AValue);
  const std::string& GlyphPath() const { return FGlyphPath; }
  // Text that cannot be parsed leaves the button without a path glyph, without an error.
  void SetGlyphPath(const std::string& AValue);
  float GlyphViewBox() const { return FGlyphViewBox; }
  void SetGlyphViewBox(float AValue);
  bool GlyphStroke() const { return FGlyphStroke; }
  void SetGlyphStroke(bool AValue);
  float GlyphStrokeWidth() const { return FGlyphStrokeWidth; }
  void SetGlyphStrokeWidth(float AValue);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* AValue);
  TImageIndex ImageIndex() const { return FImageIndex; }
  void SetImageIndex(TImageIndex AValue);
  bool Down() const { return FDown; }
  void SetDown(bool AValue);
  int32_t GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int32_t AValue) { FGroupIndex = AValue; }
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool AValue) { FAllowAllUp = AValue; }
  TPopupMenu* DropdownMenu() const { return FDropdownMenu; }
  void SetDropdownMenu(TPopupMenu* AValue);
  const TzefToolGlyphPaintEvent& OnPaintGlyph() const { return FOnPaintGlyph; }
  void SetOnPaintGlyph(TzefToolGlyphPaintEvent AValue);

  // Fired before the drop-down menu opens.
  std::function<void(TControl*)> OnDropDown;

  bool HasGlyph() const;
  bool HasCaption() const;
  bool HasArrow() const;
  // The drop-down arrow's part of the button: its right 13 units.
  TRectF ArrowRect() const;

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void MouseMove(TShiftState AShift, float X, float Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void DoMouseEnter() override;
  void DoMouseLeave() override;
  void Paint(TCanvas& ACanvas) override;
  void EnabledChanged() override;
  void VisibleChanged() override;

 private:
  // The parent re-arranges its buttons and this one repaints.
  void Changed();
  void PrepareCaption(TAlphaColor AColor) const;
  void PaintGlyph(TCanvas& ACanvas, const TRectF& ARect, TAlphaColor AColor, float AOpacity);

  TzefToolButtonStyle FStyle = tbsButton;
  std::string FCaption;
  bool FShowCaption = false;
  std::string FGlyphPath;
  float FGlyphViewBox = 24;
  bool FGlyphStroke = true;
  float FGlyphStrokeWidth = 1.7f;
  TPathData FPath;
  TCustomImageList* FImages = nullptr;  // free-notified: cleared when the list goes
  TImageIndex FImageIndex = -1;
  bool FDown = false;
  int32_t FGroupIndex = 0;
  bool FAllowAllUp = false;
  TPopupMenu* FDropdownMenu = nullptr;  // free-notified: cleared when the menu goes
  bool FHover = false;
  bool FHoverArrow = false;
  bool FPressed = false;
  bool FSuppressClick = false;
  std::unique_ptr<TTextLayout> FTextLayout;
  TzefToolGlyphPaintEvent FOnPaintGlyph;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);  // expires with the button
};
