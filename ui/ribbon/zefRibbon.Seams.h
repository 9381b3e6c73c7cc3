// How the ribbon reaches its companions that live in other units: the quick-access bar, the
// backstage view, the Mac menu-bar mirror, the Mac toolbar presentation and the Mac window
// integration. The ribbon works without any of them; each companion unit implements its
// interface here and, for the three the ribbon creates itself, registers a factory once.
#pragma once

#include <functional>
#include <string>

#include "ui/ribbon/zefRibbon.Types.h"

class TComponent;
class TControl;
class TZefRibbon;
class TZefRibbonPage;
class TZefRibbonBackstageSection;

// TObject-style notification without arguments beyond the sender.
using TZefRibbonNotifyEvent = std::function<void(TComponent* ASender)>;
// A backstage section chosen from the Mac menu bar; set AHandled to keep the default away.
using TZefRibbonMacSectionClickEvent =
    std::function<void(TComponent* ASender, TZefRibbonBackstageSection* ASection, bool& AHandled)>;

// The quick-access bar: a child control of the ribbon that also implements this. The ribbon
// finds it among its children and places it.
class IZefRibbonQuickAccessBar {
 public:
  virtual ~IZefRibbonQuickAccessBar() = default;
  // Width that shows all its buttons.
  virtual float PreferredWidth() = 0;
  virtual void UpdateLayout() = 0;
};

// The backstage view: a control (normally on the form) that also implements this. The ribbon
// shows, hides and parents it; the view lays itself out.
class IZefRibbonBackstageView {
 public:
  virtual ~IZefRibbonBackstageView() = default;
  virtual void UpdateLayout() = 0;
};

// The Mac menu-bar mirror: owned by the ribbon (a TComponent with the ribbon as owner).
class IZefRibbonMacMenu {
 public:
  virtual ~IZefRibbonMacMenu() = default;
  virtual void SetAppButtonCaption(const std::string& ACaption) = 0;
  virtual void SetAppButtonVisible(bool AVisible) = 0;
  virtual void SetBackstage(TControl* ABackstage) = 0;
  virtual void SetHelpButtonVisible(bool AVisible) = 0;
  virtual void SetMacTheme(TZefRibbonMacTheme ATheme) = 0;
  virtual void SetActive(bool AActive) = 0;
  // Rebuilds the menus from the ribbon (after a caption change).
  virtual void Refresh() = 0;
  virtual void SetOnAboutClick(TZefRibbonNotifyEvent AEvent) = 0;
  virtual void SetOnMacSectionClick(TZefRibbonMacSectionClickEvent AEvent) = 0;
  // The ribbon's handlers for the app and help entries of the menu.
  virtual void SetOnAppButtonClick(std::function<void()> AHandler) = 0;
  virtual void SetOnHelpButtonClick(std::function<void()> AHandler) = 0;
};

// The Mac toolbar presentation: a hidden child control of the ribbon that shows the active
// page's commands in the band below the caption row.
class IZefRibbonMacToolbar {
 public:
  virtual ~IZefRibbonMacToolbar() = default;
  virtual TControl* Control() = 0;
  virtual void SetMacTheme(TZefRibbonMacTheme ATheme) = 0;
  virtual void SetSourcePage(TZefRibbonPage* APage) = 0;
};

// The Mac window integration: owned by the ribbon (a TComponent with the ribbon as owner).
class IZefRibbonMacWindow {
 public:
  virtual ~IZefRibbonMacWindow() = default;
  virtual void SetTitle(const std::string& ATitle) = 0;
  virtual void SetResizable(bool AResizable) = 0;
  virtual void SetNativeButtons(bool AClose, bool AMinimize, bool AZoom) = 0;
  virtual void SetActive(bool AActive) = 0;
  // The native title bar is shown (the ribbon then paints neither title nor window buttons).
  virtual bool NativeTitleBarActive() = 0;
};

// Factories of the companions a ribbon creates in its constructor. Each returns a component
// owned by the ribbon (the toolbar also parented to it) that implements the interface, or null.
// Empty factories leave the ribbon without that companion.
struct TZefRibbonCompanionFactories {
  std::function<IZefRibbonMacMenu*(TZefRibbon* ARibbon)> MacMenu;
  std::function<IZefRibbonMacToolbar*(TZefRibbon* ARibbon)> MacToolbar;
  std::function<IZefRibbonMacWindow*(TZefRibbon* ARibbon)> MacWindow;
};
// The process-wide factories; companion units fill their member once at start.
TZefRibbonCompanionFactories& ZefRibbonCompanionFactories();
