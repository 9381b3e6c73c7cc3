// The backstage: the full-window file page that the ribbon's application button opens. A menu
// column with a back button, menu items (some anchored to the bottom) and an optional bottom
// button, and a content area to the right. Each item names a child section (shown only while
// its item is active) or, without sections, one line of Items. Sections carry action tiles.
// In the ribbon's Mac presentation the column is a sidebar with rounded selection pills in the
// Mac palette, below the title bar when the window's native chrome is active.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/fmx/zefFmx.Controls.h"
#include "ui/ribbon/zefRibbon.MacTheme.h"
#include "ui/ribbon/zefRibbon.Seams.h"

class TZefRibbonBackstageSection;

enum TZefRibbonBackstageBottomButtonMode : uint8_t { bbmClose, bbmExit };

using TZefRibbonBackstageItemClickEvent =
    std::function<void(TComponent* ASender, int32_t AItemIndex, const std::string& AItemText)>;

// What the backstage needs of the ribbon that presents it in the Mac style.
struct TZefRibbonBackstagePresenter {
  TComponent* Ribbon = nullptr;
  TZefRibbonMacTheme MacTheme = rmtSystem;
  float TitleInset = 0;  // the caption height while the native title bar is active, else 0
};

class TZefRibbonBackstage : public TControl, public IZefRibbonBackstageView {
 public:
  explicit TZefRibbonBackstage(TComponent* AOwner);
  ~TZefRibbonBackstage() override;
  const char* ClassName() const override { return "TZefRibbonBackstage"; }

  int32_t ActiveIndex() const { return FActiveIndex; }
  void SetActiveIndex(int32_t AValue);
  TZefRibbonBackstageBottomButtonMode BottomButtonMode() const { return FBottomButtonMode; }
  void SetBottomButtonMode(TZefRibbonBackstageBottomButtonMode AValue);
  int32_t BottomMenuItemCount() const { return FBottomMenuItemCount; }
  void SetBottomMenuItemCount(int32_t AValue);
  bool BottomMenuReverseOrder() const { return FBottomMenuReverseOrder; }
  void SetBottomMenuReverseOrder(bool AValue);
  bool BottomButtonSeparator() const { return FBottomButtonSeparator; }
  void SetBottomButtonSeparator(bool AValue);
  bool BottomButtonVisible() const { return FBottomButtonVisible; }
  void SetBottomButtonVisible(bool AValue);
  // The item captions while there are no sections.
  const std::vector<std::string>& Items() const { return FItems; }
  void SetItems(std::vector<std::string> AItems);
  void AddItem(const std::string& AItem);
  float MenuWidth() const { return FMenuWidth; }
  void SetMenuWidth(float AValue);
  TZefRibbonBackstageItemClickEvent OnItemClick;

  TRectF BackButtonRect() const;
  // Any index yields a rectangle.
  TRectF ItemRect(int32_t AIndex) const;
  TRectF BottomButtonRect() const;
  TRectF ContentRect() const;
  bool MacStyleActive() const;
  float MacTitleInset() const;
  // Places the sections and repaints.
  void UpdateLayout() override;

  int32_t ItemCount() const;
  // The i-th section child (counting sections only), or null.
  TZefRibbonBackstageSection* SectionAt(int32_t AIndex) const;
  std::string ItemCaption(int32_t AIndex) const;
  std::string ItemGlyph(int32_t AIndex) const;
  std::string BottomButtonCaption() const;
  int32_t HotIndex() const { return FHotIndex; }
  bool BackButtonHot() const { return FBackButtonHot; }
  bool BottomButtonHot() const { return FBottomButtonHot; }
  // The ribbon that shows this backstage in the Mac presentation; false when there is none.
  bool FindPresenter(TZefRibbonBackstagePresenter& AOut) const;

