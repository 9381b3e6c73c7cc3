// The desktop's default PDF program through the XDG tools: the handler is what
// "xdg-mime query default application/pdf" names, our identity the desktop-file id of our
// installed entry.
#include "app/services/zefPDFApp.DefaultApp.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Startup.h"
#include "platform/fmx/zefFmx.WindowState.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "report/printing/zefReport.Printing.Cups.h"

namespace {

constexpr const char* kContentType = "application/pdf";
constexpr const char* kOwnId = "zefpdf.desktop";
// A desktop entry is a few lines; anything larger is not ours.
constexpr uintmax_t kMaxEntryBytes = 64 * 1024;

// An unset variable comes back from getenv as null, which std::string can't be built from, so
// callers see unset and empty alike as "".
std::string Env(const char* AName) {
  const char* value = std::getenv(AName);
  return value ? value : "";
}

// The pieces of AText between ASeparator characters.
std::vector<std::string> Pieces(const std::string& AText, char ASeparator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // Running up to and including size() keeps the empty piece after a trailing separator: "a;"
  // gives "a" and "", and an empty text gives one empty piece.
  while (start <= AText.size()) {
    // With no separator left, find returns npos and min turns it into the text's end; start then
    // becomes size() + 1, which ends the loop.
    const size_t end = std::min(AText.find(ASeparator, start), AText.size());
    pieces.push_back(AText.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// The order is the precedence: the user's own folder comes before the system-wide ones, and
// ZpDesktopEntryPath stops at the first hit.
std::vector<std::string> DataFolders() {
  std::vector<std::string> folders;
  std::string home = Env("XDG_DATA_HOME");
  if (home.empty() && !Env("HOME").empty()) home = Env("HOME") + "/.local/share";
  if (!home.empty()) folders.push_back(home);
  std::string dirs = Env("XDG_DATA_DIRS");
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  // Doubled or trailing colons leave empty pieces; one of those would turn the lookup into a path
  // relative to the working directory.
  for (const std::string& dir : Pieces(dirs, ':'))
    if (!dir.empty()) folders.push_back(dir);
  return folders;
}

}  // namespace

std::string ZpDesktopEntryPath(const std::string& AId) {
  for (const std::string& folder : DataFolders()) {
    const std::filesystem::path path = std::filesystem::path(folder) / "applications" / AId;
    std::error_code error;
    // The error_code overload makes an unreadable folder count as a miss, so the search goes on
    // instead of raising.
    if (std::filesystem::is_regular_file(path, error)) return path.string();
  }
  return "";
}

std::string ZpDefaultAppOwnId() { return ZpDesktopEntryPath(kOwnId).empty() ? "" : kOwnId; }

bool ZpDesktopEntryHandlesPdf(const std::string& AText) {
  for (const std::string& raw : Pieces(AText, '\n')) {
    const std::string line = Trim(raw);
    // The prefix is nine characters long, hence substr(9) below.
    // "MimeType=text/xml;application/pdf;" splits into three pieces, the last one empty, and the
    // second matches.
    if (!StartsStr("MimeType=", line)) continue;
    for (const std::string& type : Pieces(line.substr(9), ';'))
      if (SameText(Trim(type), kContentType)) return true;
  }
  return false;
}

// Our own entry is examined before xdg-mime is run, so 2 is returned only when this application
// could take over. The catch matters because the start-up check calls this on a detached thread,
// where an escaping exception would end the program.
uint8_t ZpDefaultPdfAppState() {
  try {
    const std::string own = ZpDefaultAppOwnId();
    if (own.empty()) return 0;
    const std::string entry = ZpDesktopEntryPath(own);
    std::error_code error;
    // The size is tested before reading, so that an oversized file is never loaded. A failed
    // file_size yields the largest value and sets error, which ends in 0 as well.
    if (std::filesystem::file_size(entry, error) > kMaxEntryBytes || error) return 0;
    const TBytes bytes = ReadAllBytes(entry);
    if (!ZpDesktopEntryHandlesPdf(std::string(bytes.begin(), bytes.end()))) return 0;
    std::string output;
    // A failing query counts as "not us", as does an empty output, which means that no handler is
    // set.
    if (ZrRunCommand({"xdg-mime", "query", "default", kContentType}, output) != 0) return 2;
    return SameText(Trim(output), own) ? 1 : 2;
  } catch (...) {
    return 0;
  }
}

bool ZpMakeDefaultPdfApp(bool AAnnounce) {
  bool ok = false;
  try {
    const std::string own = ZpDefaultAppOwnId();
    std::string output;
    // The && keeps xdg-mime from being started without an installed entry; a missing entry and a
    // command that fails end in the same error message.
    ok = !own.empty() && ZrRunCommand({"xdg-mime", "default", own, kContentType}, output) == 0;
  } catch (...) {
    ok = false;
  }
  if (!ok)
    ZpError(ZpTr("Das Standardprogramm für PDF-Dateien konnte nicht festgelegt werden."));
  else if (AAnnounce)
    ZpInfo(ZpTr("zefPDF ist jetzt das Standardprogramm für PDF-Dateien."));
  return ok;
}

bool ZpDefaultAppAskSuppressed() { return ZpSettings().GetString("pdf.standard.nichtfragen", "") == "1"; }

std::string ZpDefaultAppProbeFile() {
  std::string temp = Env("TMPDIR");
  if (temp.empty()) temp = "/tmp";
  // Normalised because ZpDefaultAppCheckWanted compares paths as text: a TMPDIR of "/tmp/" or
  // "/tmp/." gives the same result as "/tmp".
  return (std::filesystem::path(temp) / "zefPDF-Standard" / "zefPDF.pdf").lexically_normal().string();
}

bool ZpDefaultAppCheckWanted(const std::vector<std::string>& AArgs) {
  for (const std::string& arg : AArgs)
    if (StartsStr("--selftest", arg) || StartsStr("--screenshots", arg)) return false;
  if (ZpDefaultAppAskSuppressed()) return false;
  const std::string probe = ZpDefaultAppProbeFile();
  for (const std::string& arg : AArgs) {
    std::error_code error;
    // A relative argument is resolved against the working directory: "zefPDF-Standard/zefPDF.pdf"
    // started from /tmp equals the probe path. The comparison is purely textual and needs no
    // existing file.
    const std::string full = std::filesystem::absolute(arg, error).lexically_normal().string();
    if (!error && SameText(full, probe)) return false;
  }
  return true;
}

TzpStarterStep TzpDefaultAppWait::Tick(const TzpStarterView& AView) {
  if (FFinished) return TzpStarterStep::Drop;
  FWaited += kTickMs;
  // Time is counted before the window is looked at. 1500 ticks of 400 ms reach exactly 600000 and
  // may still show; tick 1501 drops even if the window is ready by then.
  if (FWaited > kLimitMs) {
    FFinished = true;
    return TzpStarterStep::Drop;
  }
  if (!AView.MainFormAssigned || AView.SplashVisible || !AView.MainFormVisible || AView.ModalFormOpen)
    return TzpStarterStep::Wait;
  FFinished = true;
  return TzpStarterStep::Show;
}

// The "don't ask" choice is saved first, so it holds even if setting the handler then fails.
void ZpDefaultAppApplyAnswer(bool AYes, bool ADontAsk) {
  if (ADontAsk) {
    ZpSettings().SetString("pdf.standard.nichtfragen", "1");
    ZpSettings().Save();
  }
  if (AYes) ZpMakeDefaultPdfApp(false);
}

// ---- Start-up check ------------------------------------------------------------------------

namespace {
// Set by the constructor and cleared by the destructor; while it is set, the start-up check
// creates no second starter.
TzpDefaultAppStarter* GStarter = nullptr;
}  // namespace

// Without an owner nobody else frees the starter; it must end through Finish. The free
// notification tells it when the form goes, and the timer is owned by it and goes with it.
TzpDefaultAppStarter::TzpDefaultAppStarter(TCommonCustomForm* AMainForm) : TComponent(nullptr), FMainForm(AMainForm) {
  GStarter = this;
  if (FMainForm) FMainForm->FreeNotification(this);
  FTimer = new TTimer(this);
  FTimer->SetInterval(TzpDefaultAppWait::kTickMs);
  FTimer->OnTimer = [this](TTimer*) { Tick(); };
  FTimer->SetEnabled(true);
}

TzpDefaultAppStarter::~TzpDefaultAppStarter() {
  if (FMainForm) FMainForm->RemoveFreeNotification(this);
  // The queued closures hold this, so those still pending must be removed before the object is
  // gone.
  TThread::RemoveQueuedEvents(this);
  if (GStarter == this) GStarter = nullptr;
}

void TzpDefaultAppStarter::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == FMainForm) {
    // Cleared first, so that the destructor doesn't call into the form being destroyed and an
    // already queued Ask returns without a question.
    FMainForm = nullptr;
    Finish(false);
  }
}

void TzpDefaultAppStarter::Tick() {
  TzpStarterView view;
  view.MainFormAssigned = FMainForm != nullptr;
  view.SplashVisible = ZpStartupVisible();
  view.MainFormVisible = FMainForm && FMainForm->Visible();
  view.ModalFormOpen = FmxModalFormShowing();
  switch (FWait.Tick(view)) {
    case TzpStarterStep::Wait:
      return;
    case TzpStarterStep::Show:
      return Finish(true);
    case TzpStarterStep::Drop:
      return Finish(false);
  }
}

// Either branch ends in deleting the starter, so a second pass would delete it twice; the flag
// rules that out. The deletion is queued because Finish may be running inside the timer's own
// handler.
void TzpDefaultAppStarter::Finish(bool AShow) {
  if (FFinished) return;
  FFinished = true;
  FTimer->SetEnabled(false);
  // Queued also on the main thread, so that it runs after the current event.
  if (AShow) TThread::ForceQueue(this, [this] { Ask(); });
  else TThread::ForceQueue(this, [this] { delete this; });
}

void TzpDefaultAppStarter::Ask() {
  // The starter goes in every case, also when the question raises.
  const std::unique_ptr<TzpDefaultAppStarter> self(this);
  // Checked again because the form, the application or the setting may have changed between
  // queueing and running.
  if (!FMainForm || Application().Terminated() || ZpDefaultAppAskSuppressed()) return;
  bool dontAsk = false;
  const bool yes = ZpAskDefaultPdfApp(dontAsk);
  ZpDefaultAppApplyAnswer(yes, dontAsk);
}

TzpDefaultAppStarter* ZpDefaultAppStarter() { return GStarter; }

void ZpDefaultAppStartupCheck(TCommonCustomForm* AMainForm, const std::vector<std::string>& AArgs) {
  if (!AMainForm || !ZpDefaultAppCheckWanted(AArgs)) return;
  // The query starts an external process and would hold up the window if it ran here.
  std::thread([AMainForm] {
    if (ZpDefaultPdfAppState() != 2) return;
    // Forms are touched only on the main thread. The captured pointer is just compared with the
    // current main form before it is used, so a form that has gone is not dereferenced.
    TThread::Queue(nullptr, [AMainForm] {
      // The main window may have gone while the query ran.
      if (!Application().Initialized() || Application().MainForm() != AMainForm || Application().Terminated() ||
          GStarter)
        return;
      new TzpDefaultAppStarter(AMainForm);
    });
  }).detach();
}
