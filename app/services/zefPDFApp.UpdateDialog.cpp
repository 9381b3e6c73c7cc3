/*
 * Takes an update offer from the check to the point where the program closes for its installer.
 * Automatic offers enter through ZpOnUpdateAvailable, manual ones through ZpCheckForUpdates, which
 * queries on a detached thread; both meet in ZpUpdateOfferReceived on the main thread, which lets
 * one dialog open at a time. The dialog downloads on a worker thread that touches no control
 * itself but queues progress and result to the main thread. Once the installer runs, the quit flag
 * is set and the main form closes.
 */
#include "app/services/zefPDFApp.UpdateDialog.h"

#include <exception>
#include <filesystem>

#include "app/services/zefPDFApp.Branding.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "platform/fmx/zefFmx.Svg.h"
#include "platform/fmx/zefFmx.WrapLabel.h"
#include "platform/rtl/zefRtl.Http.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Threads.h"

// Replaceable, so a click can be observed without opening a browser. An empty hook is allowed:
// InstallClick tests it before calling.
std::function<void(const std::string&)> ZpUpdateOpenPageHook = [](const std::string& AUrl) { ZpOpenExternalUrl(AUrl); };

namespace {

constexpr TAlphaColor kBackground = 0xFFF5F9FD, kSidePanel = 0xFF2B579A, kTitleColor = 0xFF172534,
                      kStatusColor = 0xFF34495E, kFailureColor = 0xFFC83C32;

// Main thread only.
bool GDialogOpen = false;
// True from the start of a manual check until its answer reaches the main thread; automatic offers
// arriving in between are dropped.
bool GManualCheck = false;
// Set just before the main form is closed for the installer and read through ZpQuitWithoutAsking.
bool GQuitForUpdate = false;
// Empty means ZpQueryUpdateHost. A query set here also lets the manual check run without a
// configured host.
TzpUpdateQuery GQuery;

// The form owns the label while AParent places it, so bounds set later count from AParent's
// corner. Only family and "other" stay with the style; size, weight and colour must be left out of
// StyledSettings, or the style would override the values set here.
TLabel* AddLabel(TForm& AForm, TFmxObject* AParent, float ASize, bool ABold, TAlphaColor AColor) {
  auto* l = new TWrapLabel(&AForm);
  l->StyledSettings = ssFamily | ssOther;
  l->Font().Size = ASize;
  l->Font().Style = ABold ? fsBold : 0;
  l->FontChanged();
  l->SetFontColor(AColor);
  l->SetHorzTextAlign(taLeading);
  l->SetVertTextAlign(taLeading);
  l->SetParent(AParent);
  return l;
}

bool RunsSelfTest() {
  const auto& args = ZpProgramArgs();
  // Starts at 1 because entry 0 is the program itself. The comparison is by prefix, so an argument
  // that continues after "--selftest" counts too.
  for (size_t i = 1; i < args.size(); ++i)
    if (StartsText("--selftest", args[i])) return true;
  return false;
}

// Walks the tree depth first and appends one entry per faulty text control or memo; AProblems
// stays untouched when all fit. Children of hidden or non-text objects are visited as well.
void CollectLayoutProblems(const TFmxObject* AObject, const TForm& AForm, std::string& AProblems) {
  for (int32_t i = 0; i < AObject->ChildrenCount(); ++i) {
    const TFmxObject* child = AObject->Children(i);
    const auto* control = dynamic_cast<const TControl*>(child);
    if (control && control->Visible() &&
        (dynamic_cast<const TTextControl*>(control) || dynamic_cast<const TMemo*>(control))) {
      // Absolute coordinates make controls at any nesting depth comparable with the client area.
      // One unit of tolerance absorbs rounding: at a client width of 640 a right edge of 641
      // passes, 641.5 is reported.
      const TRectF r = control->AbsoluteRect();
      if (r.Width() < 1 || r.Height() < 1)
        AProblems += std::string(control->ClassName()) + " ohne Fläche; ";
      else if (r.Right > static_cast<float>(AForm.ClientWidth()) + 1 || r.Bottom > static_cast<float>(AForm.ClientHeight()) + 1)
        AProblems += std::string(control->ClassName()) + " ragt aus dem Fenster; ";
    }
    CollectLayoutProblems(child, AForm, AProblems);
  }
}

}  // namespace

// ---- TzpUpdateForm ------------------------------------------------------------------------

