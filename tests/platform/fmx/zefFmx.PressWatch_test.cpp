// In-form popups: raising a control above standard Qt siblings, tooltips that follow ShowHint,
// the form's own press handler, and watching a form's presses without taking them.
#include "platform/fmx/zefFmx.PressWatch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <memory>

#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.StdCtrls.h"

namespace {

struct TFormFixture {
  TFormFixture() {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetClientWidth(300);
    Form->SetClientHeight(200);
    Form->Position = TFormPosition::Designed;
    Form->Show();
    Edit = new TEdit(Form.get());
    Edit->SetParent(Form.get());
    Edit->SetBounds(10, 10, 120, 24);
  }
  std::unique_ptr<TForm> Form;
  TEdit* Edit;
};

}  // namespace

TEST(FmxPopupSupport, BringToFrontRaisesAboveStandardWidgets) {
  TFormFixture f;
  auto* popup = new TControl(f.Form.get());
  popup->SetParent(f.Form.get());
  popup->SetBounds(0, 0, 200, 100);
  f.Edit->BringToFront();  // the edit's widget now lies on top
  EXPECT_EQ(f.Form->Widget()->childAt(20, 20), f.Edit->Widget());
  popup->BringToFront();
  EXPECT_EQ(f.Form->Widget()->childAt(20, 20), popup->Widget());
  EXPECT_EQ(f.Form->Children(f.Form->ChildrenCount() - 1), popup);
  popup->SendToBack();
  EXPECT_EQ(f.Form->Widget()->childAt(20, 20), f.Edit->Widget());
}

TEST(FmxPopupSupport, HintsAreTooltipsWhileShowHint) {
  TFormFixture f;
  auto* c = new TControl(f.Form.get());
  c->SetParent(f.Form.get());
  c->SetHint("Speichern");
  EXPECT_EQ(c->Widget()->toolTip(), "Speichern");
  c->SetShowHint(false);
  EXPECT_TRUE(c->Widget()->toolTip().isEmpty());
  c->SetShowHint(true);
  EXPECT_EQ(c->Widget()->toolTip(), "Speichern");
}

TEST(FmxPopupSupport, PressWatchSeesEveryPressAndTakesNone) {
  TFormFixture f;
  int formPresses = 0;
  TPointF formPoint;
  f.Form->OnMouseDown = [&](TCommonCustomForm*, TMouseButton, TShiftState, float x, float y) {
    ++formPresses;
    formPoint = {x, y};
  };
  std::vector<TPointF> seen;
  auto watch = std::make_unique<TFmxFormPressWatch>(
      f.Form.get(), [&](TMouseButton, TShiftState, TPointF p) { seen.push_back(p); });
  // On the form itself: once, in client coordinates, and the form's handler runs.
  QTest::mousePress(f.Form->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].X, 200);
  EXPECT_EQ(seen[0].Y, 150);
  EXPECT_EQ(formPresses, 1);
  EXPECT_EQ(formPoint.X, 200);
  // On a standard line edit: seen at its place in the form, and the edit still takes it.
  auto* line = qobject_cast<QLineEdit*>(f.Edit->Widget());
  ASSERT_NE(line, nullptr);
  QTest::mousePress(line, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].X, 15);
  EXPECT_EQ(seen[1].Y, 16);
  EXPECT_EQ(formPresses, 1);
  // Presses of another form are not this watch's.
  TFormFixture other;
  QTest::mousePress(other.Form->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(seen.size(), 2u);
  // A watch may end itself inside its callback; later presses reach nobody.
  std::unique_ptr<TFmxFormPressWatch> self;
  int selfCalls = 0;
  self = std::make_unique<TFmxFormPressWatch>(f.Form.get(), [&](TMouseButton, TShiftState, TPointF) {
    ++selfCalls;
    self.reset();
  });
  watch.reset();
  QTest::mousePress(f.Form->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(250, 150));
  QTest::mousePress(f.Form->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(260, 150));
  EXPECT_EQ(selfCalls, 1);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(formPresses, 3);
  QApplication::processEvents();
}
