// Runs under a real X server with a window manager (the test starts it in Xvfb with openbox):
// the main window and the capture window as a user sees them, driven with xdotool. The case is
// the first argument:
//   present  the presentation started on page 2 shows that page whole; the arrows go page by page
//   narrow   on a 640 × 480 screen every button of the bar under the ribbon and the zoom box lie
//            inside the window
//   capture  the capture window in French at a small width: nothing beyond its right edge, every
//            button as wide as its caption, the date fields' pattern in French
//   pdfa     "PDF/A erzeugen" names the full path of its copy and never overwrites a file; the
//            PDF/A copy of the file page asks where in the save dialog and asks before replacing
//   small    tabs of files of the same name tell them apart; Ctrl+, opens the options; a new
//            language asks to restart, and the window started again has the tabs back
//   signed   the status bar of a file with one signature says so in words, in English
//   chat     F1 opens the help chat with the keys in its question box: typed text lands there
//   field    one click on a text field at 173 %, typed text and Return: the value lands in the
//            field; the editor writes at the size the page shows
//   fit      on a 1366 × 768 screen the help window and a floating panel lie inside the work area
//   unreadable  random bytes named .pdf and a bare header, opened from the event loop in English
//            and French: one error box in that language naming the file, no crash report
// Every window that comes up while the program waits in it (a message box, a question, a file
// dialog) is named on a line "window KIND: TEXT" and answered by the case's keys. Prints one
// result line per check.
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/capture/zefPDFApp.InvoiceCaptureForm.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.About.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.FeedbackForm.h"
#include "app/services/zefPDFApp.HelpChatDialog.h"
#include "app/services/zefPDFApp.HelpForm.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.SignDialogs.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "help/frame/zefHelp.ChatFrame.h"
#include "platform/fmx/zefFmx.Layouts.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/app/CaptureTestSupport.h"
#include "tests/common/TestPaths.h"
#include "tests/common/TestSupport.h"
#include "tests/platform/fmx/X11ProbeSupport.h"
#include "ui/dock/zefDockManager.FloatingWindow.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/zefDockManager.Panel.h"
#include "ui/ribbon/zefRibbon.StatusBar.h"
#include "ui/toolbar/zefToolBar.Bar.h"

namespace fs = std::filesystem;

namespace {

using zef::test::WaitFor;
using zef::test::Xdo;

// Pages of 400 × 300 points, each with its number as text.
std::string NumberedPdf(int32_t APages) {
  std::vector<std::string> objects = {"<</Type /Catalog /Pages 2 0 R>>", "",
                                      "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>"};
  std::string kids;
  for (int32_t i = 0; i < APages; ++i) {
    kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<</Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents " + std::to_string(5 + 2 * i) +
                      " 0 R /Resources <</Font <</F1 3 0 R>>>>>>");
    const std::string text = "BT /F1 36 Tf 40 150 Td (Seite " + std::to_string(i + 1) + ") Tj ET";
    objects.push_back("<</Length " + std::to_string(text.size()) + ">>stream\n" + text + "\nendstream");
  }
  objects[1] = "<</Type /Pages /Kids [" + kids + "] /Count " + std::to_string(APages) + ">>";
  return zef::test::MakePdf(objects);
}

// The windows that come up while the program waits in them, each named and answered in turn by
// the next of the queued answers (xdotool keys or a text typed first); a window without an answer
// left is closed with Escape.
struct TAnswer {
  std::string Type;  // typed before the keys, when not empty
  std::vector<std::string> Keys;
};

class TWindowWatch {
 public:
  explicit TWindowWatch(QWidget* AMain) : FMain(AMain) {
    FTimer.setInterval(50);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
    FTimer.start();
  }
  std::deque<TAnswer> Answers;
  std::vector<std::string> Seen;  // "KIND: TEXT" of each window, in order
  std::vector<std::string> Busy;  // titles of the busy panels: named, never answered

