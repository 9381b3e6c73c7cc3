#include "platform/fmx/zefFmx.Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QWindow>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVariant>
#include <QScreen>
#include <QSessionManager>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <set>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <stdexcept>

#include "platform/fmx/zefFmx.AppFonts.h"
#include "platform/fmx/zefFmx.Focus.h"
#include "platform/fmx/zefFmx.Keys.h"
#include "platform/fmx/zefFmx.QtText.h"
#include "platform/rtl/zefRtl.Screen.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

// Orders the items of one container as the eye reads them: top to bottom, items side by side
// from left to right. Two items share a row when their vertical extents overlap by at least half
// the smaller one's height.
void SortByRows(std::vector<std::pair<QWidget*, QRect>>& AItems) {
  std::stable_sort(AItems.begin(), AItems.end(), [](const auto& a, const auto& b) {
    return a.second.top() != b.second.top() ? a.second.top() < b.second.top() : a.second.left() < b.second.left();
  });
  for (size_t i = 0; i < AItems.size();) {
    size_t end = i + 1;
    int bottom = AItems[i].second.bottom();
    while (end < AItems.size()) {
      const QRect& r = AItems[end].second;
      const int overlap = std::min(bottom, r.bottom()) - r.top() + 1;
      if (overlap * 2 < std::min(r.height(), AItems[i].second.height())) break;
      bottom = std::max(bottom, r.bottom());
      ++end;
    }
    std::stable_sort(AItems.begin() + static_cast<std::ptrdiff_t>(i), AItems.begin() + static_cast<std::ptrdiff_t>(end),
                     [](const auto& a, const auto& b) { return a.second.left() < b.second.left(); });
    i = end;
  }
}

// The Tab stops of a window in reading order. Controls are often made out of that order (a button
// bar before the fields above it, a field added later), so creation order is no guide. A panel,
// group or scroll box is read as one block where it shows, its own stops in reading order inside
// it, so that fields scrolled out of a box's view stay with the box.
std::vector<QWidget*> VisualTabStops(QWidget* AWindow) {
  std::set<QWidget*> stops, holders;
  for (QWidget* w : AWindow->findChildren<QWidget*>()) {
    // Qt's own rules for a stop: it takes Tab, has no proxy standing in for it, and is shown.
    if (w->window() != AWindow || (w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || w->focusProxy() ||
        !w->isEnabled() || !w->isVisibleTo(AWindow))
      continue;
    stops.insert(w);
    for (QWidget* p = w->parentWidget(); p && p != AWindow && holders.insert(p).second; p = p->parentWidget()) {
    }
  }
  std::vector<QWidget*> order;
  order.reserve(stops.size());
  const std::function<void(QWidget*)> read = [&](QWidget* AContainer) {
    std::vector<std::pair<QWidget*, QRect>> items;
    for (QObject* o : AContainer->children())
      if (auto* w = qobject_cast<QWidget*>(o); w && (stops.count(w) || holders.count(w)))
        items.emplace_back(w, w->geometry());
    SortByRows(items);
    for (const auto& [w, r] : items) {
      if (stops.count(w)) order.push_back(w);
      if (holders.count(w)) read(w);
    }
  };
  read(AWindow);
  return order;
}

// A window that opens hands the keyboard to its first field: the first stop in reading order
// that takes input, a button only when there is nothing else; a control focused before it opened
// keeps the focus.
void FocusFirstField(QWidget* AWindow) {
  if (QWidget* f = AWindow->focusWidget(); f && f != AWindow && f->isVisibleTo(AWindow) && f->isEnabled()) return;
  QWidget* button = nullptr;
  for (QWidget* w : VisualTabStops(AWindow)) {
    // A focusable scroll box only holds fields.
    if (qobject_cast<QScrollArea*>(w)) continue;
    if (qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w)) {
      if (!button) button = w;
      continue;
    }
    w->setFocus(Qt::TabFocusReason);
    return;
  }
  if (button) button->setFocus(Qt::TabFocusReason);
}

using zef::fmx_qt::Q;

// Serves the main-thread queue inside Qt's event loop.
class TQueueServer : public QObject {
 public:
  static constexpr QEvent::Type kServe = static_cast<QEvent::Type>(QEvent::User + 101);
  bool event(QEvent* e) override {
    if (e->type() != kServe) return QObject::event(e);
    try {
      TThread::CheckSynchronize();
    } catch (...) {
      // The calls behind the failed one still run.
      if (TThread::QueuedCount() > 0) QCoreApplication::postEvent(this, new QEvent(kServe));
      throw;
    }
    return true;
  }
};
TQueueServer* GQueueServer = nullptr;

