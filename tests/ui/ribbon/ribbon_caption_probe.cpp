// Runs under a real X server with a window manager (the ribbon tests start it in Xvfb with
// openbox): a borderless form whose ribbon serves as its title bar, driven with xdotool. A
// caption drag moves the window and a double click maximises it. Prints
// one result line per check; exit code 0 when it could run at all.
#include <QGuiApplication>
#include <QStyleHints>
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
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"

namespace {

bool WaitFor(const std::function<bool()>& ACondition, int AMs = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
  while (std::chrono::steady_clock::now() < end) {
    Application().ProcessMessages();
    if (ACondition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ACondition();
}

void Xdo(const std::vector<std::string>& AArgs) {
  std::vector<std::string> a{"xdotool"};
  a.insert(a.end(), AArgs.begin(), AArgs.end());
  zef::test::RunProgram(a);
  Application().ProcessMessages();
}

std::string N(int v) { return std::to_string(v); }

}  // namespace

int main() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (zef::test::RunProgram({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).Output.find("window id") ==
         std::string::npos) {
    if (std::chrono::steady_clock::now() > end) {
      std::printf("no window manager\n");
      return 2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Application().Initialize();
  if (QGuiApplication::platformName() != "xcb") {
    std::printf("platform %s\n", QGuiApplication::platformName().toUtf8().constData());
    return 2;
  }
  TForm form(nullptr);
  form.BorderStyle = TFmxFormBorderStyle::None;
  form.SetBounds(200, 150, 700, 400);
  auto* ribbon = new TZefRibbon(&form);
  ribbon->SetParent(&form);
  ribbon->SetUseAsFormCaption(true);
  ribbon->SetShowWindowButtons(true);
  auto* page = new TZefRibbonPage(ribbon);
  page->SetCaption("Start");
  page->SetParent(ribbon);
  Application().SetMainForm(&form);
  form.Show();
  if (!WaitFor([&] { return form.Widget()->windowHandle() && form.Widget()->windowHandle()->isExposed(); })) {
    std::printf("window not shown\n");
    return 2;
  }
  zef::test::WaitForPlaced(form.Widget()->windowHandle());
  const int left0 = form.Left(), top0 = form.Top();

  // A drag on the caption row: the window manager moves the window with the pointer.
  const int mx = left0 + 400, my = top0 + 15;
  Xdo({"mousemove", "--sync", N(mx), N(my)});
  Xdo({"mousedown", "1"});
  WaitFor([] { return false; }, 200);
  for (int step = 1; step <= 4; ++step) {
    Xdo({"mousemove", "--sync", N(mx + 20 * step), N(my + 10 * step)});
    WaitFor([] { return false; }, 50);
  }
  Xdo({"mouseup", "1"});
  WaitFor([&] { return form.Left() == left0 + 80 && form.Top() == top0 + 40; });
  std::printf("moved %d %d\n", form.Left() - left0, form.Top() - top0);
  std::printf("caption-move %d\n", form.Left() == left0 + 80 && form.Top() == top0 + 40 ? 1 : 0);

  // A double click on the caption maximises.
  // The drag's release must not count as the first click of the double click: the double-click
  // time passes first (a fixed time of the input, not of the machine's speed).
  WaitFor([] { return false; }, QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
  const int cx = form.Left() + 300, cy = form.Top() + 15;  // away from the pointer: --sync waits for a move
  Xdo({"mousemove", "--sync", N(cx), N(cy)});
  Xdo({"click", "--repeat", "2", "--delay", "120", "1"});
  const bool maximized = WaitFor([&] { return ZefRibbonIsWindowMaximized(&form); });
  zef::test::Settle();
  std::printf("caption-maximize %d\n", maximized && ZefRibbonIsWindowMaximized(&form) ? 1 : 0);
  Application().SetMainForm(nullptr);
  return 0;
}
