// The dock manager: registry and docking operations with their events, view synchronisation,
// auto-hide flyouts on the manual clock, and drag and drop with a scripted pointer.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui/dock/DockManagerTestSupport.h"
#include "ui/dock/zefDockManager.AutoHide.h"
#include "ui/dock/zefDockManager.FloatingWindow.h"
#include "ui/dock/zefDockManager.Indicators.h"
#include "ui/dock/zefDockManager.InnerWindow.h"
#include "ui/dock/zefDockManager.Site.h"
#include "ui/dock/zefDockManager.TabGroup.h"

namespace dock_manager_test {

using namespace zef::test;

namespace {
// Drives a dock manager through a test workspace and compares three views of the result: the
// events it reported, the layout model and the controls built from that model. Take returns the
// events since its last call and clears them, so tests call it after the setup to look at one
// operation alone. Drops and the removal of old controls finish one turn later, which is why Flush
// comes before checks that depend on them. Timed behaviour runs on a manual clock and a scripted
// pointer, so no test waits for real time. ErrorOf gives the message of a thrown exception, or an
// empty text when there was none.
template <typename F>
std::string ErrorOf(F&& AFunc) {
  try {
    AFunc();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TPointF Centre(const TRectF& r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }
}  // namespace

TEST(DockManager, RegistryErrorsChangeNothing) {
  TWorkspace w;
  w.Add("doc");
  // Ids that differ just in case are the same id. The message quotes the spelling of the refused
  // call.
  EXPECT_EQ(ErrorOf([&] { w.Add("DOC"); }), "Die Panel-Id \"DOC\" ist bereits vergeben.");
  EXPECT_EQ(ErrorOf([&] { w.Add("x y"); }).empty(), false);
  // An unknown target fails before the panel is registered, so the call can be repeated.
  EXPECT_EQ(ErrorOf([&] { w.Add("side", dkLeft, "nope"); }), "Kein Panel mit der Id \"nope\" vorhanden.");
  EXPECT_EQ(w.M->PanelCount(), 1);
  w.Add("side", dkLeft, "doc");
  EXPECT_EQ(w.M->PanelCount(), 2);
  // The lookup ignores case, but the panel keeps the spelling it was registered with.
  EXPECT_EQ(w.M->FindPanel("SIDE")->Id(), "side");
  // Every operation and query takes an id in any ASCII case.
  EXPECT_TRUE(w.M->IsPanelVisible("SIDE"));
  EXPECT_NE(w.M->FindGroupControl("Side"), nullptr);
  w.M->AutoHidePanel("SIDE");
  EXPECT_TRUE(w.M->IsPanelAutoHidden("sIDE"));
  w.M->ShowAutoHidePanel("SIDE");
  EXPECT_EQ(w.M->FlyoutPanelId(), "side");
  w.M->PinPanel("SIDE");
  EXPECT_TRUE(w.M->IsPanelVisible("side"));
  // The same message covers a missing panel and a missing target: in the Dock call "doc" exists
  // and just the target is unknown.
  for (auto op : std::vector<std::function<void()>>{[&] { w.M->ClosePanel("gone"); }, [&] { w.M->ShowPanel("gone"); },
                                                      [&] { w.M->Dock("doc", dkLeft, "gone"); },
                                                      [&] { w.M->PinPanel("gone"); }})
    EXPECT_EQ(ErrorOf(op), "Kein Panel mit der Id \"gone\" vorhanden.");
  EXPECT_EQ(ErrorOf([&] { w.M->FloatingWindow(0); }), "Kein schwebendes Fenster mit diesem Index.");
  EXPECT_EQ(ErrorOf([&] { w.M->InnerWindow(0); }), "Kein inneres Fenster mit diesem Index.");
  // Two groups side by side share one splitter. The refused calls above have added neither.
  EXPECT_EQ(w.M->GroupCount(), 2);
  EXPECT_EQ(w.M->SplitterCount(), 1);
}

TEST(DockManager, OperationsReportInOrder) {
  // One operation on a workspace with "doc" and "side" docked to its left. Run may call Take
  // itself to drop the events of its own preparation, so Events lists what came after that. Check
  // looks at the state afterwards and may be null.
  struct TCase {
    const char* Name;
    std::function<void(TWorkspace&)> Run;
    const char* Events;
    std::function<void(TWorkspace&)> Check;
  };
  const TCase cases[] = {
      {"close event order", [](TWorkspace& w) { EXPECT_TRUE(w.M->ClosePanel("side")); },
       "Close(side) Closed(side) Changed", [](TWorkspace& w) { EXPECT_FALSE(w.M->IsPanelVisible("side")); }},
      {"closing a closed panel",
       [](TWorkspace& w) {
         w.M->ClosePanel("side");
         w.Take();
         // Closing a panel that is already closed succeeds but asks nobody and reports nothing.
         EXPECT_TRUE(w.M->ClosePanel("side"));
       },
       "", nullptr},
      {"veto",
       [](TWorkspace& w) {
         // The veto answers the Close question. No Closed or Changed follows, and the call returns
         // false.
         w.Veto = "side";
         EXPECT_FALSE(w.M->ClosePanel("side"));
       },
       "Close(side)", [](TWorkspace& w) { EXPECT_TRUE(w.M->IsPanelVisible("side")); }},
      {"dkFloat ignores target and fraction", [](TWorkspace& w) { w.M->Dock("side", dkFloat, "nope", 0.9); }, "Changed",
       [](TWorkspace& w) {
         // The target "nope" would be an error for docking at an edge. For dkFloat it is not
         // looked up, so the call succeeds.
         EXPECT_TRUE(w.M->IsPanelFloating("side"));
         EXPECT_EQ(w.M->FloatingWindowCount(), 1);
       }},
      {"closed floating panel comes back floating at its bounds",
       [](TWorkspace& w) {
         w.M->FloatPanel("side", {300, 200, 700, 500});
         w.M->ClosePanel("side");
         w.Take();
         w.M->ShowPanel("side");
       },
       "Activated(side) Changed",
       [](TWorkspace& w) {
         ASSERT_TRUE(w.M->IsPanelFloating("side"));
         EXPECT_FALSE(w.M->IsPanelInner("side"));
         EXPECT_EQ(w.SiteOf("side")->Bounds.Left, 300);
         // The width follows from the edges given before closing: 700 - 300 = 400.
         EXPECT_EQ(w.M->FloatingWindow(0)->Width(), 400);
       }},
      {"closed inner panel comes back inner, fitted",
       [](TWorkspace& w) {
         w.M->FloatPanelInside("side", {50, 60, 350, 300});
         w.M->ClosePanel("side");
         w.Take();
         w.M->ShowPanel("side");
       },
       "Activated(side) Changed",
       [](TWorkspace& w) {
         EXPECT_TRUE(w.M->IsPanelInner("side"));
         EXPECT_EQ(w.M->InnerWindowCount(), 1);
         EXPECT_EQ(w.M->InnerWindow(0)->Left(), 50);
       }},
      {"vanished group: back at the last edge",
       [](TWorkspace& w) {
         // "side" was alone in its group, so the group vanishes with it and cannot take the panel
         // back. The panel returns to the left edge where it was docked.
         w.M->ClosePanel("side");
         w.Take();
         w.M->ShowPanel("side");
       },
       "Activated(side) Changed",
       [](TWorkspace& w) {
         TzefDockTabGroup* g = w.M->FindGroupControl("side");
         ASSERT_NE(g, nullptr);
         EXPECT_EQ(g->Left(), 0);
         EXPECT_LT(g->Width(), 600);
       }},
      {"auto-hide of a floating panel is refused",
       [](TWorkspace& w) {
         w.M->FloatPanel("side");
         w.Take();
         // The refusal is silent: no exception and no event.
         w.M->AutoHidePanel("side");
       },
       "", [](TWorkspace& w) { EXPECT_FALSE(w.M->IsPanelAutoHidden("side")); }},
      {"auto-hide refused by a panel of the group",
       [](TWorkspace& w) {
         // Auto-hide applies to a group as a whole, so one panel that does not allow it is enough
         // to keep the group docked.
         w.M->FindPanel("side")->CanAutoHide = false;
         w.M->AutoHidePanel("side");
       },
       "", [](TWorkspace& w) { EXPECT_FALSE(w.M->IsPanelAutoHidden("side")); }},
      {"auto-hidden ActivatePanel opens the flyout at once",
       [](TWorkspace& w) {
         w.M->AutoHidePanel("side");
         w.Take();
         w.M->ActivatePanel("side");
       },
       "",
       [](TWorkspace& w) {
         EXPECT_EQ(w.M->FlyoutPanelId(), "side");
         ASSERT_NE(w.M->FlyoutControl(), nullptr);
         EXPECT_TRUE(w.M->FlyoutControl()->Visible());
         // The clock has not moved since the call, so this width shows that the flyout opened at
         // full size. A click on the strip starts near zero instead.
         EXPECT_GT(w.M->FlyoutControl()->Width(), 100);  // no slide
         ASSERT_NE(w.M->AutoHideStrip(dkLeft), nullptr);
         EXPECT_EQ(w.M->AutoHideStrip(dkLeft)->Width(), 30);
       }},
      {"closing the flyout panel closes the flyout first",
       [](TWorkspace& w) {
         w.M->AutoHidePanel("side");
         w.M->ShowAutoHidePanel("side");
         w.Take();
         w.M->ClosePanel("side");
       },
       "Close(side) Closed(side) Changed",
       [](TWorkspace& w) {
         EXPECT_EQ(w.M->FlyoutPanelId(), "");
         // The control is hidden but still exists, so the pointer stays usable after the flyout
         // has closed.
         EXPECT_FALSE(w.M->FlyoutControl()->Visible());
       }},
      {"tab reorder reports without rebuilding",
       [](TWorkspace& w) {
         w.Add("doc2", dkCenter, "doc");
         w.Take();
         // Moves "doc2" from index 1 to index 0 in the model, as the tab group would after
         // dragging a tab.
         w.M->HandleTabReorder("doc2", 0);
       },
       "Changed", [](TWorkspace& w) { EXPECT_EQ(w.M->Layout().FindTabNode("doc")->IndexOf("doc2"), 0); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TWorkspace w;
    w.Add("doc");
    w.Add("side", dkLeft, "doc");
    w.Take();
    c.Run(w);
    EXPECT_EQ(w.Take(), c.Events);
    // The row for closing a closed panel has no check, and calling an empty std::function would
    // throw.
    if (c.Check) c.Check(w);
  }
}

TEST(DockManager, PinPanelFractionAndDockedWidth) {
  // The stored size divided by the width of the manager gives the share of the split: 300 / 1000 =
  // 0.3. A share of 900 / 1000 = 0.9 is limited to 0.6, and a width of 0, which cannot be divided
  // by, gives 0.25.
  const struct {
    float Size;
    int32_t Width;
    double Fraction;
  } cases[] = {{300, 1000, 0.3}, {900, 1000, 0.6}, {300, 0, 0.25}};
  for (const auto& c : cases) {
    TWorkspace w(1000, 700);
    w.Add("doc");
    w.Add("side", dkLeft, "doc");
    w.M->AutoHidePanel("side");
    ASSERT_TRUE(w.M->IsPanelAutoHidden("side"));
    w.M->Layout().SetAutoHideSize("side", c.Size);
    if (c.Width == 0) {
      // The alignment goes first, because an aligned control would take its size from the host
      // again and the width would not stay 0.
      w.M->SetAlign(TAlignLayout::None);
      w.M->SetBounds(0, 0, 0, 0);
    }
    w.M->PinPanel("side");
    TzefDockTabNode* n = w.M->Layout().FindTabNode("side");
    ASSERT_NE(n, nullptr);
    EXPECT_NEAR(n->Size, c.Fraction, 1e-6) << c.Size;
  }
  TWorkspace w(1000, 700);
  w.Add("doc");
  w.Add("left", dkLeft, "doc");
  w.Add("bottom", dkBottom, "doc");
  // "bottom" shares a vertical split with its neighbours, where a change of width has no meaning,
  // so the call returns false.
  EXPECT_FALSE(w.M->SetDockedPanelWidth("bottom", 200));  // a vertical split
  ASSERT_NE(w.M->FindGroupControl("left"), nullptr);
  const float now = w.M->FindGroupControl("left")->Width();
  w.Take();
  // Returns true although nothing moves: the request counts as met, and no event is reported.
  EXPECT_TRUE(w.M->SetDockedPanelWidth("left", now + 0.3f));
  EXPECT_EQ(w.Take(), "");  // within half a pixel: no change
  EXPECT_TRUE(w.M->SetDockedPanelWidth("left", 333));
  // The width is kept as a share of the split, so turning it back into pixels can differ slightly
  // from 333.
  EXPECT_NEAR(w.M->FindGroupControl("left")->Width(), 333, 1);
  EXPECT_EQ(w.Take(), "Changed");
  TWorkspace single;
  single.Add("only");
  // A panel alone in the main site has no neighbour to give up or take over width.
  EXPECT_FALSE(single.M->SetDockedPanelWidth("only", 300));
}

TEST(DockManagerViews, RetiredControlsGoOneTurnLater) {
  TWorkspace w;
  w.Add("doc");
  w.Add("tool", dkRight, "doc");
  TControl* content = w.M->FindPanel("tool")->Content();
  // A QPointer becomes null when its widget is destroyed, so the test can ask about a widget's
  // life without touching freed memory.
  QPointer<QWidget> contentWidget(content->Widget());
  w.M->FloatPanel("tool");
  ASSERT_EQ(w.M->FloatingWindowCount(), 1);
  TzefDockFloatingWindow* win = w.M->FloatingWindow(0);
  EXPECT_TRUE(win->Visible());
  QPointer<QWidget> winWidget(win->Widget());
  // The panel's content moved with it and lives.
  EXPECT_FALSE(contentWidget.isNull());
  w.M->DockBackSite(w.SiteOf("tool")->Id());
  // The window leaves the manager's list at once, while its widget lives until the next turn. An
  // event handler of that window can therefore finish before the widget goes.
  EXPECT_EQ(w.M->FloatingWindowCount(), 0);
  EXPECT_FALSE(winWidget.isNull());  // not inside the event that removed it
  EXPECT_FALSE(win->Visible());
  TWorkspace::Flush();
  EXPECT_TRUE(winWidget.isNull());
  EXPECT_FALSE(contentWidget.isNull());
  EXPECT_TRUE(w.M->IsPanelVisible("tool"));
  EXPECT_FALSE(w.M->IsPanelFloating("tool"));

  // Closing a floating window closes its panels; a veto keeps the window with that panel.
  w.M->FloatPanel("tool");
  // dkCenter puts the panel as a second tab into the floating group of "tool", so both share one
  // window.
  w.Add("tool2", dkCenter, "tool");
  w.Veto = "tool2";
  w.Take();
  w.M->FloatingWindow(0)->Close();
  // The window closes its panels one after the other: "tool" goes completely, with its own
  // Changed, before "tool2" is asked and refuses.
  EXPECT_EQ(w.Take(), "Close(tool) Closed(tool) Changed Close(tool2)");
  EXPECT_EQ(w.M->FloatingWindowCount(), 1);
  EXPECT_TRUE(w.M->IsPanelFloating("tool2"));
}

TEST(DockManagerViews, FloatingWindowOwnedByTheHostAndKeepsItsPlace) {
  // A layout restored before the main form is named: the window still belongs to the host form,
  // so the window manager keeps it above and it does not outlive the main window.
  ASSERT_EQ(Application().MainForm(), nullptr);
  TWorkspace w;
  w.Add("doc");
  w.Add("tool", dkRight, "doc");
  w.M->FloatPanel("tool", {300, 200, 700, 500});
  ASSERT_EQ(w.M->FloatingWindowCount(), 1);
  TzefDockFloatingWindow* win = w.M->FloatingWindow(0);
  EXPECT_EQ(win->OwnerForm(), w.Host.Form.get());
  // windowHandle is null until the native window has been created, and the next line goes through
  // it.
  ASSERT_NE(win->Widget()->windowHandle(), nullptr);
  EXPECT_EQ(win->Widget()->windowHandle()->transientParent(), w.Host.Form->Widget()->windowHandle());

  // Closed and reopened, its frame comes back where it was, each time (the offscreen platform
  // frames a window by a few pixels too).
  for (int i = 0; i < 5; ++i) {
    Application().ProcessMessages();
    w.M->ClosePanel("tool");
    TWorkspace::Flush();
    w.M->ShowPanel("tool");
    Application().ProcessMessages();
    ASSERT_EQ(w.M->FloatingWindowCount(), 1) << i;
    // Fetched again, because closing and flushing destroyed the window of the previous round.
    win = w.M->FloatingWindow(0);
    EXPECT_EQ(win->Left(), 300) << i;
    EXPECT_EQ(win->Top(), 200) << i;
    // frameGeometry includes the window frame and size does not, so this pair of checks fixes the
    // outer corner and the inner extent separately.
    EXPECT_EQ(win->Widget()->frameGeometry().topLeft(), QPoint(300, 200)) << i;
    EXPECT_EQ(win->Widget()->size(), QSize(400, 300)) << i;
    EXPECT_EQ(win->Widget()->windowHandle()->transientParent(), w.Host.Form->Widget()->windowHandle()) << i;
  }
}

TEST(DockManagerViews, OneSynchronizePerEndUpdate) {
  TWorkspace w;
  w.Add("doc");
  w.M->BeginUpdate();
  // The calls nest: the views stay at one group until the second EndUpdate, when all three
  // additions appear together.
  w.M->BeginUpdate();
  w.Add("a", dkLeft, "doc");
  w.Add("b", dkRight, "doc");
  w.Add("c", dkBottom, "doc");
  EXPECT_EQ(w.M->GroupCount(), 1);
  w.M->EndUpdate();
  EXPECT_EQ(w.M->GroupCount(), 1);
  w.M->EndUpdate();
  EXPECT_EQ(w.M->GroupCount(), 4);
  // Nothing changed: the same controls stay.
  TzefDockTabGroup* g = w.M->FindGroupControl("a");
  // Without a change in the model the controls are kept, so the pointer to the group must stay the
  // same.
  w.M->Synchronize();
  EXPECT_EQ(w.M->FindGroupControl("a"), g);
  // The pin shows in the main site for groups whose panels all allow auto-hide.
  EXPECT_TRUE(g->ShowPin());
  // Setting the field does not update the view; the pin changes with the next Synchronize.
  w.M->FindPanel("a")->CanAutoHide = false;
  w.M->Synchronize();
  EXPECT_FALSE(g->ShowPin());
  w.M->FloatPanel("b");
  // "b" still allows auto-hide, so the pin is missing because the group floats.
  EXPECT_FALSE(w.M->FindGroupControl("b")->ShowPin());
  // A Synchronize started from within one (here by a content resize) returns at once.
  auto* content = new TRectangle(nullptr);
  int resizes = 0;
  // The handler runs while the manager is placing the new content, so its call arrives inside a
  // running Synchronize. Without the early return the two would call each other again and again.
  content->OnResize = [&](TControl*) {
    ++resizes;
    w.M->Synchronize();
  };
  w.M->AddPanel("nested", content, "Nested", dkLeft, "doc")->OwnsContent = true;
  EXPECT_GT(resizes, 0);
  // "doc", "a", "c" and "nested" are docked and "b" floats: the count includes groups in floating
  // windows.
  EXPECT_EQ(w.M->GroupCount(), 5);
}

TEST(DockManagerViews, FocusActivatesAFloatingGroup) {
  TWorkspace w;
  w.Add("doc");
  w.Add("tool", dkRight, "doc");
  auto* edit = new TRectangle(nullptr);
  edit->SetCanFocus(true);
  w.M->AddPanel("edit", edit, "Edit", dkRight, "doc")->OwnsContent = true;
  w.M->FloatPanel("edit");
  // Makes another panel the active one first, so that the focus change below has something to
  // alter.
  w.M->ActivatePanel("doc");
  ASSERT_EQ(w.M->ActivePanel()->Id(), "doc");
  w.Take();
  TzefDockFloatingWindow* win = w.M->FloatingWindow(0);
  win->Widget()->activateWindow();
  // Qt gives keyboard focus to a widget in the active window. The window is made active by hand,
  // since no user clicks on it here.
  QApplication::setActiveWindow(win->Widget());
  edit->SetFocus();
  QApplication::processEvents();
  EXPECT_EQ(w.M->ActivePanel()->Id(), "edit");
  // Activation alone does not alter the layout, so no Changed follows.
  EXPECT_EQ(w.Take(), "Activated(edit)");
  EXPECT_EQ(win->Caption(), "Edit");
}

TEST(DockManagerAutoHide, HoverClickResizeAndLeave) {
  // Declared before the workspace, so the clock is in place when the manager's timers are created
  // and outlives them.
  TManualClock clock;
  // 630 wide, so that 600 remain for the main area beside the 30 wide strip.
  TWorkspace w(630, 700);
  w.Add("doc");
  w.Add("side", dkLeft, "doc");
  w.M->AutoHidePanel("side");
  TzefDockAutoHideStrip* strip = w.M->AutoHideStrip(dkLeft);
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->BoundsRect().Width(), 30);
  EXPECT_EQ(w.M->FindGroupControl("doc")->Left(), 30);

  w.M->Layout().SetAutoHideSize("side", 800);
  w.M->HandleAutoHideHover("side");
  clock.Advance(340);
  EXPECT_EQ(w.M->FlyoutPanelId(), "");
  // The hover is checked on ticks 40 ms apart. At 340 ms the delay has not passed; this step
  // reaches 380 ms and includes the tick at 360.
  clock.Advance(40);  // the tick at 360 ms is past 350
  EXPECT_EQ(w.M->FlyoutPanelId(), "side");
  clock.Advance(400);
  // 800 stored, main area 600 wide: at most 0.9 of it.
  EXPECT_NEAR(w.M->FlyoutControl()->Width(), 540, 0.01);
  // Ends the hover, so that the clicks below are what closes and opens the flyout.
  w.M->HandleAutoHideHover("");
  w.M->HandleAutoHideClick("side");
  EXPECT_EQ(w.M->FlyoutPanelId(), "");
  w.M->HandleAutoHideClick("side");
  EXPECT_EQ(w.M->FlyoutPanelId(), "side");
  EXPECT_LT(w.M->FlyoutControl()->Width(), 1);  // slides in
  // Six ticks let the slide finish before the resize.
  clock.Advance(40 * 6);
  w.M->HandleFlyoutResize(20);
  // The request for 20 is raised to the lower limit of 60, and that value is also stored for the
  // next opening.
  EXPECT_EQ(w.M->FlyoutControl()->Width(), 60);
  EXPECT_EQ(w.M->Layout().AutoHideItem(dkLeft, 0).Size, 60);

  // The pointer inside the flyout keeps it; outside it closes 700 ms later; a return resets.
  const TRectF fly = FmxScreenRect(*w.M->FlyoutControl());
  w.Platform.Pointer = Centre(fly);
  clock.Advance(2000);
  EXPECT_EQ(w.M->FlyoutPanelId(), "side");
  // The flyout is 60 wide, so x = 500 in its own coordinates lies outside.
  w.Platform.Pointer = w.M->FlyoutControl()->LocalToScreen({500, 100});
  clock.Advance(600);
  EXPECT_EQ(w.M->FlyoutPanelId(), "side");
  w.Platform.Pointer = Centre(fly);
  // A single tick with the pointer inside is enough to start the count anew.
  clock.Advance(40);
  w.Platform.Pointer = w.M->FlyoutControl()->LocalToScreen({500, 100});
  // After the reset 680 ms is still too short. The next 80 ms bring the total to 760 and pass the
  // limit of 700.
  clock.Advance(680);
  EXPECT_EQ(w.M->FlyoutPanelId(), "side");
  clock.Advance(80);
  EXPECT_EQ(w.M->FlyoutPanelId(), "");
}

TEST(DockManagerAutoHide, NoCloseWhileDraggingFocusElsewhereCloses) {
  TManualClock clock;
  TWorkspace w(1000, 700);
  w.Add("doc");
  w.Add("side", dkLeft, "doc");
  w.M->AutoHidePanel("side");
  w.M->ShowAutoHidePanel("side");
  // Far outside the flyout, so that without the drag the 2000 ms below would close it.
  w.Platform.Pointer = {3000, 2000};
  w.M->HandleDragBegin("doc", w.Platform.Pointer);
  clock.Advance(2000);
  EXPECT_EQ(w.M->FlyoutPanelId(), "side");
  w.M->HandleDragEnd(w.Platform.Pointer, true);
  // Focus moving to a control outside the flyout closes it at once.
  auto* edit = new TRectangle(nullptr);
  edit->SetCanFocus(true);
  w.M->AddPanel("edit", edit, "Edit", dkRight, "doc")->OwnsContent = true;
  // The clock stands still from here on, so the closing below comes from the focus change and not
  // from the pointer, which is still outside.
  w.M->ShowAutoHidePanel("side");
  QApplication::setActiveWindow(w.Host.Form->Widget());
  edit->SetFocus();
  QApplication::processEvents();
  EXPECT_EQ(w.M->FlyoutPanelId(), "");
}

TEST(DockManagerDrag, DropTargetsAndDrops) {
  // The screen point of an indicator button of a view's overlay, once a move configured it.
  auto button = [](TWorkspace& w, TzefDockSiteHost* host, TPointF over, TzefDockIndicatorKind k, TzefDockPosition p) {
    // The move comes first, because the overlay lays out its buttons for the group under the
    // pointer; before that ButtonRect has nothing current to return.
    w.M->HandleDragMove(over);
    TzefDockIndicatorOverlay* o = nullptr;
    for (int32_t i = 0; i < host->ChildrenCount(); ++i)
      if (auto* c = dynamic_cast<TzefDockIndicatorOverlay*>(host->Children(i))) o = c;
    EXPECT_NE(o, nullptr);
    // Without an overlay the point is the origin, so the test goes on with a recorded failure
    // instead of following a null pointer.
    return o ? host->LocalToScreen(Centre(o->ButtonRect(k, p))) : TPointF{};
  };
  {  // docking onto the right of another group
    TWorkspace w;
    w.Add("doc");
    w.Add("tool", dkBottom, "doc");
    TzefDockSiteHost* host = w.M->MainSiteHost();
    const TPointF overDoc = w.M->FindGroupControl("doc")->LocalToScreen({200, 150});
    w.M->HandleDragBegin("tool", overDoc);
    EXPECT_TRUE(w.M->IsDragging());
    const TPointF right = button(w, host, overDoc, ikGroup, dkRight);
    // Asks what a drop at this point would do without dropping, so target and result can be
    // checked apart.
    const TzefDockDropTarget t = w.M->DropTargetAt(right);
    EXPECT_TRUE(t.Valid);
    EXPECT_FALSE(t.Float);
    EXPECT_EQ(t.Position, dkRight);
    w.M->HandleDragEnd(right, false);
    EXPECT_FALSE(w.M->IsDragging());
    // Having the same parent means that "tool" now sits beside "doc" in one split; the orientation
    // check below confirms left and right.
    EXPECT_EQ(w.M->Layout().FindTabNode("tool")->Parent(), w.M->Layout().FindTabNode("doc")->Parent());
    TWorkspace::Flush();
    EXPECT_EQ(w.M->Layout().FindTabNode("tool")->Parent()->Orientation, doHorizontal);
    EXPECT_GT(w.M->FindGroupControl("tool")->Left(), w.M->FindGroupControl("doc")->Left());
  }
  {  // the only panel of a group over that group offers no sides; no site edges for the only panel
    TWorkspace w;
    w.Add("doc");
    const TPointF over = w.M->FindGroupControl("doc")->LocalToScreen({300, 300});
    w.M->HandleDragBegin("doc", over);
    TzefDockSiteHost* host = w.M->MainSiteHost();
    const TPointF side = button(w, host, over, ikGroup, dkLeft);
    // The geometry of the button is known, but the position is not offered here, so a drop there
    // would float the panel.
    EXPECT_TRUE(w.M->DropTargetAt(side).Float);
    const TPointF edge = button(w, host, over, ikSite, dkLeft);
    EXPECT_TRUE(w.M->DropTargetAt(edge).Float);
    w.M->HandleDragEnd(over, true);
  }
  // Float sizes from the group's size, and the cancel that changes nothing.
  const struct {
    int32_t W, H, WindowW, WindowH;
    float FW, FH;
  } sizes[] = {{1000, 900, 1300, 900, 900, 700}, {100, 150, 400, 150, 240, 180}};
  for (const auto& s : sizes) {
    TWorkspace w(s.WindowW, s.WindowH);
    w.Add("doc");
    w.Add("tool", dkLeft, "doc");
    w.M->SetDockedPanelWidth("tool", static_cast<float>(s.W));
    const TPointF from = w.M->FindGroupControl("tool")->LocalToScreen({10, 10});
    w.M->HandleDragBegin("tool", from);
    // A cancelled drag far outside leaves the panel docked. The same drag is then repeated without
    // cancelling.
    w.M->HandleDragEnd({3000, 2000}, true);
    TWorkspace::Flush();
    EXPECT_FALSE(w.M->IsPanelFloating("tool"));
    w.M->HandleDragBegin("tool", from);
    w.M->HandleDragEnd({3000, 2000}, false);
    TWorkspace::Flush();
    ASSERT_TRUE(w.M->IsPanelFloating("tool"));
    const TRectF b = w.SiteOf("tool")->Bounds;
    // The window opens 40 left of and 14 above the pointer, so the pointer ends up inside it near
    // the top left corner.
    EXPECT_EQ(b.Left, 3000 - 40);
    EXPECT_EQ(b.Top, 2000 - 14);
    EXPECT_EQ(b.Width(), s.FW) << s.W;
    EXPECT_EQ(b.Height(), s.FH) << s.W;
  }
  {  // inner floating: a drop over the main window makes an inner window at the pointer
    TWorkspace w(1400, 1000);
    w.Add("doc");
    w.Add("tool", dkLeft, "doc");
    w.M->InnerFloating = true;
    w.M->HandleDragBegin("tool", {0, 0});
    w.M->HandleDragEnd(w.M->MainSiteHost()->LocalToScreen({300, 200}), false);
    TWorkspace::Flush();
    ASSERT_TRUE(w.M->IsPanelInner("tool"));
    EXPECT_EQ(w.M->InnerWindowCount(), 1);
    // Measured inside the main site, with the same offset from the pointer: 300 - 40 = 260 and 200
    // - 14 = 186.
    EXPECT_EQ(w.SiteOf("tool")->Bounds.Left, 260);
    EXPECT_EQ(w.SiteOf("tool")->Bounds.Top, 186);
    // Outside the main window the same drop makes an operating-system window.
    w.M->HandleDragBegin("tool", {0, 0});
    w.M->HandleDragEnd({3000, 2000}, false);
    TWorkspace::Flush();
    EXPECT_FALSE(w.M->IsPanelInner("tool"));
    EXPECT_EQ(w.M->FloatingWindowCount(), 1);
  }
}

TEST(DockManagerDrag, WhichSiteAndWhichIndex) {
  TWorkspace w;
  w.Add("doc");
  w.Add("doc2", dkCenter, "doc");
  w.Add("doc3", dkCenter, "doc");
  w.Add("a", dkRight, "doc");
  w.Add("b", dkRight, "doc");
  w.Add("tool", dkBottom, "doc");
  // Into the header of its own group after its current place: one lower than the insert index.
  TzefDockTabGroup* g = w.M->FindGroupControl("doc");
  const TRectF last = g->TabRectOf("doc3");
  // Three pixels before the right end of the last tab, so the insert position lies behind "doc3".
  const TPointF header = g->LocalToScreen({last.Right - 3, last.Top + 5});
  w.M->HandleDragBegin("doc", header);
  TzefDockDropTarget t = w.M->DropTargetAt(header);
  EXPECT_FALSE(t.Float);
  // "doc" stands at index 0 and is taken out before it is put in again, so the positions behind it
  // move down by one: 3 becomes 2.
  EXPECT_EQ(t.Index, g->InsertIndexAt(g->AbsoluteToLocal(g->LocalToAbsolute({last.Right - 3, 5}))) - 1);
  w.M->HandleDragEnd(header, false);
  TWorkspace::Flush();
  // Taken out first and put in at that index: after "doc3".
  EXPECT_EQ(w.M->Layout().FindTabNode("doc")->PanelsArray(), (std::vector<std::string>{"doc2", "doc3", "doc"}));

  // Overlapping floating windows: the one activated last wins; a minimised one is no target.
  w.M->FloatPanel("a", {2000, 100, 2400, 400});
  // Both windows cover the same rectangle, so position cannot decide between them.
  w.M->FloatPanel("b", {2000, 100, 2400, 400});
  ASSERT_EQ(w.M->FloatingWindowCount(), 2);
  TzefDockFloatingWindow* wa = w.M->FloatingWindow(0);
  TzefDockFloatingWindow* wb = w.M->FloatingWindow(1);
  QApplication::setActiveWindow(wb->Widget());
  QApplication::processEvents();
  // "a" is activated after "b", although "b" was created later. The result therefore depends on
  // activation and not on creation.
  QApplication::setActiveWindow(wa->Widget());
  QApplication::processEvents();
  w.M->HandleDragBegin("tool", {2200, 300});
  EXPECT_EQ(w.M->DropTargetAt({2200, 300}).SiteId, w.SiteOf("a")->Id());
  wa->Widget()->showMinimized();
  QApplication::processEvents();
  EXPECT_EQ(w.M->DropTargetAt({2200, 300}).SiteId, w.SiteOf("b")->Id());
  w.M->HandleDragEnd({2200, 300}, true);
  wa->Widget()->showNormal();

  // The only panel of a floating window over the main window: its own window is skipped.
  w.M->FloatPanel("tool", {100, 100, 400, 300});
  // The last index is the window just created for "tool". The point lies in that window and at the
  // same time over the main window behind it.
  const TPointF inside = w.M->FloatingWindow(w.M->FloatingWindowCount() - 1)->Host()->LocalToScreen({150, 150});
  w.M->HandleDragBegin("tool", inside);
  EXPECT_EQ(w.M->DropTargetAt(inside).SiteId, "main");
  w.M->HandleDragEnd(inside, true);
}

TEST(DockManagerDrag, EmptyMainSiteOffersOnlyItsCentre) {
  TWorkspace w;
  w.Add("tool");
  w.M->FloatPanel("tool", {2000, 100, 2400, 400});
  // With its last panel floating, the main site has no tree, and there is no group to dock beside.
  ASSERT_EQ(w.M->Layout().Main()->Root(), nullptr);
  TzefDockSiteHost* host = w.M->MainSiteHost();
  const TPointF centre = host->LocalToScreen({host->Width() / 2, host->Height() / 2});
  w.M->HandleDragBegin("tool", {2200, 300});
  const TzefDockDropTarget t = w.M->DropTargetAt(centre);
  EXPECT_TRUE(t.Valid);
  EXPECT_FALSE(t.Float);
  EXPECT_EQ(t.SiteId, "main");
  EXPECT_EQ(t.GroupId, "");
  EXPECT_EQ(t.Position, dkCenter);
  // Near the left edge of the empty site a drop floats the panel; the same height in the centre
  // docks it.
  EXPECT_TRUE(w.M->DropTargetAt(host->LocalToScreen({40, host->Height() / 2})).Float);  // no edge buttons
  w.M->HandleDragEnd(centre, false);
  TWorkspace::Flush();
  EXPECT_FALSE(w.M->IsPanelFloating("tool"));
  // Compares the site objects themselves, so the panel has really moved into the main site.
  EXPECT_EQ(w.SiteOf("tool"), w.M->Layout().Main());
  EXPECT_EQ(w.M->FloatingWindowCount(), 0);
}

TEST(DockManagerAutoHide, HoverOpensFromExactly350Ms) {
  // With an offset of 11 the tick at 360 ms comes 349 ms after the second hover and opens nothing.
  // With 10 it comes after exactly 350 ms and opens the flyout, so the limit itself counts as
  // reached.
  for (const uint32_t offset : {11u, 10u}) {
    TManualClock clock;
    TWorkspace w(1000, 700);
    w.Add("doc");
    w.Add("side", dkLeft, "doc");
    w.Add("more", dkRight, "doc");
    w.M->AutoHidePanel("side");
    w.M->AutoHidePanel("more");
    // The timer runs from the first hover; the second starts its own count between ticks.
    w.M->HandleAutoHideHover("more");
    clock.Advance(offset);
    // Moving to another tab does not carry over the time spent on the first one.
    w.M->HandleAutoHideHover("side");
    clock.Advance(360 - offset);  // the ninth tick: 349 or 350 ms after the hover
    EXPECT_EQ(w.M->FlyoutPanelId(), offset == 10 ? "side" : "") << offset;
  }
}

TEST(DockManagerDrag, PanelWithoutGroupFloatsAt420By320) {
  TWorkspace w;
  w.Add("doc");
  w.Add("side", dkLeft, "doc");
  w.M->AutoHidePanel("side");
  w.M->ShowAutoHidePanel("side");
  // An auto-hidden panel has no docked group whose size could be taken over, so the window gets
  // the fixed size checked below.
  w.M->HandleDragBegin("side", {3000, 2000});
  w.M->HandleDragEnd({3000, 2000}, false);
  TWorkspace::Flush();
  ASSERT_TRUE(w.M->IsPanelFloating("side"));
  EXPECT_EQ(w.SiteOf("side")->Bounds.Width(), 420);
  EXPECT_EQ(w.SiteOf("side")->Bounds.Height(), 320);
  EXPECT_EQ(w.M->FlyoutPanelId(), "");
}

TEST(DockManagerViews, QueuedStepsGoWithTheManager) {
  TWorkspace w;
  w.Add("doc");
  w.Add("tool", dkLeft, "doc");
  w.Add("find", dkRight, "doc");
  TWorkspace::Flush();
  // Starts from an empty queue, so the count below belongs to the steps of this test.
  ASSERT_EQ(TThread::QueuedCount(), 0u);
  w.M->FloatPanelInside("find", {50, 50, 400, 300});
  TzefDockInnerWindow* inner = w.M->InnerWindow(0);
  // Calls the handler directly, as the inner window would when asked to dock, and leaves the work
  // in the queue.
  inner->OnDockRequest(inner);                  // the dock request
  w.M->HandleDragBegin("tool", {3000, 2000});  // the drop
  w.M->HandleDragEnd({3000, 2000}, false);
  w.M->ClosePanel("doc");  // retired controls
  // One step from each of the three sources above, none of them run yet.
  EXPECT_GE(TThread::QueuedCount(), 3u);
  w.M->AutoSaveTimer()->SetEnabled(false);
  // Deleted with its steps still waiting. They refer to the manager, so they have to leave the
  // queue together with it.
  delete w.M;
  EXPECT_EQ(TThread::QueuedCount(), 0u);
  // A step left behind would run here and reach the deleted manager.
  TWorkspace::Flush();
}

}  // namespace dock_manager_test