 private:
  void Tick() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) w = QApplication::activeWindow();
    if (!w || w == FMain || w == FLast || !w->isVisible() || !w->windowHandle() || !w->windowHandle()->isExposed())
      return;
    FLast = w;
    std::string kind = "form", text = w->windowTitle().toStdString();
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      kind = "message";
      text = box->text().toStdString();
    } else if (qobject_cast<QFileDialog*>(w)) {
      kind = "file dialog";
    }
    for (char& c : text)
      if (c == '\n') c = '|';
    if (kind == "form" && std::find(Busy.begin(), Busy.end(), text) != Busy.end()) {
      std::printf("window busy: %s\n", text.c_str());
      return;
    }
    // A window made anew in the place of the one before it is the same to the user.
    if (!Seen.empty() && Seen.back() == kind + ": " + text) return;
    Seen.push_back(kind + ": " + text);
    std::printf("window %s\n", Seen.back().c_str());
    std::fflush(stdout);
    // The keys go to the window that came up, as the user's would. No events are handled here:
    // a window the keys open runs its own loop, in which this watch must go on.
    const auto xdo = [](std::vector<std::string> AArgs) {
      AArgs.insert(AArgs.begin(), "xdotool");
      zef::test::RunProgram(AArgs);
    };
    // Bounded: a window replaced meanwhile never becomes active.
    zef::test::RunProgram({"timeout", "3", "xdotool", "windowactivate", "--sync", zef::test::WindowIdText(w->winId())});
    TAnswer a{"", {"Escape"}};
    if (!Answers.empty()) {
      a = Answers.front();
      Answers.pop_front();
    }
    if (!a.Type.empty()) {
      xdo({"key", "ctrl+a"});
      xdo({"type", "--delay", "5", a.Type});
    }
    for (const std::string& k : a.Keys) xdo({"key", k});
  }
  QWidget* FMain;
  QWidget* FLast = nullptr;
  QTimer FTimer;
};

// Runs the command from the event loop, as a click would, and waits until it returned.
bool RunCommand(TzpMainForm& AForm, const std::string& ACommand, int AMs = 60000) {
  bool done = false;
  TThread::ForceQueue(nullptr, [&] {
    AForm.ExecuteCommand(ACommand);
    done = true;
  });
  return WaitFor([&] { return done; }, AMs);
}

bool Exposed(QWidget* AWidget) { return AWidget->windowHandle() && AWidget->windowHandle()->isExposed(); }

bool ShowWindow(TCommonCustomForm& AForm) {
  AForm.Show();
  QWidget* w = AForm.Widget();
  if (!WaitFor([&] { return Exposed(w); })) return false;
  Xdo({"windowactivate", "--sync", zef::test::WindowIdText(w->winId())});
  WaitFor([&] { return w->isActiveWindow(); }, 3000);
  return true;
}

// The control with every ancestor visible.
bool Shown(TControl* AControl) {
  for (TControl* c = AControl; c; c = c->ParentControl())
    if (!c->Visible()) return false;
  return true;
}

// The control's rectangle on the screen.
QRectF ScreenRect(TControl* AControl) {
  const TPointF a = AControl->LocalToScreen({0, 0});
  const TPointF b = AControl->LocalToScreen({AControl->Width(), AControl->Height()});
  return QRectF(QPointF(a.X, a.Y), QPointF(b.X, b.Y));
}

// The window's client area on the screen.
QRectF ClientRect(QWidget* AWindow) { return QRectF(AWindow->mapToGlobal(QPoint(0, 0)), AWindow->size()); }

void ForEachControl(TFmxObject* AParent, const std::function<void(TControl*)>& AProc) {
  for (int32_t i = 0; i < AParent->ChildrenCount(); ++i) {
    TFmxObject* child = AParent->Children(i);
    if (auto* c = dynamic_cast<TControl*>(child)) AProc(c);
    ForEachControl(child, AProc);
  }
}

// Page AIndex lies whole in the view and no other page shows in it (a pixel of slack).
bool ShowsPageAlone(TzpPageView* AView, int32_t AIndex, int32_t ACount) {
  const TPointF s = AView->TestScrollOffset();
  const TRectF seen{s.X - 1, s.Y - 1, s.X + AView->Width() + 1, s.Y + AView->Height() + 1};
  for (int32_t i = 0; i < ACount; ++i) {
    const TRectF r = AView->PageRect(i);
    const bool inside = r.Left >= seen.Left && r.Top >= seen.Top && r.Right <= seen.Right && r.Bottom <= seen.Bottom;
    const bool meets = r.Left < seen.Right - 2 && r.Right > seen.Left + 2 && r.Top < seen.Bottom - 2 &&
                       r.Bottom > seen.Top + 2;
    if (i == AIndex ? !inside : meets) return false;
  }
  return true;
}

