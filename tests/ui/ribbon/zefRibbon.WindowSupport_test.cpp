// Borderless windows on Qt's offscreen platform, which refuses the window manager's own move and
// resize: the handles size the form themselves.
#include "ui/ribbon/zefRibbon.WindowSupport.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QWidget>

#include "platform/fmx/zefFmx.Clock.h"
#include "tests/platform/fmx/FmxTestSupport.h"

namespace zefRibbon_WindowSupport_test {

namespace {

// Exposes the mouse handlers as the framework calls them.
class TTestHandle : public TZefRibbonResizeHandle {
 public:
  using TZefRibbonResizeHandle::TZefRibbonResizeHandle;
  using TZefRibbonResizeHandle::MouseDown;
  using TZefRibbonResizeHandle::MouseMove;
  using TZefRibbonResizeHandle::MouseUp;
};

class TTestGrip : public TZefRibbonSizeGripHandle {
 public:
  using TZefRibbonSizeGripHandle::TZefRibbonSizeGripHandle;
  using TZefRibbonSizeGripHandle::Paint;
};

class RibbonWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    Application().Initialize();
    Form = std::make_unique<TForm>(nullptr);
    Form->BorderStyle = TFmxFormBorderStyle::None;
    Form->SetBounds(100, 100, 600, 400);
  }
  std::unique_ptr<TForm> Form;
};

std::string Str(const TRectF& r) {
  return std::to_string(static_cast<int>(r.Left)) + " " + std::to_string(static_cast<int>(r.Top)) + " " +
         std::to_string(static_cast<int>(r.Right)) + " " + std::to_string(static_cast<int>(r.Bottom));
}

struct TStepCase {
  const char* Name;
  TZefRibbonResizeEdge Edge;
  float Dx, Dy;
  float MinWidth, MinHeight;
  TRect Expected;  // left, top, width, height
};

}  // namespace

// One table of the resize arithmetic from the bounds (100, 100, 600 × 400).
TEST_F(RibbonWindow, ResizeStepArithmetic) {
  const TStepCase cases[] = {
      {"left edge 500 to the right", zreLeft, 500, 0, 0, 0, {540, 100, 160, 400}},
      {"top-left corner 500 to the right", zreTopLeft, 500, 0, 0, 0, {540, 100, 160, 400}},
      {"bottom-left corner 500 to the right", zreBottomLeft, 500, 0, 0, 0, {540, 100, 160, 400}},
      {"top edge past the bottom", zreTop, 0, 900, 0, 0, {100, 380, 600, 120}},
      {"right edge", zreRight, 40.4f, 7, 0, 0, {100, 100, 640, 400}},
      {"bottom-right corner", zreBottomRight, -20, 30, 0, 0, {100, 100, 580, 430}},
      {"top-right corner", zreTopRight, 10, -10, 0, 0, {100, 90, 610, 410}},
      {"bottom edge keeps MinHeight 300", zreBottom, 0, -350, 0, 300, {100, 100, 600, 300}},
      {"top edge keeps MinHeight 300", zreTop, 0, 350, 0, 300, {100, 200, 600, 300}},
      {"MinWidth 300 holds for a call without a begun drag", zreRight, -500, 0, 300, 0, {100, 100, 300, 400}},
  };
  for (const TStepCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Form->SetBounds(100, 100, 600, 400);
    FmxSetConstraints(*Form, {c.MinWidth, c.MinHeight, 0, 0});
    ZefRibbonResizeWindow(Form.get(), c.Edge, {300, 300}, {300 + c.Dx, 300 + c.Dy}, {100, 100, 700, 500});
    EXPECT_EQ(Form->Left(), c.Expected.Left);
    EXPECT_EQ(Form->Top(), c.Expected.Top);
    EXPECT_EQ(Form->Width(), c.Expected.Right);
    EXPECT_EQ(Form->Height(), c.Expected.Bottom);
  }
  // A framed window and a maximised one never resize through the routine.
  FmxSetConstraints(*Form, {});
  Form->SetBounds(100, 100, 600, 400);
  Form->BorderStyle = TFmxFormBorderStyle::Sizeable;
  ZefRibbonResizeWindow(Form.get(), zreRight, {0, 0}, {50, 0}, {100, 100, 700, 500});
  EXPECT_EQ(Form->Width(), 600);
  EXPECT_FALSE(ZefRibbonCanResizeWindow(Form.get()));
  Form->BorderStyle = TFmxFormBorderStyle::None;
  FmxSetWindowState(*Form, TWindowState::wsMaximized);
  EXPECT_TRUE(ZefRibbonIsWindowMaximized(Form.get()));
  EXPECT_FALSE(ZefRibbonCanResizeWindow(Form.get()));
  EXPECT_FALSE(ZefRibbonCanResizeWindow(nullptr));
  EXPECT_EQ(ZefRibbonResizeCursor(zreTopRight), crSizeNESW);
  EXPECT_EQ(ZefRibbonResizeCursor(zreBottom), crSizeNS);
  EXPECT_EQ(ZefRibbonResizeCursor(zreNone), crDefault);
}

