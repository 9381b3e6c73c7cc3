/*
 * Implements the component tree, the visual tree on top of it, and the link from controls to Qt
 * widgets. Owners delete their components and parents their children. A control creates its
 * QWidget on first need; the painting widget turns Qt events into calls on its control and the
 * control's drawing into a bitmap. Layout runs from SetBounds or a changed child list through
 * Realign and FmxAlignChildren to ApplyGeometry, which turns logical units into pixels with the
 * accumulated scale.
 */
#include "platform/fmx/zefFmx.Controls.h"
#include "platform/fmx/zefFmx.ScaledLayout.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.Keys.h"
#include "platform/fmx/zefFmx.NativeKeys.h"
#include "platform/rtl/zefRtl.Threads.h"

// ---- TComponent ---------------------------------------------------------------------------

TComponent::TComponent(TComponent* AOwner) : FOwner(nullptr) {
  // Ownership decides who deletes the object; the visual parent is set separately through
  // SetParent.
  if (AOwner) AOwner->InsertComponent(this);
}

// Runs after the derived destructors, so whoever gets a Notification from here may use the pointer
// only to compare addresses, not to call into the derived class. Owned components go first, then
// the linked objects are told, and last the owner.
TComponent::~TComponent() {
  FDestroying = true;
  // Calls queued for this object must not run after it is gone.
  TThread::RemoveQueuedEvents(this);
  while (!FComponents.empty()) delete FComponents.back();
  // Moved out before the walk, because a Notification handler may call RemoveFreeNotification on
  // this object and change the list.
  const auto notifies = std::move(FFreeNotifies);
  for (TComponent* c : notifies) {
    auto& theirs = c->FFreeNotifies;
    // The other half of the link is cut before the call, so that c does not later notify an object
    // that is gone.
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    c->Notification(this, opRemove);
  }
  // The owner's own destructor loop depends on this call to shorten its list.
  if (FOwner) FOwner->RemoveComponent(this);
}

// The component must not have another owner at this point, since that owner's list is not touched.
void TComponent::InsertComponent(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), AComponent), FComponents.end());
  AComponent->FOwner = nullptr;
  // Sent after the unlinking, so a handler no longer finds the component in the list.
  Notification(AComponent, opRemove);
}

// Looks through the directly owned components only and ignores case, so "edit1" finds "Edit1". The
// first match wins, and an empty name finds nothing.
TComponent* TComponent::FindComponent(std::string_view AName) const {
  for (TComponent* c : FComponents)
    if (!AName.empty() && c->FName.size() == AName.size() &&
        std::equal(AName.begin(), AName.end(), c->FName.begin(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                               std::tolower(static_cast<unsigned char>(b)); }))
      return c;
  return nullptr;
}

// Links the two objects in both directions, so that whichever is destroyed first tells the other.
// Repeated calls add no second entry; null and the object itself are ignored.
void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
    FFreeNotifies.push_back(AComponent);
  auto& theirs = AComponent->FFreeNotifies;
  if (std::find(theirs.begin(), theirs.end(), this) == theirs.end()) theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent), FFreeNotifies.end());
  auto& theirs = AComponent->FFreeNotifies;
  theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::Notification(TComponent*, TOperation) {}

// ---- TFmxObject ---------------------------------------------------------------------------

TFmxObject::TFmxObject(TComponent* AOwner) : TComponent(AOwner) {}

// BeginDestroy comes before the children go, because each child's SetParent(nullptr) asks its
// parent whether it is being destroyed before reporting the change.
TFmxObject::~TFmxObject() {
  BeginDestroy();
  DestroyChildren();
  SetParent(nullptr);
}

// Each child's destructor takes itself out of FChildren through SetParent(nullptr); without that
// the loop would not end.
void TFmxObject::DestroyChildren() {
  while (!FChildren.empty()) delete FChildren.back();
}

// Moves the object to the end of the new parent's child list. ParentChanged runs before the new
// parent's ChildrenChanged, so a control has created or moved its widget by the time the parent
// aligns it.
void TFmxObject::SetParent(TFmxObject* AParent) {
  if (AParent == FParent) return;
  for (TFmxObject* p = AParent; p; p = p->FParent)
    if (p == this) return;  // a parent inside its own subtree would make a cycle
  if (FParent) {
    auto& c = FParent->FChildren;
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
    // Skipped for a parent being destroyed, which has no more use for a new layout.
    if (!FParent->Destroying()) FParent->ChildrenChanged();
  }
  FParent = AParent;
  if (FParent) FParent->FChildren.push_back(this);
  if (!Destroying()) ParentChanged();
  if (FParent) FParent->ChildrenChanged();
}

int32_t TFmxObject::IndexOfChild(const TFmxObject* AChild) const {
  auto it = std::find(FChildren.begin(), FChildren.end(), AChild);
  return it == FChildren.end() ? -1 : static_cast<int32_t>(it - FChildren.begin());
}

// Only detaches the child; it stays alive and with its owner.
void TFmxObject::RemoveObject(TFmxObject* AChild) {
  if (AChild && AChild->FParent == this) AChild->SetParent(nullptr);
}

// The end of the child list is the front. List and Qt stacking are changed together, and the
// parent is told because child order also decides which edge-aligned control takes its strip
// first.
void TFmxObject::BringToFront() {
  if (!FParent) return;
  auto& c = FParent->FChildren;
  c.erase(std::remove(c.begin(), c.end(), this), c.end());
  c.push_back(this);
  if (auto* ctl = dynamic_cast<TControl*>(this); ctl && ctl->FWidget) ctl->FWidget->raise();
  FParent->ChildrenChanged();
}

void TFmxObject::SendToBack() {
  if (!FParent) return;
  auto& c = FParent->FChildren;
  c.erase(std::remove(c.begin(), c.end(), this), c.end());
  c.insert(c.begin(), this);
  if (auto* ctl = dynamic_cast<TControl*>(this); ctl && ctl->FWidget) ctl->FWidget->lower();
  FParent->ChildrenChanged();
}

