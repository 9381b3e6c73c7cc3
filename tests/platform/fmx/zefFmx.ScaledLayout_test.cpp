// Scaled content (layout, widget geometry, native fonts), the update bracket, and the
// self-painting track bar and speed button.
#include "platform/fmx/zefFmx.ScaledLayout.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/fmx/zefFmx.ExtCtrls.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.StdCtrls.h"

namespace {

// A form with a scaled layout filling it and, inside, a bar at the top and a client area.
struct TScaledRig {
  // Passed as owner to every control below. The raw pointers are only for access, and nothing here
  // deletes them.
  TForm Form{nullptr};
  TScaledLayout* Scaled;
  TRectangle* Bar;
  TEdit* Edit;
  TLayout* Client;
  TScaledRig() {
    Form.SetClientWidth(400);
    Form.SetClientHeight(300);
    Scaled = new TScaledLayout(&Form);
    Scaled->SetParent(&Form);
    Scaled->SetAlign(TAlignLayout::Client);
    Bar = new TRectangle(&Form);
    // The height is set before the alignment, which keeps it and stretches only the width.
    Bar->SetHeight(20);
    Bar->SetParent(Scaled);
    Bar->SetAlign(TAlignLayout::Top);
    Edit = new TEdit(&Form);
    Edit->SetParent(Bar);
    // These bounds are in logical units and not aligned, so the test can follow one fixed
    // rectangle through each factor.
    Edit->SetBounds(10, 0, 100, 20);
    Client = new TLayout(&Form);
    Client->SetParent(Scaled);
    Client->SetAlign(TAlignLayout::Client);
  }
};

// With factor 0.5, the 400 by 300 window offers 800 by 600 logical units: the bar is 800 wide, the
// client 600 - 20 = 580 high. On screen the bar is 10 pixels high and the edit sits at (5, 0) with
// 50 by 10 pixels.
TEST(FmxScaledLayout, ContentIsLaidOutAtTheLogicalSize) {
  TScaledRig r;
  r.Form.Widget();
  // The list ends where it began, so any error that builds up from one factor to the next shows in
  // the last round.
  for (float f : {1.0f, 0.5f, 1.5f, 1.0f}) {
    r.Scaled->SetFactor(f);
    SCOPED_TRACE(f);
    EXPECT_FLOAT_EQ(r.Scaled->PhysicalWidth(), 400);
    EXPECT_FLOAT_EQ(r.Scaled->PhysicalHeight(), 300);
    EXPECT_FLOAT_EQ(r.Scaled->LogicalWidth(), 400 / f);
    // The content fills the logical size: the bar is as wide, the client takes the rest.
    EXPECT_FLOAT_EQ(r.Bar->Width(), 400 / f);
    EXPECT_FLOAT_EQ(r.Client->Height(), 300 / f - 20);
    // Widgets are placed enlarged, and a wrapped Qt control's font grows with them.
    EXPECT_EQ(r.Bar->Widget()->height(), static_cast<int>(std::lround(20 * f)));
    EXPECT_EQ(r.Edit->Widget()->geometry(), QRect(static_cast<int>(std::lround(10 * f)), 0,
                                                  static_cast<int>(std::lround(100 * f)),
                                                  static_cast<int>(std::lround(20 * f))));
  }
  const QFont base = QWidget().font();
  r.Scaled->SetFactor(2);
  const QFont big = r.Edit->Widget()->font();
  // A QFont holds its size in pixels or in points, and pixelSize() is -1 for the latter, so the
  // doubling is checked in the unit actually in use.
  if (base.pixelSize() > 0)
    EXPECT_EQ(big.pixelSize(), base.pixelSize() * 2);
  else
    EXPECT_DOUBLE_EQ(big.pointSizeF(), base.pointSizeF() * 2);
  r.Scaled->SetFactor(1);
  // The whole font must equal the unscaled one, which requires scaling from the original size and
  // not from the last scaled one.
  EXPECT_EQ(r.Edit->Widget()->font(), base);
  // Resizing the window keeps the factor.
  r.Scaled->SetFactor(0.5f);
  r.Form.SetClientWidth(600);
  // 600 / 0.5 = 1200: the wider window gives more logical room instead of larger content.
  EXPECT_FLOAT_EQ(r.Scaled->LogicalWidth(), 1200);
  EXPECT_FLOAT_EQ(r.Bar->Width(), 1200);
  // Zero is ignored and the previous factor stays, since the logical size is a division by it.
  r.Scaled->SetFactor(0);
  EXPECT_FLOAT_EQ(r.Scaled->Factor(), 0.5f);
}

TEST(FmxScaledLayout, UpdateBracketPlacesOnce) {
  TLayout host(nullptr);
  host.SetBounds(0, 0, 200, 100);
  int resized = 0;
  // Brackets nest: two begins need two ends, and only the outermost end lays out the children.
  FmxBeginUpdate(host);
  FmxBeginUpdate(host);
  auto* top = new TLayout(&host);
  // Attached before the parent, height and alignment are set, so that every resize from here on is
  // counted.
  top->OnResize = [&](TControl*) { ++resized; };
  top->SetParent(&host);
  top->SetHeight(10);
  top->SetAlign(TAlignLayout::Top);
  auto* client = new TLayout(&host);
  client->SetParent(&host);
  client->SetAlign(TAlignLayout::Client);
  EXPECT_TRUE(FmxIsUpdating(host));
  EXPECT_FLOAT_EQ(top->Width(), 100) << "not placed inside the bracket";
  FmxEndUpdate(host);
  EXPECT_FLOAT_EQ(top->Width(), 100) << "the inner end places nothing";
  FmxEndUpdate(host);
  EXPECT_FALSE(FmxIsUpdating(host));
  EXPECT_FLOAT_EQ(top->Width(), 200);
  // 100 - 10: the client gets what the top strip leaves.
  EXPECT_FLOAT_EQ(client->Height(), 90);
  EXPECT_EQ(resized, 2) << "its own height, then one placement";
  // A control freed inside its bracket leaves it; ending it later does nothing.
  auto* gone = new TLayout(nullptr);
  FmxBeginUpdate(*gone);
  delete gone;
  TLayout fresh(nullptr);
  EXPECT_FALSE(FmxIsUpdating(fresh));
}

TEST(FmxTrackBar, ValuesSnapClampAndReportChanges) {
  TTrackBar t(nullptr);
  t.SetBounds(0, 0, 116, 16);
  t.SetRange(50, 150);
  t.SetFrequency(1);
  std::vector<float> seen;
  t.OnChange = [&](TControl*) { seen.push_back(t.Value()); };
  struct TCase {
    float Set, Want;
  };
  // The order of the cases matters, as each starts from the value the last one left. NaN changes
  // nothing, so its expected 150 comes from the 500 before it.
  for (const TCase& c : {TCase{100, 100}, TCase{100.4f, 100}, TCase{120.6f, 121}, TCase{30, 50}, TCase{500, 150},
                         TCase{std::nanf(""), 150}}) {
    t.SetValue(c.Set);
    EXPECT_FLOAT_EQ(t.Value(), c.Want) << c.Set;
  }
  // Six calls, four reports: 100.4 snaps to the 100 already set, and NaN leaves the value alone.
  EXPECT_EQ(seen, (std::vector<float>{100, 121, 50, 150}));
  // The thumb's centre runs from 8 to 108: the ends and the middle.
  EXPECT_FLOAT_EQ(t.ValueAt(0), 50);
  // 100 pixels of travel cover 100 units, so position 58 gives 50 + (58 - 8) = 100. Positions
  // beyond the travel clamp to the ends.
  EXPECT_FLOAT_EQ(t.ValueAt(58), 100);
  EXPECT_FLOAT_EQ(t.ValueAt(200), 150);
}

TEST(FmxTrackBar, DraggingMovesTheValueAndReleaseReports) {
  TForm form(nullptr);
  auto* t = new TTrackBar(&form);
  t->SetParent(&form);
  t->SetBounds(0, 0, 116, 16);
  t->SetRange(0, 100);
  int ups = 0;
  t->OnMouseUp = [&](TControl*, TMouseButton, TShiftState, float, float) { ++ups; };
  auto send = [&](QEvent::Type type, QPointF at) {
    // As in Qt itself, a move names no button of its own but lists the left one as held, and a
    // release lists none as held. The move sent after the release still claims a held button, so
    // the bar has to go by its own drag state.
    QMouseEvent e(type, at, at, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(t->Widget(), &e);
  };
  send(QEvent::MouseButtonPress, {8, 8});
  EXPECT_FLOAT_EQ(t->Value(), 0);
  send(QEvent::MouseMove, {58, 8});
  EXPECT_FLOAT_EQ(t->Value(), 50);
  // Releasing at 108 does not move the thumb there: the value is still 50 afterwards.
  send(QEvent::MouseButtonRelease, {108, 8});
  EXPECT_EQ(ups, 1);
  send(QEvent::MouseMove, {8, 8});
  EXPECT_FLOAT_EQ(t->Value(), 50) << "no drag after the release";
}

// A click needs press and release both inside the 24 by 24 button. (6, 6) counts although the
// mouse moved a little, while x = 40 lies past the right edge and leaves the count at 1.
TEST(FmxSpeedButton, ClickRunsOnce) {
  TForm form(nullptr);
  auto* b = new TSpeedButton(&form);
  b->SetParent(&form);
  b->SetBounds(0, 0, 24, 24);
  int clicks = 0;
  b->OnClick = [&](TControl*) { ++clicks; };
  auto send = [&](QEvent::Type type, QPointF at) {
    QMouseEvent e(type, at, at, Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(b->Widget(), &e);
  };
  send(QEvent::MouseButtonPress, {5, 5});
  send(QEvent::MouseButtonRelease, {6, 6});
  EXPECT_EQ(clicks, 1);
  send(QEvent::MouseButtonPress, {5, 5});
  send(QEvent::MouseButtonRelease, {40, 6});
  EXPECT_EQ(clicks, 1) << "released outside";
}

}  // namespace
