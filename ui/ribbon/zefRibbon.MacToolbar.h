// The compact presentation of the ribbon: the active page's commands as one 52-pixel band below
// the caption row. Commands that do not fit go into an overflow menu, whole groups first (by
// collapse priority), then single commands from the end. The band follows its page by polling
// every 100 ms, so buttons shown, hidden, enabled or renamed by the application show up at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/fmx/zefFmx.Controls.h"
#include "ui/ribbon/zefRibbon.Seams.h"

class TClockTimer;
class TZefRibbonButton;
class TZefRibbonGroup;
class TZefRibbonPage;
class TZefRibbonPopupMenu;
class IZefRibbonCompactCommand;

struct TZefRibbonMacToolbarEntry {
  TZefRibbonButton* Command = nullptr;           // the page's button, or null for a compact entry
  IZefRibbonCompactCommand* Compact = nullptr;  // the group's compact command
  TZefRibbonGroup* Group = nullptr;
  int32_t GroupOrder = 0;
  int32_t Priority = 0;
  bool Overflow = false;
  float Width = 0;
  TRectF CommandRect;
};

class TZefRibbonMacToolbar : public TControl, public IZefRibbonMacToolbar {
 public:
  explicit TZefRibbonMacToolbar(TComponent* AOwner);
  ~TZefRibbonMacToolbar() override;
  const char* ClassName() const override { return "TZefRibbonMacToolbar"; }

  // IZefRibbonMacToolbar
  TControl* Control() override { return this; }
  void SetMacTheme(TZefRibbonMacTheme ATheme) override;
  void SetSourcePage(TZefRibbonPage* APage) override;

  TZefRibbonMacTheme Theme() const { return FTheme; }
  TZefRibbonPage* SourcePage() const { return FSourcePage; }
  // Rebuilds the entries, decides the overflow and lays them out.
  void RefreshCommands();
  int32_t DirectCommandCount() const;
  int32_t OverflowCommandCount() const;
  const std::vector<TZefRibbonMacToolbarEntry>& Entries() const { return FEntries; }
  TRectF OverflowRect() const { return FOverflowRect; }
  // −2 the overflow button, an entry index, or −1 (background).
  int32_t HitTestAt(float X, float Y) const;
  int32_t KeyboardIndex() const { return FKeyboardIndex; }
  int32_t HotIndex() const { return FHotIndex; }
  int32_t PressedIndex() const { return FPressedIndex; }
  TZefRibbonPopupMenu* OverflowMenu() const { return FOverflowMenu; }
  bool OverflowMenuVisible() const;
  void OpenOverflowMenu();
  // 16 + entry widths + 3 each + 9 per group change, over the entries not in overflow.
  float RequiredWidth() const;
  TClockTimer* RefreshTimer() const { return FRefreshTimer; }
  // One tick of the refresh timer.
  void TimerTick();

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void Paint(TCanvas& ACanvas) override;
  void Resized() override;
  void VisibleChanged() override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void MouseMove(TShiftState AShift, float X, float Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void DoMouseLeave() override;
  void DblClick() override;
  void KeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) override;

 private:
  void DropObservations();
  void Observe(TComponent* AComponent);
  float EntryWidth(const TZefRibbonMacToolbarEntry& AEntry) const;
  std::string EntryCaption(const TZefRibbonMacToolbarEntry& AEntry) const;
  void RunEntry(int32_t AIndex, bool AShowDropDown);
  void RefreshOverflowMenu();
  float OverflowMenuWidth() const;
  void CloseOverflowMenu();
  void UpdateTimer();

  TZefRibbonMacTheme FTheme = rmtSystem;
  TZefRibbonPage* FSourcePage = nullptr;  // free-notified
  std::vector<TZefRibbonMacToolbarEntry> FEntries;
  std::vector<TComponent*> FObserved;  // buttons and compact groups, free-notified
  TRectF FOverflowRect;
  TZefRibbonPopupMenu* FOverflowMenu = nullptr;  // owned, free-notified
  // Overflow menu items and what they stand for.
  std::vector<std::pair<TZefRibbonButton*, TZefRibbonButton*>> FPopupCommands;
  std::vector<std::pair<TZefRibbonButton*, TZefRibbonGroup*>> FPopupCompactCommands;
  TClockTimer* FRefreshTimer = nullptr;  // owned
  int32_t FHotIndex = -1;
  int32_t FPressedIndex = -1;
  int32_t FKeyboardIndex = -1;
  TPointF FBackgroundMouseDownPoint;
};

// A caption for the band: display caption, line breaks as spaces, trimmed.
std::string ZefRibbonMacToolbarCaption(std::string_view ACaption);
// Fills the ribbon's factory for the toolbar (the ribbon calls it once).
IZefRibbonMacToolbar* ZefRibbonCreateMacToolbar(TZefRibbon* ARibbon);