// Qt's event loop must not be left by an exception: every event handler's exception ends here
// and goes to the application's last-resort handler.
class TFmxQtApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* AReceiver, QEvent* AEvent) override {
    try {
      return QApplication::notify(AReceiver, AEvent);
    } catch (const std::exception& e) {
      Application().HandleException(nullptr, e);
    } catch (...) {
      Application().HandleException(nullptr, std::runtime_error("Unbekannte Ausnahme"));
    }
    // Handled: the event goes no further.
    return true;
  }
};

template <class T>
T* FindControl(TFmxObject& root, const std::function<bool(T*)>& pred) {
  for (int32_t i = 0; i < root.ChildrenCount(); ++i) {
    TFmxObject* c = root.Children(i);
    if (auto* t = dynamic_cast<T*>(c); t && pred(t)) return t;
    if (T* found = FindControl<T>(*c, pred)) return found;
  }
  return nullptr;
}

}  // namespace

// The window of a form.
class TFmxFormWidget : public QWidget {
 public:
  explicit TFmxFormWidget(TCommonCustomForm* AForm) : QWidget(nullptr), FForm(AForm) {
    setProperty("zefFmxForm", QVariant::fromValue(static_cast<void*>(AForm)));
  }

  Qt::WindowFlags FFlags = Qt::Widget;  // as ApplyWindowFlags last set them

