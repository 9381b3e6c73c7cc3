// A captioned box on a ribbon page: large buttons as full-height columns, everything else
// stacked three to a column, separators between them; a caption band at the bottom with an
// optional option button (dialog launcher). It reports the width it needs, and the page hides
// whole groups by collapse priority when they do not fit, or, when it reduces groups, shows
// them in their small form and then as one drop-down button each.
#pragma once

#include <functional>
#include <string>

#include "platform/fmx/zefFmx.Controls.h"
#include "platform/fmx/zefFmx.ImageList.h"

class TZefRibbonMenuButton;
class TZefRibbonPage;
class TZefRibbonPopupMenu;

enum TZefRibbonGroupCaptionAlignment : uint8_t { gcaLeft, gcaCenter, gcaRight };

// The options dialog an option button runs (the dialog template implements it).
class IZefRibbonOptionsDialog {
 public:
  virtual ~IZefRibbonOptionsDialog() = default;
  virtual bool Execute(TControl* ASender) = 0;
};

class TZefRibbonGroup : public TControl {
 public:
  explicit TZefRibbonGroup(TComponent* AOwner);
  ~TZefRibbonGroup() override;
  const char* ClassName() const override { return "TZefRibbonGroup"; }

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& AValue);
  TZefRibbonGroupCaptionAlignment CaptionAlignment() const { return FCaptionAlignment; }
  void SetCaptionAlignment(TZefRibbonGroupCaptionAlignment AValue);
  bool Compact() const { return FCompact; }
  void SetCompact(bool AValue);
  const TBounds& ContentPadding() const { return FContentPadding; }
  void SetContentPadding(const TBounds& AValue);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* AValue);
  TCustomImageList* LargeImages() const { return FLargeImages; }
  void SetLargeImages(TCustomImageList* AValue);
  // Not owned; a component that is also a IZefRibbonOptionsDialog is run by the option button.
  TComponent* OptionsDialog() const { return FOptionsDialog; }
  void SetOptionsDialog(TComponent* AValue);
  bool OptionButtonVisible() const { return FOptionButtonVisible; }
  void SetOptionButtonVisible(bool AValue);
  int32_t PriorityID() const { return FPriorityID; }
  // Negative values become 0.
  void SetPriorityID(int32_t AValue);
  // Raised by the option button when no options dialog is set.
  std::function<void(TControl*)> OnOptionClick;

  // Set by the page while it hides the group for lack of room.
  bool FOverflowHidden = false;
  // Set by a reducing page while the group stands as its drop-down button; the group itself is
  // then hidden with FOverflowHidden.
  bool FCollapsed = false;
  // The group's large buttons laid out small, stacked three to a column (set by the page).
  bool SmallForm() const { return FSmallForm; }
  // The drop-down button that stands for the collapsed group: owned by the group, placed on the
  // page, made on first use with the group's caption and first glyph. Its menu lists the
  // group's visible buttons afresh at every opening.
  TZefRibbonMenuButton* CollapsedButton();
  TZefRibbonMenuButton* CollapsedButtonIfAny() const { return FCollapsedButton; }
  TZefRibbonPopupMenu* CollapsedMenu() const { return FCollapsedMenu; }
  // Lists the group's visible buttons in the collapsed menu anew (also for a menu that opens
  // from elsewhere, as a submenu); nothing while it is open.
  void RefreshCollapsedMenu();

  virtual float PreferredWidth() const;
  virtual void UpdateLayout();
  // PriorityID when it is > 0, else the group's 1-based position on the page.
  int32_t EffectivePriority(int32_t AOrderIndex) const { return FPriorityID > 0 ? FPriorityID : AOrderIndex; }
  TRectF ContentRect() const;
  TRectF OptionButtonRect() const { return {Width() - 14, Height() - 14, Width() - 5, Height() - 2}; }

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void ChildrenChanged() override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void Paint(TCanvas& ACanvas) override;
  void Resized() override;
  // The application showing or hiding the group: the page shares its room again.
  void VisibleChanged() override;
  // Through the page when the group sits on one (it lays this group out too), then repaint.
  void Relayout();

 private:
  friend class TZefRibbonPage;
  void SetSmallForm(bool AValue);
  std::string FCaption;
  TZefRibbonGroupCaptionAlignment FCaptionAlignment = gcaCenter;
  bool FCompact = false;
  TBounds FContentPadding;
  TCustomImageList* FImages = nullptr;       // free-notified
  TCustomImageList* FLargeImages = nullptr;  // free-notified
  TComponent* FOptionsDialog = nullptr;      // free-notified
  bool FOptionButtonVisible = false;
  int32_t FPriorityID = 0;
  bool FLayingOut = false;
  bool FSmallForm = false;
  TZefRibbonMenuButton* FCollapsedButton = nullptr;  // owned (component of the group)
  TZefRibbonPopupMenu* FCollapsedMenu = nullptr;     // owned by the collapsed button
};
