/*
 * Steers the real main window through a fixed tour when the program is started with the
 * screenshots argument, saving a PNG per scene. A timer waits until the window is visible and then
 * runs the whole tour once, on the thread that also handles the window's messages. Scenes go
 * through the application's own commands, and dialogs take answers queued beforehand, so each
 * answer must be queued before the step that asks for it. Failed commands are recorded in the
 * index and counted without stopping the tour. At the end the index is written, the tabs are
 * closed and the process ends with 0 or 1.
 */
#include "app/window/zefPDFApp.Showcase.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/capture/zefPDFApp.InvoiceCaptureForm.h"
#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/document/zefPDFApp.PageViewTools.h"
#include "app/document/zefPDFApp.PdfA.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.HelpChatDialog.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.CommandTable.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.Panels.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/syntax/zefEInvoice.Visual.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/graphics/zefFmx.Graphics.h"
#include "platform/fmx/zefFmx.WindowState.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"

namespace {

// All four names are relative to the output folder. The report and the XML are written at the
// start of the run; the hybrid PDF and the printout come into being in later scenes, so nothing
// may open them earlier.
const char kReportFile[] = "Projektbericht-Q3-2026.pdf";
const char kInvoiceXml[] = "Rechnung-RE-2026-10418.xml";
const char kInvoicePdf[] = "Rechnung-RE-2026-10418.pdf";
const char kInvoicePrint[] = "Rechnung-RE-2026-10418-Ausdruck.pdf";
// Also the polling interval: the timer keeps firing at this pace until the main window is visible.
constexpr uint32_t kStartIntervalMs = 700;
// Time allowed for an orderly end before the process is cut off.
constexpr uint32_t kHardExitMs = 5000;

TzpShowcase* GShowcase = nullptr;  // one per process, never freed: its timers end the process
// Stays -1 until a run has ended, then holds 0 or 1.
int GShowcaseExitCode = -1;

// A prefix test that ignores case, so "--screenshots" also matches "--screenshots=/tmp/a".
bool ArgumentIs(const std::string& AArg, const char* APrefix) { return StartsText(APrefix, AArg); }

void SaveBytes(const std::string& AFileName, const TBytes& AData) { ReplaceFileBytes(AFileName, AData); }

}  // namespace

bool ZpShowcaseWanted() {
  const std::vector<std::string>& args = ZpProgramArgs();
  for (size_t i = 1; i < args.size(); ++i)
    if (ArgumentIs(args[i], "--screenshots")) return true;
  return false;
}

int ZpShowcaseExitCode() { return GShowcaseExitCode; }

// Repeated calls do nothing once a run exists. AForm may be null; the timer then looks for the
// main form itself.
void ZpShowcaseStart(TzpMainForm* AForm) {
  if (GShowcase || !ZpShowcaseWanted()) return;
  GShowcase = new TzpShowcase(AForm);
}

