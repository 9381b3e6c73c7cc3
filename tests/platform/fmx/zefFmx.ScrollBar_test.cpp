/*
 * Drives a scroll bar and a paint box inside a form that is never shown, checking values and
 * callbacks. Pointer and wheel input goes straight to each control's Qt widget through sendEvent,
 * which returns after delivery, so the expectations can follow at once. The scroll bar steps build
 * on each other: each press, drag or wheel turn starts from the value the one before left.
 */
#include "platform/fmx/zefFmx.ScrollBar.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.PaintBox.h"

namespace {

// The position doubles as local and global point. A release reports no button still held, since Qt
// gives the state after the event.
void Send(TControl* C, QEvent::Type AType, float X, float Y) {
  const QPointF at(X, Y);
  QMouseEvent e(AType, at, at, Qt::LeftButton, AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                Qt::NoModifier);
  QCoreApplication::sendEvent(C->Widget(), &e);
}

TEST(FmxScrollBar, ValueStaysInRangeAndFollowsThumbTrackAndWheel) {
  Application().Initialize();
  TForm form(nullptr);
  form.SetClientWidth(200);
  form.SetClientHeight(200);
  auto* bar = new TScrollBar(&form);
  bar->SetParent(&form);
  bar->SetOrientation(TOrientation::Vertical);
  bar->SetBounds(0, 0, 10, 100);
  int changes = 0;
  bar->OnChange = [&](TScrollBar*) { ++changes; };
  bar->SetMax(1000);
  bar->SetViewportSize(100);
  bar->SetSmallChange(40);
  bar->SetValue(2000);
  EXPECT_DOUBLE_EQ(bar->Value(), 900);  // maximum minus viewport
  bar->SetValue(-5);
  EXPECT_DOUBLE_EQ(bar->Value(), 0);
  // Two events: 0 to 900, then 900 to 0. The limits were set while the value stayed 0, so they add
  // none.
  EXPECT_EQ(changes, 2);
  bar->SetValue(0);
  EXPECT_EQ(changes, 2);  // no change, no event
  // The thumb is 16 long (its minimum) at the top: dragging it to the end of the track.
  Send(bar, QEvent::MouseButtonPress, 5, 5);
  // The free track is 100 - 16 = 84 long, so y 200 lies past its end and the value stops at 900.
  Send(bar, QEvent::MouseMove, 5, 200);
  Send(bar, QEvent::MouseButtonRelease, 5, 200);
  EXPECT_DOUBLE_EQ(bar->Value(), 900);
  // A press on the track above the thumb goes back one viewport.
  Send(bar, QEvent::MouseButtonPress, 5, 10);
  Send(bar, QEvent::MouseButtonRelease, 5, 10);
  EXPECT_DOUBLE_EQ(bar->Value(), 800);
  // 120 is one wheel notch in Qt; turned up, it takes off one small change: 800 - 40 = 760.
  QWheelEvent w(QPointF(5, 50), QPointF(5, 50), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(bar->Widget(), &w);
  EXPECT_DOUBLE_EQ(bar->Value(), 760);
}

TEST(FmxPaintBox, WheelAndDoubleClickReachTheOwner) {
  Application().Initialize();
  TForm form(nullptr);
  auto* box = new TPaintBox(&form);
  box->SetParent(&form);
  box->SetBounds(0, 0, 100, 100);
  int delta = 0, dbl = 0;
  TShiftState shift = 0;
  box->OnMouseWheel = [&](TControl*, TShiftState S, int32_t D, bool& H) {
    delta = D;
    shift = S;
    H = true;
  };
  box->OnDblClick = [&](TControl*) { ++dbl; };
  QWheelEvent w(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::ControlModifier,
                Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(box->Widget(), &w);
  EXPECT_EQ(delta, -240);
  EXPECT_TRUE(shift & ssCtrl);
  EXPECT_TRUE(w.isAccepted());
  Send(box, QEvent::MouseButtonDblClick, 5, 5);
  EXPECT_EQ(dbl, 1);
  EXPECT_FLOAT_EQ(FmxScreenScale(*box), 1);  // offscreen
}

}  // namespace