TzpUpdateForm::TzpUpdateForm(const TzpUpdateInfo& AInfo) : TForm(nullptr), FInfo(AInfo) {
  SetCaption(ZpTrFmt("%s aktualisieren", {"zefPDF"}));
  BorderStyle = TFmxFormBorderStyle::Single;
  BorderIcons = biSystemMenu;
  Position = TFormPosition::ScreenCenter;
  SetClientWidth(640);
  SetClientHeight(250);
  OnKeyDown = [](TCommonCustomForm* f, uint16_t& key, char32_t& ch, TShiftState shift) {
    TzpHelpKeys::FormKeyDown(f, key, ch, shift);
  };
  // Closing goes through FormCloseQuery, which refuses it while the worker is running.
  OnCloseQuery = [this](TCommonCustomForm* f, bool& canClose) { FormCloseQuery(f, canClose); };

  auto* back = new TRectangle(this);
  back->Fill = {bkSolid, kBackground};
  back->Stroke.Kind = bkNone;
  back->SetParent(this);
  back->SetBounds(0, 0, 640, 250);
  auto* side = new TRectangle(this);
  side->Fill = {bkSolid, kSidePanel};
  side->Stroke.Kind = bkNone;
  side->SetParent(back);
  side->SetBounds(0, 0, 180, 250);
  ZpCreateLogo(this, side, 96)->SetPosition(42, 36);
  TLabel* version = AddLabel(*this, side, 13, true, TAlphaColors::White);
  version->SetHorzTextAlign(taCenter);
  version->SetText(ZpTrFmt("Version %s", {AInfo.LatestVersion}));
  version->SetBounds(10, 152, 160, 24);

  auto* content = new TLayout(this);
  content->SetParent(back);
  // Relative to the background: 208 leaves 28 beside the 180 wide side panel, and 208 + 404 = 612
  // leaves 28 on the right. Child bounds below count from this corner, so the second button ends
  // flush at 294 + 110 = 404.
  content->SetBounds(208, 24, 404, 202);
  TLabel* title = AddLabel(*this, content, 18, true, kTitleColor);
  title->SetText(ZpTr("Eine neue zefPDF-Version ist verfügbar"));
  title->SetBounds(0, 0, 404, 28);
  FStatus = AddLabel(*this, content, 11, false, kStatusColor);
  FStatus->SetBounds(0, 34, 404, 40);
  FProgress = new TProgressBar(this);
  FProgress->SetParent(content);
  FProgress->SetBounds(0, 104, 404, 8);
  FProgress->SetValue(0);
  FProgress->SetVisible(false);
  FInstall = new TButton(this);
  FInstall->SetParent(content);
  FInstall->SetBounds(0, 168, 170, 32);
  FInstall->Default = true;
  FInstall->OnClick = [this](TControl* c) { InstallClick(c); };
  FLater = new TButton(this);
  FLater->SetParent(content);
  FLater->SetBounds(294, 168, 110, 32);
  FLater->SetText(ZpTr("Später"));
  // The Escape key thus lands in LaterClick, which during a download cancels it instead of closing
  // the dialog.
  FLater->Cancel = true;
  FLater->OnClick = [this](TControl* c) { LaterClick(c); };
  // Only the texts are chosen here; InstallClick asks the same question again to choose the
  // action.
  if (ZpUpdateCanInstall()) {
    FStatus->SetText(ZpTr("Das signierte Update kann jetzt installiert werden. zefPDF wird dafür kurz beendet und danach "
                          "automatisch neu gestartet."));
    FInstall->SetText(ZpTr("Jetzt aktualisieren"));
  } else {
    FStatus->SetText(ZpTr("Bitte installieren Sie die neue Version von der zefPDF-Downloadseite."));
    FInstall->SetText(ZpTr("Downloadseite öffnen"));
  }
}

TzpUpdateForm::~TzpUpdateForm() {
  // The order matters: the flag lets the worker stop at its next cancel query, the join waits for
  // that, and only then can no new event be queued, so the removal below catches them all.
  FCancel = true;
  if (FWorker) {
    FWorker->join();
    FWorker.reset();
  }
  // Progress and the end the worker queued must not reach the freed dialog.
  TThread::RemoveQueuedEvents(this);
}

