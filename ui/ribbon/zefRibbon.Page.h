// One tab of the ribbon: the tab's caption, glyph, image, shortcut badge, order, visibility and
// enabled state, and the content area below the tabs, which is the page control itself. The
// ribbon shows the active page and draws the tabs from these properties.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fmx/zefFmx.Controls.h"

class TClockTimer;
class TZefRibbon;
class TZefRibbonGroup;
class TZefRibbonMenuButton;
class TZefRibbonPopupMenu;

class TZefRibbonPage : public TControl {
 public:
  explicit TZefRibbonPage(TComponent* AOwner);
  ~TZefRibbonPage() override;
  const char* ClassName() const override { return "TZefRibbonPage"; }

  const std::string& Caption() const { return FCaption; }
  void SetCaption(std::string AValue);
  const std::string& Glyph() const { return FGlyph; }
  void SetGlyph(std::string AValue);
  int32_t ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t AValue);
  const std::string& ShortCutHint() const { return FShortCutHint; }
  void SetShortCutHint(std::string AValue);
  bool TabEnabled() const { return FTabEnabled; }
  void SetTabEnabled(bool AValue);
  // Order among the ribbon's tabs; negative values come after the others.
  int32_t TabIndex() const { return FTabIndex; }
  void SetTabIndex(int32_t AValue);
  bool TabVisible() const { return FTabVisible; }
  void SetTabVisible(bool AValue);

  // The first ribbon among the parents, or null.
  TZefRibbon* Ribbon() const;
  // Off: groups that do not fit are hidden by collapse priority. On: in the same order they first
  // take their small form, then become one drop-down button each, and groups that do not fit
  // even so go behind one overflow button at the end, whose menu opens each of them.
  bool ReduceGroups() const { return FReduceGroups; }
  void SetReduceGroups(bool AValue);
  // Lays the content out for the current size.
  void UpdateLayout();
  // Lays out at once when the width changed since the last layout.
  void EnsureLaidOut();
  // 6 plus, per group shown, its preferred width and 2.
  float ContentWidth() const;
  // The page never scrolls: groups that do not fit are hidden by priority instead.
  bool NeedsScrolling() const { return false; }
  void ScrollBy(float ADelta);
  float ScrollOffset() const { return FScrollOffset; }
  // The overflow button of a reducing page (made on first use; shown while groups are behind it),
  // its menu with one submenu per group, and those groups from left to right.
  TZefRibbonMenuButton* OverflowButton() const { return FOverflowButton; }
  TZefRibbonPopupMenu* OverflowMenu() const { return FOverflowMenu; }
  const std::vector<TZefRibbonGroup*>& OverflowGroups() const { return FOverflowGroups; }
  // The one-shot timer of the deferred layout (32 ms, disabled when idle).
  TClockTimer* DeferredLayoutTimer() const { return FDeferredLayoutTimer; }

 protected:
  void Paint(TCanvas& ACanvas) override;
  void ChildrenChanged() override;
  void Resized() override;
  // Repaints the ribbon after a tab property changed.
  void TabChanged();
  float FLastLaidOutHeight = 0;
  float FLastLaidOutWidth = 0;

 private:
  std::string FCaption;
  std::string FGlyph;
  int32_t FImageIndex = -1;
  std::string FShortCutHint;
  bool FTabEnabled = true;
  int32_t FTabIndex = -1;
  bool FTabVisible = true;
  TClockTimer* FDeferredLayoutTimer = nullptr;  // owned (component of the page)
  float FScrollOffset = 0;
  bool FLayingOut = false;
  bool FReduceGroups = false;
  void FillOverflowMenu();
  TZefRibbonMenuButton* FOverflowButton = nullptr;  // owned (component of the page)
  TZefRibbonPopupMenu* FOverflowMenu = nullptr;     // owned by the overflow button
  std::vector<TZefRibbonGroup*> FOverflowGroups;    // children of the page, renewed by every layout
};
