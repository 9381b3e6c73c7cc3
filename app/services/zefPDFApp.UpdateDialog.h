// The user's side of updating: the update dialog that downloads and verifies an offer on a
// worker thread, the announcement and manual-check entry points of the update service, and the
// flag that lets the main window quit for an installation without its usual question.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/services/zefPDFApp.Update.h"
#include "platform/fmx/zefFmx.Forms.h"

class TLabel;
class TProgressBar;

class TzpUpdateForm : public TForm {
 public:
  explicit TzpUpdateForm(const TzpUpdateInfo& AInfo);
  ~TzpUpdateForm() override;
  const char* ClassName() const override { return "TzpUpdateForm"; }

  void InstallClick(TControl* ASender);
  void LaterClick(TControl* ASender);
  void FormCloseQuery(TCommonCustomForm* ASender, bool& ACanClose);
  // Main thread: the worker's end with the verified image (or empty) and the error text.
  void DownloadFinished(const std::string& AFileName, const std::string& AErrorText);
  // Main thread: one progress call of the download (nothing for a total of 0 or less).
  void ShowProgress(int64_t ABytes, int64_t ATotal);

  // For the self-test probes and tests.
  TLabel* StatusLabel() const { return FStatus; }
  TProgressBar* ProgressBar() const { return FProgress; }
  TButton* InstallButton() const { return FInstall; }
  TButton* LaterButton() const { return FLater; }
  bool Downloading() const { return FWorker != nullptr; }
  bool Started() const { return FStarted; }

 private:
  void ShowFailure(const std::string& AText);
  TzpUpdateInfo FInfo;
  TLabel* FStatus = nullptr;         // owned by the form
  TProgressBar* FProgress = nullptr;  // owned by the form
  TButton* FInstall = nullptr;       // owned by the form
  TButton* FLater = nullptr;         // owned by the form
  std::unique_ptr<std::thread> FWorker;
  // Set on the main thread, read by the worker once per received chunk.
  std::atomic<bool> FCancel{false};
  bool FStarted = false;
};

// Shows the dialog modally; true only when the installer was started.
bool ZpShowUpdateDialog(const TzpUpdateInfo& AInfo);
// Empty when every visible text, button and memo control of the dialog has an area inside the
// window; else the problems found.
std::string ZpUpdateDialogLayoutProblems();
// The update service's announcement; any thread.
void ZpOnUpdateAvailable(TFmxObject* ASender, const TzpUpdateInfo& AInfo);
// Shows the dialog for an offer unless one is open or the offer has no new version.
void ZpUpdateOfferReceived(const TzpUpdateInfo& AInfo);
// The user's check for updates: asks the update service on a background thread and shows the
// result on the main thread; returns at once.
void ZpCheckForUpdates();
// True while a manual check waits for its result.
bool ZpUpdateCheckRunning();
// The application quits to install an update (stays set for the run).
bool ZpQuitWithoutAsking();

// The update service's query: fills an offer passed in empty; true when it could ask, false
// when it could not; may raise with a message describing the problem.
using TzpUpdateQuery = std::function<bool(TzpUpdateInfo& AInfo)>;
// Seam for tests: another update service (null: the update host's).
void ZpSetUpdateQuery(TzpUpdateQuery AQuery);
// Asks the update host for the offer of this version, processor and application.
bool ZpQueryUpdateHost(TzpUpdateInfo& AInfo);
// The offer's members in the update host's answer, named as the fields of TzpUpdateInfo.
TzpUpdateInfo ZpUpdateInfoFromJson(const std::string& AJson);

// Opens the maker's download page where the program cannot install by itself.
extern std::function<void(const std::string&)> ZpUpdateOpenPageHook;

// This release's version text.
inline constexpr const char* kZpAppVersion = "1.1.1.12";

namespace zef::app::detail {
// Tests: the flags as at the start of the process.
void ResetUpdateFlagsForTests();
}  // namespace zef::app::detail