int Present(zef::test::TTempDir& AHome) {
  const std::string pdf = AHome.File("drei.pdf");
  zef::test::WriteText(pdf, NumberedPdf(3));
  auto form = std::make_unique<TzpMainForm>(nullptr);
  TzpMainForm& f = *form;
  f.OpenPath(pdf);
  if (!ShowWindow(f) || !f.ActiveTab()) return std::printf("no window\n"), 1;
  TzpPageView* view = f.ActiveTab()->View;
  WaitFor([&] { return view->LaidOutPageCount() == 3; }, 3000);
  view->GoToPage(1);
  RunCommand(f, "view.present");
  TForm* present = f.PresentationWindow();
  if (!present) return std::printf("no presentation\n"), 1;
  QWidget* w = present->Widget();
  const QSize screen = QGuiApplication::primaryScreen()->size();
  if (WaitFor([&] { return Exposed(w) && w->size() == screen; }, 10000)) std::printf("full screen 1\n");
  TzpPageView* shown = nullptr;
  ForEachControl(present, [&](TControl* c) {
    if (auto* v = dynamic_cast<TzpPageView*>(c)) shown = v;
  });
  if (!shown) return std::printf("no page view\n"), 1;
  Xdo({"windowactivate", "--sync", zef::test::WindowIdText(w->winId())});
  const auto step = [&](const char* AKey, int32_t AWant, const std::string& ALine) {
    if (AKey) Xdo({"key", AKey});
    if (WaitFor([&] { return shown->CurrentPage() == AWant && ShowsPageAlone(shown, AWant, 3); }, 5000))
      std::printf("%s 1\n", ALine.c_str());
    else
      std::printf("%s 0: page %d, offset %.0f of %.0f\n", ALine.c_str(), shown->CurrentPage() + 1,
                  shown->TestScrollOffset().Y, shown->Height());
  };
  step(nullptr, 1, "page 2 whole");
  step("Right", 2, "right page 3 whole");
  step("Right", 2, "right stays on page 3");
  step("Left", 1, "left page 2 whole");
  step("Left", 0, "left page 1 whole");
  step("Next", 1, "page down page 2 whole");
  Xdo({"key", "Escape"});
  if (WaitFor([&] { return !f.PresentationWindow() || !f.PresentationWindow()->Visible(); }, 5000))
    std::printf("closed 1\n");
  return 0;
}

int Narrow(zef::test::TTempDir& AHome) {
  const std::string pdf = AHome.File("drei.pdf");
  zef::test::WriteText(pdf, NumberedPdf(3));
  auto form = std::make_unique<TzpMainForm>(nullptr);
  TzpMainForm& f = *form;
  f.SetBounds(0, 0, 640, 480);
  f.OpenPath(pdf);
  if (!ShowWindow(f) || !f.ActiveTab()) return std::printf("no window\n"), 1;
  QWidget* w = f.Widget();
  // Maximised by the window manager, as a user on a small screen has it.
  zef::test::RunProgram({"wmctrl", "-i", "-r", zef::test::WindowIdText(w->winId()), "-b",
                         "add,maximized_vert,maximized_horz"});
  if (WaitFor([&] { return w->isMaximized(); }, 10000)) std::printf("maximized 1\n");
  // The state comes before the size: the window first came up fitted to the screen.
  WaitFor([&] { return w->width() >= w->screen()->availableGeometry().width() - 2; }, 5000);
  WaitFor([&] { return std::abs(f.SearchBar()->Width() - w->width()) < 40; }, 3000);
  Application().ProcessMessages();
  const QRectF client = ClientRect(w);
  std::printf("client %.0f x %.0f\n", client.width(), client.height());
  const QRectF bar = ScreenRect(f.SearchBar()).adjusted(-1, -1, 1, 1);
  int32_t inside = 0;
  std::vector<std::string> missing;
  const auto judge = [&](TControl* AControl, const std::string& AName) {
    const QRectF r = ScreenRect(AControl);
    if (Shown(AControl) && r.width() > 8 && client.adjusted(-1, -1, 1, 1).contains(r) && bar.contains(r))
      ++inside;
    else
      missing.push_back(AName);
  };
  for (const char* command : {"view.first", "view.prev", "view.next", "view.last", "view.zoomout", "view.zoomin"}) {
    TControl* button = nullptr;
    ForEachControl(f.SearchBar(), [&](TControl* c) {
      if (c->TagString.rfind(std::string(command) + "|", 0) == 0) button = c;
    });
    if (button) judge(button, command);
    else missing.push_back(std::string(command) + " (none)");
  }
  judge(f.PageBox(), "page box");
  judge(f.ZoomBox(), "zoom box");
  std::printf("bar controls inside %d of 8\n", inside);
  for (const std::string& m : missing) std::printf("outside %s\n", m.c_str());
  // The last page, from its button as the user clicks it.
  TControl* last = nullptr;
  ForEachControl(f.SearchBar(), [&](TControl* c) {
    if (c->TagString.rfind("view.last|", 0) == 0) last = c;
  });
  if (last) {
    const QRectF r = ScreenRect(last);
    Xdo({"mousemove", "--sync", std::to_string(std::lround(r.center().x())), std::to_string(std::lround(r.center().y()))});
    Xdo({"click", "1"});
    if (WaitFor([&] { return f.ActiveTab()->View->CurrentPage() == 2; }, 3000)) std::printf("last page clicked 1\n");
  }
  return 0;
}