// ---- painting widget ----------------------------------------------------------------------

namespace {

TShiftState ShiftOf(Qt::KeyboardModifiers m, Qt::MouseButtons b = Qt::NoButton) {
  TShiftState shift = 0;
  if (m & Qt::ShiftModifier) shift |= ssShift;
  if (m & Qt::ControlModifier) shift |= ssCtrl;
  if (m & Qt::AltModifier) shift |= ssAlt;
  if (b & Qt::LeftButton) shift |= ssLeft;
  if (b & Qt::RightButton) shift |= ssRight;
  if (b & Qt::MiddleButton) shift |= ssMiddle;
  return shift;
}

Qt::CursorShape QtCursor(TCursor c) {
  switch (c) {
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crIBeam: return Qt::IBeamCursor;
    // A cursor without a case of its own shows as the arrow.
    default: return Qt::ArrowCursor;
  }
}

}  // namespace

// Qt's transparency for the mouse hides a widget's children too, so a control without hit
// testing is transparent only while it has no child controls.
static bool MouseTransparent(const TControl& AControl) {
  if (AControl.HitTest()) return false;
  for (int32_t i = 0; i < AControl.ChildrenCount(); ++i)
    if (dynamic_cast<const TControl*>(AControl.Children(i))) return false;
  return true;
}

// The widget of a self-painting control: paints through TCanvas and reports mouse and keys.
class TFmxPaintWidget : public QWidget {
 public:
  TFmxPaintWidget(TControl* AControl, QWidget* AParent) : QWidget(AParent), FControl(AControl) {
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, Qt reports moves only while a button is held, and hovering would not reach
    // the control.
    setMouseTracking(true);
    if (AControl->AcceptsInputMethod()) setAttribute(Qt::WA_InputMethodEnabled);
  }
  // Answers the input method in its own terms: the cursor rectangle is scaled from logical units
  // to widget pixels, and both positions must count UTF-16 units of the surrounding text, as Qt's
  // strings do.
  QVariant inputMethodQuery(Qt::InputMethodQuery q) const override {
    if (!FControl->AcceptsInputMethod()) return QWidget::inputMethodQuery(q);
    switch (q) {
      case Qt::ImEnabled:
        return true;
      case Qt::ImCursorRectangle: {
        const TRectF r = FControl->InputMethodCursorRect();
        const TPointF s = FControl->AbsoluteScale();
        return QRectF(r.Left * s.X, r.Top * s.Y, r.Width() * s.X, r.Height() * s.Y);
      }
      case Qt::ImSurroundingText: {
        const std::u16string t = FControl->InputMethodSurroundingText();
        return QString::fromUtf16(t.data(), static_cast<qsizetype>(t.size()));
      }
      case Qt::ImCursorPosition:
        return FControl->InputMethodCursorPosition();
      case Qt::ImAnchorPosition:
        return FControl->InputMethodAnchorPosition();
      default:
        return QWidget::inputMethodQuery(q);
    }
  }