void TzpUpdateForm::InstallClick(TControl*) {
  if (!ZpUpdateCanInstall()) {
    if (ZpUpdateOpenPageHook) ZpUpdateOpenPageHook(ZpUpdateReleaseValues().DownloadPage);
    SetModalResult(mrCancel);
    return;
  }
  // A non-null FWorker is the mark of a running download throughout this class; a second click
  // must not replace a thread that is still joinable.
  if (FWorker) return;
  FInstall->SetEnabled(false);
  FLater->SetText(ZpTr("Abbrechen"));
  FProgress->SetValue(0);
  FProgress->SetVisible(true);
  FStatus->SetFontColor(kStatusColor);
  FStatus->SetText(ZpTr("Das Update wird heruntergeladen und geprüft …"));
  // Must be reset before the thread starts, or a retry after a cancelled download would abort at
  // its first cancel query.
  FCancel = false;
  // The offer is copied into the lambda, so the worker does not share FInfo with the main thread.
  FWorker = std::make_unique<std::thread>([this, info = FInfo] {
    std::string file, error;
    try {
      // Both callbacks run on the worker. Progress is queued under this dialog as its key, which
      // is what lets the destructor remove pending calls.
      TzpUpdateInstaller installer(
          [this](int64_t bytes, int64_t total) { TThread::Queue(this, [this, bytes, total] { ShowProgress(bytes, total); }); },
          [this] { return FCancel.load(); });
      // The result is not needed: an empty file name already means failure, and DownloadFinished
      // decides by that.
      installer.DownloadAndVerify(info, file, error);
    } catch (const std::exception& e) {
      // The end step must come in every case, or the dialog would stay in its downloading state.
      file.clear();
      error = e.what();
    }
    TThread::Queue(this, [this, file, error] { DownloadFinished(file, error); });
  });
}

void TzpUpdateForm::ShowProgress(int64_t ABytes, int64_t ATotal) {
  // Without a known total there is no scale, so bar and text stay as they are.
  if (ATotal <= 0) return;
  FProgress->Max = static_cast<float>(ATotal);
  FProgress->SetValue(static_cast<float>(ABytes));
  // Shown in units of 1048576 bytes: 5242880 of 20971520 bytes appear as 5 of 20 MB.
  FStatus->SetText(ZpTrFmt("Das Update wird heruntergeladen … %.1f von %.1f MB",
                           {static_cast<double>(ABytes) / 1048576.0, static_cast<double>(ATotal) / 1048576.0}));
}

// Enabling the button again allows another attempt; InstallClick then restores the normal text
// colour.
void TzpUpdateForm::ShowFailure(const std::string& AText) {
  FInstall->SetEnabled(true);
  FStatus->SetFontColor(kFailureColor);
  FStatus->SetText(AText);
}

void TzpUpdateForm::DownloadFinished(const std::string& AFileName, const std::string& AErrorText) {
  // Queuing this call was the worker's last step, so the join is short. Resetting FWorker returns
  // the dialog to idle: buttons and window closing work normally again.
  if (FWorker) {
    FWorker->join();
    FWorker.reset();
  }
  FLater->SetText(ZpTr("Später"));
  if (!AFileName.empty()) {
    FStatus->SetText(ZpTr("Das Update ist geprüft. zefPDF wird beendet und nach der Installation neu gestartet …"));
    std::error_code error;
    // The link names the running executable, whatever the working directory or command line. With
    // the error code passed in, a failed read yields an empty path instead of an exception.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    std::string installerError;
    if (TzpUpdateInstaller::LaunchInstaller(AFileName, self, installerError)) {
      // Tells a real start of the installer apart from a mere mrOk; ZpShowUpdateDialog requires
      // both.
      FStarted = true;
      SetModalResult(mrOk);
    } else {
      ShowFailure(installerError);
    }
    return;
  }
  FProgress->SetVisible(false);
  // After a cancel by the user the installer's own error text is dropped in favour of the plain
  // cancel message.
  ShowFailure(FCancel ? ZpTr("Der Download wurde abgebrochen.")
                      : ZpTrFmt("Das Update konnte nicht geladen werden: %s", {AErrorText}));
}

void TzpUpdateForm::LaterClick(TControl*) {
  // During a download this only requests the stop; the dialog stays open until DownloadFinished
  // reports the end.
  if (FWorker) FCancel = true;
  else SetModalResult(mrCancel);
}

void TzpUpdateForm::FormCloseQuery(TCommonCustomForm*, bool& ACanClose) {
  if (FWorker) {
    // Closing the window during a download becomes a cancel. The window stays, since the worker
    // still uses this object, and can be closed once DownloadFinished has run.
    FCancel = true;
    ACanClose = false;
  } else {
    ACanClose = true;
  }
}

