// Runs the dock manager under a real X server with a window manager (the dock tests start it in
// Xvfb with openbox): xdotool drags a tab out into a floating window and back onto a drop
// indicator, then a saved layout restores windows and bounds. Prints one result line per
// check; exit code 0 when it could run at all.
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/fmx/zefFmx.Focus.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "tests/common/TestSupport.h"
#include "tests/platform/fmx/X11ProbeSupport.h"
#include "ui/dock/zefDockManager.FloatingWindow.h"
#include "ui/dock/zefDockManager.Indicators.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/zefDockManager.Panel.h"
#include "ui/dock/zefDockManager.Site.h"
#include "ui/dock/zefDockManager.TabGroup.h"

namespace {

using zef::test::WaitFor;

void Run(const std::vector<std::string>& AArgs) { zef::test::RunProgram(AArgs); }

void Mouse(const std::string& AAction, TPointF P = {}) {
  if (AAction == "mousemove")
    Run({"xdotool", "mousemove", "--sync", std::to_string(std::lround(P.X)), std::to_string(std::lround(P.Y))});
  else
    Run({"xdotool", AAction, "1"});
  WaitFor([] { return false; }, 60);
}

bool Exposed(TCommonCustomForm& AForm) {
  return AForm.Widget()->windowHandle() && AForm.Widget()->windowHandle()->isExposed();
}

struct TWorkspace {
  TWorkspace(int32_t ALeft, int32_t ATop) : Form(std::make_unique<TForm>(nullptr)) {
    Form->SetCaption("zefPDF");
    Form->Position = TFormPosition::Designed;
    Form->SetBounds(ALeft, ATop, 900, 600);
    M = new TzefDockManager(Form.get());
    M->SetParent(Form.get());
    M->SetAlign(TAlignLayout::Client);
    for (const char* id : {"doc", "tool"}) {
      auto* content = new TRectangle(nullptr);
      M->AddPanel(id, content, id, id[0] == 'd' ? dkCenter : dkRight, id[0] == 'd' ? "" : "doc")->OwnsContent = true;
    }
    Form->Show();
  }
  TPointF TabCentre(const std::string& AId) {
    TzefDockTabGroup* g = M->FindGroupControl(AId);
    const TRectF r = g->TabRectOf(AId);
    return g->LocalToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  }
  std::unique_ptr<TForm> Form;
  TzefDockManager* M;
};

bool Near(float A, float B) { return std::fabs(A - B) <= 2; }

}  // namespace