 protected:
  // Only the exposed part gets a bitmap: a control inside a scroll box may be far taller than
  // anything that fits in memory.
  void paintEvent(QPaintEvent* e) override {
    const qreal dpr = devicePixelRatioF();
    const QRect r = e->rect().intersected(rect());
    // Rounded up so that a fractional ratio does not lose the last column or row: 101 units at 1.5
    // need 152 pixels.
    const int w = static_cast<int>(std::ceil(r.width() * dpr)), h = static_cast<int>(std::ceil(r.height() * dpr));
    if (w <= 0 || h <= 0) return;
    TBitmap bmp(w, h);
    if (bmp.IsEmpty()) return;
    TCanvas& c = bmp.Canvas();
    const TPointF s = FControl->AbsoluteScale();
    // The order of these three steps matters: the point is first scaled by the control, then
    // shifted by the exposed corner, then scaled to device pixels. With a control scale of 2, a
    // corner at 5 and a ratio of 1.5, logical 10 lands at (20 - 5) * 1.5 = 22.5.
    c.ScaleBy(static_cast<float>(dpr), static_cast<float>(dpr));
    c.Translate(static_cast<float>(-r.x()), static_cast<float>(-r.y()));
    c.ScaleBy(s.X, s.Y);
    FControl->Paint(c);
    // Called after Paint, so a handler draws on top of the control's own picture.
    if (FControl->OnPaint) FControl->OnPaint(FControl, c, FControl->LocalRect());
    // The image only refers to the bitmap's pixels, so bmp has to live until the drawing below is
    // done.
    QImage img(bmp.Pixels(), w, h, bmp.Stride(), QImage::Format_ARGB32_Premultiplied);
    // Tells Qt that these are device pixels; otherwise the picture would appear enlarged by the
    // ratio.
    img.setDevicePixelRatio(dpr);
    QPainter p(this);
    p.drawImage(QPointF(r.topLeft()), img);
  }
  // A control without hit testing but with children lets its own hits through to its parent.
  void mousePressEvent(QMouseEvent* e) override { FControl->HitTest() ? Mouse(e, 0) : e->ignore(); }
  void mouseReleaseEvent(QMouseEvent* e) override { FControl->HitTest() ? Mouse(e, 1) : e->ignore(); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { FControl->HitTest() ? Mouse(e, 2) : e->ignore(); }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!FControl->HitTest()) return e->ignore();
    const TPointF p = Local(e);
    FControl->MouseMove(ShiftOf(e->modifiers(), e->buttons()), p.X, p.Y);
  }
  void wheelEvent(QWheelEvent* e) override {
    bool handled = false;
    const QPoint d = e->angleDelta();
    // The horizontal delta is used only when there is no vertical one. A wheel turn the control
    // does not handle is ignored and so reaches the widgets around it, such as a scroll box.
    FControl->MouseWheel(ShiftOf(e->modifiers(), e->buttons()), d.y() ? d.y() : d.x(), handled);
    e->setAccepted(handled);
  }
  void inputMethodEvent(QInputMethodEvent* e) override {
    if (!FControl->AcceptsInputMethod()) return QWidget::inputMethodEvent(e);
    FControl->InputMethodEvent(e->preeditString().toStdString(), e->commitString().toStdString());
    e->accept();
  }
  void focusInEvent(QFocusEvent* e) override {
    QWidget::focusInEvent(e);
    FControl->DoEnter();
  }
  void focusOutEvent(QFocusEvent* e) override {
    QWidget::focusOutEvent(e);
    FControl->DoExit();
  }
  void dragEnterEvent(QDragEnterEvent* e) override { Drag(e, false); }
  void dragMoveEvent(QDragMoveEvent* e) override { Drag(e, false); }
  void dropEvent(QDropEvent* e) override { Drag(e, true); }
  void enterEvent(QEnterEvent*) override { FControl->DoMouseEnter(); }
  void leaveEvent(QEvent*) override { FControl->DoMouseLeave(); }
  // QWidget uses Tab to move the focus before keyPressEvent sees it. A control that wants the key
  // gets it first, and the focus moves only if it leaves the key unhandled, backwards for Backtab
  // or with Shift. Together with Ctrl or Alt, Tab goes the usual way.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::KeyPress && FControl->WantsTabKey()) {
      auto* k = static_cast<QKeyEvent*>(e);
      const bool tab = k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab;
      if (tab && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        keyPressEvent(k);
        if (!k->isAccepted())
          focusNextPrevChild(!(k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier)));
        return true;
      }
    }
    return QWidget::event(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    uint16_t key = FmxVirtualKeyOf(e->key(), e->modifiers().testFlag(Qt::KeypadModifier), e->nativeScanCode());
    const QString t = e->text();
    // toUcs4 joins surrogate pairs, so a character beyond 16 bits arrives as one value. Only the
    // first character is passed on.
    char32_t ch = t.isEmpty() ? 0 : t.toUcs4().value(0);
    FControl->KeyDown(key, ch, ShiftOf(e->modifiers()));
    // KeyDown gets both values by reference, and a handler consumes the key by zeroing both; if
    // one is left, the event travels on.
    if (key == 0 && ch == 0) e->accept();
    else e->ignore();  // on to the form
  }

 private:
  // A drag the control leaves alone (operation None) goes on to the widgets below it, the
  // window's file drop among them.
  void Drag(QDropEvent* e, bool ADrop) {
    TDragObject data;
    if (const QMimeData* m = e->mimeData()) {
      for (const QUrl& u : m->urls())
        if (u.isLocalFile()) data.Files.push_back(u.toLocalFile().toStdString());
      if (m->hasText()) data.Text = m->text().toStdString();
    }
    const TPointF s = FControl->AbsoluteScale();
    const TPointF p{static_cast<float>(e->position().x()) / s.X, static_cast<float>(e->position().y()) / s.Y};
    // Reset for each event, so the control has to agree again at every move and once more at the
    // drop itself, before DragDrop is called.
    TDragOperation op = TDragOperation::None;
    FControl->DragOver(data, p, op);
    if (op == TDragOperation::None) return e->ignore();
    e->setDropAction(op == TDragOperation::Move ? Qt::MoveAction : op == TDragOperation::Link ? Qt::LinkAction
                                                                                                : Qt::CopyAction);
    e->accept();
    if (ADrop) FControl->DragDrop(data, p);
  }
  TPointF Local(QMouseEvent* e) const {
    const TPointF s = FControl->AbsoluteScale();
    return {static_cast<float>(e->position().x()) / s.X, static_cast<float>(e->position().y()) / s.Y};
  }
  void Mouse(QMouseEvent* e, int kind) {
    const TPointF p = Local(e);
    const TMouseButton b = e->button() == Qt::RightButton ? mbRight : e->button() == Qt::MiddleButton ? mbMiddle : mbLeft;
    // A press or double click counts its own button among those held; a release, below, lists only
    // the buttons still down.
    TShiftState shift = ShiftOf(e->modifiers(), e->buttons() | e->button());
    if (kind == 1) shift = ShiftOf(e->modifiers(), e->buttons());
    // Comes before the control's handlers, so one that sends the focus elsewhere has the last
    // word.
    if (kind != 1 && FControl->CanFocus()) setFocus(Qt::MouseFocusReason);
    if (kind == 0) {
      FControl->MouseDown(b, shift, p.X, p.Y);
    } else if (kind == 2) {
      // Qt sends a double click in place of the second press. MouseDown is therefore called as
      // well, marked ssDouble, so that each release still has its press.
      FControl->DblClick();
      FControl->MouseDown(b, shift | ssDouble, p.X, p.Y);
    } else {
      // Called for each release, wherever it lands; MouseUp then decides whether a Click follows.
      FControl->MouseClick(b, shift, p.X, p.Y);
      FControl->MouseUp(b, shift, p.X, p.Y);
    }
  }
  TControl* FControl;  // owns this widget
};

// ---- TControl -----------------------------------------------------------------------------

TControl::TControl(TComponent* AOwner) : TFmxObject(AOwner) { FBounds = {0, 0, 100, 100}; }

// The children go before the widget, because Qt deletes nested widgets along with the outer one
// and the children would then delete theirs a second time.
TControl::~TControl() {
  BeginDestroy();
  zef::fmx::detail::ForgetUpdating(this);
  DestroyChildren();
  delete FWidget;
  FWidget = nullptr;
}

