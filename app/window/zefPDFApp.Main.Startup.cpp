// The window's start: the steps after it is first shown, the arguments of this start and of
// every later one (through the single-instance hand-over), delayed steps on the window's clock,
// and the windowed program's run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/capture/zefPDFApp.LearnShare.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.DefaultApp.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Instance.h"
#include "app/services/zefPDFApp.Legal.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Startup.h"
#include "app/services/zefPDFApp.WhatsNew.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.Showcase.h"
#include "app/window/zefPDFApp.Panels.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLoader.h"
#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"
#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.Focus.h"
#include "platform/fmx/zefFmx.WindowState.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "ui/ribbon/zefRibbon.BrandFonts.h"
#include "ui/ribbon/zefRibbon.Glyphs.h"

namespace fs = std::filesystem;

namespace {

// The file name with "-2" before its extension.
std::string SecondName(const std::string& AFile) {
  const fs::path p(AFile);
  return (p.parent_path() / (p.stem().string() + "-2" + p.extension().string())).string();
}

// The menu-bar report: this desktop has no global menu bar, so the report lists no entries.
void WriteMenuReport(const std::string& AFile) {
  try {
    WriteAllBytes(AFile, {});
  } catch (const std::exception&) {
    // A report that cannot be written is no reason to disturb the user.
  }
}
}  // namespace

std::string TzpMainForm::PrintFolder() {
  return fs::path(zef::app::detail::InstanceFolder()).parent_path().string() + "/Drucker";
}

