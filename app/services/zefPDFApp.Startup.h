// The splash window that stands on the screen while the application starts, the test for an
// interactive run, and the trace sink of the self-test.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/fmx/zefFmx.Forms.h"

class TClockTimer;

class TzpStartupForm : public TForm {
 public:
  // Builds the frameless 640 × 360 splash; it has no owner.
  static TzpStartupForm* CreateStartup();
  const char* ClassName() const override { return "TzpStartupForm"; }
  // Shows the texts; the progress (clamped to 0..1) never goes back. Repaints at once.
  void SetStep(const std::string& AStatus, const std::string& ADetail, float AProgress);
  void CloseTimerTick(TClockTimer* ASender);

  // For tests and the self-test.
  TRectangle* Track() const { return FTrack; }
  TRectangle* FillBar() const { return FFill; }
  TLabel* StatusLabel() const { return FStatus; }
  TLabel* DetailLabel() const { return FDetail; }
  float Progress() const { return FProgress; }
  TClockTimer* CloseTimer() const { return FCloseTimer; }

 private:
  friend void ZpStartupShow();
  friend void ZpStartupFinish(const std::string& ADetail);
  TzpStartupForm() : TForm(nullptr) {}
  TRectangle* FTrack = nullptr;
  TRectangle* FFill = nullptr;
  TLabel* FStatus = nullptr;
  TLabel* FDetail = nullptr;
  float FProgress = 0;
  uint64_t FShownAt = 0;
  TClockTimer* FCloseTimer = nullptr;  // owned by the window
};

// False when an argument (the program path not counted) begins with "--selftest" or
// "--screenshots", in any case.
bool ZpStartupWanted();
bool ZpStartupWanted(const std::vector<std::string>& AArgs);
void ZpStartupShow();
void ZpStartupStep(const std::string& AStatus, const std::string& ADetail, float AProgress);
// The final line; the splash closes 2500 ms after it was shown, at least 1200 ms from now.
void ZpStartupFinish(const std::string& ADetail);
// An interactive start shows the splash with the product and version line; other runs nothing.
void ZpStartupBegin();
// A stage of building the main window: the starting line with ADetail under it.
void ZpStartupStage(const std::string& ADetail, float AProgress);
// Hides the splash at once, for start-up work that must show something itself.
void ZpStartupHideNow();
bool ZpStartupVisible();
// At shutdown, before the toolkit goes: frees a splash that still exists (shown, or hidden and
// waiting in the event queue to be freed) and releases the trace sink.
void ZpStartupShutdown();
// The native name of the current language; "Deutsch" when it is not in the list.
std::string ZpStartupLanguageName();

// The self-test's trace: empty at start.
extern std::function<void(const std::string&)> ZpTraceSink;
void ZpTrace(const std::string& ALine);

namespace zef::app::detail {
// The current splash, or null.
TzpStartupForm* StartupCurrent();
// How many splash windows were freed (each exactly once).
int32_t StartupFreedCount();
}  // namespace zef::app::detail
