/*
 * Runs a piece of work while a small progress panel stays responsive, either on a worker thread
 * with the main thread pumping messages, or on the main thread with the pumping done at progress
 * steps. Progress arrives through the PDF library's hook or explicit steps, is stored under a lock
 * and is painted by the main thread alone. One run is active at a time; nested calls simply
 * execute inside it and share its panel and cancel flag. The panel is published after it is built
 * and withdrawn before it is destroyed.
 */
#include "app/services/zefPDFApp.Busy.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <thread>

#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Theme.h"
#include "pdf/core/zefPdf.Progress.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.Threads.h"

namespace {

constexpr int32_t kPanelWidth = 400;
constexpr int32_t kPanelHeight = 128;
constexpr int64_t kPaintIntervalMs = 50;
constexpr auto kPollInterval = std::chrono::milliseconds(10);

std::atomic<int32_t> GActive{0};
TzpBusyDialog* GDialog = nullptr;  // main thread; the worker reaches it only through Step
int32_t GShownCount = 0;
std::string GLastTitle;
std::string GLastText;
std::atomic<int32_t> GMaxPercent{0};
std::atomic<bool> GVisible{false};  // read from the worker too
std::atomic<bool> GCancelable{false};
std::atomic<bool> GCancelled{false};
std::atomic<std::thread::id> GWorker{std::thread::id()};
std::function<int64_t()> GClock;
std::mutex GStepLock;  // keeps a step from racing the panel's destruction

// A clock set by SetBusyClock replaces the real one, which makes the elapsed time and the paint
// interval controllable.
int64_t Now() { return GClock ? GClock() : ZpElapsedMs(); }

// The total must not be zero; both callers check this first. Halves round to the even number, so 1
// of 8 (12.5) gives 12, and a count beyond the total, such as 5 of 4, is held at 100.
int32_t PercentOf(int32_t done, int32_t total) {
  const double p = static_cast<double>(done) * 100.0 / static_cast<double>(total);
  return static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(p), 0, 100));
}

// The main thread owns the panel and may pump inside Step (and so reach Step again); a worker
// holds the lock so that the panel cannot go away under its short locked update.
void StepCurrent(int32_t done, int32_t total, const std::string& text) {
  // No lock on this path: the mutex is not recursive, and a nested step reached through the
  // message pump would deadlock on it.
  if (TThread::IsMainThread()) {
    if (GDialog) GDialog->Step(done, total, text);
    return;
  }
  std::lock_guard<std::mutex> g(GStepLock);
  if (GDialog) GDialog->Step(done, total, text);
}

void ZpBusyProgress(int32_t done, int32_t total) { StepCurrent(done, total, std::string()); }

// Runs the work on a worker thread while the main thread pumps every 10 ms.
void ZpRunInWorker(const std::function<void()>& work) {
  struct TState {
    std::atomic<bool> Finished{false};
    std::exception_ptr Error;
    std::mutex M;
    std::condition_variable Cv;
  } state;
  std::thread worker([&] {
    // Set by the worker itself before the work starts: the work asks at once whether it runs
    // on the worker, before the main thread would have got round to recording the id.
    GWorker = std::this_thread::get_id();
    try {
      work();
    } catch (...) {
      // An exception must not leave the thread function, as that would end the program. It is kept
      // and rethrown on the main thread after the join.
      state.Error = std::current_exception();
    }
    // Setting the flag under the mutex prevents the main thread from missing the notification
    // between testing the flag and going to sleep.
    std::lock_guard<std::mutex> g(state.M);
    state.Finished = true;
    state.Cv.notify_all();
  });
  while (!state.Finished) {
    if (GDialog) GDialog->Pump(false);
    else Application().ProcessMessages();
    // Calls the worker waits for are served at every poll, not only when the panel paints.
    TThread::CheckSynchronize();
    std::unique_lock<std::mutex> g(state.M);
    // Ends early when the work finishes, so short work does not have to sit out the full interval.
    state.Cv.wait_for(g, kPollInterval, [&] { return state.Finished.load(); });
  }
  worker.join();
  if (GDialog) GDialog->Pump(true);
  // The empty id means that no worker is running. It is reset before the rethrow so that a failed
  // run does not leave a stale id.
  GWorker = std::thread::id();
  if (state.Error) std::rethrow_exception(state.Error);
}

}  // namespace

// ---- TzpBusyDialog ------------------------------------------------------------------------