// Creates the widget on first use and afterwards returns the same one. The parent's widget is made
// first, so one call builds the chain above and, through the final loop, the subtree below.
// Setters called earlier could only store their values, which are applied here.
QWidget* TControl::Widget() {
  if (!FWidget) {
    Application().Initialize();
    QWidget* parentWidget = nullptr;
    if (auto* pc = dynamic_cast<TControl*>(Parent())) parentWidget = pc->ContentWidget();
    else if (auto* pf = dynamic_cast<TCommonCustomForm*>(Parent())) parentWidget = pf->Widget();
    // Creating the parent's widget creates its children's, this one's included.
    if (FWidget) return FWidget;
    // Without a parent the widget gets a null parent and, as usual in Qt, becomes a window of its
    // own when shown.
    FWidget = CreateWidget(parentWidget);
    // Painting widgets call KeyDown from their own keyPressEvent; other widgets need this routing
    // instead.
    if (!dynamic_cast<TFmxPaintWidget*>(FWidget)) FmxRouteNativeKeys(*this, *FWidget);
    else if (AcceptsDrops()) FWidget->setAcceptDrops(true);
    ApplyToolTip();
    FWidget->setEnabled(FEnabled);
    FWidget->setAttribute(Qt::WA_TransparentForMouseEvents, MouseTransparent(*this));
    if (FCursor != crDefault) FWidget->setCursor(QtCursor(FCursor));
    if (FCanFocus) ApplyFocusPolicy();
    UpdateWidget();
    ApplyGeometry();
    ApplyOpacityTree();
    FWidget->setVisible(FVisible);
    for (int32_t i = 0; i < ChildrenCount(); ++i)
      if (auto* c = dynamic_cast<TControl*>(Children(i))) c->Widget();
  }
  return FWidget;
}

QWidget* TControl::CreateWidget(QWidget* AParent) { return new TFmxPaintWidget(this, AParent); }

void TControl::Paint(TCanvas&) {}

TControl* TControl::ParentControl() const { return dynamic_cast<TControl*>(Parent()); }

TCommonCustomForm* TControl::ParentForm() const {
  for (TFmxObject* p = Parent(); p; p = p->Parent())
    if (auto* f = dynamic_cast<TCommonCustomForm*>(p)) return f;
  return nullptr;
}

// Multiplies the scales along the parent controls: 1.5 inside a parent of 2 gives 3.
TPointF TControl::AbsoluteScale() const {
  TPointF s = FScale;
  for (TControl* p = ParentControl(); p; p = p->ParentControl()) s = {s.X * p->FScale.X, s.Y * p->FScale.Y};
  return s;
}

float TControl::AbsoluteOpacity() const {
  float o = FOpacity;
  for (TControl* p = ParentControl(); p; p = p->ParentControl()) o *= p->FOpacity;
  return o;
}

// A control's own scale stretches its size but not its position; each parent then scales both and
// adds its corner. Left 10, width 20 and scale 2 span 10 to 50, and in a parent at 100 with scale
// 3 this becomes 130 to 250. Scroll positions are not part of the sum.
TRectF TControl::AbsoluteRect() const {
  TRectF r = FBounds;
  r.Right = r.Left + r.Width() * FScale.X;
  r.Bottom = r.Top + r.Height() * FScale.Y;
  for (TControl* p = ParentControl(); p; p = p->ParentControl()) {
    const TPointF s = p->FScale;
    r = {p->Left() + r.Left * s.X, p->Top() + r.Top * s.Y, p->Left() + r.Right * s.X, p->Top() + r.Bottom * s.Y};
  }
  return r;
}

// Negative sizes become 0, and unchanged bounds end the call. A mere move only shifts the widget;
// a new size also aligns the children, then calls Resized and OnResize, and has the parent align
// again if this control takes part in its layout.
void TControl::SetBounds(float ALeft, float ATop, float AWidth, float AHeight) {
  AWidth = std::max(AWidth, 0.0f);
  AHeight = std::max(AHeight, 0.0f);
  const bool resized = AWidth != Width() || AHeight != Height();
  const bool moved = ALeft != Left() || ATop != Top();
  if (!resized && !moved) return;
  FBounds = {ALeft, ATop, ALeft + AWidth, ATop + AHeight};
  ApplyGeometry();
  if (resized) {
    Realign();
    Resized();
    if (OnResize) OnResize(this);
    if (FAlign != TAlignLayout::None) ParentRealign();
  }
}

void TControl::ParentRealign() {
  if (auto* p = ParentControl()) {
    // A parent that is aligning sets its children's bounds itself; this test keeps those calls
    // from starting a second round.
    if (!p->FRealigning) p->Realign();
  } else if (auto* f = dynamic_cast<TCommonCustomForm*>(Parent())) {
    f->Realign();
  }
}

void TControl::SetAlign(TAlignLayout AAlign) {
  if (AAlign == FAlign) return;
  FAlign = AAlign;
  ParentRealign();
}

void TControl::SetMargins(TBounds AMargins) {
  FMargins = AMargins;
  ParentRealign();
}

void TControl::SetPadding(TBounds APadding) {
  FPadding = APadding;
  Realign();
}

void TControl::SetVisible(bool AVisible) {
  if (AVisible == FVisible) return;
  FVisible = AVisible;
  if (FWidget) FWidget->setVisible(AVisible);
  // A hidden control gives up its strip and a shown one claims it, so the siblings have to be
  // placed anew.
  if (FAlign != TAlignLayout::None) ParentRealign();
  VisibleChanged();
}

void TControl::SetEnabled(bool AEnabled) {
  const bool changed = AEnabled != FEnabled;
  FEnabled = AEnabled;
  if (FWidget) FWidget->setEnabled(AEnabled);
  if (changed) EnabledChanged();
}

void TControl::SetOpacity(float AOpacity) {
  FOpacity = std::clamp(AOpacity, 0.0f, 1.0f);
  ApplyOpacityTree();
  Repaint();
}

