/*
 * Reads and changes the state, size limits and modality of a form through its Qt widget, and hands
 * moves and resizes to the window manager. The form's limits live in a dynamic property of the
 * widget, apart from the limits Qt enforces, which a system resize may raise. The pointer's holder
 * is a single borrowed pointer shared by the whole program.
 */
#include "platform/fmx/zefFmx.WindowState.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

TControl* GCaptured = nullptr;  // cleared by its release; controls release before they go

// Clamped before rounding: a negative size becomes 0, a huge one stays within int, and 99.5 gives
// 100.
int Px(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 16777215.0f))); }

void ApplyConstraints(QWidget* w, const TSizeConstraints& c) {
  w->setMinimumSize(Px(c.MinWidth), Px(c.MinHeight));
  // QWIDGETSIZE_MAX is Qt's value for no limit. It is set even when the maximum is 0, so that an
  // earlier limit is lifted.
  w->setMaximumSize(c.MaxWidth > 0 ? Px(c.MaxWidth) : QWIDGETSIZE_MAX, c.MaxHeight > 0 ? Px(c.MaxHeight) : QWIDGETSIZE_MAX);
}

}  // namespace

TWindowState FmxWindowState(TCommonCustomForm& AForm) {
  const Qt::WindowStates s = AForm.Widget()->windowState();
  // Qt's states are flags that can be set together, so a maximised window that was then minimised
  // has both; testing this one first reports it as minimised.
  if (s & Qt::WindowMinimized) return TWindowState::wsMinimized;
  if (s & (Qt::WindowMaximized | Qt::WindowFullScreen)) return TWindowState::wsMaximized;
  return TWindowState::wsNormal;
}

// Looks at the maximised flag alone: a window that is only full screen gives false here, though
// FmxWindowState calls it wsMaximized.
bool FmxIsMaximized(TCommonCustomForm& AForm) { return AForm.Widget()->windowState() & Qt::WindowMaximized; }
bool FmxModalFormShowing() { return QApplication::activeModalWidget() != nullptr; }

void FmxShowAboveModal(TCommonCustomForm& AForm) {
  QWidget* w = AForm.Widget();
  const QWidget* modal = QApplication::activeModalWidget();
  // Already above the modal one: it stays there.
  const Qt::WindowModality want = modal ? Qt::ApplicationModal : Qt::NonModal;
  // The modality outlasts hiding, so a form once shown above a modal window is set back to
  // non-modal here when it is next shown without one. A form that is itself the active modal
  // window is left as it is.
  if (modal != w && w->windowModality() != want) {
    // Qt takes a new modality only while the window is hidden.
    AForm.Hide();
    w->setWindowModality(want);
  }
  AForm.Show();
}

bool FmxIsFullScreen(TCommonCustomForm& AForm) { return AForm.Widget()->windowState() & Qt::WindowFullScreen; }
bool FmxIsMinimized(TCommonCustomForm& AForm) { return AForm.Widget()->windowState() & Qt::WindowMinimized; }

void FmxSetWindowState(TCommonCustomForm& AForm, TWindowState AState) {
  QWidget* w = AForm.Widget();
  if (!w->isVisible()) {
    // The show calls below would put a hidden window on the screen, so here the state is only
    // stored.
    w->setWindowState(AState == TWindowState::wsMinimized   ? Qt::WindowMinimized
                      : AState == TWindowState::wsMaximized ? Qt::WindowMaximized
                                                            : Qt::WindowNoState);
    return;
  }
  switch (AState) {
    case TWindowState::wsMinimized: w->showMinimized(); break;
    case TWindowState::wsMaximized: w->showMaximized(); break;
    case TWindowState::wsNormal: w->showNormal(); break;
  }
}

void FmxSetFullScreen(TCommonCustomForm& AForm, bool AOn) {
  QWidget* w = AForm.Widget();
  // Qt keeps the maximised flag beside the full-screen one, so leaving restores it.
  const Qt::WindowStates state = AOn ? (w->windowState() | Qt::WindowFullScreen) & ~Qt::WindowMinimized
                                     : w->windowState() & ~Qt::WindowFullScreen;
  w->setWindowState(state);
  if (w->isVisible()) w->show();
}

TSizeConstraints FmxConstraints(TCommonCustomForm& AForm) {
  const QVariant v = AForm.Widget()->property("zefFmxConstraints");
  // A form that never had limits set gets all zeros, which means none. The four values must stay
  // in the order FmxSetConstraints writes them.
  if (!v.isValid()) return {};
  const QList<QVariant> l = v.toList();
  if (l.size() != 4) return {};
  return {l[0].toFloat(), l[1].toFloat(), l[2].toFloat(), l[3].toFloat()};
}

void FmxSetConstraints(TCommonCustomForm& AForm, const TSizeConstraints& c) {
  QWidget* w = AForm.Widget();
  w->setProperty("zefFmxConstraints", QList<QVariant>{c.MinWidth, c.MinHeight, c.MaxWidth, c.MaxHeight});
  ApplyConstraints(w, c);
}

TRectF FmxFormBounds(const TCommonCustomForm& AForm) {
  return {static_cast<float>(AForm.Left()), static_cast<float>(AForm.Top()),
          static_cast<float>(AForm.Left() + AForm.Width()), static_cast<float>(AForm.Top() + AForm.Height())};
}

bool FmxStartSystemMove(TCommonCustomForm& AForm) {
  QWidget* w = AForm.Widget();
  // A window that was never shown may have no native handle yet; the caller then gets false.
  QWindow* win = w->isVisible() ? w->windowHandle() : nullptr;
  return win && win->startSystemMove();
}

bool FmxStartSystemResize(TCommonCustomForm& AForm, uint8_t AEdges, float AMinWidth, float AMinHeight) {
  QWidget* w = AForm.Widget();
  QWindow* win = w->isVisible() ? w->windowHandle() : nullptr;
  if (!win || AEdges == 0) return false;
  Qt::Edges edges;
  // Bits combine into corners: weLeft | weTop, 3, sizes from the top left.
  if (AEdges & weLeft) edges |= Qt::LeftEdge;
  if (AEdges & weTop) edges |= Qt::TopEdge;
  if (AEdges & weRight) edges |= Qt::RightEdge;
  if (AEdges & weBottom) edges |= Qt::BottomEdge;
  TSizeConstraints c = FmxConstraints(AForm);
  // The larger minimum wins: 200 set on the form and 320 asked for give 320. It goes to the widget
  // only, so FmxConstraints still returns the form's own 200.
  c.MinWidth = std::max(c.MinWidth, AMinWidth);
  c.MinHeight = std::max(c.MinHeight, AMinHeight);
  // The window manager keeps to the window's minimum size while it sizes the window.
  ApplyConstraints(w, c);
  return win->startSystemResize(edges);
}

void FmxSetCaptured(TControl* AControl) { GCaptured = AControl; }
void FmxReleaseCapture(TControl* AControl) {
  // The comparison keeps a late release by one control from dropping the capture another has taken
  // since.
  if (GCaptured == AControl) GCaptured = nullptr;
}
