/*
 * Turns trees of TMenuItem children into Qt menus and routes a chosen action back to the item's
 * Click. A form's bar is built by AddItems and lives on beside the items, so its clickable actions
 * reach them through a shared token that turns null when the item is freed; later state changes
 * need FmxUpdateFormMenuStates or a rebuild. A popup is built anew for one showing and finds the
 * chosen item by position. Item indexes count TMenuItem children alone, so other children do not
 * shift them.
 */
#include "platform/fmx/zefFmx.Menus.h"

#include <QAction>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <cmath>
#include <vector>

#include "platform/fmx/zefFmx.Forms.h"

std::function<void()> TPopupMenu::OnMenuShown;

namespace {

template <class T>
int32_t CountItems(const T& AOwner) {
  int32_t n = 0;
  for (int32_t i = 0; i < AOwner.ChildrenCount(); ++i)
    if (dynamic_cast<TMenuItem*>(AOwner.Children(i))) ++n;
  return n;
}

template <class T>
TMenuItem* ItemAt(const T& AOwner, int32_t AIndex) {
  // n advances only on menu items: with the children item, other, item, index 1 yields the third
  // child. A negative or too large index matches nothing and gives null.
  for (int32_t i = 0, n = 0; i < AOwner.ChildrenCount(); ++i)
    if (auto* m = dynamic_cast<TMenuItem*>(AOwner.Children(i)); m && n++ == AIndex) return m;
  return nullptr;
}

// Qt key of a virtual key code, 0 for keys without one.
int QtKeyOf(uint8_t AKey) {
  // Qt's codes for digits and capital letters equal the virtual-key codes, so these pass
  // unchanged.
  if ((AKey >= '0' && AKey <= '9') || (AKey >= 'A' && AKey <= 'Z')) return AKey;
  if (AKey >= vk::F1 && AKey < vk::F1 + 24) return Qt::Key_F1 + (AKey - vk::F1);
  switch (AKey) {
    case 0xBC: return Qt::Key_Comma;
    case 0xBE: return Qt::Key_Period;
    case 0xBD: return Qt::Key_Minus;
    case 0xBB: return Qt::Key_Plus;
    case vk::Return: return Qt::Key_Return;
    case vk::Escape: return Qt::Key_Escape;
    case vk::Space: return Qt::Key_Space;
    case vk::Back: return Qt::Key_Backspace;
    case vk::Tab: return Qt::Key_Tab;
    case vk::Delete: return Qt::Key_Delete;
    case vk::Insert: return Qt::Key_Insert;
    case vk::Home: return Qt::Key_Home;
    case vk::End: return Qt::Key_End;
    case vk::PageUp: return Qt::Key_PageUp;
    case vk::PageDown: return Qt::Key_PageDown;
    case vk::Left: return Qt::Key_Left;
    case vk::Right: return Qt::Key_Right;
    case vk::Up: return Qt::Key_Up;
    case vk::Down: return Qt::Key_Down;
    default: return 0;
  }
}

// 0x3053 is scCommand, scShift and the key 0x53 ('S'), which gives Ctrl+Shift+S. A key without a
// Qt code gives an empty sequence even when modifier bits are set.
QKeySequence KeySequenceOf(TShortCut AShortCut) {
  const int key = QtKeyOf(static_cast<uint8_t>(AShortCut & 0xFF));
  if (key == 0) return {};
  int mods = 0;
  // The Command modifier of the stored shortcuts is Ctrl on this platform layer.
  if (AShortCut & (scCommand | scCtrl)) mods |= Qt::CTRL;
  if (AShortCut & scShift) mods |= Qt::SHIFT;
  if (AShortCut & scAlt) mods |= Qt::ALT;
  return QKeySequence(key | mods);
}

constexpr const char* kBarName = "zefFormMenuBar";
constexpr const char* kItemProperty = "zefMenuItem";

using TAliveToken = std::shared_ptr<TMenuItem*>;

// Null for an action without the property, such as a separator or a submenu's action, and for one
// whose item has been freed.
TMenuItem* ItemOf(QAction* AAction) {
  const QVariant v = AAction->property(kItemProperty);
  auto* token = static_cast<TAliveToken*>(v.value<void*>());
  return token ? **token : nullptr;
}

void ApplyStates(QAction* AAction, const TMenuItem& AItem) {
  AAction->setEnabled(AItem.Enabled);
  // Once checkable, an action stays so, and this comes before setChecked because Qt ignores a
  // check on an action that is not checkable.
  AAction->setCheckable(AItem.IsChecked || AAction->isCheckable());
  AAction->setChecked(AItem.IsChecked);
  AAction->setVisible(AItem.Visible);
}

// Adds the items of AOwner to AMenu (a QMenu or the QMenuBar).
template <class TOwner>
void AddItems(QWidget* AMenu, const TOwner& AOwner, QWidget* AShortcutHost) {
  for (int32_t i = 0; i < CountItems(AOwner); ++i) {
    TMenuItem* item = ItemAt(AOwner, i);
    QAction* action = nullptr;
    if (item->Text == "-") {
      action = new QAction(AMenu);
      action->setSeparator(true);
    } else if (item->ItemsCount() > 0) {
      auto* sub = new QMenu(QString::fromStdString(item->Text), AMenu);
      AddItems(sub, *item, AShortcutHost);
      action = sub->menuAction();
    } else {
      action = new QAction(QString::fromStdString(item->Text), AMenu);
      if (const QKeySequence keys = KeySequenceOf(item->ShortCut); !keys.isEmpty()) {
        action->setShortcut(keys);
        // A hidden bar fires no shortcuts: the window holds the action as well.
        if (AShortcutHost) AShortcutHost->addAction(action);
      }
      // The action holds a token, not the item: a freed item leaves an action that does nothing.
      auto* token = new TAliveToken(item->AliveToken());
      // The heap copy of the shared pointer lives as long as the action; both the property and the
      // click handler point at it.
      QObject::connect(action, &QObject::destroyed, [token] { delete token; });
      action->setProperty(kItemProperty, QVariant::fromValue(static_cast<void*>(token)));
      QObject::connect(action, &QAction::triggered, action, [token] {
        if (TMenuItem* m = **token) m->Click();
      });
    }
    if (item->Bitmap && !item->Bitmap->IsEmpty()) {
      // This QImage only borrows the bitmap's memory; copy() below gives the icon pixels that
      // outlive the bitmap.
      const QImage image(item->Bitmap->Pixels(), item->Bitmap->Width(), item->Bitmap->Height(),
                         item->Bitmap->Stride(), QImage::Format_ARGB32_Premultiplied);
      action->setIcon(QIcon(QPixmap::fromImage(image.copy())));
    }
    if (!action->isSeparator()) ApplyStates(action, *item);
    AMenu->addAction(action);
  }
}

void UpdateStates(QWidget* AMenu) {
  for (QAction* a : AMenu->actions()) {
    if (QMenu* sub = a->menu()) UpdateStates(sub);
    if (TMenuItem* item = ItemOf(a)) ApplyStates(a, *item);
  }
}

}  // namespace

