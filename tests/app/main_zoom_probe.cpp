// Runs under a real X server with a window manager (the test starts it in Xvfb with openbox):
// the main window with a three-page document, clicked and typed at with xdotool as a new user
// would. The ribbon page "Ansicht", then "Vergrößern" of the search bar; then a search typed
// into the search box, Enter and Shift+Enter. Prints one result line per check.
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.Main.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "tests/common/TestSupport.h"
#include "tests/platform/fmx/X11ProbeSupport.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"
#include "ui/toolbar/zefToolBar.Bar.h"

namespace {

using zef::test::WaitFor;
using zef::test::Xdo;

// Pages with the text "Hallo zefPDF" each.
std::string TextPdf(int32_t APages) {
  std::vector<std::string> objects = {"<</Type /Catalog /Pages 2 0 R>>", "",
                                      "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>"};
  std::string kids;
  for (int32_t i = 0; i < APages; ++i) {
    kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<</Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents " + std::to_string(5 + 2 * i) +
                      " 0 R /Resources <</Font <</F1 3 0 R>>>>>>");
    objects.push_back("<</Length 44>>stream\nBT /F1 36 Tf 40 150 Td (Hallo zefPDF) Tj ET\nendstream");
  }
  objects[1] = "<</Type /Pages /Kids [" + kids + "] /Count " + std::to_string(APages) + ">>";
  return zef::test::MakePdf(objects);
}

// Moves the pointer to the centre of the control's area on the screen and clicks.
void ClickAt(TControl* AControl, const TRectF& ALocal) {
  const TPointF p = AControl->LocalToScreen({(ALocal.Left + ALocal.Right) / 2, (ALocal.Top + ALocal.Bottom) / 2});
  Xdo({"mousemove", "--sync", std::to_string(std::lround(p.X)), std::to_string(std::lround(p.Y))});
  Xdo({"click", "1"});
}

std::string ZoomBoxText(TzpMainForm& AForm) {
  const int32_t i = AForm.ZoomBox()->ItemIndex();
  return i < 0 ? std::string() : AForm.ZoomBox()->Items()[static_cast<size_t>(i)];
}

}  // namespace

int main() {
  zef::test::TTempDir home;
  for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
    setenv(v, home.Path().c_str(), 1);
  if (!zef::test::StartProbe()) return 2;
  const std::string pdf = home.File("drei.pdf");
  zef::test::WriteText(pdf, TextPdf(3));

  auto form = std::make_unique<TzpMainForm>(nullptr);
  TzpMainForm& f = *form;
  f.Show();
  f.OpenPath(pdf);
  QWidget* w = f.Widget();
  if (!WaitFor([&] { return w->windowHandle() && w->windowHandle()->isExposed(); }) || !f.ActiveTab()) {
    std::printf("no window\n");
    return 1;
  }
  Xdo({"windowactivate", "--sync", zef::test::WindowIdText(w->winId())});
  WaitFor([&] { return w->isActiveWindow(); }, 2000);
  TzpPageView* view = f.ActiveTab()->View;
  WaitFor([&] { return view->LaidOutPageCount() == 3; }, 2000);

  // The page "Ansicht" of the ribbon.
  TZefRibbon* ribbon = f.Ribbon();
  int32_t page = -1;
  for (int32_t i = 0; i < ribbon->PageCount(); ++i)
    if (ribbon->PageByIndex(i)->Caption() == ZpTr("Ansicht")) page = i;
  if (page >= 0) ClickAt(ribbon, ribbon->TabRect(page));
  if (WaitFor([&] { return ribbon->ActivePageIndex() == page; }, 3000)) std::printf("page-ansicht 1\n");

  // "Vergrößern" of the search bar zooms the document, and the zoom box shows the new zoom.
  TControl* zoomIn = nullptr;
  for (int32_t i = 0; i < f.SearchBar()->ChildrenCount(); ++i)
    if (auto* c = dynamic_cast<TControl*>(f.SearchBar()->Children(i)); c && c->TagString == "view.zoomin|zoom_in")
      zoomIn = c;
  const double before = view->Zoom();
  if (zoomIn) ClickAt(zoomIn, zoomIn->LocalRect());
  if (WaitFor([&] { return view->Zoom() > before * 1.2; }, 3000)) std::printf("zoomed 1\n");
  const std::string want = std::to_string(std::lround(view->Zoom() * 100)) + "%";
  if (ZoomBoxText(f) == want) std::printf("zoombox-shows 1\n");
  std::printf("zoombox %s\n", ZoomBoxText(f).c_str());

  // A search typed into the box: Enter finds the three hits, Shift+Enter steps back to the last.
  TEdit* box = f.SearchBox();
  ClickAt(box, box->LocalRect());
  WaitFor([&] { return box->IsFocused(); }, 2000);
  Xdo({"type", "--delay", "20", "hallo"});
  Xdo({"key", "Return"});
  if (WaitFor([&] { return view->HitCount() == 3 && view->HitIndex() == 0; }, 3000)) std::printf("found 1\n");
  Xdo({"key", "shift+Return"});
  if (WaitFor([&] { return view->HitIndex() == 2; }, 3000)) std::printf("stepped-back 1\n");
  std::printf("info %s\n", f.SearchInfo()->Text().c_str());
  Xdo({"key", "Escape"});
  if (WaitFor([&] { return view->HitCount() == 0 && box->Text().empty(); }, 3000)) std::printf("cleared 1\n");
  form.reset();
  return 0;
}
