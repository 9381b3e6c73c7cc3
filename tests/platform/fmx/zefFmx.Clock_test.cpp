/*
 * Checks timers on a manually stepped clock, then activation, focus, maximizing and point
 * conversion on shown forms. Timer handlers append letters to one log, so its content after each
 * step shows what fired and in which order. No timer check waits for real time.
 */
#include "platform/fmx/zefFmx.Clock.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <string>

#include "platform/fmx/zefFmx.Focus.h"
#include "platform/fmx/zefFmx.Forms.h"

namespace {

// Leaves manual mode at scope end; declared before the timers, it outlives them.
struct TManual {
  explicit TManual(uint32_t AStart) { TFmxClock::SetManual(true, AStart); }
  ~TManual() { TFmxClock::SetManual(false); }
};

}  // namespace

TEST(FmxClock, TimersFireInOrderAsTheManualClockAdvances) {
  // Started just below the 32-bit wrap: intervals still count right across it.
  TManual manual(0xFFFFFF00u);
  std::string log;
  TClockTimer fast(nullptr), slow(nullptr), once(nullptr);
  fast.SetInterval(40);
  slow.SetInterval(900);
  once.SetInterval(100);
  fast.OnTimer = [&](TClockTimer*) { log += "f"; };
  slow.OnTimer = [&](TClockTimer*) { log += "S"; };
  once.OnTimer = [&](TClockTimer* t) {
    log += "o";
    t->SetEnabled(false);
  };
  TFmxClock::Advance(39);
  EXPECT_EQ(log, "");
  TFmxClock::Advance(1);
  EXPECT_EQ(log, "f");
  TFmxClock::Advance(100);
  EXPECT_EQ(log, "ffof");  // 80, 100, 120
  EXPECT_EQ(TFmxClock::TickCount(), 0xFFFFFF00u + 140);
  log.clear();
  // Crosses the wrap 256 ms after the start. The fast timer fires at 880 and next at 920, so the S
  // at 900 ends the log.
  TFmxClock::Advance(760);  // up to 900
  EXPECT_EQ(log.back(), 'S');
  EXPECT_EQ(log.find('o'), std::string::npos);
  // Disabling and enabling starts the interval anew; enabling an enabled timer does not.
  log.clear();
  TFmxClock::Advance(850);  // 1750
  // S was due at 1800; the restart at 1750 moves it to 2650, so 1850 passes without it.
  slow.SetEnabled(false);
  slow.SetEnabled(true);
  TFmxClock::Advance(100);
  EXPECT_EQ(log.find('S'), std::string::npos);
  // A restart here, at 1850, would move S to 2750; it comes at 2650, after the f at 2640.
  slow.SetEnabled(true);
  TFmxClock::Advance(800);
  EXPECT_EQ(log.find('S'), log.size() - 1);
}

TEST(FmxFocus, ActivationOrderFocusEventAndWindowState) {
  TForm a(nullptr), b(nullptr);
  a.Position = b.Position = TFormPosition::Designed;
  auto* edit = new TRectangle(&b);
  edit->SetParent(&b);
  edit->SetBounds(0, 0, 50, 20);
  edit->SetCanFocus(true);
  a.Show();
  b.Show();
  int changes = 0;
  FmxOnFocusChanged(&b) = [&](TCommonCustomForm* f) {
    EXPECT_EQ(f, &b);
    ++changes;
  };
  FmxActivateForm(&a);
  FmxActivateForm(&b);
  QApplication::setActiveWindow(b.Widget());
  edit->SetFocus();
  QApplication::processEvents();
  EXPECT_GE(changes, 1);
  EXPECT_EQ(FmxFocusedControl(&b), edit);
  EXPECT_EQ(FmxFocusedControl(&a), nullptr);
  const auto order = FmxFormsByActivation();
  // The order runs from oldest to newest activation, so b is at the back.
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order.back(), &b);
  FmxSetMaximized(&a, true);
  EXPECT_TRUE(FmxIsMaximized(&a));
  FmxSetMaximized(&a, false);
  EXPECT_FALSE(FmxIsMaximized(&a));
  // Screen and local points convert both ways.
  const TPointF s = edit->LocalToScreen({7, 9});
  const TPointF l = FmxScreenToLocal(*edit, s);
  EXPECT_FLOAT_EQ(l.X, 7);
  EXPECT_FLOAT_EQ(l.Y, 9);
}
