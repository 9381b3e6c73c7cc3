// Runs under a real X server with a window manager (the dock tests start it in Xvfb with
// openbox): a floating window beside the main form, driven with xdotool. Prints one result line
// per check; exit code 0 when it could run at all.
#include <QGuiApplication>
#include <QSize>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "platform/fmx/zefFmx.Forms.h"
#include "tests/common/TestSupport.h"
#include "tests/platform/fmx/X11ProbeSupport.h"
#include "ui/dock/zefDockManager.Base.h"
#include "ui/dock/zefDockManager.FloatingWindow.h"
#include "ui/dock/zefDockManager.Platform.h"
#include "ui/dock/model/zefDockManager.Theme.h"

namespace {

class TProbeManager : public TzefDockManagerBase {
 public:
  TProbeManager() : TzefDockManagerBase(nullptr) {}
  TzefDockTheme* GetTheme() override { return &FTheme; }
  void HandleSiteResized(const std::string&) override {}

 private:
  TzefDockTheme FTheme;
};

using zef::test::WaitFor;

std::string Run(const std::vector<std::string>& AArgs) { return zef::test::RunProgram(AArgs).Output; }

std::string Hex(WId AId) { return zef::test::WindowIdText(AId); }

}  // namespace

int main() {
  if (!zef::test::StartProbe()) return 2;
  TProbeManager manager;
  TForm main(nullptr);
  main.SetCaption("zefPDF");
  main.SetBounds(40, 40, 600, 420);
  Application().SetMainForm(&main);
  main.Show();
  TzefDockFloatingWindow floating(&manager, "float1");
  int requests = 0;
  floating.OnCloseRequest = [&](TzefDockFloatingWindow*) { ++requests; };
  floating.SetScreenBounds({160, 140, 460, 340});
  floating.Show();
  const auto exposed = [](TCommonCustomForm& f) {
    return f.Widget()->windowHandle() && f.Widget()->windowHandle()->isExposed();
  };
  if (!WaitFor([&] { return exposed(main) && exposed(floating); })) {
    std::printf("windows not shown (main %d, floating %d)\n", exposed(main) ? 1 : 0, exposed(floating) ? 1 : 0);
    return 2;
  }
  const std::string mainId = Hex(main.Widget()->winId()), floatId = Hex(floating.Widget()->winId());

  // The main window activated: the floating window still stacks above it.
  Run({"xdotool", "windowactivate", "--sync", mainId});
  bool above = false;
  WaitFor([&] {
    const std::string s = Run({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
    const size_t m = s.find(mainId + ","), m2 = s.find(mainId + "\n"), f = s.find(floatId);
    const size_t mp = m != std::string::npos ? m : m2;
    above = mp != std::string::npos && f != std::string::npos && f > mp;
    return above;
  }, 2000);
  std::printf("floating-above-main %d\n", above ? 1 : 0);
  const std::string transient = Run({"xprop", "-id", floatId, "WM_TRANSIENT_FOR"});
  std::printf("transient-for-main %d\n", transient.find(mainId) != std::string::npos ? 1 : 0);

  // A utility window, which taskbars leave out.
  const std::string type = Run({"xprop", "-id", floatId, "_NET_WM_WINDOW_TYPE"});
  std::printf("utility-window %d\n", type.find("_NET_WM_WINDOW_TYPE_UTILITY") != std::string::npos ? 1 : 0);

  // Alt+F4 through the window manager asks, and the window stays.
  // The key can reach the window manager before it has moved the focus: try again a few times.
  for (int attempt = 0; attempt < 3 && requests == 0; ++attempt) {
    Run({"xdotool", "windowactivate", "--sync", floatId});
    Run({"xdotool", "key", "--clearmodifiers", "alt+F4"});
    WaitFor([&] { return requests > 0; }, 10000);
  }
  zef::test::Settle();  // a close that slipped through has hidden it when this returns
  std::printf("close-requests %d\n", requests);
  std::printf("floating-visible %d\n", floating.Visible() ? 1 : 0);

  // The pointer where xdotool put it.
  Run({"xdotool", "mousemove", "--sync", "321", "234"});
  TPointF p;
  WaitFor([&] {
    p = DockPlatform().MouseScreenPos();
    return p.X == 321 && p.Y == 234;
  }, 30000);
  std::printf("pointer %d %d\n", static_cast<int>(p.X), static_cast<int>(p.Y));
  floating.ForceClose();

  // Bounds asked anew between the showing and the window manager's report of the frame, at
  // different moments of the framing: the last asked bounds win, and they stay.
  int kept = 0;
  for (int round = 0; round < 8; ++round) {
    TForm f(nullptr);
    f.SetCaption("bounds");
    f.Position = TFormPosition::Designed;
    f.SetBounds(300, 300, 900, 600);
    f.Show();
    WaitFor([] { return false; }, round * 4);
    const int32_t left = 60 + 10 * round;
    f.SetBounds(left, 50, 800, 560);
    const auto asked = [&] {
      return f.Left() == left && f.Top() == 50 && f.Widget()->size() == QSize(800, 560) && f.ClientWidth() == 800 &&
             f.ClientHeight() == 560;
    };
    WaitFor([&] { return exposed(f) && !f.Widget()->windowHandle()->frameMargins().isNull() && asked(); }, 5000);
    // The server holds the asked place too, and every report it sent before has been handled.
    zef::test::WaitForPlaced(f.Widget()->windowHandle(), 5000);
    zef::test::Settle();
    if (asked()) ++kept;
    else
      std::printf("bounds round %d: %d %d %d %d\n", round, f.Left(), f.Top(), f.Widget()->width(), f.Widget()->height());
  }
  std::printf("last-bounds-win %d\n", kept);
  Application().SetMainForm(nullptr);
  return 0;
}