int Capture(zef::test::TTempDir& AHome) {
  ZpSetProgramArgs({"zefPDF", "--sprache=fr"});
  // The language packs lie beside the test programs.
  zef::app::detail::ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
  ZpLanguageInit();
  std::printf("language %s\n", ZpLanguageCurrent().c_str());
  ZpSettings().SetInt("erfassen.breite", 760);
  ZpSettings().SetInt("erfassen.hoehe", 560);
  ZpSettings().SetInt("erfassen.links", 10);
  ZpSettings().SetInt("erfassen.oben", 10);
  ZpSettings().SetString("erfassen.ordner", AHome.File("rechnungen"));
  const TBytes pdf = zef::test::PrintedInvoicePdf(zef::test::CompleteEditorDraft());
  auto form = std::make_unique<TzpInvoiceCaptureForm>(nullptr, pdf, "", AHome.File("rechnung.pdf"), nullptr);
  TzpInvoiceCaptureForm& f = *form;
  if (!ShowWindow(f)) return std::printf("no window\n"), 1;
  QWidget* w = f.Widget();
  WaitFor([&] { return f.FView->LaidOutPageCount() >= 1; }, 3000);
  Application().ProcessMessages();
  std::printf("client %d x %d\n", w->width(), w->height());
  const QRectF client = ClientRect(w);
  // Every control shown lies within the window and within each control that holds it, at the
  // right; only the field panel scrolls, and that downwards.
  int32_t controls = 0, buttons = 0;
  std::vector<std::string> cut;
  ForEachControl(&f, [&](TControl* c) {
    if (!Shown(c) || c->Width() < 1 || c->Height() < 1) return;
    ++controls;
    const QRectF r = ScreenRect(c);
    bool whole = r.right() <= client.right() + 1 && r.left() >= client.left() - 1;
    for (TControl* p = c->ParentControl(); p && whole; p = p->ParentControl())
      whole = r.right() <= ScreenRect(p).right() + 1;
    auto* b = dynamic_cast<TButton*>(c);
    std::string name = std::string(c->ClassName()) + (b ? " \"" + b->Text() + "\"" : "");
    if (!whole) {
      std::string chain;
      for (TControl* p = c->ParentControl(); p; p = p->ParentControl())
        chain += std::string(" < ") + p->ClassName() + " " + std::to_string(std::lround(ScreenRect(p).left() - client.left())) + ".." + std::to_string(std::lround(ScreenRect(p).right() - client.left()));
      cut.push_back(name + " " + std::to_string(std::lround(r.left() - client.left())) + ".." + std::to_string(std::lround(r.right() - client.left())) + chain);
    }
    if (b && !b->Text().empty()) {
      ++buttons;
      if (b->Width() < ZpDialogTextWidth(b->Text(), false, b->Font().Size) + 8) cut.push_back(name + " narrower than its caption");
    }
  });
  std::printf("controls %d, buttons %d\n", controls, buttons);
  if (cut.empty() && controls > 50 && buttons > 10) std::printf("laid out whole 1\n");
  for (const std::string& c : cut) std::printf("cut %s\n", c.c_str());
  std::printf("date pattern %s\n", f.FEdits[fkIssueDate]->TextPrompt().c_str());
  if (f.FEdits[fkIssueDate]->TextPrompt() == ZpTr("JJJJ-MM-TT") && ZpTr("JJJJ-MM-TT") != "JJJJ-MM-TT")
    std::printf("date pattern translated 1\n");
  return 0;
}

