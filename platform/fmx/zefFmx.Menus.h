// Popup menus: items with a text, a check mark and a click handler, shown at a screen point.
#pragma once

#include <functional>
#include <string>

#include "platform/fmx/zefFmx.Controls.h"

class TMenuItem : public TFmxObject {
 public:
  explicit TMenuItem(TComponent* AOwner) : TFmxObject(AOwner) {}
  const char* ClassName() const override { return "TMenuItem"; }
  std::string Text;
  bool IsChecked = false;
  bool Enabled = true;
  std::function<void(TMenuItem*)> OnClick;
  void Click() {
    if (OnClick) OnClick(this);
  }
};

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
