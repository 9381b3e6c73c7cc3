// Menus: items with a text, a check mark, an image, a shortcut and a click handler; popup
// menus shown at a screen point, and a window's main menu built into a Qt menu bar.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/fmx/zefFmx.Controls.h"

class QMenuBar;

// A key with modifier bits, as FireMonkey stores shortcuts: the virtual key in the low byte.
using TShortCut = uint16_t;
inline constexpr TShortCut scCommand = 0x1000, scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
// The portable text of a shortcut ("Ctrl+,"); the Command modifier is Ctrl here. Empty for 0
// and for keys without a name.
std::string FmxShortCutText(TShortCut AShortCut);

class TMenuItem : public TFmxObject {
 public:
  explicit TMenuItem(TComponent* AOwner) : TFmxObject(AOwner), FAlive(std::make_shared<TMenuItem*>(this)) {}
  ~TMenuItem() override { *FAlive = nullptr; }
  const char* ClassName() const override { return "TMenuItem"; }
  // "-" makes a separator.
  std::string Text;
  bool IsChecked = false;
  bool Enabled = true;
  bool Visible = true;
  TShortCut ShortCut = 0;
  std::shared_ptr<TBitmap> Bitmap;
  std::function<void(TMenuItem*)> OnClick;
  void Click() {
    if (OnClick) OnClick(this);
  }
  // Sub-items are the item's TMenuItem children.
  int32_t ItemsCount() const;
  TMenuItem* Items(int32_t AIndex) const;
  // Null once the item is freed: what a native action holds instead of the item.
  std::shared_ptr<TMenuItem*> AliveToken() const { return FAlive; }

 private:
  std::shared_ptr<TMenuItem*> FAlive;
};

// The items of a window's menu bar (its TMenuItem children).
class TMainMenu : public TFmxObject {
 public:
  explicit TMainMenu(TComponent* AOwner) : TFmxObject(AOwner) {}
  const char* ClassName() const override { return "TMainMenu"; }
  int32_t ItemsCount() const;
  TMenuItem* Items(int32_t AIndex) const;
};

// Builds the form's menu bar anew from the TMenuItem children of ARoot (a main menu, or any
// object holding items); null ARoot removes the bar. The bar is the platform's global menu bar
// where there is one; elsewhere it stays hidden and its shortcuts work through the window.
// True when the form holds the bar and every top-level menu has its actions.
bool FmxSetFormMenu(TCommonCustomForm& AForm, TFmxObject* ARoot);
// Brings text-independent states (enabled, checked, visible) of the built actions up to date.
void FmxUpdateFormMenuStates(TCommonCustomForm& AForm);
// The form's menu bar, or null (for checks and tests).
QMenuBar* FmxFormMenuBar(TCommonCustomForm& AForm);

class TPopupMenu : public TFmxObject {
 public:
  explicit TPopupMenu(TComponent* AOwner) : TFmxObject(AOwner) {}
  const char* ClassName() const override { return "TPopupMenu"; }
  // Items are the menu's children; Clear frees them.
  int32_t ItemsCount() const;
  TMenuItem* Items(int32_t AIndex) const;
  TMenuItem* AddItem(std::string AText);
  void Clear();
  // Shows the menu at the screen point and returns once it is closed, after the chosen item's
  // OnClick has run.
  void Popup(float X, float Y);
  // Runs while the menu is open, before the user chooses (tests pick an item here).
  static std::function<void()> OnMenuShown;
};