int PdfA(zef::test::TTempDir& AHome) {
  const std::string pdf = AHome.File("brief.pdf");
  zef::test::WriteText(pdf, NumberedPdf(1));
  auto form = std::make_unique<TzpMainForm>(nullptr);
  TzpMainForm& f = *form;
  f.OpenPath(pdf);
  if (!ShowWindow(f) || !f.ActiveTab()) return std::printf("no window\n"), 1;
  TzpDocTab* source = f.ActiveTab();
  TWindowWatch watch(f.Widget());
  watch.Busy = {ZpTr("PDF/A erzeugen"), ZpTr("Speichern")};
  const std::string copy = AHome.File("brief_pdfa.pdf"), second = AHome.File("brief_pdfa_2.pdf");
  // "PDF/A erzeugen" twice: the variant is taken with Return, the message read back and closed.
  for (const std::string& want : {copy, second}) {
    f.ActivateDocument(source->Doc.get());
    watch.Answers = {{"", {"Return"}}, {"", {"Return"}}};
    const size_t before = watch.Seen.size();
    RunCommand(f, "doc.pdfa");
    bool named = false;
    for (size_t i = before; i < watch.Seen.size(); ++i)
      named = named || (watch.Seen[i].rfind("message: ", 0) == 0 && watch.Seen[i].find(want) != std::string::npos);
    std::printf("message names %s %d\n", fs::path(want).filename().c_str(), named ? 1 : 0);
    std::printf("written %s %d\n", fs::path(want).filename().c_str(), fs::exists(want) ? 1 : 0);
  }
  // The copy of the file page onto the existing copy: the save dialog comes up, the name typed
  // there is the existing file; the question whether to replace it is answered No, the dialog
  // then cancelled. The file stays as it was.
  const std::string kept = zef::test::ReadText(copy);
  f.ActivateDocument(source->Doc.get());
  watch.Answers = {{"", {"Return"}}, {copy, {"Return"}}, {"", {"Escape"}}, {"", {"Escape"}}};
  const size_t before = watch.Seen.size();
  RunCommand(f, "file.savepdfa");
  bool dialog = false, asked = false;
  for (size_t i = before; i < watch.Seen.size(); ++i) {
    dialog = dialog || watch.Seen[i].rfind("file dialog: ", 0) == 0;
    asked = asked || (dialog && watch.Seen[i].rfind("message: ", 0) == 0);
  }
  std::printf("save dialog %d\n", dialog ? 1 : 0);
  std::printf("asked before replacing %d\n", asked ? 1 : 0);
  std::printf("existing kept %d\n", zef::test::ReadText(copy) == kept ? 1 : 0);
  return 0;
}

int Small(zef::test::TTempDir& AHome) {
  // The language packs beside the test programs fill the options' language box.
  zef::app::detail::ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
  fs::create_directories(AHome.File("januar"));
  fs::create_directories(AHome.File("februar"));
  for (const char* dir : {"januar", "februar"})
    zef::test::WriteText(AHome.File(std::string(dir) + "/beispiel.pdf"), NumberedPdf(1));
  auto form = std::make_unique<TzpMainForm>(nullptr);
  TzpMainForm& f = *form;
  f.OpenPath(AHome.File("januar/beispiel.pdf"));
  f.OpenPath(AHome.File("februar/beispiel.pdf"));
  if (!ShowWindow(f) || f.TabCount() != 2) return std::printf("no window\n"), 1;
  std::vector<std::string> captions;
  for (int32_t i = 0; i < f.TabCount(); ++i)
    if (TzefDockPanel* p = f.Dock()->FindPanel(f.Tab(i)->Id)) captions.push_back(p->Caption());
  for (const std::string& c : captions) std::printf("tab %s\n", c.c_str());
  if (captions.size() == 2 && captions[0] != captions[1]) std::printf("tabs told apart 1\n");
  // Ctrl+, from the page: the options come up and are closed with Escape.
  TWindowWatch watch(f.Widget());
  watch.Answers = {{"", {"Escape"}}};
  // Sent without handling events here: the options run their own loop, in which the watch acts.
  zef::test::RunProgram({"xdotool", "key", "ctrl+comma"});
  WaitFor([&] { return !watch.Seen.empty() && f.Widget()->isActiveWindow(); }, 10000);
  if (!watch.Seen.empty()) std::printf("ctrl+comma opens %s\n", watch.Seen[0].c_str());
  if (!watch.Seen.empty() && watch.Seen[0] == "form: " + ZpTr("Einstellungen")) std::printf("options 1\n");
  // English chosen in the options' language box; the question whether to restart now is read
  // back and answered yes: the window closes for the restart.
  TComboBox* languages = f.LanguageCombo();
  int32_t english = -1;
  for (size_t i = 0; languages && i < languages->Items().size(); ++i)
    if (english < 0 && languages->Items()[i].find("English") != std::string::npos) english = static_cast<int32_t>(i);
  if (english < 0) return std::printf("no English in the language box\n"), 1;
  bool restarted = false;
  f.OnRestart = [&] { restarted = true; };
  watch.Answers = {{"", {"Return"}}};
  const size_t before = watch.Seen.size();
  TThread::ForceQueue(nullptr, [&] { languages->SetItemIndex(english); });
  WaitFor([&] { return !f.Visible(); }, 15000);
  for (size_t i = before; i < watch.Seen.size(); ++i)
    if (watch.Seen[i] == "message: " + ZpTr("Die Sprache wird nach einem Neustart von zefPDF übernommen. Jetzt neu starten?"))
      std::printf("restart asked 1\n");
  form.reset();
  if (restarted) std::printf("restarted 1\n");
  // The program as it starts again: both tabs come back.
  auto again = std::make_unique<TzpMainForm>(nullptr);
  TWindowWatch later(again->Widget());
  again->ShowMain();
  WaitFor([&] { return again->TabCount() == 2; }, 10000);
  std::printf("tabs after restart %d\n", again->TabCount());
  if (again->TabCount() == 2 && again->Tab(0)->Doc->FileName() == AHome.File("januar/beispiel.pdf") &&
      again->Tab(1)->Doc->FileName() == AHome.File("februar/beispiel.pdf"))
    std::printf("tabs back 1\n");
  return 0;
}

