// Site hosts, floating and ghost windows, and inner windows.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "tests/ui/dock/DockTestSupport.h"
#include "ui/dock/zefDockManager.FloatingWindow.h"
#include "ui/dock/zefDockManager.InnerWindow.h"
#include "ui/dock/zefDockManager.Site.h"

using namespace zef::test;

// Checks the windows that hold docked content: the site host, the floating window, the drag ghost
// and the inner window that lives inside a parent control. The first three are set up directly in
// each test and checked through their bounds, Qt flags and callbacks. Most inner window tests use
// a rig that records callbacks as words, so a gesture is compared with one event string and one
// rectangle. Tests that set a main form on the shared application object reset it at the end.
TEST(DockSiteHost, OneRearrangementPerResize) {
  TTestForm host;
  TRecordingManager m;
  auto* site = new TzefDockSiteHost(host.Form.get(), &m, "main");
  site->SetParent(host.Form.get());
  EXPECT_FALSE(site->HitTest());
  // Drops whatever was logged during construction and parenting, so that the log below covers just
  // the three SetBounds calls.
  m.Take();
  site->SetBounds(0, 0, 300, 200);
  site->SetBounds(5, 5, 300, 200);  // a move is no resize
  // Width and height change together here, yet one call is expected: two calls in all, for this
  // line and the first.
  site->SetBounds(5, 5, 300.5f, 210);
  EXPECT_EQ(m.Take(), "SiteResized(main) SiteResized(main)");
  EXPECT_EQ(site->MakeScreenshot().Pixel(10, 10), m.Theme().Background());
}

TEST(DockFloatingWindow, BoundsCloseAndActivation) {
  TTestForm main;
  Application().SetMainForm(main.Form.get());
  TRecordingManager m;
  TzefDockFloatingWindow w(&m, "float1");
  EXPECT_EQ(w.BorderStyle, TFmxFormBorderStyle::SizeToolWin);
  EXPECT_EQ(w.BorderIcons, biSystemMenu);
  EXPECT_EQ(w.Host()->SiteId(), "float1");
  // Shows rounding to whole pixels with halves going to the even neighbour: 10.5 becomes 10, 11.5
  // becomes 12 and -3.5 becomes -4.
  const struct {
    TRectF In;
    int L, T, W, H;
  } bounds[] = {
      {{10.5f, 20.5f, 210.5f, 120.4f}, 10, 20, 200, 100},  // halves go to even
      {{11.5f, 21.6f, 212.0f, 121.5f}, 12, 22, 200, 100},
      {{-3.5f, 0.49f, 96.5f, 50.49f}, -4, 0, 100, 50},
  };
  for (const auto& b : bounds) {
    w.SetScreenBounds(b.In);
    EXPECT_EQ(w.Left(), b.L);
    EXPECT_EQ(w.Top(), b.T);
    EXPECT_EQ(w.Width(), b.W);
    EXPECT_EQ(w.Height(), b.H);
  }
  // Relies on the last row of the table still being in effect, with left -4 and width 100.
  EXPECT_EQ(w.ScreenBounds().Right, -4 + 100);
  w.SetScreenBounds({100, 100, 400, 300});
  w.Show();
  // A tool window with a close button, tied to the main form.
  QWidget* qw = w.Widget();
  EXPECT_TRUE(qw->windowFlags() & Qt::Tool);
  EXPECT_TRUE(qw->windowFlags() & Qt::WindowCloseButtonHint);
  // Fatal, because the next line dereferences the window handle.
  ASSERT_NE(qw->windowHandle(), nullptr);
  EXPECT_EQ(qw->windowHandle()->transientParent(), main.Form->Widget()->windowHandle());

  int requests = 0;
  w.Close();  // without a handler the user cannot close it at all
  EXPECT_TRUE(w.Visible());
  w.OnCloseRequest = [&](TzefDockFloatingWindow* s) {
    EXPECT_EQ(s, &w);
    ++requests;
  };
  qw->close();  // the window manager's close box
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(w.Visible());
  // Hides the window without asking the handler, and the permission stays: the later Close()
  // raises no request either.
  w.ForceClose();
  EXPECT_FALSE(w.Visible());
  EXPECT_EQ(requests, 1);
  w.Close();  // allowed now, no request
  EXPECT_EQ(requests, 1);

  int activations = 0;
  w.OnActivated = [&](TzefDockFloatingWindow*) { ++activations; };
  w.Show();
  qw->activateWindow();
  QApplication::setActiveWindow(qw);
  Application().ProcessMessages();
  // A lower bound, because showing and activating the window may raise the event more than once.
  EXPECT_GE(activations, 1);
  // The application object outlives this test while the form does not, so the reference is dropped
  // before the form is destroyed.
  Application().SetMainForm(nullptr);
}

