/*
 * Tracks which form holds the keyboard focus and in what order forms were activated, using Qt's
 * application-wide signals. A widget is traced to its form through a property on its top-level
 * window. Focus and window signals then move that form to the end of a shared list, and focus
 * signals also run the form's handler from a shared map. Both hold raw form pointers, so a form
 * must be taken out through FmxFormGone before it dies.
 */
#include "platform/fmx/zefFmx.Focus.h"

#include <QApplication>
#include <QGuiApplication>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <unordered_map>

namespace {
// Must match the property name the form's window widget sets in its constructor; otherwise no
// widget leads to a form.
constexpr const char* kFormProperty = "zefFmxForm";

std::vector<TCommonCustomForm*>& Order() {
  static std::vector<TCommonCustomForm*> list;
  return list;
}

// Moves the form to the end, so it is listed once: with A, B, C, activating A gives B, C, A.
void Activated(TCommonCustomForm* AForm) {
  if (!AForm) return;
  auto& o = Order();
  o.erase(std::remove(o.begin(), o.end(), AForm), o.end());
  o.push_back(AForm);
}

std::unordered_map<TCommonCustomForm*, TFmxFocusEvent>& Handlers() {
  static std::unordered_map<TCommonCustomForm*, TFmxFocusEvent> map;
  return map;
}

TControl* FindFocused(TFmxObject& AParent) {
  for (int32_t i = 0; i < AParent.ChildrenCount(); ++i) {
    TFmxObject* c = AParent.Children(i);
    if (auto* ctl = dynamic_cast<TControl*>(c); ctl && ctl->IsFocused()) return ctl;
    if (TControl* found = FindFocused(*c)) return found;
  }
  return nullptr;
}

void Notify(QWidget* AWidget) {
  if (!AWidget) return;
  TCommonCustomForm* f = FmxFormOfWidget(AWidget->window());
  if (!f) return;
  auto it = Handlers().find(f);
  if (it == Handlers().end() || !it->second) return;
  const TFmxFocusEvent handler = it->second;  // the handler may replace itself
  handler(f);
}
}  // namespace

TCommonCustomForm* FmxFormOfWidget(QWidget* AWidget) {
  if (!AWidget) return nullptr;
  return static_cast<TCommonCustomForm*>(AWidget->property(kFormProperty).value<void*>());
}

void FmxInstallFocusHook() {
  static bool installed = false;
  if (installed || !qApp) return;
  installed = true;
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget* AOld, QWidget* ANow) {
    if (ANow) Activated(FmxFormOfWidget(ANow->window()));
    Notify(ANow);
    // A move inside one window notifies its form once, through ANow; a move between windows
    // notifies the new form first, then the old one.
    if (AOld && (!ANow || AOld->window() != ANow->window())) Notify(AOld);
  });
  QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* AWindow) {
    if (!AWindow) return;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->windowHandle() == AWindow) Activated(FmxFormOfWidget(w));
  });
}

// Creates an empty handler on first use, which Notify skips. The reference stays valid while other
// forms are added, until FmxFormGone erases the entry.
TFmxFocusEvent& FmxOnFocusChanged(TCommonCustomForm* AForm) { return Handlers()[AForm]; }

void FmxFormGone(TCommonCustomForm* AForm) {
  Handlers().erase(AForm);
  auto& o = Order();
  o.erase(std::remove(o.begin(), o.end(), AForm), o.end());
}

TControl* FmxFocusedControl(TCommonCustomForm* AForm) {
  if (!AForm) return nullptr;
  QWidget* f = QApplication::focusWidget();
  if (!f || FmxFormOfWidget(f->window()) != AForm) return nullptr;
  return FindFocused(*AForm);
}

TCommonCustomForm* FmxActiveForm() { return FmxFormOfWidget(QApplication::activeWindow()); }

void FmxActivateForm(TCommonCustomForm* AForm) {
  if (!AForm) return;
  QWidget* w = AForm->Widget();
  w->raise();
  w->activateWindow();
  Activated(AForm);
}

std::vector<TCommonCustomForm*> FmxFormsByActivation() { return Order(); }

bool FmxCanPlaceWindows() {
  // The platform name is known only once the application object exists.
  Application().Initialize();
  return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

bool FmxIsMaximized(TCommonCustomForm* AForm) {
  return AForm && (AForm->Widget()->windowState() & Qt::WindowMaximized);
}

bool FmxIsMinimized(TCommonCustomForm* AForm) {
  return AForm && (AForm->Widget()->windowState() & Qt::WindowMinimized);
}

void FmxSetMaximized(TCommonCustomForm* AForm, bool AMaximized) {
  if (!AForm) return;
  QWidget* w = AForm->Widget();
  // Minimized is cleared too, so either choice also restores a minimized window; other state bits
  // stay.
  Qt::WindowStates s = w->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
  if (AMaximized) s |= Qt::WindowMaximized;
  w->setWindowState(s);
}

TPointF FmxScreenToLocal(TControl& AControl, TPointF AScreenPoint) {
  const TPointF o = AControl.LocalToScreen({0, 0});
  const TPointF s = AControl.AbsoluteScale();
  // With the origin at 100 and a scale of 2, screen x 150 becomes local x 25.
  return {(AScreenPoint.X - o.X) / s.X, (AScreenPoint.Y - o.Y) / s.Y};
}

TRectF FmxScreenRect(TControl& AControl) {
  const TPointF a = AControl.LocalToScreen({0, 0});
  const TPointF b = AControl.LocalToScreen({AControl.Width(), AControl.Height()});
  return {a.X, a.Y, b.X, b.Y};
}
