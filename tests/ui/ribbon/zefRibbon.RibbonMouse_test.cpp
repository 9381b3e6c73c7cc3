// The ribbon's mouse handling with real mouse events on an offscreen borderless window: tabs,
// app, help and collapse buttons, the painted window buttons, and the caption row as title bar
// (own double-click test on the layer's clock, the layer's double click, drag to move).
#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.WindowState.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"

namespace {

void Send(TControl* C, QEvent::Type AType, float X, float Y, Qt::MouseButtons AButtons,
          Qt::MouseButton AButton = Qt::LeftButton) {
  const QPointF at(X, Y);
  QMouseEvent e(AType, at, C->Widget()->mapToGlobal(at), AButton, AButtons, Qt::NoModifier);
  QCoreApplication::sendEvent(C->Widget(), &e);
}
void Press(TControl* C, float X, float Y) { Send(C, QEvent::MouseButtonPress, X, Y, Qt::LeftButton); }
void Release(TControl* C, float X, float Y) { Send(C, QEvent::MouseButtonRelease, X, Y, Qt::NoButton); }
void Click(TControl* C, float X, float Y) {
  Press(C, X, Y);
  Release(C, X, Y);
}
void DoubleClick(TControl* C, float X, float Y) {
  Click(C, X, Y);
  Send(C, QEvent::MouseButtonDblClick, X, Y, Qt::LeftButton);
  Release(C, X, Y);
}

// A backstage that counts its layouts.
class TTestBackstage : public TControl, public IZefRibbonBackstageView {
 public:
  using TControl::TControl;
  void UpdateLayout() override { ++Layouts; }
  int Layouts = 0;
};

class RibbonMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    Application().Initialize();
    TFmxClock::SetManual(true, 5000);
    Form = std::make_unique<TForm>(nullptr);
    Form->BorderStyle = TFmxFormBorderStyle::None;
    Form->SetBounds(100, 100, 800, 400);
    Ribbon = new TZefRibbon(Form.get());
    Ribbon->SetParent(Form.get());
    Ribbon->SetUseAsFormCaption(true);
    Ribbon->SetShowWindowButtons(true);
    for (const char* caption : {"Start", "Einfügen", "Ansicht"}) {
      auto* p = new TZefRibbonPage(Ribbon);
      p->SetCaption(caption);
      p->SetParent(Ribbon);
      Pages.push_back(p);
    }
    Form->Show();
  }
  void TearDown() override {
    Form.reset();
    TFmxClock::SetManual(false);
  }
  TPointF TabCentre(int32_t i) const {
    const TRectF r = Ribbon->TabRect(i);
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  bool Maximized() const { return ZefRibbonIsWindowMaximized(Form.get()); }
  std::unique_ptr<TForm> Form;
  TZefRibbon* Ribbon = nullptr;
  std::vector<TZefRibbonPage*> Pages;
};

}  // namespace

TEST_F(RibbonMouse, TabsActivateOnReleaseAndDisabledTabsDoNothing) {
  ASSERT_EQ(Ribbon->Width(), 800);
  const TPointF t1 = TabCentre(1);
  Press(Ribbon, t1.X, t1.Y);
  EXPECT_EQ(Ribbon->ActivePageIndex(), 0) << "not on the press";
  Release(Ribbon, t1.X, t1.Y);
  EXPECT_EQ(Ribbon->ActivePageIndex(), 1);
  EXPECT_TRUE(Pages[1]->Visible());
  EXPECT_FALSE(Pages[0]->Visible());
  Pages[2]->SetTabEnabled(false);
  const TPointF t2 = TabCentre(2);
  Click(Ribbon, t2.X, t2.Y);
  EXPECT_EQ(Ribbon->ActivePageIndex(), 1);
  // Hover: a disabled tab is never hot; leaving clears the hot tab.
  Send(Ribbon, QEvent::MouseMove, t2.X, t2.Y, Qt::NoButton);
  EXPECT_EQ(Ribbon->HotPageIndex(), -1);
  Send(Ribbon, QEvent::MouseMove, TabCentre(0).X, t2.Y, Qt::NoButton);
  EXPECT_EQ(Ribbon->HotPageIndex(), 0);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(Ribbon->Widget(), &leave);
  EXPECT_EQ(Ribbon->HotPageIndex(), -1);
  // The right button does nothing.
  Send(Ribbon, QEvent::MouseButtonPress, TabCentre(0).X, t2.Y, Qt::RightButton, Qt::RightButton);
  Send(Ribbon, QEvent::MouseButtonRelease, TabCentre(0).X, t2.Y, Qt::NoButton, Qt::RightButton);
  EXPECT_EQ(Ribbon->ActivePageIndex(), 1);
}