int Signed(zef::test::TTempDir& AHome) {
  ZpSetProgramArgs({"zefPDF", "--sprache=en"});
  zef::app::detail::ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
  ZpLanguageInit();
  const std::string pdf = AHome.File("vertrag.pdf"), out = AHome.File("vertrag_signed.pdf");
  zef::test::WriteText(pdf, NumberedPdf(1));
  auto form = std::make_unique<TzpMainForm>(nullptr);
  TzpMainForm& f = *form;
  // The signed file is made beforehand with answers given in code: a new digital ID, then the
  // invisible signature. What is judged is the window that opens it.
  ZpScriptAnswer({"Max Muster", "", "", "pw", "pw"});
  ZpScriptAnswer({AHome.File("Max.pfx")});
  f.ExecuteCommand("sign.newid");
  f.OpenPath(pdf);
  ZpScriptAnswer({"Max.pfx", "pw", "", "", ZpSignFormats()[0], ""});
  ZpScriptAnswer({out});
  f.ExecuteCommand("sign.invisible");
  ZpScriptClear();
  if (!fs::exists(out)) return std::printf("not signed\n"), 1;
  f.OpenPath(out);
  if (!ShowWindow(f) || !f.ActiveTab()) return std::printf("no window\n"), 1;
  TZefRibbonStatusBar* bar = f.StatusBar();
  WaitFor([&] { return !bar->CenterText().empty(); }, 5000);
  const std::string text = bar->CenterText();
  std::printf("status %s\n", text.c_str());
  bool one = false;
  for (const char* t : {"Signiert: Signatur ungültig", "Signiert: Identität des Unterzeichners nicht bestätigt",
                        "Signiert: Signatur gültig"})
    one = one || text.find(ZpTr(t)) != std::string::npos;
  if (one && ZpTr("Signiert: Signatur gültig") != "Signiert: Signatur gültig") std::printf("one signature in words 1\n");
  return 0;
}

int Chat(zef::test::TTempDir& AHome) {
  const std::string pdf = AHome.File("brief.pdf");
  zef::test::WriteText(pdf, NumberedPdf(1));
  auto form = std::make_unique<TzpMainForm>(nullptr);
  TzpMainForm& f = *form;
  f.OpenPath(pdf);
  if (!ShowWindow(f)) return std::printf("no window\n"), 1;
  Xdo({"key", "F1"});
  TzpHelpChatDialog* chat = nullptr;
  const bool shown = WaitFor([&] {
    chat = ZpHelpChatWindow();
    return chat && chat->Widget()->isVisible() && Exposed(chat->Widget()) && chat->Widget()->isActiveWindow();
  }, 10000);
  std::printf("chat shown %d\n", shown ? 1 : 0);
  if (!shown) return 0;
  // Typed at once, as a user does who opened the chat to ask something.
  Xdo({"type", "--delay", "5", "seitenzahlen"});
  TEdit* input = chat->ChatFrame->InputEdit;
  const bool landed = WaitFor([&] { return input->Text() == "seitenzahlen"; }, 5000);
  std::printf("typed text in the question box %d\n", landed ? 1 : 0);
  ZpHelpChatShutdown();
  return 0;
}