void TControl::ApplyOpacityTree() {
  // Only leaves that Qt paints: a container's effect would fade children that fade themselves.
  if (FWidget && !dynamic_cast<TFmxPaintWidget*>(FWidget) && ContentWidget() == FWidget) {
    // Widgets painted by Qt know nothing of AbsoluteOpacity, so the accumulated value is applied
    // through an effect.
    const float o = AbsoluteOpacity();
    auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(FWidget->graphicsEffect());
    if (o >= 1) {
      // Qt deletes the installed effect when null takes its place, so there is nothing left to
      // free.
      if (effect) FWidget->setGraphicsEffect(nullptr);
    } else {
      if (!effect) {
        effect = new QGraphicsOpacityEffect(FWidget);
        FWidget->setGraphicsEffect(effect);
      }
      effect->setOpacity(o);
    }
  }
  for (int32_t i = 0; i < ChildrenCount(); ++i)
    if (auto* c = dynamic_cast<TControl*>(Children(i))) c->ApplyOpacityTree();
}

void TControl::SetHitTest(bool AHitTest) {
  FHitTest = AHitTest;
  if (FWidget) FWidget->setAttribute(Qt::WA_TransparentForMouseEvents, MouseTransparent(*this));
}

void TControl::SetCursor(TCursor ACursor) {
  if (ACursor == FCursor) return;
  FCursor = ACursor;
  if (!FWidget) return;
  if (ACursor == crDefault) FWidget->unsetCursor();
  else FWidget->setCursor(QtCursor(ACursor));
}

void TControl::SetCanFocus(bool v) {
  FCanFocus = v;
  if (FWidget) ApplyFocusPolicy();
}

void TControl::SetTabStop(bool v) {
  FTabStop = v;
  if (FWidget && FCanFocus) ApplyFocusPolicy();
}