TzpBusyDialog::TzpBusyDialog(const std::string& ATitle) {
  const TzpPalette pal = ZpPalette();
  // The start time; Pump counts the elapsed time from here.
  FWatch = Now();
  TCommonCustomForm* main = Application().MainForm();
  if (main) {
    FCover = std::make_unique<TRectangle>(nullptr);
    FCover->Fill = {bkSolid, 0x18000000};
    FCover->Stroke.Kind = bkNone;
    // The cover takes the mouse input meant for the main window, so its controls cannot be clicked
    // during the run.
    FCover->SetHitTest(true);
    FCover->SetParent(main);
    FCover->SetBounds(0, 0, static_cast<float>(main->ClientWidth()), static_cast<float>(main->ClientHeight()));
    FCover->BringToFront();
  }
  FForm = std::make_unique<TForm>(nullptr);
  FForm->BorderStyle = TFmxFormBorderStyle::None;
  FForm->FormStyle = TFormStyle::Popup;
  FForm->Transparency = false;
  FForm->SetCaption(ATitle);
  FForm->SetClientWidth(kPanelWidth);
  FForm->SetClientHeight(kPanelHeight);
  FForm->Fill = {bkSolid, pal.Inhalt};
  if (main) {
    FForm->SetLeft(main->Left() + (main->Width() - kPanelWidth) / 2);
    FForm->SetTop(main->Top() + (main->Height() - kPanelHeight) / 2);
  } else {
    FForm->Position = TFormPosition::ScreenCenter;
  }
  auto* back = new TRectangle(FForm.get());
  back->Fill = {bkSolid, pal.Inhalt};
  back->Stroke = {bkSolid, pal.Akzent, 1};
  back->SetHitTest(false);
  back->SetParent(FForm.get());
  back->SetAlign(TAlignLayout::Contents);
  auto label = [&](float size, bool bold, TAlphaColor color) {
    auto* l = new TLabel(FForm.get());
    l->Font().Size = size;
    l->Font().Style = bold ? fsBold : 0;
    l->FontChanged();
    l->SetFontColor(color);
    l->SetParent(FForm.get());
    return l;
  };
  FTitle = label(15, true, pal.Text);
  FTitle->SetText(ATitle);
  FStatus = label(12, false, pal.TextGedaempft);
  FStatus->SetText(ZpTr("Bitte warten …"));
  FTime = label(12, false, pal.TextGedaempft);
  FTime->SetHorzTextAlign(taTrailing);
  FTrack = new TRectangle(FForm.get());
  FTrack->Fill = {bkSolid, pal.Sekundaer};
  FTrack->Stroke.Kind = bkNone;
  FTrack->XRadius = FTrack->YRadius = 3;
  FTrack->SetParent(FForm.get());
  FBar = new TRectangle(FForm.get());
  FBar->Fill = {bkSolid, pal.Akzent};
  FBar->Stroke.Kind = bkNone;
  FBar->XRadius = FBar->YRadius = 3;
  FBar->SetParent(FTrack);
  FCancel = new TButton(FForm.get());
  FCancel->SetText(ZpTr("Abbrechen"));
  FCancel->SetVisible(false);
  // Only raises a flag. The work has to ask ZpBusyCancelled and stop by itself.
  FCancel->OnClick = [](TControl*) { GCancelled = true; };
  FCancel->SetParent(FForm.get());
  LayoutControls();
  ++GShownCount;
  GLastTitle = ATitle;
  GLastText = FStatus->Text();
  FForm->Show();
  // Forced updates around the message loop put the panel on the screen before the work begins,
  // which may block the main thread for a while.
  Pump(true);
  Application().ProcessMessages();
  Pump(true);
  GVisible = FForm->Visible();
}

TzpBusyDialog::~TzpBusyDialog() {
  GVisible = false;
  // The labels, the bars and the button belong to this form and go with it.
  FForm.reset();
  FCover.reset();
}

void TzpBusyDialog::LayoutControls() {
  FTitle->SetBounds(20, 16, 360, 24);
  FStatus->SetBounds(20, 48, 280, 20);
  FTime->SetBounds(300, 48, 80, 20);
  FTrack->SetBounds(20, 82, 360, 8);
  FCancel->SetBounds(280, 98, 100, 24);
}

// Stores the state and leaves painting to the main thread; a call from the worker returns without
// touching a control.
void TzpBusyDialog::Step(int32_t ADone, int32_t ATotal, const std::string& AText) {
  bool changed;
  {
    std::lock_guard<std::mutex> g(FLock);
    FDone = ADone;
    FTotal = ATotal;
    // A new, non-empty text is shown at once instead of waiting for the paint interval.
    changed = !AText.empty() && AText != FText;
    FText = AText;
    if (ATotal > 0) {
      const int32_t p = PercentOf(ADone, ATotal);
      int32_t seen = GMaxPercent.load();
      // Raises the maximum without a lock: with 40 stored, 55 replaces it and a later 30 changes
      // nothing. A failed exchange reloads seen, so the comparison is repeated with the current
      // value.
      while (p > seen && !GMaxPercent.compare_exchange_weak(seen, p)) {
      }
    }
  }
  // Called after FLock is released, because Pump takes the same lock.
  if (TThread::IsMainThread()) Pump(changed);
}