  // The frame the window manager drew around the client area; none before it framed the window.
  QMargins Frame() const {
    return testAttribute(Qt::WA_WState_Created) && windowHandle() ? windowHandle()->frameMargins() : QMargins();
  }
  // Places the frame's corner, or the client area's while the frame is not known.
  void PlaceFrame(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    const QMargins m = Frame();
    setGeometry(ALeft + m.left(), ATop + m.top(), AWidth, AHeight);
  }
  // The form's position is where the frame is: placed there again, the window comes back to the
  // same spot, while the client area's corner would move it by the title bar each round.
  void NoteFrame() {
    const QMargins m = Frame();
    FForm->FLeft = geometry().x() - m.left();
    FForm->FTop = geometry().y() - m.top();
  }
  // A window manager may put a new window's frame or its client area where the window was asked
  // for, and tells its frame later: once the frame is known, the frame goes to the asked place.
  // Until then a timer asks again (about 2 s in all), besides every move. A busy window manager
  // may frame the window later still: the move that framing brings then places it.
  void CheckPlace(bool ARetry) {
    if (!FForm->FPlacePending) return;
    if (Frame().isNull()) {
      if (ARetry && FTries++ < 40) QTimer::singleShot(50, this, [this] { CheckPlace(true); });
      return;
    }
    FForm->FPlacePending = false;
    NoteFrame();
    // A maximised or full-screen window is where the window manager put it.
    if (windowState() != Qt::WindowNoState) return;
    if (FForm->FFitWorkArea && FitFramed()) {
      PlaceFrame(FForm->FAskedLeft, FForm->FAskedTop, FForm->FAskedWidth, FForm->FAskedHeight);
      NoteFrame();
      return;
    }
    if (FForm->FLeft == FForm->FAskedLeft && FForm->FTop == FForm->FAskedTop) return;
    PlaceFrame(FForm->FAskedLeft, FForm->FAskedTop, FForm->FAskedWidth, FForm->FAskedHeight);
    NoteFrame();
  }
  // The frame now known, the asked bounds are fitted to the work area with it: a frame taller
  // than the room kept for it would push the bottom edge (the status bar) off the screen.
  bool FitFramed() {
    FForm->FFitWorkArea = false;
    QScreen* screen = this->screen();
    if (!screen) return false;
    const QRect a = screen->availableGeometry();
    const QMargins m = Frame();
    const TRect r = FmxFitOnScreen({a.left(), a.top(), a.left() + a.width(), a.top() + a.height()},
                                   FForm->FAskedLeft, FForm->FAskedTop, FForm->FAskedWidth, FForm->FAskedHeight,
                                   minimumWidth(), minimumHeight(), m.left() + m.right(), m.top() + m.bottom());
    if (r.Width() == FForm->FAskedWidth && r.Height() == FForm->FAskedHeight && r.Left == FForm->FAskedLeft &&
        r.Top == FForm->FAskedTop)
      return false;
    FForm->FAskedLeft = r.Left;
    FForm->FAskedTop = r.Top;
    FForm->FAskedWidth = r.Width();
    FForm->FAskedHeight = r.Height();
    FForm->FClientWidth = r.Width();
    FForm->FClientHeight = r.Height();
    return true;
  }
  void StartPlaceCheck() {
    FTries = 0;
    CheckPlace(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (FForm->Fill.Kind == bkNone || FForm->Transparency) return;
    const TAlphaColor c = FForm->Fill.Color;
    QPainter p(this);
    p.fillRect(rect(), QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, (c >> 24) & 0xFF));
  }
  void resizeEvent(QResizeEvent*) override {
    if (FForm->FClientWidth == width() && FForm->FClientHeight == height()) return;
    FForm->FClientWidth = width();
    FForm->FClientHeight = height();
    FForm->Realign();
    if (FForm->OnResize) FForm->OnResize(FForm);
  }
  void moveEvent(QMoveEvent*) override {
    NoteFrame();
    CheckPlace(false);
  }
  void changeEvent(QEvent* e) override {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && FForm->OnActivate) FForm->OnActivate(FForm);
  }
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    FForm->Close();
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (!FForm->OnMouseDown) return e->ignore();
    TShiftState shift = 0;
    if (e->modifiers() & Qt::ShiftModifier) shift |= ssShift;
    if (e->modifiers() & Qt::ControlModifier) shift |= ssCtrl;
    if (e->modifiers() & Qt::AltModifier) shift |= ssAlt;
    const TMouseButton b = e->button() == Qt::RightButton ? mbRight : e->button() == Qt::MiddleButton ? mbMiddle : mbLeft;
    FForm->OnMouseDown(FForm, b, shift, static_cast<float>(e->position().x()), static_cast<float>(e->position().y()));
  }
  // Tab and Shift+Tab of every control of a secondary window end here and walk its stops in
  // reading order, round from the last to the first; the main window keeps Qt's chain.
  bool focusNextPrevChild(bool ANext) override {
    if (Application().MainForm() == FForm) return QWidget::focusNextPrevChild(ANext);
    const std::vector<QWidget*> stops = VisualTabStops(this);
    if (stops.empty()) return false;
    // The focused control, or the stop that holds it.
    QWidget* at = focusWidget();
    auto it = stops.end();
    for (QWidget* w = at; w && w != this && it == stops.end(); w = w->parentWidget())
      it = std::find(stops.begin(), stops.end(), w);
    const auto count = static_cast<std::ptrdiff_t>(stops.size());
    std::ptrdiff_t i = it == stops.end() ? (ANext ? -1 : count) : it - stops.begin();
    i = ((ANext ? i + 1 : i - 1) % count + count) % count;
    stops[static_cast<size_t>(i)]->setFocus(ANext ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  void keyPressEvent(QKeyEvent* e) override {
    TShiftState shift = 0;
    if (e->modifiers() & Qt::ShiftModifier) shift |= ssShift;
    if (e->modifiers() & Qt::ControlModifier) shift |= ssCtrl;
    if (e->modifiers() & Qt::AltModifier) shift |= ssAlt;
    const QString t = e->text();
    const char32_t ch = t.isEmpty() ? 0 : t.toUcs4().value(0);
    FForm->KeyDown(FmxVirtualKeyOf(e->key(), e->modifiers().testFlag(Qt::KeypadModifier), e->nativeScanCode()), ch, shift);
  }

 private:
  TCommonCustomForm* FForm;  // owns this widget
  int FTries = 0;            // of CheckPlace since the window was shown
};

// ---- TCommonCustomForm --------------------------------------------------------------------

TCommonCustomForm::TCommonCustomForm(TComponent* AOwner) : TFmxObject(AOwner) {}

TCommonCustomForm::~TCommonCustomForm() {
  BeginDestroy();
  if (FModalLoop) FModalLoop->quit();
  if (Application().MainForm() == this) Application().SetMainForm(nullptr);
  FmxFormGone(this);
  DestroyChildren();
  delete FWidget;
}

QWidget* TCommonCustomForm::Widget() {
  if (!FWidget) {
    Application().Initialize();
    FWidget = new TFmxFormWidget(this);
    FmxInstallFocusHook();
    FWidget->setWindowTitle(Q(FCaption));
    FWidget->setAttribute(Qt::WA_TranslucentBackground, Transparency);
    ApplyWindowFlags();
    FWidget->setGeometry(FLeft, FTop, FClientWidth, FClientHeight);
  }
  return FWidget;
}

void TCommonCustomForm::ApplyWindowFlags() {
  Qt::WindowFlags f = Qt::Window;
  const bool tool = BorderStyle == TFmxFormBorderStyle::ToolWindow || BorderStyle == TFmxFormBorderStyle::SizeToolWin;
  if (FormStyle == TFormStyle::Popup) f = Transparency ? Qt::ToolTip : Qt::Tool;
  if (BorderStyle == TFmxFormBorderStyle::None) f |= Qt::FramelessWindowHint;
  if (FormStyle == TFormStyle::StayOnTop) f |= Qt::WindowStaysOnTopHint;
  if (tool) {
    f = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (BorderIcons & biSystemMenu) f |= Qt::WindowCloseButtonHint;
  }
  auto* w = static_cast<TFmxFormWidget*>(Widget());
  // Compared with the flags last asked for: Qt adds the title and button hints to a plain
  // window's, and setting flags again takes a shown window off the screen.
  if (w->FFlags != f) {
    w->FFlags = f;
    w->setWindowFlags(f);
  }
  w->setAttribute(Qt::WA_TranslucentBackground, Transparency);
  // Only a tooltip shows without taking the focus. The type is compared whole: its bits include
  // those of a plain window, and a window shown without activating gets no keyboard focus from
  // the window manager when it opens.
  w->setAttribute(Qt::WA_ShowWithoutActivating, (f & Qt::WindowType_Mask) == Qt::ToolTip);
  // A tool window belongs to its owner form: the window manager keeps it above that window, and
  // a transient window does not keep the program running once the owner closed.
  TCommonCustomForm* main = FOwnerForm ? FOwnerForm : Application().MainForm();
  // So does a window given its owner form as transient: it opens over that window and stays with it.
  if ((tool || (FTransient && FOwnerForm)) && main && main != this) {
    w->winId();
    if (QWindow* own = w->windowHandle()) {
      main->Widget()->winId();
      own->setTransientParent(main->Widget()->windowHandle());
    }
  }
}

void TCommonCustomForm::SetOwnerForm(TCommonCustomForm* AForm, bool ATransient) {
  FTransient = ATransient;
  if (FOwnerForm) FOwnerForm->RemoveFreeNotification(this);
  FOwnerForm = AForm == this ? nullptr : AForm;
  if (FOwnerForm) FOwnerForm->FreeNotification(this);
  if (FWidget) ApplyWindowFlags();
}

void TCommonCustomForm::Notification(TComponent* AComponent, TOperation AOperation) {
  TFmxObject::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == FOwnerForm) FOwnerForm = nullptr;
}