void TControl::ApplyFocusPolicy() {
  // StrongFocus takes the focus by Tab and by click, ClickFocus leaves the control out of the Tab
  // order, and NoFocus refuses both.
  FWidget->setFocusPolicy(!FCanFocus ? Qt::NoFocus : FTabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

// The form's focused control, also while its window is not the active one.
bool TControl::IsFocused() const {
  return FWidget && (FWidget->hasFocus() || FWidget->window()->focusWidget() == FWidget);
}

void TControl::DragOver(const TDragObject& AData, const TPointF& APoint, TDragOperation& AOperation) {
  if (OnDragOver) OnDragOver(this, AData, APoint, AOperation);
}

void TControl::DragDrop(const TDragObject& AData, const TPointF& APoint) {
  if (OnDragDrop) OnDragDrop(this, AData, APoint);
}

void TControl::SetFocus() {
  if (FCanFocus) Widget()->setFocus(Qt::OtherFocusReason);
}

TPointF TControl::LocalToAbsolute(TPointF APoint) const {
  const TRectF r = AbsoluteRect();
  const TPointF s = AbsoluteScale();
  return {r.Left + APoint.X * s.X, r.Top + APoint.Y * s.Y};
}

// Starts from the widget's position on the screen, which includes scrolling and the window's
// place, unlike AbsoluteRect. It creates the widget if there is none yet.
TPointF TControl::LocalToScreen(TPointF APoint) {
  const TPointF s = AbsoluteScale();
  const QPoint g = Widget()->mapToGlobal(QPoint(0, 0));
  return {static_cast<float>(g.x()) + APoint.X * s.X, static_cast<float>(g.y()) + APoint.Y * s.Y};
}

TPointF TControl::AbsoluteToLocal(TPointF APoint) const {
  const TRectF r = AbsoluteRect();
  const TPointF s = AbsoluteScale();
  return {(APoint.X - r.Left) / s.X, (APoint.Y - r.Top) / s.Y};
}

void TControl::SetScale(TPointF AScale) {
  // Zero and negative scales are refused, because AbsoluteToLocal and the mouse coordinates divide
  // by the scale.
  if (AScale.X <= 0 || AScale.Y <= 0) return;
  FScale = AScale;
  // The logical bounds stay as they are, but the pixels of the whole subtree depend on this scale.
  ApplyGeometryTree();
  Repaint();
}

void TControl::SetHint(std::string AHint) {
  FHint = std::move(AHint);
  ApplyToolTip();
}

void TControl::SetShowHint(bool AShowHint) {
  FShowHint = AShowHint;
  ApplyToolTip();
}

void TControl::ApplyToolTip() {
  if (FWidget) FWidget->setToolTip(FShowHint ? QString::fromStdString(FHint) : QString());
}

// Includes the children, whose own pictures depend on this control's opacity and scale.
void TControl::Repaint() {
  if (FWidget) FWidget->update();
  for (int32_t i = 0; i < ChildrenCount(); ++i)
    if (auto* c = dynamic_cast<TControl*>(Children(i))) c->Repaint();
}

// The position is scaled by the parents alone, the size by this control's scale as well. Edges are
// rounded instead of sizes, so that neighbours meet: at a parent scale of 1.5, a control from 3 to
// 6 covers pixels 5 to 9, and the next one starts at 9. Rounding its width of 4.5 would have
// reached 10.
void TControl::ApplyGeometry() {
  if (!FWidget) return;
  const TControl* pc = ParentControl();
  const TPointF ps = pc ? pc->AbsoluteScale() : TPointF{1, 1};
  const TPointF s = AbsoluteScale();
  const double x = Left() * ps.X, y = Top() * ps.Y;
  const int l = static_cast<int>(std::lround(x)), t = static_cast<int>(std::lround(y));
  const int r = static_cast<int>(std::lround(x + Width() * s.X)), b = static_cast<int>(std::lround(y + Height() * s.Y));
  FWidget->setGeometry(l, t, std::max(r - l, 0), std::max(b - t, 0));
  // Wrapped Qt controls draw their own text: scaled content enlarges their font too.
  if (!dynamic_cast<TFmxPaintWidget*>(FWidget) && ContentWidget() == FWidget)
    zef::fmx::detail::ScaleNativeFont(*FWidget, s.Y);
}

void TControl::ApplyGeometryTree() {
  ApplyGeometry();
  for (int32_t i = 0; i < ChildrenCount(); ++i)
    if (auto* c = dynamic_cast<TControl*>(Children(i))) c->ApplyGeometryTree();
}

void TControl::ChildrenChanged() {
  if (Destroying()) return;
  // The first or last child control changes whether a control without hit testing may be
  // transparent to the mouse.
  if (FWidget) FWidget->setAttribute(Qt::WA_TransparentForMouseEvents, MouseTransparent(*this));
  Realign();
}

void TControl::ParentChanged() {
  if (!FWidget) {
    // Widgets exist once the parent chain reaches a widget: create ours then.
    if (auto* pc = ParentControl(); pc && pc->FWidget) Widget();
    else if (auto* pf = dynamic_cast<TCommonCustomForm*>(Parent())) Widget(), (void)pf;
    return;
  }
  QWidget* parentWidget = nullptr;
  if (auto* pc = ParentControl()) parentWidget = pc->ContentWidget();
  else if (auto* pf = dynamic_cast<TCommonCustomForm*>(Parent())) parentWidget = pf->Widget();
  FWidget->setParent(parentWidget);
  // The new parents may have another scale, so the pixels of the whole subtree are worked out
  // again.
  ApplyGeometryTree();
  // Qt hides a widget when its parent changes, so its visibility has to be set again.
  FWidget->setVisible(FVisible);
}

// Does nothing while the control is being destroyed, is in an update or is already aligning.
// FRealigning covers the last case, as the SetBounds calls made below come back through
// ParentRealign.
void TControl::Realign() {
  if (FRealigning || Destroying() || FmxIsUpdating(*this)) return;
  FRealigning = true;
  const TRectF full = LocalRect();
  const TRectF content{FPadding.Left, FPadding.Top, full.Right - FPadding.Right, full.Bottom - FPadding.Bottom};
  FmxAlignChildren(*this, content, full);
  FRealigning = false;
}

// Places the visible aligned children in three passes, each taking from the rectangle r that is
// left. The outermost edges go first, then the plain edges in child order, then those that fill or
// centre themselves. In an area of 200 by 100, a Top child of 20 and a Left child of 50 leave a
// Client child the part from (50, 20) to (200, 100).
void FmxAlignChildren(TFmxObject& AParent, const TRectF& AContent, const TRectF& AFull) {
  TRectF r = AContent;
  // A scaled control covers its size times its scale: it gets the area divided by the scale.
  auto place = [](TControl* c, float l, float t, float w, float h) {
    const TBounds& m = c->Margins();
    const TPointF s = c->Scale();
    // The size handed in includes the margins, which come off before the division: 100 wide with
    // margins of 5 on both sides and a scale of 2 gives (100 - 10) / 2 = 45.
    c->SetBounds(l + m.Left, t + m.Top, std::max(w - m.Left - m.Right, 0.0f) / s.X,
                 std::max(h - m.Top - m.Bottom, 0.0f) / s.Y);
  };
  auto edge = [&](TControl* c, TAlignLayout a) {
    const TBounds& m = c->Margins();
    // The strip's thickness is the child's scaled size plus its margins, the same measure that
    // place takes apart again.
    const float h = c->Height() * c->Scale().Y + m.Top + m.Bottom, w = c->Width() * c->Scale().X + m.Left + m.Right;
    switch (a) {
      case TAlignLayout::Top: case TAlignLayout::MostTop:
        place(c, r.Left, r.Top, r.Width(), h);
        // Limited to the opposite edge, so a strip thicker than the remaining area leaves it empty
        // instead of inside out.
        r.Top = std::min(r.Top + h, r.Bottom);
        break;
      case TAlignLayout::Bottom: case TAlignLayout::MostBottom:
        place(c, r.Left, r.Bottom - h, r.Width(), h);
        r.Bottom = std::max(r.Bottom - h, r.Top);
        break;
      case TAlignLayout::Left: case TAlignLayout::MostLeft:
        place(c, r.Left, r.Top, w, r.Height());
        r.Left = std::min(r.Left + w, r.Right);
        break;
      case TAlignLayout::Right: case TAlignLayout::MostRight:
        place(c, r.Right - w, r.Top, w, r.Height());
        r.Right = std::max(r.Right - w, r.Left);
        break;
      default: break;
    }
  };
  // Collected before anything is placed, so the loops below do not depend on a child list that a
  // resize handler may reorder.
  std::vector<TControl*> aligned;
  for (int32_t i = 0; i < AParent.ChildrenCount(); ++i) {
    auto* c = dynamic_cast<TControl*>(AParent.Children(i));
    if (c && c->Visible() && c->Align() != TAlignLayout::None) aligned.push_back(c);
  }
  for (TAlignLayout most : {TAlignLayout::MostTop, TAlignLayout::MostBottom, TAlignLayout::MostLeft,
                            TAlignLayout::MostRight})
    for (TControl* c : aligned)
      if (c->Align() == most) edge(c, most);
  for (TControl* c : aligned) {
    const TAlignLayout a = c->Align();
    if (a == TAlignLayout::Top || a == TAlignLayout::Bottom || a == TAlignLayout::Left || a == TAlignLayout::Right)
      edge(c, a);
  }
  for (TControl* c : aligned) {
    const TBounds& m = c->Margins();
    const float w = c->Width() * c->Scale().X + m.Left + m.Right, h = c->Height() * c->Scale().Y + m.Top + m.Bottom;
    switch (c->Align()) {
      case TAlignLayout::Client: place(c, r.Left, r.Top, r.Width(), r.Height()); break;
      // Uses the full rectangle, so neither padding nor the strips taken so far shrink it.
      case TAlignLayout::Contents: place(c, AFull.Left, AFull.Top, AFull.Width(), AFull.Height()); break;
      case TAlignLayout::Center:
        // The size with margins is centred, and place takes the margins off again, so the control
        // keeps its own size.
        place(c, r.Left + (r.Width() - w) / 2, r.Top + (r.Height() - h) / 2, w, h);
        break;
      case TAlignLayout::HorzCenter: place(c, r.Left + (r.Width() - w) / 2, r.Top, w, r.Height()); break;
      case TAlignLayout::VertCenter: place(c, r.Left, r.Top + (r.Height() - h) / 2, r.Width(), h); break;
      // Stretches across the area but keeps its own top: the margin subtracted here is added back
      // by place.
      case TAlignLayout::Horizontal: place(c, r.Left, c->Top() - m.Top, r.Width(), h); break;
      case TAlignLayout::Vertical: place(c, c->Left() - m.Left, r.Top, w, r.Height()); break;
      default: break;
    }
  }
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  // Only a left press can become a click; pressing another button meanwhile cancels it.
  FPressed = AButton == mbLeft;
  if (OnMouseDown) OnMouseDown(this, AButton, AShift, X, Y);
}

// A Click needs a left press on this control and a left release inside it; the right and bottom
// edges no longer count, so at width 100 the last X is just below 100. OnMouseUp runs before
// Click, and FPressed is cleared in between.
void TControl::MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  if (OnMouseUp) OnMouseUp(this, AButton, AShift, X, Y);
  const bool click = FPressed && AButton == mbLeft && X >= 0 && Y >= 0 && X < Width() && Y < Height();
  FPressed = false;
  if (click) Click();
}

void TControl::MouseMove(TShiftState AShift, float X, float Y) {
  if (OnMouseMove) OnMouseMove(this, AShift, X, Y);
}

void TControl::DoMouseEnter() {
  FMouseOver = true;
  if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::DoMouseLeave() {
  FMouseOver = false;
  if (OnMouseLeave) OnMouseLeave(this);
}

void TControl::KeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) {
  if (OnKeyDown) OnKeyDown(this, AKey, AKeyChar, AShift);
}

// Has Qt draw the widget and its children into an image, creating the widget if needed. The result
// is measured in device pixels, so on a scaled screen it is larger than the control's logical
// size.
TBitmap TControl::MakeScreenshot() {
  QImage img = Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return TBitmap::FromPixels(img.width(), img.height(), img.constBits(), static_cast<size_t>(img.bytesPerLine()));
}

std::vector<uint8_t> TControl::MakeScreenshotPng() { return MakeScreenshot().EncodePng(); }

// ---- text controls ------------------------------------------------------------------------

void TTextControl::SetText(std::string AText) {
  FText = std::move(AText);
  // A widget created later gets the text anyway, since Widget() calls UpdateWidget itself.
  if (HasWidget()) UpdateWidget();
  Repaint();
}

void TTextControl::SetFontColor(TAlphaColor c) {
  FFontColor = c;
  Repaint();
}

void TTextControl::SetHorzTextAlign(TTextAlign a) {
  FHorz = a;
  Repaint();
}

void TTextControl::SetVertTextAlign(TTextAlign a) {
  FVert = a;
  Repaint();
}

void TTextControl::FontChanged() {
  if (HasWidget()) UpdateWidget();
  Repaint();
}

void TTextControl::PaintText(TCanvas& ACanvas, const TRectF& ARect) {
  ACanvas.Font = FFont;
  ACanvas.Fill = {bkSolid, FFontColor};
  ACanvas.FillText(ARect, FText, FHorz, FVert, AbsoluteOpacity());
}

TLabel::TLabel(TComponent* AOwner) : TTextControl(AOwner) {
  SetSize(120, 17);
  // Without hit testing the label lets the mouse through to what lies beneath it.
  SetHitTest(false);
}

void TLabel::SetAutoSize(bool v) {
  FAutoSize = v;
  if (v) SizeToText();
}

void TLabel::SizeToText() {
  const TSkTextMetrics m = SkMeasureText(FFont.Spec(), FText);
  // Rounded up so that the text is not cut off: 41.2 by 14.6 becomes 42 by 15.
  SetSize(std::ceil(m.Width), std::ceil(m.Ascent + m.Descent));
}

void TLabel::Paint(TCanvas& ACanvas) {
  if (FAutoSize) {
    // Text and font setters do not measure, so the width is compared here and corrected when the
    // text is next painted.
    const TSkTextMetrics m = SkMeasureText(FFont.Spec(), FText);
    if (std::ceil(m.Width) != Width()) SizeToText();
  }
  PaintText(ACanvas, LocalRect());
}

TText::TText(TComponent* AOwner) : TControl(AOwner) { SetSize(100, 20); }

void TText::SetText(std::string AText) {
  FText = std::move(AText);
  Repaint();
}

void TText::Paint(TCanvas& ACanvas) {
  ACanvas.Font = FFont;
  ACanvas.Fill = {bkSolid, Color};
  ACanvas.FillText(LocalRect(), FText, HorzTextAlign, VertTextAlign, AbsoluteOpacity());
}

// ---- shapes -------------------------------------------------------------------------------

void TRectangle::Paint(TCanvas& ACanvas) {
  ACanvas.Fill = Fill;
  ACanvas.Stroke = Stroke;
  ACanvas.FillRect(LocalRect(), XRadius, YRadius, AbsoluteOpacity());
  // Drawn after the fill, which would otherwise cover part of the outline.
  ACanvas.DrawRect(LocalRect(), XRadius, YRadius, AbsoluteOpacity());
}

void TEllipse::Paint(TCanvas& ACanvas) {
  ACanvas.Fill = Fill;
  ACanvas.Stroke = Stroke;
  ACanvas.FillEllipse(LocalRect(), AbsoluteOpacity());
  ACanvas.DrawEllipse(LocalRect(), AbsoluteOpacity());
}

void TLine::Paint(TCanvas& ACanvas) {
  ACanvas.Stroke = Stroke;
  const float h = Stroke.Thickness / 2;
  switch (LineType) {
    case TLineType::Top: ACanvas.DrawLine({0, h}, {Width(), h}, AbsoluteOpacity()); break;
    case TLineType::Left: ACanvas.DrawLine({h, 0}, {h, Height()}, AbsoluteOpacity()); break;
    case TLineType::Diagonal: ACanvas.DrawLine({0, 0}, {Width(), Height()}, AbsoluteOpacity()); break;
  }
}

// ---- TScrollBox ---------------------------------------------------------------------------

QWidget* TScrollBox::CreateWidget(QWidget* AParent) {
  auto* area = new QScrollArea(AParent);
  area->setFrameShape(QFrame::NoFrame);
  // The area leaves the size of its content alone; UpdateContentSize sets it, and the scroll bars
  // follow from the difference to the viewport.
  area->setWidgetResizable(false);
  FContent = new QWidget();
  // The area takes ownership of FContent, so it is deleted along with the area.
  area->setWidget(FContent);
  UpdateContentSize();
  QObject::connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, area, [this](int) { ScrollBarMoved(); });
  QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, area, [this](int) { ScrollBarMoved(); });
  return area;
}