// If the argument occurs more than once, the last one decides. Without "=" or with nothing after
// it, the default folder is used.
std::string ZpShowcaseFolder(const std::vector<std::string>& AArgs) {
  std::string dir;
  for (size_t i = 1; i < AArgs.size(); ++i) {
    if (!ArgumentIs(AArgs[i], "--screenshots=")) continue;
    // "--screenshots=" is 14 characters long. One quote at either end is dropped, so
    // --screenshots="/tmp/a" gives /tmp/a.
    dir = AArgs[i].substr(14);
    if (!dir.empty() && dir.front() == '"') dir.erase(0, 1);
    if (!dir.empty() && dir.back() == '"') dir.pop_back();
  }
  // The default lies in the private temporary folder: a shared path would let others plant
  // links or read the captures.
  if (dir.empty()) dir = PrivateTempFolder() + "/zefPDF-screenshots";
  // Relative folders are resolved against the working directory. The result ends in a slash
  // because file names are simply appended: /tmp/x/../a becomes /tmp/a/.
  std::string path = std::filesystem::absolute(std::filesystem::path(dir)).lexically_normal().string();
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// ---- The run ---------------------------------------------------------------------------------

TzpShowcase::TzpShowcase(TzpMainForm* AForm) : FForm(AForm) {
  FDir = ZpShowcaseFolder(ZpProgramArgs());
  std::error_code ec;
  // The overload with an error code does not throw, so construction goes on even if the folder
  // could not be made.
  std::filesystem::create_directories(FDir, ec);
  ZpScriptCancel();
  ZpScriptClear();
  FTimer = std::make_unique<TTimer>(nullptr);
  FTimer->SetInterval(kStartIntervalMs);
  // The tour starts from the timer and not from the constructor, because the main window may not
  // be on screen yet.
  FTimer->OnTimer = [this](TTimer*) { Tick(); };
  FTimer->SetEnabled(true);
}

TzpShowcase::~TzpShowcase() = default;

// Starts with the UTF-8 byte order mark, as captions contain umlauts. A capture's entry has three
// tab-separated parts: file name, size, caption.
std::string TzpShowcase::IndexText() const {
  std::string text = "\xEF\xBB\xBF";
  for (const std::string& l : FList) text += l + "\n";
  return text;
}

void TzpShowcase::Tick() {
  if (!FForm) FForm = dynamic_cast<TzpMainForm*>(Application().MainForm());
  if (!FForm || !FForm->Visible()) return;
  // Must come before Run: the tour handles messages while it waits, and a timer still enabled
  // would start a second tour inside the first.
  FTimer->SetEnabled(false);
  try {
    // An exception that gets out of Run skips the remaining scenes, but the index is still written
    // with the entries so far and the exception as its last line.
    Run();
  } catch (const Exception& e) {
    FList.push_back(std::string("FEHLER Ausnahme ") + e.ClassName() + ": " + e.Message());
    ++FErrors;
  } catch (const std::exception& e) {
    FList.push_back(std::string("FEHLER Ausnahme Exception: ") + e.what());
    ++FErrors;
  }
  const std::string index = IndexText();
  try {
    SaveBytes(FDir + "screenshots.txt", TBytes(index.begin(), index.end()));
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.Message().c_str());
    ++FErrors;
  }
  // Index and code are both fixed before the tabs are closed, so a command that fails during
  // closing affects neither.
  const int code = FErrors != 0 ? 1 : 0;
  GShowcaseExitCode = code;
  try {
    CloseAllTabs();
  } catch (const Exception&) {
    // The captures and the index are written; a tab that refuses to close changes nothing.
  }
  // With a handler set, ending the process is left to it, and neither the queued termination nor
  // the exit timer is set up.
  if (OnFinished) return OnFinished(code);
  // Queued instead of called directly, so that this timer handler can return first.
  TThread::ForceQueue(nullptr, [] { Application().Terminate(); });
  FExitTimer = std::make_unique<TTimer>(nullptr);
  FExitTimer->SetInterval(kHardExitMs);
  // Takes effect only if the process is still alive after 5 seconds. _Exit runs no destructors or
  // exit handlers. The code is captured by value because the local is gone by then.
  FExitTimer->OnTimer = [code](TTimer*) { std::_Exit(code); };
  FExitTimer->SetEnabled(true);
}