// ---- Entry points -------------------------------------------------------------------------

bool ZpShowUpdateDialog(const TzpUpdateInfo& AInfo) {
  Application().Initialize();
  std::unique_ptr<TzpUpdateForm> form = std::make_unique<TzpUpdateForm>(AInfo);
  // RunDialog returns when the modal dialog ends; the form lives until this function returns, so
  // Started can still be asked.
  const bool ok = zef::app::detail::RunDialog(*form) == mrOk;
  return ok && form->Started();
}

std::string ZpUpdateDialogLayoutProblems() {
  // Builds the dialog without running it. The constructor shows just the version from the offer,
  // so the other fields may stay empty. An empty result means no problems.
  TzpUpdateInfo probe;
  probe.UpdateAvailable = true;
  probe.LatestVersion = "9.9.9.9";
  probe.ReleaseNotes = "Probe";
  Application().Initialize();
  TzpUpdateForm form(probe);
  std::string problems;
  CollectLayoutProblems(&form, form, problems);
  return problems;
}

void ZpUpdateOfferReceived(const TzpUpdateInfo& AInfo) {
  // The modal dialog keeps processing queued calls, so another offer can arrive while it is open;
  // that one is dropped, not kept for later.
  if (GDialogOpen || !AInfo.UpdateAvailable) return;
  GDialogOpen = true;
  bool started;
  try {
    started = ZpShowUpdateDialog(AInfo);
  } catch (...) {
    // Without this reset an exception would leave the flag set and block every later offer.
    GDialogOpen = false;
    throw;
  }
  GDialogOpen = false;
  if (started && Application().MainForm()) {
    // Must precede Close, so that code asking ZpQuitWithoutAsking during the closing already gets
    // true.
    GQuitForUpdate = true;
    Application().MainForm()->Close();
  }
}

void ZpOnUpdateAvailable(TFmxObject*, const TzpUpdateInfo& AInfo) {
  if (RunsSelfTest()) return;
  // The queued call may run after the caller's AInfo is gone, so it needs its own copy.
  TzpUpdateInfo copy = AInfo;
  if (TThread::IsMainThread()) {
    if (!GManualCheck) ZpUpdateOfferReceived(copy);
    return;
  }
  // GManualCheck is tested inside the queued call, not here, because it belongs to the main thread
  // and may change before the call runs.
  TThread::ForceQueue(nullptr, [copy] {
    if (!GManualCheck) ZpUpdateOfferReceived(copy);
  });
}

void ZpCheckForUpdates() {
  ZpTakeConfiguredUpdateHost();
  if (!GQuery && ZpUpdateHost().empty()) {
    ZpInfo(ZpTr("Für diese Ausgabe ist kein Update-Server eingerichtet; die Updateprüfung ist ausgeschaltet."));
    return;
  }
  GManualCheck = true;
  // The thread gets its own copy, so a later ZpSetUpdateQuery cannot change the function under it.
  TzpUpdateQuery query = GQuery ? GQuery : TzpUpdateQuery(ZpQueryUpdateHost);
  std::thread([query] {
    TzpUpdateInfo info;
    std::string message;
    bool asked = false;
    try {
      asked = query(info);
    } catch (const std::exception& e) {
      asked = false;
      message = e.what();
    } catch (...) {
      asked = false;
    }
    // Three outcomes: an offer opens the dialog, an answer without one reports the current
    // version, and a false result or exception reports the failure, with the exception's text
    // where there is one.
    TThread::Queue(nullptr, [asked, info, message] {
      GManualCheck = false;
      if (asked && info.UpdateAvailable) {
        ZpUpdateOfferReceived(info);
      } else if (asked) {
        ZpInfo(ZpTrFmt("Sie verwenden bereits die aktuelle zefPDF-Version (%s).", {kZpAppVersion}));
      } else {
        std::string text = ZpTr("Die Updateprüfung ist gerade nicht möglich. Bitte prüfen Sie die Internetverbindung.");
        if (!message.empty()) text += "\n" + message;
        ZpInfo(text);
      }
    });
  }).detach();
}

bool ZpUpdateCheckRunning() { return GManualCheck; }
bool ZpQuitWithoutAsking() { return GQuitForUpdate; }