TEST_F(RibbonMouse, AppHelpAndCollapseButtons) {
  auto* backstage = new TTestBackstage(Form.get());
  backstage->SetVisible(false);
  Ribbon->SetBackstage(backstage);
  int appClicks = 0, helpClicks = 0;
  Ribbon->OnAppButtonClick = [&](TComponent* s) { appClicks += s == Ribbon; };
  Ribbon->OnHelpButtonClick = [&](TComponent* s) { helpClicks += s == Ribbon; };
  Click(Ribbon, 30, 44);
  EXPECT_TRUE(backstage->Visible());
  EXPECT_TRUE(backstage->Enabled());
  EXPECT_EQ(backstage->Parent(), Form.get());
  EXPECT_EQ(backstage->Layouts, 1);
  EXPECT_EQ(appClicks, 1);
  Click(Ribbon, 30, 44);
  EXPECT_FALSE(backstage->Visible());
  EXPECT_FALSE(backstage->Enabled());
  EXPECT_EQ(appClicks, 2);
  Click(Ribbon, 753, 44);
  EXPECT_EQ(helpClicks, 1);
  Click(Ribbon, 781, 44);
  EXPECT_FALSE(Ribbon->Expanded());
  EXPECT_EQ(Ribbon->Height(), 60);
  Click(Ribbon, 781, 44);
  EXPECT_TRUE(Ribbon->Expanded());
  // Freeing the backstage clears the reference.
  delete backstage;
  EXPECT_EQ(Ribbon->Backstage(), nullptr);
  Click(Ribbon, 30, 44);
  EXPECT_EQ(appClicks, 3);
}

TEST_F(RibbonMouse, WindowButtons) {
  // Close pressed, released elsewhere: nothing, and nothing stays pressed.
  Press(Ribbon, 18, 15);
  EXPECT_EQ(Ribbon->PressedWindowButton(), rwbClose);
  EXPECT_EQ(Ribbon->HotWindowButton(), rwbClose);
  Release(Ribbon, 300, 15);
  EXPECT_EQ(Ribbon->PressedWindowButton(), rwbNone);
  EXPECT_TRUE(Form->Visible());
  // Pressed on maximize, released on close: still nothing.
  Press(Ribbon, 58, 15);
  Release(Ribbon, 18, 15);
  EXPECT_FALSE(Maximized());
  Click(Ribbon, 58, 15);
  EXPECT_TRUE(Maximized());
  Click(Ribbon, 58, 15);
  EXPECT_FALSE(Maximized());
  // Hovering shows the button hot.
  Send(Ribbon, QEvent::MouseMove, 38, 15, Qt::NoButton);
  EXPECT_EQ(Ribbon->HotWindowButton(), rwbMinimize);
  Click(Ribbon, 18, 15);
  EXPECT_FALSE(Form->Visible());
}