void TCommonCustomForm::SetPadding(TBounds APadding) {
  FPadding = APadding;
  Realign();
}

void TCommonCustomForm::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  const bool resized = FClientWidth != std::max(AWidth, 0) || FClientHeight != std::max(AHeight, 0);
  FLeft = ALeft;
  FTop = ATop;
  FClientWidth = std::max(AWidth, 0);
  FClientHeight = std::max(AHeight, 0);
  FPlaced = true;
  FAskedLeft = FLeft;
  FAskedTop = FTop;
  FAskedWidth = FClientWidth;
  FAskedHeight = FClientHeight;
  if (FWidget) static_cast<TFmxFormWidget*>(FWidget)->PlaceFrame(FLeft, FTop, FClientWidth, FClientHeight);
  Realign();
  if (resized && OnResize) OnResize(this);
}

void TCommonCustomForm::FitToWorkArea() {
  Application().Initialize();
  // The offscreen platform's screen is a stand-in without edges.
  if (QGuiApplication::platformName().startsWith(QStringLiteral("offscreen"))) return;
  QScreen* screen = QGuiApplication::screenAt(QPoint(FLeft + FClientWidth / 2, FTop + 15));
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect a = screen->availableGeometry();
  QWidget* w = Widget();
  const TRect r = FmxFitOnScreen({a.left(), a.top(), a.left() + a.width(), a.top() + a.height()}, FLeft, FTop,
                                 FClientWidth, FClientHeight, w->minimumWidth(), w->minimumHeight());
  // Only the size now: the room kept for a frame not known yet is a guess, and would move a
  // window that fits; the framed window is moved inside with its real frame.
  FFitWorkArea = true;
  if (r.Width() != FClientWidth || r.Height() != FClientHeight) SetBounds(FLeft, FTop, r.Width(), r.Height());
}

void TCommonCustomForm::SetCaption(std::string ACaption) {
  FCaption = std::move(ACaption);
  if (FWidget) FWidget->setWindowTitle(Q(FCaption));
}

void TCommonCustomForm::SetLeft(int32_t v) {
  FLeft = v;
  FAskedLeft = v;
  FPlaced = true;
  if (FWidget) static_cast<TFmxFormWidget*>(FWidget)->PlaceFrame(FLeft, FTop, FClientWidth, FClientHeight);
}

void TCommonCustomForm::SetTop(int32_t v) {
  FTop = v;
  FAskedTop = v;
  FPlaced = true;
  if (FWidget) static_cast<TFmxFormWidget*>(FWidget)->PlaceFrame(FLeft, FTop, FClientWidth, FClientHeight);
}

void TCommonCustomForm::SetClientWidth(int32_t v) {
  FClientWidth = std::max(v, 0);
  FAskedWidth = FClientWidth;
  if (FWidget) FWidget->resize(FClientWidth, FClientHeight);
  Realign();
}

void TCommonCustomForm::SetClientHeight(int32_t v) {
  FClientHeight = std::max(v, 0);
  FAskedHeight = FClientHeight;
  if (FWidget) FWidget->resize(FClientWidth, FClientHeight);
  Realign();
}