int Unreadable(zef::test::TTempDir& AHome) {
  zef::app::detail::ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
  const std::string junk = AHome.File("junk.pdf"), header = AHome.File("kopf.pdf");
  zef::test::WriteText(junk, std::string("\x13\x8a<\x7f\xfe\x01zz<q>\x9c", 12));
  zef::test::WriteText(header, "%PDF-1.7\n%\xe2\xe3\xcf\xd3\nnichts als Rauschen\n");
  const struct {
    const char* Language;
    std::string Path;
    const char* Expected;
  } cases[] = {{"en", junk, "The file \u201cjunk.pdf\u201d cannot be opened."},
               {"fr", header, "Le fichier \u00ab kopf.pdf \u00bb ne peut pas \u00eatre ouvert."}};
  for (const auto& c : cases) {
    ZpSetProgramArgs({"zefPDF", std::string("--sprache=") + c.Language});
    zef::app::detail::ResetLanguageForTests();
    ZpLanguageInit();
    auto form = std::make_unique<TzpMainForm>(nullptr);
    TzpMainForm& f = *form;
    if (!ShowWindow(f)) return std::printf("no window\n"), 1;
    TWindowWatch watch(f.Widget());
    watch.Answers = {{"", {"Return"}}};
    // Opened from the event loop, as the open dialog or a dropped file does; what escapes goes to
    // the application's handler, as every event's exception does.
    bool done = false;
    TThread::ForceQueue(nullptr, [&] {
      try {
        f.OpenPath(c.Path);
      } catch (const std::exception& e) {
        Application().HandleException(nullptr, e);
      }
      done = true;
    });
    WaitFor([&] { return done; }, 30000);
    int boxes = 0, named = 0;
    for (const std::string& seen : watch.Seen) {
      boxes += seen.rfind("message: ", 0) == 0 || seen.rfind("form: ", 0) == 0;
      named += seen.rfind("message: ", 0) == 0 && seen.find(c.Expected) != std::string::npos;
    }
    std::printf("%s one error box naming the file %d\n", c.Language, boxes == 1 && named == 1 ? 1 : 0);
    std::printf("%s no crash report %d\n", c.Language, ZpFeedbackDialog() == nullptr ? 1 : 0);
    std::printf("%s no tab %d\n", c.Language, f.TabCount() == 0 ? 1 : 0);
  }
  return 0;
}


// A text field of 12 points at 173 %: one click, then typed text and Return, as a user fills a
// form; the value lands in the field, and the editor writes at the size the page shows.
int Field(zef::test::TTempDir& AHome) {
  const std::string path = AHome.File("formular.pdf");
  {
    auto pdf = TpdfDocument::Create();
    pdf->InsertPage(-1, TpdfRect::Create(0, 0, 400, 300));
    TpdfNewField name = TpdfNewField::Create(ftText, "name", 0, TpdfRect::Create(60, 200, 300, 224));
    name.FontSize = 12;
    PdfAddField(pdf.get(), name);
    const TBytes bytes = pdf->SaveToBytes();
    zef::test::WriteText(path, std::string(bytes.begin(), bytes.end()));
  }
  auto form = std::make_unique<TzpMainForm>(nullptr);
  TzpMainForm& f = *form;
  f.OpenPath(path);
  if (!ShowWindow(f) || !f.ActiveTab()) return std::printf("no window\n"), 1;
  TzpPageView* v = f.ActiveTab()->View;
  v->SetZoom(1.73);
  // The new layout and scroll position reach the view through the event loop: the point is read
  // once handling what arrived no longer moves it.
  TPointF at = v->PdfToView(0, {100, 212});
  WaitFor([&] {
    zef::test::Settle();
    const TPointF now = v->PdfToView(0, {100, 212});
    const bool still = now.X == at.X && now.Y == at.Y;
    at = now;
    return still;
  }, 5000);
  const TPointF screen = v->LocalToScreen(at);
  Xdo({"mousemove", std::to_string(static_cast<int>(screen.X)), std::to_string(static_cast<int>(screen.Y))});
  Xdo({"click", "1"});
  TEdit* editor = nullptr;
  const bool opened = WaitFor([&] {
    editor = v->FieldEditor();
    return editor && editor->Visible();
  }, 5000);
  std::printf("editor opened %d\n", opened ? 1 : 0);
  if (!opened) return 0;
  const bool focused = WaitFor([&] { return QApplication::focusWidget() == editor->Widget(); }, 5000);
  std::printf("editor focused at the first click %d\n", focused ? 1 : 0);
  // The field's 12 points at the view's scale, within a pixel.
  const double want = 12 * v->Zoom() * kZpPixelsPerPoint;
  const int got = editor->Widget()->font().pixelSize();
  std::printf("editor text %d px for %.1f\n", got, want);
  if (std::fabs(got - want) <= 1) std::printf("editor text as large as the page's 1\n");
  Xdo({"type", "--delay", "5", "Hallo"});
  WaitFor([&] { return editor->Text() == "Hallo"; }, 3000);
  std::printf("typed into the field %d\n", editor->Text() == "Hallo" ? 1 : 0);
  Xdo({"key", "Return"});
  bool committed = false;
  WaitFor([&] {
    for (const TpdfField& field : PdfReadFields(f.ActiveTab()->Doc->Pdf()))
      if (field.FullName == "name" && field.Value == "Hallo") committed = true;
    return committed;
  }, 5000);
  std::printf("return keeps the typed value %d\n", committed ? 1 : 0);
  return 0;
}