// Two clicks 400 ms and 3 pixels apart toggle once; 600 ms apart they do not.
TEST_F(RibbonMouse, CaptionDoubleClickByTimeAndDistance) {
  Click(Ribbon, 300, 15);
  TFmxClock::Advance(400);
  Click(Ribbon, 303, 18);
  EXPECT_TRUE(Maximized());
  // The pending click was used up: a third click 100 ms later is a new first click.
  TFmxClock::Advance(100);
  Click(Ribbon, 303, 18);
  EXPECT_TRUE(Maximized());
  TFmxClock::Advance(400);
  Click(Ribbon, 303, 18);
  EXPECT_FALSE(Maximized());
  TFmxClock::Advance(1000);
  Click(Ribbon, 300, 15);
  TFmxClock::Advance(600);
  Click(Ribbon, 300, 15);
  EXPECT_FALSE(Maximized());
  // 5 pixels apart is too far.
  TFmxClock::Advance(1000);
  Click(Ribbon, 300, 15);
  TFmxClock::Advance(100);
  Click(Ribbon, 305, 15);
  EXPECT_FALSE(Maximized());
  // A tab click in between resets the pending click.
  TFmxClock::Advance(1000);
  Click(Ribbon, 300, 15);
  Click(Ribbon, TabCentre(1).X, TabCentre(1).Y);
  Click(Ribbon, 300, 15);
  EXPECT_FALSE(Maximized());
}

// The layer's double click (press, release, double-click press, release) toggles once although
// the ribbon's own time test would match too.
TEST_F(RibbonMouse, LayerDoubleClickTogglesOnce) {
  DoubleClick(Ribbon, 300, 15);
  EXPECT_TRUE(Maximized());
  TFmxClock::Advance(1000);
  DoubleClick(Ribbon, 300, 15);
  EXPECT_FALSE(Maximized());
  // Not on the tab row.
  TFmxClock::Advance(1000);
  DoubleClick(Ribbon, 300, 44);
  EXPECT_FALSE(Maximized());
}

// Offscreen the window manager cannot move the window: the ribbon moves it with the pointer.
TEST_F(RibbonMouse, CaptionDragMovesExceptInTheTopStrip) {
  auto drag = [&](float x, float y) {
    const QPoint start = Ribbon->Widget()->mapToGlobal(QPoint(static_cast<int>(x), static_cast<int>(y)));
    QCursor::setPos(start);
    Press(Ribbon, x, y);
    QCursor::setPos(start + QPoint(40, 30));
    Send(Ribbon, QEvent::MouseMove, x + 40, y + 30, Qt::LeftButton);
    Release(Ribbon, x + 40, y + 30);
  };
  drag(300, 15);
  EXPECT_EQ(Form->Left(), 140);
  EXPECT_EQ(Form->Top(), 130);
  // The top ResizeBorderThickness + 1 pixels belong to the top handle.
  TFmxClock::Advance(1000);
  drag(300, 8);
  EXPECT_EQ(Form->Left(), 140);
  TFmxClock::Advance(1000);
  Ribbon->SetEnableFormResize(false);
  drag(300, 8);
  EXPECT_EQ(Form->Left(), 180);
  // Without UseAsFormCaption the caption row neither drags nor maximises.
  Ribbon->SetUseAsFormCaption(false);
  TFmxClock::Advance(1000);
  drag(300, 15);
  EXPECT_EQ(Form->Left(), 180);
  DoubleClick(Ribbon, 300, 15);
  Click(Ribbon, 300, 15);
  EXPECT_FALSE(Maximized());
}

TEST_F(RibbonMouse, MacPresentationClicksNeverChangeThePage) {
  Ribbon->SetPresentationMode(rpmMacToolbar);
  ASSERT_EQ(Ribbon->Height(), 83);
  for (float x : {30.0f, 100.0f, 200.0f, 400.0f})
    for (float y : {35.0f, 50.0f, 70.0f}) Click(Ribbon, x, y);
  EXPECT_EQ(Ribbon->ActivePageIndex(), 0);
  // The chevron still collapses the band.
  const TRectF c = Ribbon->CollapseButtonRect();
  Click(Ribbon, (c.Left + c.Right) / 2, (c.Top + c.Bottom) / 2);
  EXPECT_FALSE(Ribbon->Expanded());
  EXPECT_EQ(Ribbon->Height(), 30);
}