TEST(DockFloatingWindow, ClosingTheMainWindowEndsTheProgramWhateverFloats) {
  TTestForm main;
  TRecordingManager m;
  // Refuses a close of its own (it closes its panels instead), as a restored floating panel does.
  TzefDockFloatingWindow tool(&m, "float1");
  tool.Show();
  Application().SetMainForm(main.Form.get());
  for (const bool quit : {false, true}) {
    // Queued before Run() so that it fires once the loop is running. The first pass closes the
    // main form, the second calls Terminate(). The cast to void gives both branches of the
    // conditional the same type.
    QTimer::singleShot(0, [&] { quit ? (void)Application().Terminate() : main.Form->Close(); });
    // Far hang guard only: the loop must end on the main window's close.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(20000);
    Application().Run();
    // A single-shot timer is inactive once it has fired. If it is still active, the loop ended by
    // itself and not through the guard's exit.
    EXPECT_TRUE(guard.isActive()) << quit;
    EXPECT_FALSE(main.Form->Visible()) << quit;
  }
  Application().SetMainForm(nullptr);
}

TEST(DockGhostWindow, ShowAtAndHide) {
  TRecordingManager m;
  TzefDockGhostWindow g(&m);
  QWidget* qw = g.Widget();
  g.HideGhost();  // hidden already: nothing
  EXPECT_FALSE(g.Visible());
  g.ShowAt({10.5f, 20.4f, 210.5f, 170.6f});
  EXPECT_TRUE(g.Visible());
  EXPECT_EQ(g.Left(), 10);
  EXPECT_EQ(g.Top(), 20);
  EXPECT_EQ(g.Width(), 200);
  // The height is rounded as a size: 170.6 - 20.4 is 150.2, so 150. Rounding the two edges
  // separately would give 171 - 20 = 151.
  EXPECT_EQ(g.Height(), 150);
  EXPECT_TRUE(qw->windowFlags() & Qt::FramelessWindowHint);
  // Window types share bits, so the type is masked out and compared as a whole.
  EXPECT_EQ(qw->windowFlags() & Qt::WindowType_Mask, Qt::ToolTip);
  EXPECT_TRUE(qw->testAttribute(Qt::WA_TranslucentBackground));
  g.ShowAt({50, 60, 250, 210});  // visible: only moves
  EXPECT_TRUE(g.Visible());
  EXPECT_EQ(g.Left(), 50);
  g.HideGhost();
  EXPECT_FALSE(g.Visible());
}

namespace {

// An inner window at 100,100 to 400,300 in an 800 by 600 area, with its four callbacks recorded as
// words. The callbacks capture this, so a rig must stay where it was built and not be copied.
struct TInnerRig {
  TTestForm Host{800, 600};
  TRecordingManager Manager;
  TLayout* Area;
  TzefDockInnerWindow* Window;
  std::vector<std::string> Events;
  TInnerRig() {
    Area = new TLayout(Host.Form.get());
    Area->SetParent(Host.Form.get());
    Area->SetBounds(0, 0, 800, 600);
    Window = new TzefDockInnerWindow(&Manager, "inner1");
    Window->SetParent(Area);
    Window->SetBounds(100, 100, 300, 200);
    Window->SetCaption("Eigenschaften");
    Window->OnCloseRequest = [this](TzefDockInnerWindow*) { Events.push_back("close"); };
    Window->OnDockRequest = [this](TzefDockInnerWindow*) { Events.push_back("dock"); };
    Window->OnBoundsChanged = [this](TzefDockInnerWindow*) { Events.push_back("bounds"); };
    Window->OnActivated = [this](TzefDockInnerWindow*) { Events.push_back("active"); };
  }
  // Joins the recorded words with spaces and empties the list, so a second call returns just what
  // happened since.
  std::string Take() {
    std::string s;
    for (const auto& e : Events) s += (s.empty() ? "" : " ") + e;
    Events.clear();
    return s;
  }
};

std::string RectText(const TRectF& r) {
  return Num(r.Left) + "," + Num(r.Top) + "," + Num(r.Right) + "," + Num(r.Bottom);
}

}  // namespace