 protected:
  void ChildrenChanged() override;
  void MouseMove(TShiftState AShift, float X, float Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void DoMouseLeave() override;
  void Paint(TCanvas& ACanvas) override;
  void Resized() override { UpdateLayout(); }
  void VisibleChanged() override { UpdateLayout(); }

 private:
  bool BottomButtonShown() const;
  void ClampActiveIndex();
  void ItemsChanged();
  void PaintClassic(TCanvas& ACanvas);
  void PaintMac(TCanvas& ACanvas, const TZefRibbonBackstagePresenter& APresenter);
  void DrawItemGlyph(TCanvas& ACanvas, int32_t AIndex, const TRectF& ADst, int32_t APixels,
                     const std::vector<std::string>& ACollections, TAlphaColor AAccent, TAlphaColor ABase);

  int32_t FActiveIndex = 0;
  bool FBackButtonHot = false;
  TZefRibbonBackstageBottomButtonMode FBottomButtonMode = bbmClose;
  bool FBottomButtonHot = false;
  bool FBottomButtonVisible = false;
  int32_t FBottomMenuItemCount = 2;
  bool FBottomMenuReverseOrder = false;
  bool FBottomButtonSeparator = false;
  int32_t FHotIndex = -1;
  std::vector<std::string> FItems;
  float FMenuWidth = 220;
  int32_t FUpdatingLayout = 0;
};

// A content page of the backstage, shown while its menu item is active.
class TZefRibbonBackstageSection : public TControl {
 public:
  explicit TZefRibbonBackstageSection(TComponent* AOwner);
  const char* ClassName() const override { return "TZefRibbonBackstageSection"; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& AValue);
  // A glyph name of the ribbon glyph table.
  const std::string& Glyph() const { return FGlyph; }
  void SetGlyph(const std::string& AValue);
  // Vertical scrolling of a section whose children reach below its height: by the mouse
  // wheel, clamped to MaxScrollY(); back to the top whenever the section is shown or hidden.
  float ScrollY() const { return FScrollY; }
  float MaxScrollY() const;
  void ScrollTo(float AY);

 protected:
  void MouseWheel(TShiftState AShift, int32_t AWheelDelta, bool& AHandled) override;
  void Resized() override;
  void VisibleChanged() override;

 private:
  TZefRibbonBackstage* ParentBackstage() const;
  std::string FCaption;
  std::string FGlyph;
  float FScrollY = 0;
  TRectangle* FScrollIndicator = nullptr;  // a child, created on first scroll
};

// A clickable tile on a section: glyph and caption in the tile, heading and description beside.
class TZefRibbonBackstageAction : public TControl {
 public:
  explicit TZefRibbonBackstageAction(TComponent* AOwner);
  const char* ClassName() const override { return "TZefRibbonBackstageAction"; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& AValue) { SetText(FCaption, AValue); }
  const std::string& Description() const { return FDescription; }
  void SetDescription(const std::string& AValue) { SetText(FDescription, AValue); }
  const std::string& Glyph() const { return FGlyph; }
  void SetGlyph(const std::string& AValue) { SetText(FGlyph, AValue); }
  const std::string& Heading() const { return FHeading; }
  void SetHeading(const std::string& AValue) { SetText(FHeading, AValue); }
  TAlphaColor TextColor() const { return FTextColor; }
  void SetTextColor(TAlphaColor AValue);
  float TileWidth() const { return FTileWidth; }
  void SetTileWidth(float AValue);
  bool MouseIsDown() const { return FMouseDown; }
  // The backstage found up the parent chain, or null (a tile borrowed elsewhere).
  TZefRibbonBackstage* OwningBackstage() const;

 protected:
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void DoMouseEnter() override;
  void DoMouseLeave() override;
  void Paint(TCanvas& ACanvas) override;

 private:
  void SetText(std::string& AField, const std::string& AValue);
  std::string FCaption;
  std::string FDescription;
  std::string FGlyph;
  std::string FHeading;
  bool FMouseDown = false;
  float FTileWidth = 184;
  TAlphaColor FTextColor = 0xFF333333;
};