int main() {
  if (!zef::test::StartProbe()) return 2;
  TWorkspace w(40, 40);
  Application().SetMainForm(w.Form.get());
  if (!WaitFor([&] { return Exposed(*w.Form); })) {
    std::printf("main window not shown\n");
    return 2;
  }
  zef::test::WaitForPlaced(w.Form->Widget()->windowHandle());

  // The tab of "tool" dragged out of the main window becomes a floating window at the pointer.
  const TPointF tab = w.TabCentre("tool");
  Mouse("mousemove", tab);
  Mouse("mousedown");
  Mouse("mousemove", {tab.X + 12, tab.Y + 30});
  Mouse("mousemove", {1000, 200});
  Mouse("mousemove", {1010, 210});
  Mouse("mouseup");
  const bool floated = WaitFor([&] {
    return w.M->IsPanelFloating("tool") && w.M->FloatingWindowCount() == 1 && Exposed(*w.M->FloatingWindow(0));
  });
  std::printf("floated %d\n", floated ? 1 : 0);
  if (!floated) return 0;
  TzefDockFloatingWindow* win = w.M->FloatingWindow(0);
  // Under the pointer, and moved left and up as far as needed to lie inside the screen (asked
  // for at 970, 196 it would reach past the right and the bottom edge).
  const int32_t screenRight = TScreen::Width(), screenBottom = TScreen::Height();
  const auto atPointer = [&] {
    const QRect f = win->Widget()->frameGeometry();
    return f.left() <= 1010 && f.right() >= 1010 && f.top() <= 210 && f.bottom() >= 210 && f.top() <= 196 &&
           f.right() < screenRight && f.bottom() < screenBottom;
  };
  WaitFor(atPointer, 30000);
  std::printf("float-at-pointer %d (%d %d)\n", atPointer() ? 1 : 0, win->Left(), win->Top());

  // Back onto the left drop button of the document's group.
  TzefDockTabGroup* doc = w.M->FindGroupControl("doc");
  TzefDockIndicatorOverlay* overlay = nullptr;
  TzefDockSiteHost* host = w.M->MainSiteHost();
  // On a busy machine the window manager may still be placing the floating window when the tab is
  // looked up, and the press then misses it: the drag starts once the window stands where it was
  // placed, and a drag that showed no overlay is let go and made once more, as a user would.
  for (int attempt = 0; attempt < 2 && !(overlay && overlay->Visible()); ++attempt) {
    if (attempt > 0) Mouse("mouseup");
    zef::test::WaitForPlaced(win->Widget()->windowHandle());
    zef::test::Settle();
    const TPointF back = w.TabCentre("tool");
    Mouse("mousemove", back);
    Mouse("mousedown");
    Mouse("mousemove", {back.X + 10, back.Y + 30});
    Mouse("mousemove", doc->LocalToScreen({doc->Width() / 2 + 7, doc->Height() / 2 + 60}));
    // A busy machine delivers the pointer's moves late: wait for the overlay instead of looking once.
    WaitFor([&] {
      overlay = nullptr;
      for (int32_t i = 0; i < host->ChildrenCount(); ++i)
        if (auto* o = dynamic_cast<TzefDockIndicatorOverlay*>(host->Children(i))) overlay = o;
      return overlay && overlay->Visible();
    }, 5000);
  }
  std::printf("overlay-shown %d\n", overlay && overlay->Visible() ? 1 : 0);
  if (!overlay) return 0;
  const TRectF b = overlay->ButtonRect(ikGroup, dkLeft);
  Mouse("mousemove", host->LocalToScreen({(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2}));
  Mouse("mouseup");
  const bool docked = WaitFor([&] {
    TzefDockTabGroup* t = w.M->FindGroupControl("tool");
    TzefDockTabGroup* d = w.M->FindGroupControl("doc");
    return !w.M->IsPanelFloating("tool") && w.M->FloatingWindowCount() == 0 && t && d && t->Left() < d->Left();
  });
  std::printf("docked-left %d\n", docked ? 1 : 0);

  // A saved layout restores the main window's and the floating window's bounds.
  w.M->FloatPanel("tool", {1000, 120, 1240, 420});
  w.Form->SetBounds(60, 50, 800, 560);
  WaitFor([&] { return w.M->FloatingWindowCount() == 1 && Exposed(*w.M->FloatingWindow(0)); });
  if (w.M->FloatingWindowCount() == 1) zef::test::WaitForPlaced(w.M->FloatingWindow(0)->Widget()->windowHandle());
  zef::test::WaitForPlaced(w.Form->Widget()->windowHandle());
  const std::string text = w.M->SaveLayoutToString();
  w.Form.reset();
  TWorkspace second(300, 300);
  second.M->RestoreMainWindow = true;
  second.M->LoadLayoutFromString(text);
  Application().SetMainForm(second.Form.get());
  // Both windows' places are the window manager's answer, which a busy machine gives late.
  const bool restored = WaitFor([&] {
    if (second.M->FloatingWindowCount() != 1 || !Exposed(*second.M->FloatingWindow(0))) return false;
    TzefDockFloatingWindow* fw = second.M->FloatingWindow(0);
    return Near(static_cast<float>(second.Form->Left()), 60) && Near(static_cast<float>(second.Form->Top()), 50) &&
           Near(static_cast<float>(fw->Left()), 1000) && Near(static_cast<float>(fw->Top()), 120);
  });
  TzefDockFloatingWindow* f = second.M->FloatingWindowCount() ? second.M->FloatingWindow(0) : nullptr;
  std::printf("restored-main %d (%d %d %d %d)\n", restored && second.Form->Width() == 800 ? 1 : 0,
              second.Form->Left(), second.Form->Top(), second.Form->Width(), second.Form->Height());
  if (f) std::printf("floating-bounds %d %d %d %d\n", f->Left(), f->Top(), f->Width(), f->Height());
  std::printf("restored-floating %d\n",
              f && Near(static_cast<float>(f->Left()), 1000) && Near(static_cast<float>(f->Top()), 120) &&
                      f->Width() == 240 && f->Height() == 300
                  ? 1
                  : 0);
  // The user drags the floating window by its title bar; closed and reopened five times, it
  // comes back where the user left it.
  int32_t leftAt = 0, topAt = 0, moved = f ? 0 : 1;
  if (f) {
    int32_t left0 = f->Left(), top0 = f->Top();
    const auto dragTitle = [&] {
      const TPointF grab{static_cast<float>(left0 + f->Width() / 3), static_cast<float>(top0 + 8)};
      Mouse("mousemove", grab);
      Mouse("mousedown");
      for (int step = 1; step <= 4; ++step) Mouse("mousemove", {grab.X - 25 * step, grab.Y + 15 * step});
      Mouse("mouseup");
      return WaitFor([&] { return f->Left() == left0 - 100 && f->Top() == top0 + 60; }, 3000);
    };
    // On a busy machine the window manager can still be framing the window and miss the press:
    // the user would simply drag again.
    if (!dragTitle()) {
      zef::test::WaitForPlaced(f->Widget()->windowHandle());
      left0 = f->Left();
      top0 = f->Top();
      dragTitle();
    }
    std::printf("user-moved %d %d\n", f->Left() - left0, f->Top() - top0);
    leftAt = f->Left();
    topAt = f->Top();
  }
  for (int i = 0; f && i < 5; ++i) {
    second.M->ClosePanel("tool");
    WaitFor([&] { return second.M->FloatingWindowCount() == 0; });
    second.M->ShowPanel("tool");
    WaitFor([&] { return second.M->FloatingWindowCount() == 1 && Exposed(*second.M->FloatingWindow(0)); });
    f = second.M->FloatingWindow(0);
    // The window manager frames the window after it shows: the place settles then.
    WaitFor([&] { return f->Left() != leftAt || f->Top() != topAt; }, 400);
    if (f->Left() != leftAt || f->Top() != topAt) ++moved;
    std::printf("reopened %d %d\n", f->Left(), f->Top());
  }
  std::printf("reopen-keeps-place %d\n", moved == 0 ? 1 : 0);
  Application().SetMainForm(nullptr);
  return 0;
}
