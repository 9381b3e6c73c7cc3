#include "platform/fmx/zefFmx.Menus.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include <cmath>
#include <vector>

#include "platform/fmx/zefFmx.Forms.h"

std::function<void()> TPopupMenu::OnMenuShown;

int32_t TPopupMenu::ItemsCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < ChildrenCount(); ++i)
    if (dynamic_cast<TMenuItem*>(Children(i))) ++n;
  return n;
}

TMenuItem* TPopupMenu::Items(int32_t AIndex) const {
  for (int32_t i = 0, n = 0; i < ChildrenCount(); ++i)
    if (auto* m = dynamic_cast<TMenuItem*>(Children(i)); m && n++ == AIndex) return m;
  return nullptr;
}

TMenuItem* TPopupMenu::AddItem(std::string AText) {
  auto* item = new TMenuItem(this);
  item->Text = std::move(AText);
  item->SetParent(this);
  return item;
}

void TPopupMenu::Clear() { DestroyChildren(); }

void TPopupMenu::Popup(float X, float Y) {
  Application().Initialize();
  QMenu menu;
  QAction* chosenAction = nullptr;
  const int32_t n = ItemsCount();
  std::vector<QAction*> actions;
  for (int32_t i = 0; i < n; ++i) {
    TMenuItem* item = Items(i);
    QAction* a = menu.addAction(QString::fromUtf8(item->Text.data(), static_cast<qsizetype>(item->Text.size())));
    a->setCheckable(item->IsChecked);
    a->setChecked(item->IsChecked);
    a->setEnabled(item->Enabled);
    actions.push_back(a);
  }
  if (OnMenuShown) QTimer::singleShot(0, &menu, [] { if (OnMenuShown) OnMenuShown(); });
  chosenAction = menu.exec(QPoint(static_cast<int>(std::lround(X)), static_cast<int>(std::lround(Y))));
  if (!chosenAction) return;
  // The items may have changed while the menu was open: find the chosen one by position.
  for (int32_t i = 0; i < static_cast<int32_t>(actions.size()); ++i)
    if (actions[static_cast<size_t>(i)] == chosenAction) {
      if (TMenuItem* item = Items(i)) item->Click();
      return;
    }
}
