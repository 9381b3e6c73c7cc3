// The ribbon mirrored into the main window's menu bar for the compact presentation: the
// application and File menus from the backstage, one menu per page with its groups and
// buttons, and a Help menu. The mirror polls every 200 ms and rebuilds only when the shape of
// the ribbon changed; enabled and checked states follow on every tick.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fmx/zefFmx.Menus.h"
#include "ui/ribbon/zefRibbon.Seams.h"

class TClockTimer;
class TCommonCustomForm;
class TZefRibbonButton;
class IZefRibbonCompactCommand;

// What the mirror needs of a backstage view. The ribbon's backstage is read directly; another
// backstage control may implement this.
struct TZefRibbonMacBackstageAction {
  std::string Caption, Glyph;
  bool Enabled = true, Visible = true;
};
struct TZefRibbonMacBackstageSection {
  TZefRibbonBackstageSection* Section = nullptr;
  std::string Caption, Glyph;
  std::vector<TZefRibbonMacBackstageAction> Actions;
};
class IZefRibbonMacMenuBackstage {
 public:
  virtual ~IZefRibbonMacMenuBackstage() = default;
  virtual std::vector<TZefRibbonMacBackstageSection> MacMenuSections() = 0;
  virtual int32_t MacMenuBottomItemCount() = 0;
  virtual bool MacMenuBottomReverseOrder() = 0;
  virtual std::vector<std::string> MacMenuItems() = 0;
  virtual void MacMenuSetActiveIndex(int32_t AIndex) = 0;
  // Runs the action when it is enabled and has a handler.
  virtual void MacMenuRunAction(int32_t ASection, int32_t AAction) = 0;
  // The backstage's item click, when it has one.
  virtual void MacMenuItemClick(int32_t AIndex, const std::string& ACaption) = 0;
};

class TZefRibbonMacMenu : public TComponent, public IZefRibbonMacMenu {
 public:
  explicit TZefRibbonMacMenu(TComponent* AOwner);
  ~TZefRibbonMacMenu() override;
  const char* ClassName() const override { return "TZefRibbonMacMenu"; }

  // IZefRibbonMacMenu
  void SetAppButtonCaption(const std::string& ACaption) override { FAppButtonCaption = ACaption; }
  void SetAppButtonVisible(bool AVisible) override { FAppButtonVisible = AVisible; }
  void SetBackstage(TControl* ABackstage) override;
  void SetHelpButtonVisible(bool AVisible) override { FHelpButtonVisible = AVisible; }
  void SetMacTheme(TZefRibbonMacTheme ATheme) override;
  void SetActive(bool AActive) override;
  void Refresh() override;
  void SetOnAboutClick(TZefRibbonNotifyEvent AEvent) override { FOnAboutClick = std::move(AEvent); }
  void SetOnMacSectionClick(TZefRibbonMacSectionClickEvent AEvent) override { FOnSectionClick = std::move(AEvent); }
  void SetOnAppButtonClick(std::function<void()> AHandler) override { FOnAppButtonClick = std::move(AHandler); }
  void SetOnHelpButtonClick(std::function<void()> AHandler) override { FOnHelpButtonClick = std::move(AHandler); }

  bool Active() const { return FActive; }
  TControl* SourceRoot() const { return FSourceRoot; }
  void SetSourceRoot(TControl* ARoot);
  void Detach();
  bool Attached() const { return FHostForm && FHostMenu; }
  int32_t CommandItemCount() const { return static_cast<int32_t>(FCommandItems.size() + FCompactItems.size()); }
  int32_t TopLevelItemCount() const { return static_cast<int32_t>(FGeneratedTopItems.size()); }
  TMainMenu* HostMenu() const { return FHostMenu; }
  bool NativeMenuSet() const { return FNativeMenuSet; }
  TClockTimer* RefreshTimer() const { return FRefreshTimer; }

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  bool Attach();
  std::string StructureSignature() const;
  void Rebuild();
  void HandOver();
  void UpdateStates();
  TMenuItem* NewItem(TFmxObject* AParent, const std::string& AText, TComponent* AOwner = nullptr);
  TMenuItem* NewTopItem(const std::string& AText);
  void SetGlyph(TMenuItem* AItem, const std::string& AGlyph);
  void AddButtonItem(TFmxObject* AParent, TComponent* AOwner, TZefRibbonButton* AButton, int32_t ALevel);
  void Watch(TComponent* AComponent);
  void SectionClick(TMenuItem* AItem);
  void FreeGenerated();
  // The backstage as the mirror reads it, or null.
  IZefRibbonMacMenuBackstage* BackstageOf() const;

  bool FActive = false;
  std::string FAppButtonCaption;
  bool FAppButtonVisible = true;
  TControl* FBackstage = nullptr;  // free-notified
  std::unique_ptr<IZefRibbonMacMenuBackstage> FBackstageReader;  // over a TZefRibbonBackstage
  std::map<TMenuItem*, int32_t> FBackstageItems;
  std::map<TMenuItem*, std::pair<int32_t, int32_t>> FActionItems;
  std::map<TMenuItem*, TZefRibbonButton*> FCommandItems;
  std::map<TMenuItem*, TControl*> FCompactItems;  // the group that is the compact command
  std::vector<TMenuItem*> FGeneratedTopItems;
  std::set<TComponent*> FWatched;  // buttons and compact groups, free-notified
  bool FHelpButtonVisible = true;
  TCommonCustomForm* FHostForm = nullptr;  // free-notified
  TMainMenu* FHostMenu = nullptr;          // free-notified
  TFmxObject* FMenuHolder = nullptr;
  TZefRibbonNotifyEvent FOnAboutClick;
  std::function<void()> FOnAppButtonClick;
  std::function<void()> FOnHelpButtonClick;
  TZefRibbonMacSectionClickEvent FOnSectionClick;
  TMainMenu* FOwnedMenu = nullptr;
  TClockTimer* FRefreshTimer = nullptr;  // owned
  bool FNativeMenuSet = false;
  TControl* FSourceRoot = nullptr;  // free-notified
  std::string FStructureSignature;
  TZefRibbonMacTheme FTheme = rmtSystem;
};

// Hand-overs of any mirror to the menu bar since start.
extern int32_t ZefRibbonMacMenuSetCount;
// What the last verification found.
extern std::string ZefRibbonMacMenuDiagnostics;

std::string ZefRibbonMacMenuCaption(std::string_view S);
// Command plus comma (4284) for the settings captions, else 0.
TShortCut ZefRibbonMacSettingsShortCut(std::string_view ACaption);
bool ZefRibbonMacIsGermanFileCaption(std::string_view ACaption);
IZefRibbonMacMenu* ZefRibbonCreateMacMenu(TZefRibbon* ARibbon);