void TCommonCustomForm::Realign() {
  if (Destroying()) return;
  const TRectF full{0, 0, static_cast<float>(FClientWidth), static_cast<float>(FClientHeight)};
  const TRectF content{FPadding.Left, FPadding.Top, full.Right - FPadding.Right, full.Bottom - FPadding.Bottom};
  FmxAlignChildren(*this, content, full);
}

void TCommonCustomForm::ChildrenChanged() { Realign(); }

void TCommonCustomForm::PlaceByPosition() {
  if (FPlaced) return;
  FPlaced = true;
  int32_t cx = TScreen::Width(), cy = TScreen::Height(), ox = 0, oy = 0;
  TCommonCustomForm* ref = nullptr;
  if (Position == TFormPosition::MainFormCenter) ref = Application().MainForm();
  if (Position == TFormPosition::OwnerFormCenter) ref = dynamic_cast<TCommonCustomForm*>(Owner());
  if (ref && ref != this) {
    ox = ref->Left();
    oy = ref->Top();
    cx = ref->ClientWidth();
    cy = ref->ClientHeight();
  } else if (Position == TFormPosition::Designed || Position == TFormPosition::Default) {
    return;
  }
  FLeft = ox + (cx - FClientWidth) / 2;
  FTop = oy + (cy - FClientHeight) / 2;
  // A window larger than the screen it opens on is made to fit, and a centred one never opens
  // beyond the screen's edges, where its fields could not be reached. The offscreen platform's
  // screen is a stand-in without edges: there windows keep the size they were made with.
  QScreen* screen = QGuiApplication::screenAt(QPoint(ox + cx / 2, oy + cy / 2));
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen && !QGuiApplication::platformName().startsWith(QStringLiteral("offscreen"))) {
    const QRect a = screen->availableGeometry();
    QWidget* w = Widget();
    const TRect r = FmxFitOnScreen({a.left(), a.top(), a.left() + a.width(), a.top() + a.height()}, FLeft, FTop,
                                   FClientWidth, FClientHeight, w->minimumWidth(), w->minimumHeight());
    FLeft = r.Left;
    FTop = r.Top;
    FClientWidth = r.Width();
    FClientHeight = r.Height();
  }
  static_cast<TFmxFormWidget*>(Widget())->PlaceFrame(FLeft, FTop, FClientWidth, FClientHeight);
}

void TCommonCustomForm::Show() {
  Widget();
  ApplyWindowFlags();
  auto* w = static_cast<TFmxFormWidget*>(FWidget);
  // A window on the screen stays as it is: placed again, a maximised window would lose its state
  // and be put back to its normal bounds.
  if (w->isVisible()) return;
  // Qt forgets a maximised state set before the showing when the window is placed: it comes
  // back, and the window manager takes it with the window.
  const Qt::WindowStates state = w->windowState();
  w->PlaceFrame(FLeft, FTop, FClientWidth, FClientHeight);
  PlaceByPosition();
  // Checked once the window manager framed the window; a frameless window is where it asked.
  const bool framed = !(w->windowFlags() & Qt::FramelessWindowHint) &&
                      (w->windowFlags() & Qt::WindowType_Mask) != Qt::ToolTip &&
                      (w->windowFlags() & Qt::WindowType_Mask) != Qt::Popup;
  // Every framed window, wherever it was placed or sized, comes up inside the work area: a title
  // bar above the screen's top edge or a bottom edge below the screen's cannot be reached.
  if (framed && state == Qt::WindowNoState) FitToWorkArea();
  // Default is a plain field, mostly set after the button was made: the window shows it now, so
  // that the button Return presses stands out.
  FindControl<TButton>(*this, [](TButton* b) {
    if (auto* q = qobject_cast<QPushButton*>(b->Widget())) q->setDefault(b->Default);
    return false;
  });
  if (w->windowState() != state) w->setWindowState(state);
  Realign();
  FPlacePending = framed;
  FAskedLeft = FLeft;
  FAskedTop = FTop;
  FAskedWidth = FClientWidth;
  FAskedHeight = FClientHeight;
  const bool secondary = AttachToOwner();
  w->show();
  w->StartPlaceCheck();
  // Any window but the main one: the windows over it and the modal ones before it exists.
  const Qt::WindowType type = w->windowType();
  TCommonCustomForm* main = Application().MainForm();
  if ((type == Qt::Window || type == Qt::Dialog) && main != this && (main || w->windowModality() != Qt::NonModal))
    FocusFirstField(w);
  // A dialog or secondary window comes up with the keyboard: Tab and Escape are its own, not
  // the window behind it.
  if (secondary && !QGuiApplication::platformName().startsWith(QStringLiteral("offscreen"))) {
    w->raise();
    w->activateWindow();
  }
}

