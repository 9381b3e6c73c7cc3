// Runs under a real X server with a window manager (the ribbon tests start it in Xvfb with
// openbox): a borderless form with the status bar and the layout host, whose size grip and left
// handle are dragged with xdotool. Prints one result line per check; exit code 0 when it could
// run at all.
#include <QWidget>
#include <QWindow>

#include <cstdio>

#include "tests/platform/fmx/X11ProbeSupport.h"
#include "ui/ribbon/zefRibbon.Layout.h"
#include "ui/ribbon/zefRibbon.StatusBar.h"

namespace {

using zef::test::Xdo;

std::string N(int v) { return std::to_string(v); }

// Presses at (x, y), moves by (dx, dy) in four steps, releases.
void Drag(int x, int y, int dx, int dy) {
  Xdo({"mousemove", "--sync", N(x), N(y)});
  Xdo({"mousedown", "1"});
  zef::test::WaitFor([] { return false; }, 200);
  for (int step = 1; step <= 4; ++step) {
    Xdo({"mousemove", "--sync", N(x + dx * step / 4), N(y + dy * step / 4)});
    zef::test::WaitFor([] { return false; }, 50);
  }
  Xdo({"mouseup", "1"});
}

}  // namespace

int main() {
  if (!zef::test::StartProbe()) return 2;
  TForm form(nullptr);
  form.BorderStyle = TFmxFormBorderStyle::None;
  form.Fill = {bkSolid, 0xFFF0F0F0};
  form.SetBounds(200, 150, 500, 300);
  auto* bar = new TZefRibbonStatusBar(&form);
  bar->SetParent(&form);
  auto* host = new TZefRibbonLayout(&form);
  host->SetAlign(TAlignLayout::None);
  host->SetBounds(0, 0, 0, 0);
  host->SetHitTest(false);
  host->SetParent(&form);
  Application().SetMainForm(&form);
  form.Show();
  if (!zef::test::WaitFor([&] { return form.Widget()->windowHandle() && form.Widget()->windowHandle()->isExposed(); })) {
    std::printf("window not shown\n");
    return 2;
  }
  zef::test::WaitForPlaced(form.Widget()->windowHandle());
  bar->RefreshWindowState();
  host->RefreshWindowState();
  std::printf("grip-visible %d\n", bar->SizeGripHandle()->Visible() ? 1 : 0);
  std::printf("handles-visible %d\n", host->Handle(0)->Visible() ? 1 : 0);

  // The grip dragged 60 right and 40 down: the window grows, its top-left corner stays.
  const int left0 = form.Left(), top0 = form.Top(), w0 = form.Width(), h0 = form.Height();
  Drag(left0 + w0 - 8, top0 + h0 - 8, 60, 40);
  zef::test::WaitFor([&] { return form.Width() >= w0 + 55 && form.Height() >= h0 + 35; });
  std::printf("grip-size %d %d\n", form.Width() - w0, form.Height() - h0);
  std::printf("grip-grows %d\n",
              std::abs(form.Width() - w0 - 60) <= 5 && std::abs(form.Height() - h0 - 40) <= 5 ? 1 : 0);
  std::printf("grip-corner-fixed %d\n", std::abs(form.Left() - left0) <= 2 && std::abs(form.Top() - top0) <= 2);
  // The owner calls this after every resize: the host's handles follow the form.
  bar->RefreshWindowState();
  host->RefreshWindowState();

  // The host's left handle dragged 80 left: wider, the right edge stays.
  const int left1 = form.Left(), top1 = form.Top(), w1 = form.Width(), right1 = left1 + w1, h1 = form.Height();
  Drag(left1 + 2, top1 + h1 / 2, -80, 0);
  zef::test::WaitFor([&] { return form.Width() >= w1 + 75; });
  std::printf("left-size %d\n", form.Width() - w1);
  std::printf("left-wider %d\n", std::abs(form.Width() - w1 - 80) <= 5 ? 1 : 0);
  std::printf("right-edge-fixed %d\n", std::abs(form.Left() + form.Width() - right1) <= 2 ? 1 : 0);
  std::printf("height-kept %d\n", form.Height() == h1 && std::abs(form.Top() - top1) <= 2 ? 1 : 0);
  Application().SetMainForm(nullptr);
  return 0;
}