// Converts the scroll bars' pixels into logical units. HasWidget is asked first, so the call
// through const_cast only returns the existing widget and creates nothing.
TPointF TScrollBox::ViewportPosition() const {
  if (!HasWidget()) return {0, 0};
  auto* area = static_cast<QScrollArea*>(const_cast<TScrollBox*>(this)->Widget());
  const TPointF s = AbsoluteScale();
  return {static_cast<float>(area->horizontalScrollBar()->value()) / s.X,
          static_cast<float>(area->verticalScrollBar()->value()) / s.Y};
}

float TScrollBox::ClientWidth() const {
  if (!HasWidget()) return Width();
  auto* area = static_cast<QScrollArea*>(const_cast<TScrollBox*>(this)->Widget());
  // Before the area is shown, its viewport need not have its final size, so the control's own
  // width stands in.
  if (!area->isVisible()) return Width();
  return static_cast<float>(area->viewport()->width()) / AbsoluteScale().X;
}

float TScrollBox::ClientHeight() const {
  if (!HasWidget()) return Height();
  auto* area = static_cast<QScrollArea*>(const_cast<TScrollBox*>(this)->Widget());
  if (!area->isVisible()) return Height();
  return static_cast<float>(area->viewport()->height()) / AbsoluteScale().Y;
}