std::string FmxShortCutText(TShortCut AShortCut) {
  return KeySequenceOf(AShortCut).toString(QKeySequence::PortableText).toStdString();
}

int32_t TMenuItem::ItemsCount() const { return CountItems(*this); }
TMenuItem* TMenuItem::Items(int32_t AIndex) const { return ItemAt(*this, AIndex); }
int32_t TMainMenu::ItemsCount() const { return CountItems(*this); }
TMenuItem* TMainMenu::Items(int32_t AIndex) const { return ItemAt(*this, AIndex); }

QMenuBar* FmxFormMenuBar(TCommonCustomForm& AForm) {
  // The name and the direct-children search keep menu bars of other widgets in the form from being
  // found.
  return AForm.Widget()->findChild<QMenuBar*>(kBarName, Qt::FindDirectChildrenOnly);
}

bool FmxSetFormMenu(TCommonCustomForm& AForm, TFmxObject* ARoot) {
  QWidget* window = AForm.Widget();
  // The old bar goes first, or the lookup below could still find it instead of the new one. Its
  // actions are freed with it and so leave the window too.
  delete FmxFormMenuBar(AForm);
  if (!ARoot) return true;
  auto* bar = new QMenuBar(window);
  bar->setObjectName(kBarName);
  bar->setNativeMenuBar(true);
  // Read back because Qt grants a native bar only where the platform has one.
  const bool native = bar->isNativeMenuBar();
  AddItems(bar, *ARoot, native ? nullptr : window);
  if (!native) bar->hide();
  // Verification: the bar is the form's, and every top-level menu carries its items.
  if (FmxFormMenuBar(AForm) != bar) return false;
  const QList<QAction*> tops = bar->actions();
  // Separators count on both sides, as they are actions and menu items alike.
  if (tops.size() != CountItems(*ARoot)) return false;
  for (int32_t i = 0; i < CountItems(*ARoot); ++i) {
    const TMenuItem* item = ItemAt(*ARoot, i);
    if (item->Text == "-") continue;
    QMenu* sub = tops[i]->menu();
    if (item->ItemsCount() > 0 && (!sub || sub->actions().size() != item->ItemsCount())) return false;
  }
  return true;
}

void FmxUpdateFormMenuStates(TCommonCustomForm& AForm) {
  if (QMenuBar* bar = FmxFormMenuBar(AForm)) UpdateStates(bar);
}

int32_t TPopupMenu::ItemsCount() const { return CountItems(*this); }

TMenuItem* TPopupMenu::Items(int32_t AIndex) const { return ItemAt(*this, AIndex); }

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
  // exec blocks, so the hook is queued and runs from the menu's own event loop. It is tested again
  // there, since it may have been cleared meanwhile.
  if (OnMenuShown) QTimer::singleShot(0, &menu, [] { if (OnMenuShown) OnMenuShown(); });
  // Returns null when the menu is closed without a choice.
  chosenAction = menu.exec(QPoint(static_cast<int>(std::lround(X)), static_cast<int>(std::lround(Y))));
  if (!chosenAction) return;
  // The items may have changed while the menu was open: find the chosen one by position.
  for (int32_t i = 0; i < static_cast<int32_t>(actions.size()); ++i)
    if (actions[static_cast<size_t>(i)] == chosenAction) {
      // One action was added per item, so the second action means Items(1); a list that has become
      // too short gives null and no click.
      if (TMenuItem* item = Items(i)) item->Click();
      return;
    }
}