// Skips calls less than 50 ms after the last paint unless forced, so frequent steps do not slow
// the work down.
void TzpBusyDialog::Pump(bool AForce) {
  const int64_t now = Now() - FWatch;
  if (!AForce && now - FLastPaint < kPaintIntervalMs) return;
  // Set before messages are processed, so a step that re-enters from there is throttled as well.
  FLastPaint = now;
  int32_t done, total;
  std::string text;
  {
    std::lock_guard<std::mutex> g(FLock);
    done = FDone;
    total = FTotal;
    text = FText;
  }
  const float w = FTrack->Width(), h = FTrack->Height();
  if (total > 0) {
    const int32_t percent = PercentOf(done, total);
    // Shows the item in progress, counted from one: 2 done of 10 reads "3 von 10 (20 %)". The cap
    // keeps the finished state at "10 von 10".
    GLastText = !text.empty() ? text : ZpTrFmt("%d von %d (%d %%)", {std::min(done + 1, total), total, percent});
    // At least 6 units wide, twice the corner radius, so that the bar stays visible at 0 percent.
    FBar->SetBounds(0, 0, std::max(6.0f, w * static_cast<float>(percent) / 100.0f), h);
  } else {
    if (!text.empty()) GLastText = text;
    const float seg = w * 0.25f;
    // Without a total, a segment a quarter of the track wide swings back and forth. The sine is
    // mapped to 0..1, so on the 360 wide track x runs from 0 to 270.
    const float x = (w - seg) * static_cast<float>(std::sin(static_cast<double>(now) / 400.0) * 0.5 + 0.5);
    FBar->SetBounds(x, 0, seg, h);
  }
  FStatus->SetText(GLastText);
  if (GCancelable && !FCancel->Visible()) FCancel->SetVisible(true);
  // Minutes and two-digit seconds: 125000 ms gives "2:05".
  FTime->SetText(Format("%d:%.2d", {now / 60000, (now / 1000) % 60}));
  if (AForce) FForm->Invalidate();
  Application().ProcessMessages();
}

// ---- ZpBusy -------------------------------------------------------------------------------

void ZpBusy(const std::string& ATitle, const std::function<void()>& AWork, bool AInMainThread,
            const std::function<void()>& AAfter) {
  // Nested calls and calls from other threads run the work directly, without a panel of their own.
  // Synchronize still brings AAfter to the main thread.
  if (GActive.load() >= 1 || !TThread::IsMainThread()) {
    AWork();
    if (AAfter) TThread::Synchronize(nullptr, AAfter);
    return;
  }
  // Set before the panel is built, because its constructor already processes messages and a call
  // arriving from there must count as nested.
  GActive = 1;
  GMaxPercent = 0;
  GCancelable = false;
  GCancelled = false;
  const TpdfProgressProc saved = PdfProgressHook;
  // Cleans up on return and on exceptions alike. The pointer is withdrawn under the lock so that
  // no worker step can still be using the panel, and the panel is deleted after the lock is
  // released.
  struct TRestore {
    const TpdfProgressProc& Saved;
    ~TRestore() {
      PdfProgressHook = Saved;
      TzpBusyDialog* d;
      {
        std::lock_guard<std::mutex> g(GStepLock);
        d = GDialog;
        GDialog = nullptr;
      }
      delete d;
      GActive = 0;
    }
  } restore{saved};
  auto* dialog = new TzpBusyDialog(ATitle);
  {
    std::lock_guard<std::mutex> g(GStepLock);
    GDialog = dialog;
  }
  PdfProgressHook = [](int32_t done, int32_t total) { ZpBusyProgress(done, total); };
  if (AInMainThread) AWork();
  else ZpRunInWorker(AWork);
  // Runs on the main thread with the panel still open, and is skipped when the work throws.
  if (AAfter) AAfter();
}

void ZpBusyStep(int32_t ADone, int32_t ATotal, const std::string& AText) { StepCurrent(ADone, ATotal, AText); }

// May be called from the worker: it sets a flag, and the next Pump that passes the interval makes
// the button visible.
void ZpBusyAllowCancel() { GCancelable = true; }
bool ZpBusyCancelled() { return GCancelled; }

bool ZpBusyActive() { return GActive.load() > 0; }
bool ZpBusyDialogVisible() { return GVisible; }
bool ZpBusyInWorkerThread() {
  const std::thread::id w = GWorker.load();
  // The first test excludes the idle state, in which the stored id belongs to no thread.
  return w != std::thread::id() && w == std::this_thread::get_id();
}
int32_t ZpBusyShownCount() { return GShownCount; }
std::string ZpBusyLastTitle() { return GLastTitle; }
std::string ZpBusyLastText() { return GLastText; }
int32_t ZpBusyMaxPercent() { return GMaxPercent.load(); }

namespace zef::app::detail {
void SetBusyClock(std::function<int64_t()> AClock) { GClock = std::move(AClock); }
TzpBusyDialog* BusyCurrentDialog() { return GDialog; }
}  // namespace zef::app::detail