// An empty function brings back the query of the update host.
void ZpSetUpdateQuery(TzpUpdateQuery AQuery) { GQuery = std::move(AQuery); }

// ---- The update host's offer --------------------------------------------------------------

TzpUpdateInfo ZpUpdateInfoFromJson(const std::string& AJson) {
  // Throws only when the text is no JSON object. A missing member, or a text member of another
  // type, keeps its default. Nothing is verified here: signature and checksum are merely carried
  // along for TzpUpdateInstaller.
  TJsonValue root;
  if (!JsonTryParse(AJson, root) || !root.IsObject())
    throw Exception(ZpTr("Die Antwort des Update-Servers ist ungültig."));
  TzpUpdateInfo info;
  auto text = [&](const char* name, std::string& field) {
    const TJsonValue* v = root.Find(name);
    if (v && v->IsString()) field = v->AsString();
  };
  auto flag = [&](const char* name, bool& field) {
    const TJsonValue* v = root.Find(name);
    if (v) field = v->AsBool();
  };
  flag("UpdateAvailable", info.UpdateAvailable);
  flag("Mandatory", info.Mandatory);
  const std::pair<const char*, std::string*> texts[] = {
      {"LatestVersion", &info.LatestVersion},
      {"ReleaseChannel", &info.ReleaseChannel},
      {"Title", &info.Title},
      {"ReleaseNotes", &info.ReleaseNotes},
      {"DownloadPageUrl", &info.DownloadPageUrl},
      {"ChecksumSha256", &info.ChecksumSha256},
      {"SignatureAlgorithm", &info.SignatureAlgorithm},
      {"SigningKeyId", &info.SigningKeyId},
      {"UpdateManifestSignature", &info.UpdateManifestSignature},
      {"UpdateManifestText", &info.UpdateManifestText},
      {"ArtifactId", &info.ArtifactId},
      {"ArtifactType", &info.ArtifactType},
      {"PlatformOs", &info.PlatformOs},
      {"CpuArch", &info.CpuArch},
      {"FileName", &info.FileName},
      {"Locale", &info.Locale}};
  for (const auto& [name, field] : texts) text(name, *field);
  if (const TJsonValue* size = root.Find("FileSize")) {
    // A size that is not a 64-bit integer leaves FileSize at 0.
    int64_t n = 0;
    if (size->TryGetInt64(n)) info.FileSize = n;
  }
  return info;
}

// Either returns true or throws; failures travel as exceptions so that their text reaches the
// message of the manual check. It runs on the check's background thread and therefore touches no
// controls.
bool ZpQueryUpdateHost(TzpUpdateInfo& AInfo) {
  const TzpUpdateReleaseValues& release = ZpUpdateReleaseValues();
  THttpOptions options;
  options.ConnectTimeoutMs = 15000;
  options.ResponseTimeoutMs = 30000;
  // Redirects are not followed, so the offer has to come from the configured host itself.
  options.MaxRedirects = 0;
  // Limits the answer to 1048576 bytes, as the whole body is held in memory.
  options.MaxBody = size_t{1} << 20;
  options.UserAgent = std::string("zefPDF/") + kZpAppVersion;
  ZpUpdateTransport(options.CaFile, options.ConnectTo);
  // The guid and the processor name are plain letters, digits, "-" and "_": nothing to escape.
  const std::string host = ZpUpdateHost();
  if (host.empty()) throw Exception(ZpTr("Für diese Ausgabe ist kein Update-Server eingerichtet; die Updateprüfung ist ausgeschaltet."));
  const std::string url = "https://" + host + "/api/v1/offer?application=" + release.ApplicationGuid +
                          "&version=" + kZpAppVersion + "&arch=" + ZpUpdateCpuArch();
  const THttpResponse response = HttpRequest(url, "", TBytes(), options);
  if (response.Status != 200) throw Exception(ZpTrFmt("Der Update-Server antwortete mit HTTP %d.", {response.Status}));
  // Assigned after all checks, so AInfo keeps its former contents when anything above or the
  // parsing throws.
  AInfo = ZpUpdateInfoFromJson(std::string(response.Body.begin(), response.Body.end()));
  return true;
}

namespace zef::app::detail {
// Resets the three flags; a query set through ZpSetUpdateQuery stays in place.
void ResetUpdateFlagsForTests() {
  GDialogOpen = false;
  GManualCheck = false;
  GQuitForUpdate = false;
}
}  // namespace zef::app::detail