bool TCommonCustomForm::AttachToOwner() {
  auto* w = static_cast<TFmxFormWidget*>(FWidget);
  TCommonCustomForm* main = Application().MainForm();
  const Qt::WindowType type = w->windowType();
  if ((type != Qt::Window && type != Qt::Dialog) || !main || main == this) return false;
  // A modal dialog belongs to the window the user works in (a question of the print dialog to the
  // print dialog), any other to its owner form or the main form: the window manager keeps it
  // above that window, also when the user clicks there.
  TCommonCustomForm* owner = FOwnerForm;
  if (!owner && w->windowModality() != Qt::NonModal) owner = FmxActiveForm();
  if (!owner || owner == this || !owner->Visible()) owner = main;
  if (owner == this || !owner->Visible()) return true;
  // X11 writes the owner mark (WM_TRANSIENT_FOR) only for windows of dialog type; a window shown
  // full screen or without a frame stays a plain window.
  if (type == Qt::Window && !(w->windowState() & Qt::WindowFullScreen) &&
      !(w->windowFlags() & Qt::FramelessWindowHint)) {
    const Qt::WindowFlags keep = w->windowFlags() & Qt::WindowStaysOnTopHint;
    const Qt::WindowModality modality = w->windowModality();
    w->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                      Qt::WindowCloseButtonHint | keep);
    w->setWindowModality(modality);
  }
  w->winId();
  owner->Widget()->winId();
  if (QWindow* own = w->windowHandle()) own->setTransientParent(owner->Widget()->windowHandle());
  return true;
}

void TCommonCustomForm::Activate() {
  if (!FWidget || !FWidget->isVisible()) return;
  FWidget->raise();
  FWidget->activateWindow();
}

void TCommonCustomForm::Hide() {
  FPlacePending = false;
  if (FWidget) FWidget->hide();
}

bool TCommonCustomForm::Visible() const { return FWidget && FWidget->isVisible(); }

bool TCommonCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCommonCustomForm::Close() {
  if (!CloseQuery()) {
    if (FModalLoop) FModalResult = mrNone;
    return;
  }
  TCloseAction action = TCloseAction::caHide;
  // A Terminate from OnClose does not ask the close query a second time.
  FClosing = true;
  if (OnClose) OnClose(this, action);
  FClosing = false;
  if (action == TCloseAction::caNone) {
    if (FModalLoop) FModalResult = mrNone;
    return;
  }
  if (FModalLoop && FModalResult == mrNone) FModalResult = mrCancel;
  Hide();
  if (FModalLoop) FModalLoop->quit();
  // The program ends with its main window, whatever other window is still open.
  if (!FModalLoop && Application().MainForm() == this) Application().EndRun();
  if (action == TCloseAction::caFree && !FModalLoop) TThread::ForceQueue(this, [this] { delete this; });
}

void TCommonCustomForm::SetModalResult(TModalResult AResult) {
  FModalResult = AResult;
  if (FModalLoop && AResult != mrNone) Close();
}

TModalResult TCommonCustomForm::ShowModal() {
  FModalResult = mrNone;
  Widget()->setWindowModality(Qt::ApplicationModal);
  Show();
  // The keyboard goes to the window that waits for the user.
  Activate();
  QEventLoop loop;
  FModalLoop = &loop;
  // A result set before the loop runs (by OnShow-like code) ends it at once.
  if (FModalResult == mrNone && Visible()) loop.exec();
  FModalLoop = nullptr;
  if (FWidget) {
    FWidget->hide();
    FWidget->setWindowModality(Qt::NonModal);
  }
  return FModalResult;
}

void TCommonCustomForm::Invalidate() {
  if (!FWidget) return;
  FWidget->update();
  FWidget->repaint();
}

void TCommonCustomForm::KeyDown(uint16_t AKey, char32_t AKeyChar, TShiftState AShift) {
  if (OnKeyDown) {
    // As from the keyboard: a failing handler ends at the application's last resort.
    try {
      OnKeyDown(this, AKey, AKeyChar, AShift);
    } catch (const std::exception& e) {
      Application().HandleException(this, e);
      return;
    }
  }
  if (AKey == vk::Return) {
    if (auto* b = FindControl<TButton>(*this, [](TButton* b) { return b->Default && b->Visible() && b->Enabled(); }))
      b->Click();
  } else if (AKey == vk::Escape) {
    if (auto* b = FindControl<TButton>(*this, [](TButton* b) { return b->Cancel && b->Visible() && b->Enabled(); }))
      b->Click();
  }
}

TBitmap TCommonCustomForm::MakeScreenshot() {
  Widget()->resize(FClientWidth, FClientHeight);
  QImage img = Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return TBitmap::FromPixels(img.width(), img.height(), img.constBits(), static_cast<size_t>(img.bytesPerLine()));
}

std::vector<uint8_t> TCommonCustomForm::MakeScreenshotPng() { return MakeScreenshot().EncodePng(); }

// ---- TApplication -------------------------------------------------------------------------

TApplication& Application() {
  static TApplication app;
  return app;
}

bool TApplication::Initialized() const { return QApplication::instance() != nullptr; }