TEST(DockInnerWindow, HitZones) {
  TInnerRig rig;
  auto& w = *rig.Window;
  EXPECT_EQ(w.CaptionHeight(), 32);  // max(22, 30 - 2) + 4
  // Both buttons are 24 pixels square. The close button ends 8 pixels before the right edge at
  // 300, and the dock button ends 2 pixels before the close button.
  EXPECT_EQ(RectText(w.CloseButtonRect()), "268,6,292,30");
  EXPECT_EQ(RectText(w.DockButtonRect()), "242,6,266,30");
  // Corners reach further along an edge than the edge is thick: 2,10 and 10,2 are both the
  // top-left corner, while 10,10 touches neither edge and is caption. The right and lower limits
  // are exclusive, so x 300 is outside and y 32 is below the caption.
  const struct {
    TPointF At;
    TzefDockInnerHit Hit;
  } cases[] = {
      {{2, 20}, ihLeft}, {{20, 2}, ihTop}, {{2, 10}, ihTopLeft}, {{10, 2}, ihTopLeft}, {{10, 10}, ihCaption},
      {{150, 150}, ihNone}, {{298, 10}, ihTopRight}, {{298, 100}, ihRight}, {{150, 198}, ihBottom},
      {{2, 190}, ihBottomLeft}, {{290, 197}, ihBottomRight}, {{280, 20}, ihClose}, {{250, 20}, ihDock},
      {{-1, 20}, ihNone}, {{300, 20}, ihNone}, {{20, 31.9f}, ihCaption}, {{20, 32}, ihNone},
  };
  for (const auto& c : cases) EXPECT_EQ(w.HitAt(c.At), c.Hit) << c.At.X << "," << c.At.Y;
  EXPECT_EQ(TzefDockInnerWindow::CursorFor(ihTopRight), crSizeNESW);
  EXPECT_EQ(TzefDockInnerWindow::CursorFor(ihBottomRight), crSizeNWSE);
  EXPECT_EQ(TzefDockInnerWindow::CursorFor(ihClose), crHandPoint);
  // The padding equals the caption height, which keeps aligned content below the caption.
  EXPECT_EQ(w.Padding().Top, 32);
}

TEST(DockInnerWindow, ClampAndFit) {
  const TRectF area{0, 0, 800, 600};
  // The minimum size is 160 by 100, so 10,10 grows to 170,110. Clamping lets a window hang out: at
  // the far right its left edge stops at 800 - 80 = 720, at the far left at 80 - 300 = -220, and
  // below at 600 - 32 = 568. Fitting moves it fully inside instead: 1000 is 200 past the right
  // edge, so left goes from 700 to 500.
  const struct {
    const char* What;
    TRectF In;
    TRectF Area;
    bool Fit;
    std::string Out;
  } cases[] = {
      {"minimum size", {10, 10, 20, 20}, area, false, "10,10,170,110"},
      {"empty area: only the minimum", {-500, -500, -490, -490}, {}, false, "-500,-500,-340,-400"},
      {"far right keeps 80 pixels inside", {2000, 50, 2300, 250}, area, false, "720,50,1020,250"},
      {"far left keeps 80 pixels inside", {-900, 50, -600, 250}, area, false, "-220,50,80,250"},
      {"below keeps the caption bar visible", {50, 900, 350, 1100}, area, false, "50,568,350,768"},
      {"above moves down", {50, -40, 350, 160}, area, false, "50,0,350,200"},
      {"larger than the area shrinks to it", {0, 0, 2000, 2000}, area, false, "0,0,800,600"},
      {"fit shifts fully inside", {700, 550, 1000, 750}, area, true, "500,400,800,600"},
      {"fit into a tiny area: left and top win", {5, 5, 50, 50}, {10, 20, 110, 70}, true, "10,20,170,120"},
  };
  for (const auto& c : cases) {
    // The 32 is the caption height that has to remain visible; fitting needs no such value.
    const TRectF r = c.Fit ? TzefDockInnerWindow::FitRect(c.In, c.Area) : TzefDockInnerWindow::ClampRect(c.In, c.Area, 32);
    EXPECT_EQ(RectText(r), c.Out) << c.What;
  }
}

