// Runs under a real X server with a window manager (the test starts it in Xvfb with openbox):
// the capture window on a printed invoice, used with xdotool as a new user would. The invoice
// number is emptied in its field, its "PDF" button pressed and the number selected on the page
// with the mouse; then "E-Rechnung erzeugen …" and "Ja" in the question; before all that, the page
// must be on the screen in the preview. Prints one result line per check, and grabs the window
// after the opening, the emptying and the pick.
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/capture/zefPDFApp.InvoiceCaptureForm.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Settings.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "tests/app/CaptureTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/platform/fmx/X11ProbeSupport.h"

namespace {

using zef::test::WaitFor;
using zef::test::Xdo;

void MoveTo(TControl* AControl, TPointF ALocal) {
  const TPointF p = AControl->LocalToScreen(ALocal);
  Xdo({"mousemove", "--sync", std::to_string(std::lround(p.X)), std::to_string(std::lround(p.Y))});
}

void ClickOn(TControl* AControl) {
  const TRectF r = AControl->LocalRect();
  MoveTo(AControl, {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  Xdo({"click", "1"});
}

// Grabs the window's client area into $ZEF_SHOT_DIR/AName once the screen stopped changing
// (x11_shot.py, started beside the event loop so that the window goes on painting) and prints
// "shot-AName 1" when it settled.
void Shot(TCommonCustomForm& AForm, const std::string& AName) {
  const char* dir = std::getenv("ZEF_SHOT_DIR");
  if (!dir) return;
  QWidget* w = AForm.Widget();
  const QPoint p = w->mapToGlobal(QPoint(0, 0));
  const std::string base = std::string(dir) + "/" + AName, done = base + ".result";
  const std::string cmd = "(/usr/bin/python3 '" ZEF_SOURCE_DIR "/tests/app/x11_shot.py' '" + base + "' " +
                          std::to_string(p.x()) + " " + std::to_string(p.y()) + " " + std::to_string(w->width()) +
                          " " + std::to_string(w->height()) + " > '" + done + ".part' 2>&1; mv '" + done +
                          ".part' '" + done + "') &";
  std::system(cmd.c_str());
  WaitFor([&] { return std::filesystem::exists(done); }, 60000);
  const std::string r = std::filesystem::exists(done) ? zef::test::ReadText(done) : std::string();
  std::printf("shot-%s %s\n", AName.c_str(), r.rfind("stable", 0) == 0 ? "1" : ("0 " + r).c_str());
}

// Dark pixels (text and lines of the page) in the preview as the screen shows it.
int32_t PreviewInk(TControl* AView) {
  const TPointF tl = AView->LocalToScreen({0, 0});
  QScreen* screen = QGuiApplication::primaryScreen();
  const QImage img = screen
                         ->grabWindow(0, static_cast<int>(std::lround(tl.X)), static_cast<int>(std::lround(tl.Y)),
                                      static_cast<int>(AView->Width()), static_cast<int>(AView->Height()))
                         .toImage()
                         .convertToFormat(QImage::Format_RGB32);
  int32_t n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 96) ++n;
  return n;
}

TButton* FindButton(TFmxObject* AParent, const std::string& AText) {
  for (int32_t i = 0; i < AParent->ChildrenCount(); ++i) {
    TFmxObject* c = AParent->Children(i);
    if (auto* b = dynamic_cast<TButton*>(c); b && b->Text() == AText) return b;
    if (TButton* b = FindButton(c, AText)) return b;
  }
  return nullptr;
}

}  // namespace

int main() {
  zef::test::TTempDir home;
  for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
    setenv(v, home.Path().c_str(), 1);
  if (!zef::test::StartProbe()) return 2;
  // A blinking caret would make two grabs differ.
  QApplication::setCursorFlashTime(0);
  // Stored larger than the grabs want: the window is sized again before its first showing, as
  // the fit to a small screen does.
  ZpSettings().SetInt("erfassen.breite", 1240);
  ZpSettings().SetInt("erfassen.hoehe", 760);
  ZpSettings().SetInt("erfassen.links", 20);
  ZpSettings().SetInt("erfassen.oben", 20);
  ZpSettings().SetString("erfassen.ordner", home.File("rechnungen"));
  ZpSetCaptureTarget(etXRechnungCii);
  const TBytes pdf = zef::test::PrintedInvoicePdf(zef::test::CompleteEditorDraft());

  auto form = std::make_unique<TzpInvoiceCaptureForm>(nullptr, pdf, "", home.File("rechnung.pdf"), nullptr);
  TzpInvoiceCaptureForm& f = *form;
  // The two addresses XRechnung asks for are not printed on this invoice.
  f.TestSetField(fkSellerElectronicAddress, "rechnung@muster.de");
  f.TestSetField(fkBuyerElectronicAddress, "einkauf@neudorf.de");
  f.FView->SetTickSource([] { return uint64_t{1000000}; });
  f.SetBounds(20, 20, 1200, 740);
  f.Show();
  QWidget* w = f.Widget();
  if (!WaitFor([&] { return w->windowHandle() && w->windowHandle()->isExposed(); })) {
    std::printf("no window\n");
    return 1;
  }
  // The page shows as the window opens, not after a hold: on a clock that stands still, a hold
  // taken at the view's first sizing would keep it blank for good.
  if (WaitFor([&] { return PreviewInk(f.FView) > 200; }, 10000)) std::printf("preview-shown 1\n");
  f.FView->SetTickSource(nullptr);
  Xdo({"windowactivate", "--sync", zef::test::WindowIdText(w->winId())});
  WaitFor([&] { return w->isActiveWindow(); }, 2000);
  WaitFor([&] { return f.FView->LaidOutPageCount() >= 1; }, 3000);
  const TeiFieldSource place = f.FExtract->Fields[fkNumber].Source;
  if (place.HasValue()) std::printf("number-placed 1\n");
  Xdo({"mousemove", "0", "799"});
  Shot(f, "opened");

  // Empty the number by hand: the field is framed as missing and an error blocks the export.
  TEdit* number = f.FEdits[fkNumber];
  ClickOn(number);
  WaitFor([&] { return number->IsFocused(); }, 2000);
  if (f.FHasFocusKey && f.FFocusKey == fkNumber) std::printf("focus-key 1\n");
  Xdo({"key", "ctrl+a"});
  Xdo({"key", "BackSpace"});
  if (WaitFor([&] { return f.FExtract->Get(fkNumber).empty() && f.TestIssueCount(true) > 0; }, 3000))
    std::printf("emptied 1\n");

  // "PDF" of the row, then the number selected on the page with the mouse.
  TButton* pick = FindButton(number->ParentControl()->ParentControl(), "PDF");
  if (pick) ClickOn(pick);
  if (WaitFor([&] { return f.FPicking; }, 2000)) std::printf("picking 1\n");
  Xdo({"mousemove", "0", "799"});
  Shot(f, "picking");
  f.FView->GoToPage(place.Page);
  Application().ProcessMessages();
  const double midY = (place.R.Bottom + place.R.Top) / 2;
  const TPointF a = f.FView->PdfToView(place.Page, {place.R.Left - 2, midY});
  const TPointF b = f.FView->PdfToView(place.Page, {place.R.Right + 2, midY});
  MoveTo(f.FView, a);
  Xdo({"mousedown", "1"});
  MoveTo(f.FView, {(a.X + b.X) / 2, a.Y});
  MoveTo(f.FView, b);
  Xdo({"mouseup", "1"});
  if (WaitFor([&] { return f.FExtract->Get(fkNumber) == "RE-2024-0815"; }, 3000)) std::printf("taken 1\n");
  std::printf("number %s\n", f.FExtract->Get(fkNumber).c_str());
  if (f.FExtract->Fields[fkNumber].State == fsManual && f.FExtract->Fields[fkNumber].Source.HasValue())
    std::printf("manual-with-place 1\n");
  if (f.TestIssueCount(true) == 0) std::printf("no-errors 1\n");
  Xdo({"mousemove", "0", "799"});
  Shot(f, "taken");

  // Export: the question is answered with Return from outside while its modal loop runs.
  TButton* exportButton = FindButton(&f, "E-Rechnung erzeugen …");
  std::system("(sleep 2; xdotool key Return) >/dev/null 2>&1 &");
  if (exportButton) ClickOn(exportButton);
  if (WaitFor([&] { return !f.FLastExport.empty(); }, 8000)) std::printf("exported 1\n");
  if (!f.FLastExport.empty() && std::filesystem::exists(f.FLastExport)) std::printf("file %s\n", f.FLastExport.c_str());
  form.reset();
  return 0;
}