namespace {
QTranslator* GQtTranslator = nullptr;
// A function-local object: the application installs its texts from a static initializer.
std::function<std::string(std::string_view, std::string_view)>& ToolkitTexts() {
  static std::function<std::string(std::string_view, std::string_view)> texts;
  return texts;
}

// Asks ToolkitTexts(); installed last, so that Qt asks it before its own translation.
class TToolkitTranslator : public QTranslator {
 public:
  bool isEmpty() const override { return !ToolkitTexts(); }
  QString translate(const char* AContext, const char* ASource, const char* /*ADisambiguation*/,
                    int /*AN*/) const override {
    if (!ToolkitTexts() || !AContext || !ASource) return QString();
    // Qt asks the next translator only for a null text, which an empty one is not.
    const std::string text = ToolkitTexts()(AContext, ASource);
    return text.empty() ? QString() : QString::fromStdString(text);
  }
};
TToolkitTranslator* GToolkitTranslator = nullptr;

void InstallQtTranslation() {
  if (GQtTranslator) {
    QCoreApplication::removeTranslator(GQtTranslator);
    delete GQtTranslator;
    GQtTranslator = nullptr;
  }
  if (ToolkitTexts() && !GToolkitTranslator) {
    GToolkitTranslator = new TToolkitTranslator();
    QCoreApplication::installTranslator(GToolkitTranslator);
  }
  // Qt's own texts are English; no file is needed for that.
  const std::string& language = RtlUiLanguage();
  if (language.empty() || language.starts_with("en")) return;
  auto* t = new QTranslator();
  if (t->load(QStringLiteral("qtbase_") + QString::fromStdString(language),
              QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(t);
    GQtTranslator = t;
  } else {
    delete t;
  }
  // Qt asks the translator installed last first: ours goes back on top of Qt's file.
  if (GToolkitTranslator && GQtTranslator) {
    QCoreApplication::removeTranslator(GToolkitTranslator);
    QCoreApplication::installTranslator(GToolkitTranslator);
  }
}

// The application chooses the language in the run-time layer (the command line has no Qt).
void FollowUiLanguage() {
  if (QCoreApplication::instance()) InstallQtTranslation();
}
}  // namespace

void FmxSetToolkitTexts(std::function<std::string(std::string_view AContext, std::string_view ASource)> AText) {
  ToolkitTexts() = std::move(AText);
  if (QCoreApplication::instance()) InstallQtTranslation();
}

void FmxSetUiLanguage(std::string_view ATag) {
  RtlSetUiLanguageListener(FollowUiLanguage);
  RtlSetUiLanguage(ATag);
}

void TApplication::Initialize() {
  if (!QApplication::instance()) {
    static int argc = 1;
    static char name[] = "zefPDF";
    static char* argv[] = {name, nullptr};
    auto* app = new TFmxQtApplication(argc, argv);
    // The desktop session ends: unsaved work is asked about, and a refusal cancels the logout.
    QObject::connect(app, &QGuiApplication::commitDataRequest, app, [](QSessionManager& AManager) {
      if (!AManager.allowsInteraction()) return;
      const bool may = Application().TerminateQueryAll();
      AManager.release();
      if (!may) AManager.cancel();
    });
    // Qt sets the C library's locale from the environment; numbers in files stay "C".
    std::setlocale(LC_NUMERIC, "C");
    FmxApplyPendingAppFonts();
    RtlSetUiLanguageListener(FollowUiLanguage);
    InstallQtTranslation();
    // Code below the user interface reads the screen through the rtl's facts, kept up to date
    // when the primary screen changes or changes its size.
    const auto fill = [] {
      QScreen* screen = QGuiApplication::primaryScreen();
      if (!screen) return;
      const QRect g = screen->geometry();
      SetScreenFacts({static_cast<float>(g.width()), static_cast<float>(g.height()),
                      static_cast<float>(screen->devicePixelRatio())});
    };
    fill();
    const auto follow = [app, fill](QScreen* AScreen) {
      if (AScreen) QObject::connect(AScreen, &QScreen::geometryChanged, app, fill);
      fill();
    };
    follow(QGuiApplication::primaryScreen());
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, app, follow);
  }
  if (!GQueueServer) {
    GQueueServer = new TQueueServer();
    SetMainThreadWakeup([] {
      QCoreApplication::postEvent(GQueueServer, new QEvent(TQueueServer::kServe));
    });
    // Calls queued before the loop existed.
    if (TThread::QueuedCount() > 0) QCoreApplication::postEvent(GQueueServer, new QEvent(TQueueServer::kServe));
  }
}