// Keeps the window alive while waiting, so event handlers, timers and queued calls run inside this
// function. The short sleep keeps the loop from using a full core. With 0 it returns without
// handling messages.
void TzpShowcase::Wait(int32_t AMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
  while (std::chrono::steady_clock::now() < until) {
    Application().ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Runs one command and turns its failure into an index line, so the tour continues. The last error
// is cleared first, so that whatever is found afterwards belongs to this command. An exception's
// message takes precedence over the window's last error.
void TzpShowcase::Exec(const std::string& ACommand) {
  FForm->ClearLastError();
  std::string error;
  // A scene runs only what a user could choose: a command of the window's table.
  if (!ZpCommandTable().Find(ACommand)) {
    ++FErrors;
    FList.push_back("FEHLER " + ACommand + ": kein Befehl der Befehlstabelle");
    return;
  }
  try {
    FForm->ExecuteCommand(ACommand);
  } catch (const EAbort&) {
    // A step the user (here: the empty queue) cancelled on purpose is no failure of its own.
  } catch (const Exception& e) {
    error = e.Message();
  }
  // Gives work the command has queued a chance to run and report before the last error is read.
  Wait(60);
  if (error.empty()) error = FForm->LastError();
  if (!error.empty()) {
    ++FErrors;
    FList.push_back("FEHLER " + ACommand + ": " + error);
  }
}

// Accepts the caption as given or in the current language, ignoring case. If no page matches, the
// active one stays and no error is counted.
void TzpShowcase::RibbonPage(const std::string& ACaption) {
  TZefRibbon* ribbon = FForm->Ribbon();
  if (!ribbon) return;
  const std::string translated = ZpTr(ACaption);
  for (int32_t i = 0; i < ribbon->PageCount(); ++i) {
    const std::string& c = ribbon->PageByIndex(i)->Caption();
    if (SameText(c, ACaption) || SameText(c, translated)) {
      ribbon->SetActivePageIndex(i);
      break;
    }
  }
  Wait(80);
}

// The command carries no on or off, so it is sent only when the visibility differs from the one
// wanted. A panel that is already visible is still activated.
void TzpShowcase::Panel(const std::string& AId, bool AShow) {
  TzefDockManager* dock = FForm->Dock();
  if (dock && dock->IsPanelVisible(AId) != AShow) Exec("view.panel:" + AId);
  if (dock && AShow) dock->ActivatePanel(AId);
  Wait(60);
}

void TzpShowcase::RefreshPanel(const std::string& AId) {
  if (TzpPanel* panel = FForm->SidePanel(AId)) panel->Refresh(true);
}

// Throws if no document is open; outside a command this ends the tour, since only Tick catches it.
TzpPageView* TzpShowcase::ActiveView() {
  TzpDocTab* tab = FForm->ActiveTab();
  if (!tab || !tab->View) throw Exception("kein aktives Dokument");
  return tab->View;
}

// Brings the window to rest before a capture. The loop waits at most 60 * 50 ms = 3 s for a first
// thumbnail, and only while that panel is visible with a document open. The page is rendered again
// after the long wait because handlers that ran meanwhile may have changed the view.
void TzpShowcase::Settle() {
  if (FForm->ActiveTab() && FForm->ActiveTab()->View) FForm->ActiveTab()->View->RenderVisibleNow();
  auto* thumbs = dynamic_cast<TzpThumbPanel*>(FForm->SidePanel("thumbs"));
  for (int i = 0; i < 60; ++i) {
    const bool waiting = FForm->ActiveTab() && thumbs && FForm->Dock() && FForm->Dock()->IsPanelVisible("thumbs") &&
                         thumbs->RenderedCount() == 0;
    if (!waiting) break;
    Wait(50);
  }
  Wait(1500);
  if (FForm->ActiveTab() && FForm->ActiveTab()->View) FForm->ActiveTab()->View->RenderVisibleNow();
  Wait(200);
}

void TzpShowcase::ShotForm(TCommonCustomForm* AForm, const std::string& AName, const std::string& ACaption) {
  // A missing window counts as an error but gets no line in the index.
  if (!AForm) {
    ++FErrors;
    return;
  }
  Settle();
  const TBitmap bitmap = AForm->MakeScreenshot();
  const std::vector<uint8_t> png = bitmap.EncodePng();
  // Saved before the index entry is added, so the index lists only captures whose file was
  // written.
  SaveBytes(FDir + AName + ".png", TBytes(png.begin(), png.end()));
  FList.push_back(AName + ".png\t" + std::to_string(bitmap.Width()) + "x" + std::to_string(bitmap.Height()) + "\t" +
                  ACaption);
}

void TzpShowcase::Shot(const std::string& AName, const std::string& ACaption) { ShotForm(FForm, AName, ACaption); }

// Hands the view a finished gesture instead of simulating the mouse. All shapes are filled in
// whatever the tool. For the ellipse (380, 455, 530, 545) the drag runs from (380, 545) to (530,
// 455), and the stroke peaks at (455, 545).
void TzpShowcase::Gesture(TzpTool ATool, int32_t APage, const TpdfRect& ARect, const std::vector<TpdfRect>& ALines) {
  TzpPageView* view = ActiveView();
  TzpToolGesture g;
  g.Tool = ATool;
  g.PageIndex = APage;
  g.Rect = ARect;
  g.FromPt = TpdfPoint{ARect.Left, ARect.Top};
  g.ToPt = TpdfPoint{ARect.Right, ARect.Bottom};
  const double middle = (ARect.Left + ARect.Right) / 2;
  g.Strokes = {{TpdfPoint{ARect.Left, ARect.Bottom}, TpdfPoint{middle, ARect.Top}, TpdfPoint{ARect.Right, ARect.Bottom}}};
  g.Lines = ALines;
  try {
    if (view->OnGesture) view->OnGesture(view, g);
  } catch (const Exception&) {
    // As a user's gesture: what it could not make is shown, not counted.
  }
  Wait(60);
}

void TzpShowcase::OpenSample(const std::string& AFileName) { Exec("file.openpath:" + FDir + AFileName); }

void TzpShowcase::CloseAllTabs() {
  // A close command that fails does not throw here, so the tab count might never drop; the guard
  // ends the loop after 256 attempts.
  for (int guard = 0; FForm->TabCount() > 0 && guard < 256; ++guard) {
    // Marks the document as unchanged so that closing has no changes to ask about.
    if (TzpDocTab* tab = FForm->Tab(0); tab && tab->Doc) tab->Doc->SetModified(false);
    Exec("file.close");
  }
}

void TzpShowcase::Run() {
  const std::vector<std::string>& args = ZpProgramArgs();
  bool dark = false;
  // Only the exact argument, in any case, selects the dark theme; otherwise the tour runs in the
  // light one.
  for (size_t i = 1; i < args.size(); ++i) dark = dark || SameText(args[i], "--theme=dunkel");
  // 1. Samples and the author of new annotations.
  ZpShowcaseWriteReport(FDir + kReportFile);
  {
    auto invoice = ZpShowcaseInvoice();
    SaveBytes(FDir + kInvoiceXml, EiInvoiceToXml(*invoice, epXRechnungCii, nullptr));
  }
  ZpAnnotAuthor = "Jana Teich";
  // 2.-3. Window, theme, layout.
  FmxSetWindowState(*FForm, TWindowState::wsNormal);
  // A fixed size makes the captures independent of the window's previous size.
  FForm->SetBounds(40, 30, 1440, 900);
  const std::string theme = dark ? "view.theme:dunkel" : "view.theme:hell";
  const std::string other = dark ? "view.theme:hell" : "view.theme:dunkel";
  Exec(theme);
  Exec("view.resetlayout");
  Wait(300);
  // 4. The hybrid invoice.
  OpenSample(kInvoiceXml);
  Exec("invoice.embed");
  // The answer is the target path for the save command that follows. The file made here is the one
  // the e-invoice scene opens later.
  ZpScriptAnswer({FDir + kInvoicePdf});
  Exec("file.saveas");
  CloseAllTabs();
  // 5. Start page.
  OpenSample(kReportFile);
  Exec("file.close");
  RibbonPage("Start");
  Shot("start", "Startseite mit Schnellstart und zuletzt geöffneten Dokumenten");
  // 6.-8. Reading and searching.
  OpenSample(kReportFile);
  Panel("thumbs", true);
  Panel("properties", true);
  Exec("view.fitwidth");
  RibbonPage("Start");
  Shot("viewer", "Projektbericht in Seitenbreite mit Miniaturen");
  Panel("outline", true);
  Exec("view.fitpage");
  Shot("outline", "Lesezeichen und ganze Seite");
  Exec("view.fitwidth");
  if (FForm->SearchBox()) FForm->SearchBox()->SetText("Fassade");
  Exec("search.go");
  Shot("search", "Suche mit hervorgehobenen Treffern");
  // 9.-15. Annotations.
  if (FForm->SearchBox()) FForm->SearchBox()->SetText("");
  Exec("search.go");
  // Hits of the previous scene would otherwise still be marked in the annotation capture.
  ActiveView()->ClearSearch();
  Exec("view.first");
  Exec("color:gelb");
  // The line rectangle carries the position here; the 1 by 1 rectangle is a filler. It encloses
  // the report's subtitle drawn at y = 715, so moving that text in the sample means moving this
  // too. The other gestures are likewise placed on page 1's layout: the ellipse surrounds the
  // third card's figure.
  Gesture(ztHighlight, 0, TpdfRect::Create(0, 0, 1, 1), {TpdfRect::Create(54, 711, 330, 727)});
  ZpScriptAnswer({"Bitte die Energiebilanz im Lenkungskreis vorstellen."});
  Gesture(ztNote, 0, TpdfRect::Create(520, 690, 540, 710), {});
  Exec("color:rot");
  Gesture(ztEllipse, 0, TpdfRect::Create(380, 455, 530, 545), {});
  ZpScriptAnswer({"GEPRÜFT", ""});
  Exec("color:gruen");
  Gesture(ztStamp, 0, TpdfRect::Create(380, 560, 530, 600), {});
  Exec("color:blau");
  ZpScriptAnswer({"Juni: Lieferverzug Fassade"});
  Gesture(ztFreeText, 0, TpdfRect::Create(345, 392, 535, 414), {});
  Panel("annotations", true);
  RefreshPanel("annotations");
  Panel("thumbs", true);
  RibbonPage("Kommentieren");
  Shot("annotate", "Anmerkungen: Hervorhebung, Notiz, Stempel, Form und Textfeld");
  // 16. Pages.
  RibbonPage("Seiten");
  Panel("thumbs", true);
  Exec("view.fitpage");
  if (auto* thumbs = dynamic_cast<TzpThumbPanel*>(FForm->SidePanel("thumbs"))) thumbs->SelectPage(1, false);
  Exec("view.page:2");
  Shot("pages", "Seiten drehen, verschieben, einfügen, herausziehen und teilen");
  // 17.-20. Properties and PDF/A.
  Exec("doc.metadata:Projektbericht Q3/2026\tKranich Planungsbüro\tNeubau Bürohaus\tBericht, Bau");
  ZpScriptAnswer({ZpPdfAChoice(TpdfAFlavour::Make(2, u'B'))});
  Exec("doc.pdfa");
  Panel("properties", true);
  RefreshPanel("properties");
  RibbonPage("Dokument");
  Shot("properties", "Eigenschaften, Kennwortschutz und PDF/A");
  // The annotations are not saved, so the last scene opens the report from disk as it was first
  // written.
  if (FForm->ActiveTab() && FForm->ActiveTab()->Doc) FForm->ActiveTab()->Doc->SetModified(false);
  Exec("file.close");
  // 21.-23. E-invoices.
  OpenSample(kInvoicePdf);
  Panel("invoice", true);
  RefreshPanel("invoice");
  Exec("view.fitwidth");
  RibbonPage("E-Rechnung");
  Exec("invoice.validate");
  // An auto-hidden panel would be missing from the picture, so it is pinned before being activated
  // and refreshed.
  if (FForm->Dock() && FForm->Dock()->IsPanelAutoHidden("invoice")) FForm->Dock()->PinPanel("invoice");
  Panel("invoice", true);
  RefreshPanel("invoice");
  Exec("view.fitwidth");
  Shot("einvoice", "ZUGFeRD-Rechnung: Sichtdarstellung und Prüfergebnis");
  Exec("invoice.showxml");
  Wait(300);
  Shot("xml", "XML der eingebetteten Rechnung");
  OpenSample(kInvoiceXml);
  RibbonPage("E-Rechnung");
  Shot("xrechnung", "XRechnung als XML geöffnet und lesbar dargestellt");
  // 24. Capture from a printed invoice.
  {
    auto invoice = ZpShowcaseInvoice();
    auto printed = EiRenderInvoice(*invoice);
    const TBytes bytes = printed->SaveToBytes();
    SaveBytes(FDir + kInvoicePrint, bytes);
    OpenSample(kInvoicePrint);
    // Borrowed from the tab, which therefore has to stay open until the capture form is destroyed
    // below. The form's callback is empty, so the recognised invoice goes nowhere.
    TzpDocument* doc = FForm->ActiveTab() ? FForm->ActiveTab()->Doc.get() : nullptr;
    auto capture = std::make_unique<TzpInvoiceCaptureForm>(doc, bytes, "", "",
                                                           [](const std::string&, const TBytes&) {});
    Wait(1500);
    ShotForm(capture.get(), "capture",
             "Aus PDF erfassen: erkannte Felder mit Fundstelle und Sicherheit, rote Rahmen = prüfen");
    capture.reset();
    Wait(200);
  }
  // 25. The help chat: a short talk about itself, the newest turn at the bottom.
  ZpShowHelpChat("start", nullptr);
  Wait(300);
  for (const char* question : {"Wie bist du aufgebaut?", "Hilfst du bei neuen Erkennungen?", "Wie geht es dir?"}) {
    ZpHelpChatTestAsk(question);
    Wait(200);
  }
  ZpHelpChatTestAsk("gut");
  Wait(400);
  Wait(2500);
  // 26.
  ShotForm(ZpHelpChatWindow(), "plimbo",
           "Plimbo: Gespräch über sich selbst, das Neueste unten [" + ZpHelpChatScrollInfo() + "]");
  // Only after the capture, as the chat window is its subject.
  ZpHelpChatShutdown();
  Wait(200);
  // 27. The other design.
  OpenSample(kReportFile);
  Panel("properties", true);
  RibbonPage("Ansicht");
  Exec(other);
  Wait(300);
  // The file is named after the theme it shows: a run started dark ends with light.png, any other
  // with dark.png.
  if (dark)
    Shot("light", "Dasselbe Dokument im anderen Design");
  else
    Shot("dark", "Dasselbe Dokument im anderen Design");
  // Returns to the theme the run started with.
  Exec(theme);
}
