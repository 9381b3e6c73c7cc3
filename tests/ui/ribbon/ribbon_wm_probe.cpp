// Runs under a real X server with a window manager (the ribbon tests start it in Xvfb with
// openbox): a borderless form whose left-edge handle and move area hand the pointer to the
// window manager, driven with xdotool. Prints one result line per check; exit code 0 when it
// could run at all.
#include <QGuiApplication>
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
#include "ui/ribbon/zefRibbon.WindowSupport.h"

namespace {

// Handles events until the condition holds or the deadline passes (the X server and the
// window manager answer asynchronously).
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
  // Qt learns what the window manager supports when it connects: wait for it first.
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
  form.Fill = {bkSolid, 0xFFF0F0F0};
  form.SetBounds(200, 150, 500, 300);
  auto* handle = new TZefRibbonResizeHandle(&form);
  handle->SetParent(&form);
  handle->SetBounds(0, 40, 6, 260);
  handle->SetResizeEdge(zreLeft);
  auto* mover = new TControl(&form);
  mover->SetParent(&form);
  mover->SetBounds(100, 0, 300, 40);
  int moves = 0;
  bool systemMove = false;
  mover->OnMouseDown = [&](TControl*, TMouseButton, TShiftState, float, float) {
    ++moves;
    systemMove = ZefRibbonStartWindowDrag(&form);
  };
  Application().SetMainForm(&form);
  form.Show();
  if (!WaitFor([&] { return form.Widget()->windowHandle() && form.Widget()->windowHandle()->isExposed(); })) {
    std::printf("window not shown\n");
    return 2;
  }
  zef::test::WaitForPlaced(form.Widget()->windowHandle());
  const int left0 = form.Left(), top0 = form.Top(), right0 = form.Left() + form.Width();

  // The left handle dragged 80 to the left: the window manager widens the window, the right edge stays.
  const int hx = left0 + 3, hy = top0 + 150;
  Xdo({"mousemove", "--sync", N(hx), N(hy)});
  Xdo({"mousedown", "1"});
  WaitFor([] { return false; }, 200);
  for (int step = 1; step <= 4; ++step) {
    Xdo({"mousemove", "--sync", N(hx - 20 * step), N(hy)});
    WaitFor([] { return false; }, 50);
  }
  Xdo({"mouseup", "1"});
  WaitFor([&] { return form.Width() >= 575; });
  std::printf("resized-width %d\n", form.Width());
  std::printf("resize-wider %d\n", form.Width() >= 575 && form.Width() <= 585 ? 1 : 0);
  std::printf("right-edge-fixed %d\n", std::abs(form.Left() + form.Width() - right0) <= 2 ? 1 : 0);
  std::printf("own-drag-idle %d\n", handle->Dragging() ? 0 : 1);

  // The move area handed to the window manager: the window follows the pointer.
  const int left1 = form.Left(), top1 = form.Top();
  const int mx = left1 + 250, my = top1 + 20;
  Xdo({"mousemove", "--sync", N(mx), N(my)});
  Xdo({"mousedown", "1"});
  WaitFor([&] { return moves > 0; });
  for (int step = 1; step <= 4; ++step) {
    Xdo({"mousemove", "--sync", N(mx + 30 * step), N(my + 15 * step)});
    WaitFor([] { return false; }, 50);
  }
  Xdo({"mouseup", "1"});
  WaitFor([&] { return form.Left() == left1 + 120 && form.Top() == top1 + 60; });
  std::printf("system-move %d\n", systemMove ? 1 : 0);
  std::printf("moved %d %d\n", form.Left() - left1, form.Top() - top1);
  std::printf("move-follows %d\n", form.Left() == left1 + 120 && form.Top() == top1 + 60 ? 1 : 0);
  Application().SetMainForm(nullptr);
  return 0;
}