// A drag of the left handle: MinWidth suspended, steps throttled to 15 ms on the program's clock,
// the right button's release ends the drag with a last step.
TEST_F(RibbonWindow, HandleDragThrottlesAndRestoresConstraints) {
  FmxSetConstraints(*Form, {300, 0, 0, 0});
  Form->Show();
  auto* h = new TTestHandle(Form.get());
  h->SetParent(Form.get());
  h->SetBounds(0, 0, 6, 400);
  h->SetResizeEdge(zreLeft);
  EXPECT_EQ(h->Cursor(), crSizeWE);
  TFmxClock::SetManual(true, 1000);
  QCursor::setPos(100, 300);
  h->MouseDown(mbLeft, ssLeft, 2, 200);
  ASSERT_TRUE(h->Dragging());  // offscreen: no window manager to hand the drag to
  EXPECT_TRUE(ZefRibbonIsResizingWidth(Form.get()));
  EXPECT_EQ(FmxConstraints(*Form).MinWidth, 0);
  QCursor::setPos(150, 300);
  h->MouseMove(ssLeft, 2, 200);
  EXPECT_EQ(Form->Left(), 150);
  TFmxClock::Advance(10);
  QCursor::setPos(200, 300);
  h->MouseMove(ssLeft, 2, 200);
  EXPECT_EQ(Form->Left(), 150);  // within 15 ms of the last step
  TFmxClock::Advance(5);
  h->MouseMove(ssLeft, 2, 200);
  EXPECT_EQ(Form->Left(), 200);
  // Past the form's MinWidth: the drag's own minimum 160 holds, the right edge stays.
  TFmxClock::Advance(20);
  QCursor::setPos(600, 300);
  h->MouseMove(ssLeft, 2, 200);
  EXPECT_EQ(Form->Left(), 540);
  EXPECT_EQ(Form->Width(), 160);
  QCursor::setPos(300, 300);
  h->MouseUp(mbRight, 0, 2, 200);  // not throttled, whatever the button
  EXPECT_EQ(Form->Left(), 300);
  EXPECT_EQ(Form->Width(), 400);
  ZefRibbonBeginWindowResize(Form.get(), zreLeft);
  ZefRibbonResizeWindow(Form.get(), zreLeft, {0, 0}, {400, 0}, {300, 100, 700, 500});
  ZefRibbonEndWindowResize(Form.get());
  TFmxClock::SetManual(false);
  EXPECT_FALSE(h->Dragging());
  EXPECT_FALSE(ZefRibbonIsResizing(Form.get()));
  // The form's MinWidth is back, and the window keeps to it again.
  EXPECT_EQ(FmxConstraints(*Form).MinWidth, 300);
  EXPECT_EQ(Form->Width(), 300);
  // A framed window: the handle shows the default cursor at the next move and does not start.
  Form->BorderStyle = TFmxFormBorderStyle::Single;
  h->MouseMove(0, 2, 200);
  EXPECT_EQ(h->Cursor(), crDefault);
  h->MouseDown(mbLeft, ssLeft, 2, 200);
  EXPECT_FALSE(h->Dragging());
}