void TApplication::ProcessMessages() {
  if (!Initialized()) {
    TThread::CheckSynchronize();
    return;
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  try {
    TThread::CheckSynchronize();
  } catch (const std::exception& e) {
    HandleException(nullptr, e);
  }
}

void TApplication::Run() {
  Initialize();
  if (FMainForm) FMainForm->Show();
  FRunning = true;
  QApplication::exec();
  FRunning = false;
}

void TApplication::EndRun() {
  // Not quit(): that first closes every window and gives up when one refuses, as a floating
  // panel's window does (its close closes its panels instead). Outside the loop exit() would
  // end the next modal loop at once.
  if (FRunning) QCoreApplication::exit(0);
}

void TApplication::AddTerminateProc(std::function<bool()> AProc) { FTerminateProcs.push_back(std::move(AProc)); }

bool TApplication::TerminateQueryAll() {
  // The main form's own Close asked already: its close must not be asked twice.
  if (!FMainForm || FMainForm->FClosing || !FMainForm->Visible()) return true;
  if (FTerminateProcs.empty()) return FMainForm->CloseQuery();
  for (const auto& proc : FTerminateProcs)
    if (!proc()) return false;
  return true;
}

bool TApplication::Terminate() {
  // As a desktop quit: the main form may refuse (unsaved work).
  if (!TerminateQueryAll()) return false;
  FTerminated = true;
  if (FMainForm && !FMainForm->FClosing) FMainForm->Hide();
  EndRun();
  return true;
}

void TApplication::HandleException(TFmxObject* ASender, const std::exception& E) {
  if (OnException) {
    try {
      OnException(ASender, E);
      return;
    } catch (const std::exception& again) {
      // The handler itself failed: both messages go to standard error.
      std::fprintf(stderr, "%s\n", again.what());
    } catch (...) {
    }
  }
  std::fprintf(stderr, "%s\n", E.what());
}

// ---- TTimer -------------------------------------------------------------------------------

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  Application().Initialize();
  auto* t = new QTimer();
  QObject::connect(t, &QTimer::timeout, t, [this] { Fire(); });
  FTimer = t;
  Update();
}

TTimer::~TTimer() { delete static_cast<QTimer*>(FTimer); }

void TTimer::SetInterval(uint32_t AMs) {
  FInterval = AMs;
  Update();
}

void TTimer::SetEnabled(bool AEnabled) {
  FEnabled = AEnabled;
  Update();
}

void TTimer::Update() {
  auto* t = static_cast<QTimer*>(FTimer);
  if (FEnabled && FInterval > 0) t->start(static_cast<int>(std::min<uint32_t>(FInterval, INT32_MAX)));
  else t->stop();
}

void TTimer::Fire() {
  if (FEnabled && OnTimer) OnTimer(this);
}

// ---- TScreen ------------------------------------------------------------------------------

TRect FmxFitOnScreen(const TRect& AArea, int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight,
                     int32_t AMinWidth, int32_t AMinHeight) {
  // Room for the frame the window manager adds before it tells it: borders and the title bar.
  return FmxFitOnScreen(AArea, ALeft, ATop, AWidth, AHeight, AMinWidth, AMinHeight, 16, 48);
}

TRect FmxFitOnScreen(const TRect& AArea, int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight,
                     int32_t AMinWidth, int32_t AMinHeight, int32_t kFrameWidth, int32_t kFrameHeight) {
  const int32_t w = std::max(std::min(AWidth, AArea.Width() - kFrameWidth), AMinWidth);
  const int32_t h = std::max(std::min(AHeight, AArea.Height() - kFrameHeight), AMinHeight);
  // The left or top edge wins where even the minimum size does not fit.
  // A window made smaller keeps its centre.
  const int32_t left = std::max(AArea.Left, std::min(ALeft + (AWidth - w) / 2, AArea.Right - kFrameWidth - w));
  const int32_t top = std::max(AArea.Top, std::min(ATop + (AHeight - h) / 2, AArea.Bottom - kFrameHeight - h));
  return {left, top, left + w, top + h};
}

int32_t TScreen::Width() {
  Application().Initialize();
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().width() : 0;
}

int32_t TScreen::Height() {
  Application().Initialize();
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 0;
}

int32_t TScreen::DisplayCount() {
  Application().Initialize();
  return static_cast<int32_t>(QGuiApplication::screens().size());
}

TDisplay TScreen::Displays(int32_t AIndex) {
  Application().Initialize();
  const QList<QScreen*> screens = QGuiApplication::screens();
  TDisplay d;
  if (AIndex < 0 || AIndex >= screens.size()) return d;
  QScreen* s = screens[AIndex];
  auto rect = [](const QRect& r) { return TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; };
  d.Bounds = rect(s->geometry());
  d.WorkArea = rect(s->availableGeometry());
  d.Primary = s == QGuiApplication::primaryScreen();
  return d;
}

TPointF TScreen::MousePos() {
  Application().Initialize();
  const QPoint p = QCursor::pos();
  return {static_cast<float>(p.x()), static_cast<float>(p.y())};
}
