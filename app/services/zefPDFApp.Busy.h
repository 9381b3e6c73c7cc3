// Long work under the busy panel: a modal progress panel over the main window while the work
// runs on a worker thread and the main thread keeps the user interface painted. An exception
// of the work reaches the caller on the main thread. Work that can stop early offers a cancel
// button (ZpBusyAllowCancel) and asks ZpBusyCancelled between its steps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class TForm;
class TButton;
class TLabel;
class TRectangle;

class TzpBusyDialog {
 public:
  // Builds the panel (and the cover over the main window) and shows it painted.
  explicit TzpBusyDialog(const std::string& ATitle);
  ~TzpBusyDialog();
  TzpBusyDialog(const TzpBusyDialog&) = delete;
  TzpBusyDialog& operator=(const TzpBusyDialog&) = delete;
  // Records progress; any thread. On the main thread it also paints (forced when the text changed).
  void Step(int32_t ADone, int32_t ATotal, const std::string& AText);
  // Paints from the recorded progress (at most every 50 ms unless forced) and handles pending
  // messages; main thread only.
  void Pump(bool AForce);

  // For the self-test probes and tests.
  TForm* Form() const { return FForm.get(); }
  TRectangle* Bar() const { return FBar; }
  TRectangle* Track() const { return FTrack; }
  TRectangle* Cover() const { return FCover.get(); }
  TLabel* StatusLabel() const { return FStatus; }
  TLabel* TimeLabel() const { return FTime; }
  // Hidden until the work allows cancelling.
  TButton* CancelButton() const { return FCancel; }

 private:
  void LayoutControls();
  std::unique_ptr<TForm> FForm;
  TLabel* FTitle = nullptr;   // owned by FForm
  TLabel* FStatus = nullptr;  // owned by FForm
  TLabel* FTime = nullptr;    // owned by FForm
  TButton* FCancel = nullptr;  // owned by FForm
  TRectangle* FTrack = nullptr;  // owned by FForm
  TRectangle* FBar = nullptr;    // owned by FForm
  std::unique_ptr<TRectangle> FCover;
  int64_t FWatch = 0;  // clock milliseconds at creation
  int64_t FLastPaint = 0;
  std::mutex FLock;  // guards FDone, FTotal, FText
  int32_t FDone = 0, FTotal = 0;
  std::string FText;
};

// Runs AWork under the busy panel: on a worker thread, or on the calling (main) thread with
// AInMainThread; then AAfter on the main thread while the panel still shows. A nested call (or a
// call from a worker) runs its work where it is called and its after on the main thread.
void ZpBusy(const std::string& ATitle, const std::function<void()>& AWork, bool AInMainThread = false,
            const std::function<void()>& AAfter = nullptr);
// Progress with a step text ("Datei 1 von 2"); any thread; dropped when no panel is open.
void ZpBusyStep(int32_t ADone, int32_t ATotal, const std::string& AText);
// Shows "Abbrechen" on the open panel; any thread. ZpBusyCancelled is true once the user pressed
// it; both are reset when the next busy run starts.
void ZpBusyAllowCancel();
bool ZpBusyCancelled();

bool ZpBusyActive();
bool ZpBusyDialogVisible();
bool ZpBusyInWorkerThread();
int32_t ZpBusyShownCount();
std::string ZpBusyLastTitle();
std::string ZpBusyLastText();
int32_t ZpBusyMaxPercent();

namespace zef::app::detail {
// Tests: the panel's clock in milliseconds (null: the program's stopwatch).
void SetBusyClock(std::function<int64_t()> AClock);
// The open panel, or null.
TzpBusyDialog* BusyCurrentDialog();
}  // namespace zef::app::detail