// The window's frame once the window manager framed it and it stood still, and whether it lies
// inside the work area of its screen (title bar below the top edge, bottom edge above the
// screen's).
bool FrameInside(QWidget* AWindow, const char* AName) {
  zef::test::WaitForPlaced(AWindow->windowHandle());
  // The window is moved into the work area after it was first placed: wait for that state (or
  // the guard), not for a moment in between.
  WaitFor([&] {
    return AWindow->geometry() != AWindow->frameGeometry() &&
           AWindow->screen()->availableGeometry().contains(AWindow->frameGeometry());
  }, 5000);
  const QRect frame = AWindow->frameGeometry(), area = AWindow->screen()->availableGeometry();
  std::printf("%s frame %d,%d %dx%d in %d,%d %dx%d\n", AName, frame.x(), frame.y(), frame.width(), frame.height(),
              area.x(), area.y(), area.width(), area.height());
  return area.contains(frame);
}

// On a 1366 × 768 screen the help window (1100 × 760 by default) and a floating panel asked for
// beyond the bottom edge come up inside the work area.
int Fit(zef::test::TTempDir& AHome) {
  const std::string pdf = AHome.File("brief.pdf");
  zef::test::WriteText(pdf, NumberedPdf(2));
  auto form = std::make_unique<TzpMainForm>(nullptr);
  TzpMainForm& f = *form;
  f.OpenPath(pdf);
  if (!ShowWindow(f)) return std::printf("no window\n"), 1;
  Xdo({"key", "shift+F1"});
  TzpHelpForm* help = nullptr;
  const bool shown = WaitFor([&] {
    help = ZpHelpWindow();
    return help && help->Widget()->isVisible() && Exposed(help->Widget());
  }, 10000);
  std::printf("help shown %d\n", shown ? 1 : 0);
  if (shown && FrameInside(help->Widget(), "help")) std::printf("help inside the work area 1\n");
  if (help) help->Close();
  f.Dock()->FloatPanel("thumbs", TRectF{200, 500, 560, 1200});
  TzefDockFloatingWindow* floating = nullptr;
  const bool floated = WaitFor([&] {
    floating = f.Dock()->FloatingWindowCount() > 0 ? f.Dock()->FloatingWindow(0) : nullptr;
    return floating && Exposed(floating->Widget());
  }, 10000);
  std::printf("panel floated %d\n", floated ? 1 : 0);
  if (floated && FrameInside(floating->Widget(), "panel")) std::printf("panel inside the work area 1\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "";
  zef::test::TTempDir home;
  for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
    setenv(v, home.Path().c_str(), 1);
  if (!zef::test::StartProbe()) return 2;
  if (which == "present") return Present(home);
  if (which == "narrow") return Narrow(home);
  if (which == "capture") return Capture(home);
  if (which == "pdfa") return PdfA(home);
  if (which == "small") return Small(home);
  if (which == "signed") return Signed(home);
  if (which == "unreadable") return Unreadable(home);
  if (which == "chat") return Chat(home);
  if (which == "field") return Field(home);
  if (which == "fit") return Fit(home);
  std::printf("unknown case %s\n", which.c_str());
  return 2;
}