// Printed documents arrive as temporary files of the print-service entries. Only a regular
// file directly inside the private print folder is deleted; links are not followed, and a
// file named anywhere else stays where it is.
void TzpMainForm::DeletePrintedFile(const std::string& APath) {
  const std::string folder = PrintFolder();
  struct stat fst {};
  if (::lstat(folder.c_str(), &fst) != 0 || !S_ISDIR(fst.st_mode) || fst.st_uid != ::getuid() ||
      (fst.st_mode & 077) != 0)
    return;
  const fs::path p(APath);
  const std::string name = p.filename().string();
  if (name.empty() || name == "." || name == "..") return;
  struct stat pst {};
  const std::string parent = p.parent_path().empty() ? std::string(".") : p.parent_path().string();
  if (::stat(parent.c_str(), &pst) != 0) return;
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  struct stat dst {}, ist {};
  if (::fstat(dir, &dst) == 0 && dst.st_dev == pst.st_dev && dst.st_ino == pst.st_ino &&
      ::fstatat(dir, name.c_str(), &ist, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(ist.st_mode))
    ::unlinkat(dir, name.c_str(), 0);
  ::close(dir);
}

void TzpMainForm::Delay(uint32_t AMs, std::function<void()> AProc) {
  if (AMs == 0) {
    TThread::ForceQueue(this, [this, AProc = std::move(AProc)] { Guarded(AProc); });
    return;
  }
  auto* t = new TClockTimer(this);
  t->SetInterval(AMs);
  t->OnTimer = [this, t, AProc = std::move(AProc)](TClockTimer*) {
    t->SetEnabled(false);
    // The timer goes after its handler has returned.
    TThread::ForceQueue(this, [t] { delete t; });
    Guarded(AProc);
  };
  t->SetEnabled(true);
}

void TzpMainForm::FormShow() {
  StartupTrace("FormShow");
  Delay(0, [this] { FinishStartup(); });
  if (ZpStartupWanted() && !FStateTimer) {
    FStateTimer = new TClockTimer(this);
    FStateTimer->SetInterval(1000);
    FStateTimer->OnTimer = [this](TClockTimer*) { StateTimerTick(); };
    FStateTimer->SetEnabled(true);
  }
  StartupChecks();
  // Claimed before the start files open: a second start that sees this window's title must find
  // this process, not open a window of its own. Handed-over files wait for the poll step.
  ZpInstanceListen([this](const std::vector<std::string>& AArgs) { Guarded([&] { ArgumentsReceived(AArgs); }); },
                   this);
  const auto& all = ZpProgramArgs();
  HandleStartArgs(all.size() > 1 ? std::vector<std::string>(all.begin() + 1, all.end()) : std::vector<std::string>{});
  if (ZpStartupWanted()) ReopenAfterRestart();
}

void TzpMainForm::StartupChecks() {
  StartupTrace("StartupChecks");
  // Terms that need acceptance come first: no other check runs before they are answered.
  if (ZpLegalNeedsAcceptance()) {
    if (!FLegalTimer) {
      FLegalTimer = new TClockTimer(this);
      FLegalTimer->SetInterval(50);
      FLegalTimer->OnTimer = [this](TClockTimer*) { Guarded([this] { LegalTimerTick(); }); };
    }
    FLegalTimer->SetEnabled(true);
    return;
  }
  RunStartupChecks();
}

void TzpMainForm::RunStartupChecks() {
  StartupTrace("Startprüfungen");
  if (ZpStartupWanted()) {
    ZpLearnFetchDaily();
    ZpDefaultAppStartupCheck(this, ZpProgramArgs());
  }
  // The print-menu entries are not installed here: no print dialog of this desktop reads them.
  ZpWhatsNewStartupCheck(this);
}

void TzpMainForm::LegalTimerTick() {
  FLegalTimer->SetEnabled(false);
  ZpStartupHideNow();
  if (ZpShowLegalDialog(true)) {
    ZpSettings().Save();
    RunStartupChecks();
    return;
  }
  StartupTrace("Nutzungsbedingungen abgelehnt");
  ZpInfo(ZpTr("Ohne Annahme der Lizenz- und Nutzungsbedingungen kann zefPDF nicht verwendet werden. Das Programm "
              "wird beendet."));
  Close();
}

void TzpMainForm::FinishStartup() {
  ZpRememberMeasureFont();
  const auto& args = ZpProgramArgs();
  // "--rechtstexte" shows the legal texts for reading.
  if (std::any_of(args.begin() + (args.empty() ? 0 : 1), args.end(),
                  [](const std::string& a) { return SameText(a, "--rechtstexte"); }))
    Delay(0, [] {
      ZpStartupHideNow();
      ZpShowLegalDialog(false);
    });
  if (FStartupOpened && FStartupOpened->size() == 1)
    FStartupFinish = ZpTrFmt("%s geöffnet", {FStartupOpened->front()});
  else if (FStartupOpened && FStartupOpened->size() > 1)
    FStartupFinish = ZpTrFmt("%d Dokumente geöffnet", {static_cast<int>(FStartupOpened->size())});
  else
    FStartupFinish = ZpTr("Startseite");
  FStartupOpened.reset();
  StartupTrace(FStartupFinish);
  ZpStartupFinish(FStartupFinish);
}

void TzpMainForm::HandleStartArgs(const std::vector<std::string>& AArgs) {
  // A failing command of one argument is shown; the other arguments still run.
  for (const std::string& arg : AArgs) {
    if (LowerCase(arg) == "--farbwahl") {
      Delay(800, [] {
        TAlphaColor c = 0xFF7F25C6;
        ZpPickColor(ZpTr("Weitere Farben"), c);
      });
    } else if (StartsText("--hilfe", arg)) {
      const size_t eq = arg.find('=');
      const std::string topic = eq == std::string::npos ? std::string("start") : arg.substr(eq + 1);
      Delay(500, [topic] { ZpShowHelp(topic); });
    } else if (StartsText("--gedruckt-rechnung=", arg) || StartsText("--gedruckt=", arg)) {
      const bool invoice = StartsText("--gedruckt-rechnung=", arg);
      const std::string file = arg.substr(arg.find('=') + 1);
      if (!FileExists(file)) continue;
      Guarded([&] {
        auto d = std::make_unique<TzpDocument>();
        d->LoadConverted(invoice ? ZpTr("Gedruckte Rechnung") : ZpTr("Gedrucktes Dokument"), ReadAllBytes(file));
        DeletePrintedFile(file);
        if (!invoice) {
          AddDocumentTab(std::move(d));
          return;
        }
        // Until the step runs the document belongs to the step; it goes with the step when the
        // capture wrote an e-invoice, else to the tab the capture opened.
        auto held = std::make_shared<std::unique_ptr<TzpDocument>>(std::move(d));
        Delay(300, [this, held] {
          try {
            CaptureInvoiceAuto(*held, true);
          } catch (...) {
            // The printed file is gone already: its document stays open whatever the capture said.
            if (*held) AddDocumentTab(std::move(*held));
            throw;
          }
        });
      });
    } else if (StartsText("--macmenuinfo=", arg)) {
      const std::string file = arg.substr(arg.find('=') + 1);
      Delay(4000, [file] { WriteMenuReport(file); });
      Delay(12000, [file] { WriteMenuReport(SecondName(file)); });
    } else if (StartsText("--befehl=", arg)) {
      const std::string command = arg.substr(arg.find('=') + 1);
      Delay(4000, [this, command] { ExecuteCommand(command); });
    } else if (!arg.empty() && arg.rfind("--", 0) != 0) {
      // The document shows at once, not behind the splash; so does the message for a name that
      // is no file. A relative name counts from the start folder, so the recent list can open
      // it again from anywhere.
      ZpStartupHideNow();
      const fs::path path = fs::path(arg).is_absolute() ? fs::path(arg) : fs::path(ZpStartDir()) / arg;
      const std::string file = path.lexically_normal().string();
      if (!FileExists(file)) {
        std::error_code ec;
        ShowErrorText(fs::exists(path, ec) ? ZpTrFmt("„%s“ ist keine reguläre Datei.", {arg})
                                           : ZpTrFmt("„%s“ wurde nicht gefunden.", {arg}));
        continue;
      }
      Guarded([&] { ExecuteCommand("file.openpath:" + file); });
      if (!FStartupOpened) FStartupOpened = std::make_unique<std::vector<std::string>>();
      FStartupOpened->push_back(fs::path(file).filename().string());
    }
  }
}

void TzpMainForm::ArgumentsReceived(const std::vector<std::string>& AArgs) {
  if (ZpBusyActive()) {
    FPendingArgs.insert(FPendingArgs.end(), AArgs.begin(), AArgs.end());
    if (!FPendingTimer) {
      FPendingTimer = new TClockTimer(this);
      FPendingTimer->SetInterval(300);
      FPendingTimer->OnTimer = [this](TClockTimer*) { Guarded([this] { PendingArgsTick(); }); };
    }
    FPendingTimer->SetEnabled(true);
    return;
  }
  ShowAndActivate();
  HandleStartArgs(AArgs);
}

void TzpMainForm::PendingArgsTick() {
  if (ZpBusyActive()) return;
  FPendingTimer->SetEnabled(false);
  std::vector<std::string> taken;
  taken.swap(FPendingArgs);
  if (taken.empty()) return;
  ShowAndActivate();
  HandleStartArgs(taken);
}

void TzpMainForm::ShowAndActivate() {
  // A minimised window comes back in its normal state; a maximised one stays maximised.
  if (FmxIsMinimized(*this)) FmxSetWindowState(*this, TWindowState::wsNormal);
  Show();
  FmxActivateForm(this);
}

bool ZpDisplayAvailable() {
  auto set = [](const char* AName) {
    const char* v = std::getenv(AName);
    return v && *v;
  };
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

void (*ZpMainFormCreated)(TzpMainForm* AForm) = nullptr;

int ZpRunWindowed() {
  ZpLanguageInit();
  ZpInstallToolkitTexts();
  // Qt ends the process when no display answers: say why instead.
  if (!ZpDisplayAvailable()) {
    std::fprintf(stderr, "%s\n",
                 ZpTr("Keine Anzeige gefunden (DISPLAY und WAYLAND_DISPLAY sind leer): das Programmfenster kann "
                      "nicht öffnen. Die Befehle der Kommandozeile zeigt „zefPDF --help“.")
                     .c_str());
    return 2;
  }
  // Every form draws through our Skia layer already: the toolkit's Skia switch is a no-op here.
  Application().Initialize();
  // Without the generated fonts the toolkit's own family stays: nothing else depends on them.
  ZefRibbonRegisterBrandFonts();
  // A glyph notice must not wait for the user inside a paint.
  ZefRibbonSetNoticeHook([](const std::string& AText) { TThread::ForceQueue(nullptr, [AText] { ZpInfo(AText); }); });
  ZpSetPanelGlyphSource([](const std::string& AName, int32_t APixels, TAlphaColor AColor,
                           TAlphaColor AAccent) -> const TBitmap* {
    return ZefRibbonGlyphBitmap(AName, {"RibbonIconsColor"}, APixels, AAccent, AColor);
  });
  ZpStartupBegin();
  // The HTML views (help, chat, legal texts) load their pictures on these threads; arrivals
  // repaint the views that show them. They stop before the program's statics go.
  THtmlImageLoaderOptions images;
  images.RefreshLoadedImages = THtmlViewerViewportCore::RefreshLiveViewersForLoadedImages;
  StartViewerImageLoader(std::move(images));
  auto form = std::make_unique<TzpMainForm>(nullptr);
  Application().SetMainForm(form.get());
  if (ZpMainFormCreated) ZpMainFormCreated(form.get());
  form->ShowMain();
  ZpShowcaseStart(form.get());
  Application().Run();
  form.reset();
  ZpStartupShutdown();
  StopViewerImageLoader();
  const int showcase = ZpShowcaseExitCode();
  return showcase >= 0 ? showcase : 0;
}
