// The program's millisecond clock and timers that run on it. Normally the clock follows the
// steady system clock and the timers ride on the event loop; a test switches to the manual
// clock, moves it forward by hand and the timers that fall due fire in order, without waiting.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/fmx/zefFmx.Controls.h"

class TFmxClock {
 public:
  // Milliseconds since an arbitrary start; wraps after 49.7 days like any 32-bit tick count.
  static uint32_t TickCount();
  // Switches between the manual clock (starting at AStart) and the steady clock.
  static void SetManual(bool AManual, uint32_t AStart = 1000);
  static bool Manual();
  // Manual clock only: moves it by AMs, firing every clock timer whose time comes, in order.
  static void Advance(uint32_t AMs);
};

// A repeating timer on TFmxClock; a disabled-and-enabled timer starts its interval anew.
class TClockTimer : public TComponent {
 public:
  explicit TClockTimer(TComponent* AOwner);
  ~TClockTimer() override;
  const char* ClassName() const override { return "TClockTimer"; }
  uint32_t Interval() const { return FInterval; }
  void SetInterval(uint32_t AMs);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AEnabled);
  std::function<void(TClockTimer*)> OnTimer;

 private:
  friend class TFmxClock;
  void Restart();
  uint32_t FInterval = 1000;
  bool FEnabled = true;
  uint32_t FDue = 0;       // manual clock: the tick at which it fires next
  void* FTimer = nullptr;  // QTimer for the steady clock, owned
};
