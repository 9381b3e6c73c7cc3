/*
 * Supplies a 32-bit millisecond tick and repeating timers that run on Qt's event loop or on a
 * clock moved by hand. Both classes share the mode flag, the manual time and a list that timers
 * join when built and leave when destroyed. Switching the clock restarts the listed timers, so
 * that either their QTimer or Advance drives them, not both.
 */
#include "platform/fmx/zefFmx.Clock.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/fmx/zefFmx.Forms.h"

namespace {
bool GManual = false;
uint32_t GNow = 0;
std::vector<TClockTimer*>& Timers() {
  static std::vector<TClockTimer*> list;
  return list;
}
// Ticks still to wait, taken as unsigned 32-bit differences so the wrap does no harm.
uint32_t Until(uint32_t ADue, uint32_t ANow) { return ADue - ANow; }
}  // namespace

uint32_t TFmxClock::TickCount() {
  if (GManual) return GNow;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<uint32_t>(ms.count());
}

bool TFmxClock::Manual() { return GManual; }

void TFmxClock::SetManual(bool AManual, uint32_t AStart) {
  GManual = AManual;
  GNow = AStart;
  for (TClockTimer* t : Timers()) t->Restart();
}

void TFmxClock::Advance(uint32_t AMs) {
  if (!GManual) return;
  uint32_t left = AMs;
  // Each round fires the earliest timer due within what is left; a timer whose handler
  // disables it or another one is skipped from then on.
  for (;;) {
    TClockTimer* next = nullptr;
    uint32_t wait = 0;
    for (TClockTimer* t : Timers()) {
      if (!t->FEnabled || t->FInterval == 0) continue;
      const uint32_t w = Until(t->FDue, GNow);
      // The strict comparison lets the timer listed first win a tie.
      if (w <= left && (!next || w < wait)) next = t, wait = w;
    }
    if (!next) break;
    GNow += wait;
    left -= wait;
    // Time and the next due tick are set before the handler runs, so its own changes to the timer
    // stand. Advance(250) fires a 100 ms timer at 100 and 200 and carries 50 over.
    next->FDue = GNow + next->FInterval;
    if (next->OnTimer) next->OnTimer(next);
  }
  GNow += left;
}

TClockTimer::TClockTimer(TComponent* AOwner) : TComponent(AOwner) {
  Application().Initialize();
  auto* t = new QTimer();
  QObject::connect(t, &QTimer::timeout, t, [this] {
    if (FEnabled && OnTimer) OnTimer(this);
  });
  FTimer = t;
  Timers().push_back(this);
  Restart();
}

TClockTimer::~TClockTimer() {
  auto& list = Timers();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  delete static_cast<QTimer*>(FTimer);
}

void TClockTimer::SetInterval(uint32_t AMs) {
  FInterval = AMs;
  Restart();
}

void TClockTimer::SetEnabled(bool AEnabled) {
  if (AEnabled == FEnabled) return;
  FEnabled = AEnabled;
  Restart();
}

void TClockTimer::Restart() {
  auto* t = static_cast<QTimer*>(FTimer);
  FDue = GNow + FInterval;
  // QTimer takes a signed int, so longer intervals are cut; an interval of 0 stops the timer.
  if (!GManual && FEnabled && FInterval > 0) t->start(static_cast<int>(std::min<uint32_t>(FInterval, INT32_MAX)));
  else t->stop();
}