TEST(DockInnerWindow, DragsResizesAndButtons) {
  const struct {
    const char* What;
    std::function<void(TInnerRig&)> Act;
    std::string Events;
    std::string Bounds;
  } cases[] = {
      {"caption dragged far right leaves 80 pixels inside",
       [](TInnerRig& r) {
         Press(*r.Window, 50, 15);
         EXPECT_EQ(r.Window->Cursor(), crSizeAll);
         Move(*r.Window, 50 + 2000, 15, Qt::LeftButton);
         // Event positions are relative to the window, which has moved by 720 - 100 = 620 in the
         // meantime. Subtracting that makes the release name the same point as the move.
         Release(*r.Window, 50 + 2000 - 620, 15);
       },
       "active bounds", "720,100,1020,300"},
      {"caption dragged below the parent keeps the caption bar visible",
       [](TInnerRig& r) {
         Press(*r.Window, 50, 15);
         Move(*r.Window, 50, 15 + 3000, Qt::LeftButton);
         // The release is far from the last move in the parent's terms, yet the bounds stay at
         // 568: releasing does not move the window again.
         Release(*r.Window, 50, 15);
       },
       "active bounds", "100,568,400,768"},
      {"the left edge stops at the minimum width",
       [](TInnerRig& r) {
         Press(*r.Window, 1, 100);
         // The opposite edge stays fixed while the left one is dragged: 400 minus the minimum
         // width of 160 gives 240.
         Move(*r.Window, 1 + 500, 100, Qt::LeftButton);
         Release(*r.Window, 1, 100);
       },
       "active bounds", "240,100,400,300"},
      {"the top edge stops at the minimum height",
       [](TInnerRig& r) {
         Press(*r.Window, 150, 1);
         Move(*r.Window, 150, 1 + 500, Qt::LeftButton);
         Release(*r.Window, 150, 1);
       },
       "active bounds", "100,200,400,300"},
      {"the bottom-right corner cannot pass the parent",
       [](TInnerRig& r) {
         Press(*r.Window, 299, 199);
         Move(*r.Window, 299 + 900, 199 + 900, Qt::LeftButton);
         Release(*r.Window, 299, 199);
       },
       "active bounds", "100,100,800,600"},
      {"close pressed, released elsewhere: nothing; pressed elsewhere, released on close: nothing",
       [](TInnerRig& r) {
         Press(*r.Window, 280, 20);
         Release(*r.Window, 150, 150);
         // A press in the client area activates the window too, which is why three presses give
         // three "active" entries, although just the last pair closes.
         Press(*r.Window, 150, 150);
         Release(*r.Window, 280, 20);
         Press(*r.Window, 280, 20);
         Release(*r.Window, 281, 21);
       },
       "active active active close", "100,100,400,300"},
      {"the dock button and a caption double click ask to dock, without a drag",
       [](TInnerRig& r) {
         Press(*r.Window, 250, 20);
         Release(*r.Window, 250, 20);
         Move(*r.Window, 60, 15);
         EXPECT_EQ(r.Window->Hot(), ihCaption);
         DoubleClick(*r.Window, 60, 15);
         EXPECT_FALSE(r.Window->IsDragging());
       },
       "active dock active dock active", "100,100,400,300"},  // the double click before its second press
  };
  // A new rig for each case, so bounds and events left by one gesture cannot reach the next.
  for (const auto& c : cases) {
    TInnerRig rig;
    c.Act(rig);
    EXPECT_EQ(rig.Take(), c.Events) << c.What;
    EXPECT_EQ(RectText(rig.Window->BoundsRect()), c.Bounds) << c.What;
  }
}

TEST(DockInnerWindow, PartlyOutsideAtThePressMayStayOutside) {
  TInnerRig rig;
  rig.Window->SetBounds(-100, 100, 300, 200);  // left part outside
  Press(*rig.Window, 299, 100);                // right edge
  // The right edge goes from 200 to 250 in the parent while the left stays at -100. Resizing does
  // not pull in a side that was already outside at the press.
  Move(*rig.Window, 299 + 50, 100, Qt::LeftButton);
  Release(*rig.Window, 299 + 50, 100);
  EXPECT_EQ(RectText(rig.Window->BoundsRect()), "-100,100,250,300");
  // Nothing changes, because 250 pixels are still inside the parent, more than the 80 required,
  // and the caption at y 100 is visible.
  rig.Window->ClampToParent();  // not dragging: keeps 80 pixels and the caption inside
  EXPECT_EQ(RectText(rig.Window->BoundsRect()), "-100,100,250,300");
}