void TScrollBox::ScrollBarMoved() {
  const TPointF old = FLastViewport, now = ViewportPosition();
  if (old.X == now.X && old.Y == now.Y) return;
  // Stored before the event, so that scrolling from inside the handler reports the right old
  // position.
  FLastViewport = now;
  if (OnViewportPositionChange) OnViewportPositionChange(this, old, now);
}

// Children sit in the inner widget, which CreateWidget makes, hence the call to Widget() first. As
// the result differs from the area itself, the opacity effect and the font scaling for wrapped Qt
// controls leave the scroll box out.
QWidget* TScrollBox::ContentWidget() {
  Widget();
  return FContent;
}

// Gives the farthest right and bottom edges of the visible children, margins included. A child at
// 150, 100 wide with scale 2 and a right margin of 10, needs 150 + 200 + 10 = 360.
TPointF TScrollBox::ContentSize() const {
  float w = 0, h = 0;
  for (int32_t i = 0; i < ChildrenCount(); ++i) {
    if (auto* c = dynamic_cast<TControl*>(Children(i)); c && c->Visible()) {
      w = std::max(w, c->BoundsRect().Left + c->Width() * c->Scale().X + c->Margins().Right);
      h = std::max(h, c->BoundsRect().Top + c->Height() * c->Scale().Y + c->Margins().Bottom);
    }
  }
  return {w, h};
}

void TScrollBox::UpdateContentSize() {
  if (!FContent) return;
  const TPointF s = AbsoluteScale(), c = ContentSize();
  // At least as large as the box itself, so that few or small children still leave a content area
  // that fills it.
  FContent->resize(static_cast<int>(std::ceil(std::max(c.X, Width()) * s.X)),
                   static_cast<int>(std::ceil(std::max(c.Y, Height()) * s.Y)));
}

void TScrollBox::ChildrenChanged() {
  TControl::ChildrenChanged();
  UpdateContentSize();
}

void TScrollBox::Resized() { UpdateContentSize(); }

void TScrollBox::ScrollTo(float X, float Y) {
  auto* area = static_cast<QScrollArea*>(Widget());
  const TPointF s = AbsoluteScale();
  // The scroll bar limits the value to its range, so a target beyond the end stops there. A
  // changed value comes back through ScrollBarMoved.
  area->horizontalScrollBar()->setValue(static_cast<int>(std::lround(X * s.X)));
  area->verticalScrollBar()->setValue(static_cast<int>(std::lround(Y * s.Y)));
}

// Presses and releases the left button in the middle of the widget through Qt's event delivery, so
// painted and wrapped controls react as they do to a real mouse. Null is refused, as is a control
// that is hidden or disabled itself or through a parent control.
bool FmxPressControl(TControl* AControl) {
  for (const TControl* c = AControl; c; c = c->ParentControl())
    if (!c->Visible() || !c->Enabled()) return false;
  QWidget* w = AControl ? AControl->Widget() : nullptr;
  if (!w) return false;
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  const QPointF global = w->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  // Lists no button as held, as Qt does once the last one is released.
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &release);
  // True means that both events were sent, not that a handler did something with them.
  return true;
}