TEST_F(RibbonWindow, MaximiseRestoreMinimiseAndMove) {
  Form->Show();
  Form->SetBounds(50, 60, 500, 300);
  ZefRibbonSetWindowState(Form.get(), TWindowState::wsMaximized);
  EXPECT_TRUE(ZefRibbonIsWindowMaximized(Form.get()));
  TZefRibbonWindowRestoreState* s = ZefRibbonRestoreStateOf(Form.get(), false);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Str(s->Bounds), "50 60 550 360");
  Application().ProcessMessages();
  EXPECT_GT(Form->Width(), 700);  // the screen's size
  ZefRibbonToggleMaximized(Form.get());
  EXPECT_FALSE(ZefRibbonIsWindowMaximized(Form.get()));
  EXPECT_EQ(Str(FmxFormBounds(*Form)), "50 60 550 360");
  EXPECT_EQ(ZefRibbonRestoreStateOf(Form.get(), true), s);  // one per form
  // Full screen is left the same way.
  Form->Widget()->showFullScreen();
  EXPECT_TRUE(ZefRibbonIsWindowMaximized(Form.get()));
  ZefRibbonSetWindowState(Form.get(), TWindowState::wsNormal);
  EXPECT_FALSE(FmxIsFullScreen(*Form));
  EXPECT_EQ(Str(FmxFormBounds(*Form)), "50 60 550 360");
  // Moving follows the pointer from the start bounds; offscreen the platform refuses its own drag.
  EXPECT_FALSE(ZefRibbonStartWindowDrag(Form.get()));
  ZefRibbonMoveWindow(Form.get(), {10, 10}, {40.4f, -9.6f}, {50, 60, 550, 360});
  EXPECT_EQ(Str(FmxFormBounds(*Form)), "80 40 580 340");
  ZefRibbonSetWindowState(Form.get(), TWindowState::wsMinimized);
  EXPECT_EQ(FmxWindowState(*Form), TWindowState::wsMinimized);
  EXPECT_FALSE(ZefRibbonCanMoveWindow(Form.get()));
  ZefRibbonToggleMaximized(Form.get());  // nothing while minimised
  EXPECT_EQ(FmxWindowState(*Form), TWindowState::wsMinimized);
  ZefRibbonSetWindowState(nullptr, TWindowState::wsMaximized);
  EXPECT_EQ(ZefRibbonColorWithAlpha(0xFF6A7078, 0xF0), 0xF06A7078u);
}

// A window in the system's frame is put back by the window manager: no client bounds of ours
// are kept for it, which would place its title bar above the screen's top.
TEST_F(RibbonWindow, FramedWindowLeavesRestoringToTheWindowManager) {
  Form->BorderStyle = TFmxFormBorderStyle::Sizeable;
  Form->Show();
  Form->SetBounds(50, 60, 500, 300);
  ZefRibbonSetWindowState(Form.get(), TWindowState::wsMaximized);
  EXPECT_TRUE(ZefRibbonIsWindowMaximized(Form.get()));
  EXPECT_EQ(ZefRibbonRestoreStateOf(Form.get(), false), nullptr);
  ZefRibbonToggleMaximized(Form.get());
  EXPECT_FALSE(ZefRibbonIsWindowMaximized(Form.get()));
  EXPECT_EQ(ZefRibbonRestoreStateOf(Form.get(), false), nullptr);
}

// The size grip as a new user sees it in the status bar's corner.
TEST(RibbonWindowPixels, SizeGrip) {
  Application().Initialize();
  TTestGrip grip(nullptr);
  grip.SetBounds(0, 0, 20, 20);
  EXPECT_EQ(grip.ResizeEdge(), zreBottomRight);
  EXPECT_EQ(grip.Cursor(), crSizeNWSE);
  TBitmap b(20, 20);
  b.Canvas().Clear(0xFFF6F8FB);
  grip.Paint(b.Canvas());
  EXPECT_EQ(zef::test::CompareWithReference(b, "ribbon_size_grip"), "");
}

}  // namespace zefRibbon_WindowSupport_test
