/*
 * Runs ZpBusy with its work on a worker thread (false) and on the calling thread (true), and
 * checks panel state, progress texts, painting and exceptions. Lambdas record what they see in
 * locals, which the tests compare once ZpBusy has returned, after both the work and the after
 * callback. Tests that touch the dialog itself use the main-thread mode and reach it through
 * BusyCurrentDialog. The fixture installs a shared counter as the panel's clock, so elapsed times
 * are exact.
 */
#include "app/services/zefPDFApp.Busy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Theme.h"
#include "pdf/core/zefPdf.Progress.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "tests/platform/fmx/FmxTestSupport.h"

namespace {

using zef::app::detail::BusyCurrentDialog;

// The panel's clock, moved by the tests: no test waits for real time.
std::atomic<int64_t> GClockMs{0};

class Busy : public ::testing::Test {
 protected:
  void SetUp() override {
    Application().Initialize();
    GClockMs = 0;
    zef::app::detail::SetBusyClock([] { return GClockMs.load(); });
  }
  // Runs after a failed assertion too, so neither the test clock nor a test's local main form
  // stays registered.
  void TearDown() override {
    zef::app::detail::SetBusyClock(nullptr);
    Application().SetMainForm(nullptr);
  }
};

TEST_F(Busy, StateInsideWorkNestingAndAfter) {
  // The count runs on across panels, hence the baseline; the two ZpBusy calls below add just one,
  // because the nested call shares the open panel.
  const int32_t shown = ZpBusyShownCount();
  const std::thread::id mainId = std::this_thread::get_id();
  bool activeInWork = false, visibleInWork = false, workerInWork = false, nestedActive = false;
  // Starts as true, so the false expected later proves that the after callback ran.
  bool workerInAfter = true, visibleInAfter = false;
  std::thread::id nestedAfterThread, nestedWorkThread;
  ZpBusy("Öffnen", [&] {
    activeInWork = ZpBusyActive();
    visibleInWork = ZpBusyDialogVisible();
    workerInWork = ZpBusyInWorkerThread();
    ZpBusy("Innen", [&] {
      nestedActive = ZpBusyActive();
      nestedWorkThread = std::this_thread::get_id();
    }, false, [&] { nestedAfterThread = std::this_thread::get_id(); });
  }, false, [&] {
    workerInAfter = ZpBusyInWorkerThread();
    visibleInAfter = ZpBusyDialogVisible();
  });
  EXPECT_TRUE(activeInWork);
  EXPECT_TRUE(visibleInWork);
  EXPECT_TRUE(workerInWork);
  EXPECT_TRUE(nestedActive);
  EXPECT_FALSE(workerInAfter);
  EXPECT_TRUE(visibleInAfter);
  EXPECT_NE(nestedWorkThread, mainId);  // the nested work stays on the worker
  EXPECT_EQ(nestedAfterThread, mainId);  // its after goes to the main thread
  EXPECT_EQ(ZpBusyShownCount(), shown + 1);
  EXPECT_EQ(ZpBusyLastTitle(), "Öffnen");
  EXPECT_FALSE(ZpBusyActive());
  EXPECT_FALSE(ZpBusyDialogVisible());
  EXPECT_EQ(BusyCurrentDialog(), nullptr);
}

TEST_F(Busy, ProgressHookPercentAndStatusTexts) {
  bool outerHookCalled = false;
  PdfProgressHook = [&](int32_t, int32_t) { outerHookCalled = true; };
  std::string afterStep, afterHook;
  ZpBusy("Prüfen", [&] {
    PdfProgress(0, 2);
    PdfProgress(1, 2);
    PdfProgress(2, 2);
  });
  EXPECT_EQ(ZpBusyMaxPercent(), 100);
  EXPECT_FALSE(outerHookCalled);
  ASSERT_TRUE(PdfProgressHook);  // the caller's hook is back
  PdfProgressHook(0, 0);
  EXPECT_TRUE(outerHookCalled);
  PdfProgressHook = nullptr;

  // In the main thread every step paints: a changed text at once, others every 50 ms.
  ZpBusy("Stapel", [&] {
    ZpBusyStep(0, 2, "Datei 1 von 2");
    afterStep = ZpBusyLastText();
    GClockMs += 60;
    PdfProgress(1, 2);
    afterHook = ZpBusyLastText();
  }, true);
  EXPECT_EQ(afterStep, "Datei 1 von 2");
  // One finished of two reads as item 2 of 2, while the percentage counts finished items: 1 of 2
  // is 50.
  EXPECT_EQ(afterHook, ZpTrFmt("%d von %d (%d %%)", {2, 2, 50}));
  EXPECT_FALSE(PdfProgressHook);

  // Halves round to the even number: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38.
  // Results outside 0 to 100 are clamped. The 0 expected right after the 100 also shows that the
  // maximum starts afresh with each panel.
  const struct {
    int32_t Done, Total, Percent;
  } cases[] = {{1, 8, 12}, {3, 8, 38}, {5, 2, 100}, {-1, 2, 0}, {1, 200, 0}, {3, 200, 2}};
  for (const auto& c : cases) {
    ZpBusy("x", [&] { PdfProgress(c.Done, c.Total); }, true);
    EXPECT_EQ(ZpBusyMaxPercent(), c.Percent) << c.Done << "/" << c.Total;
  }
  // Reports without an open panel are dropped.
  ZpBusyStep(1, 2, "ohne Panel");
  PdfProgress(1, 2);
}

TEST_F(Busy, UnforcedPaintsAreThrottled) {
  ZpBusy("Drosseln", [&] {
    TzpBusyDialog* d = BusyCurrentDialog();
    ASSERT_NE(d, nullptr);
    // This forced paint sets the instant from which the 50 ms count: a report at 49 ms leaves the
    // old text, one at exactly 50 paints.
    d->Pump(true);
    PdfProgress(0, 4);  // same instant: no paint
    EXPECT_EQ(ZpBusyLastText(), ZpTr("Bitte warten …"));
    GClockMs += 49;
    PdfProgress(1, 4);
    EXPECT_EQ(ZpBusyLastText(), ZpTr("Bitte warten …"));
    GClockMs += 1;
    PdfProgress(1, 4);
    EXPECT_EQ(ZpBusyLastText(), ZpTrFmt("%d von %d (%d %%)", {2, 4, 25}));
  }, true);
}

TEST_F(Busy, BarAndTimeFollowProgressAndClock) {
  ZpBusy("Balken", [&] {
    TzpBusyDialog* d = BusyCurrentDialog();
    const float w = d->Track()->Width();
    ASSERT_EQ(w, 360);
    d->Step(0, 100, "");
    d->Pump(true);
    // A minimum width holds at the low end: 1 percent of 360 would be 3.6, yet the bar stays at 6.
    EXPECT_EQ(d->Bar()->Width(), 6);
    d->Step(1, 100, "");
    d->Pump(true);
    EXPECT_EQ(d->Bar()->Width(), 6);
    d->Step(50, 100, "");
    d->Pump(true);
    EXPECT_EQ(d->Bar()->Width(), 180);
    // Without a total a quarter-width segment sweeps with the clock.
    d->Step(0, 0, "");
    d->Pump(true);
    EXPECT_EQ(d->Bar()->Width(), 90);
    const float x0 = d->Bar()->Left();
    GClockMs += 600;
    d->Pump(true);
    EXPECT_NE(d->Bar()->Left(), x0);
    EXPECT_GE(d->Bar()->Left(), 0);
    EXPECT_LE(d->Bar()->Left(), 270);
    // The panel opened at clock 0, so the absolute value is also the elapsed time.
    GClockMs = 3000;
    d->Pump(true);
    EXPECT_EQ(d->TimeLabel()->Text(), "0:03");
    GClockMs = 75000;
    d->Pump(true);
    EXPECT_EQ(d->TimeLabel()->Text(), "1:15");
  }, true);
}

TEST_F(Busy, ExceptionsReachTheCallerAndCloseThePanel) {
  // Both modes must behave alike; with the worker, the exception has to cross from that thread to
  // the caller.
  for (bool inMain : {false, true}) {
    bool afterRan = false;
    EXPECT_THROW(ZpBusy("Fehler", [] { throw Exception("kaputt"); }, inMain, [&] { afterRan = true; }), Exception);
    EXPECT_FALSE(afterRan);
    EXPECT_FALSE(ZpBusyActive());
    EXPECT_FALSE(ZpBusyDialogVisible());
    EXPECT_FALSE(PdfProgressHook);
  }
  EXPECT_THROW(ZpBusy("Danach", [] {}, false, [] { throw Exception("danach"); }), Exception);
  EXPECT_FALSE(ZpBusyActive());
}

TEST_F(Busy, PanelOverTheMainWindowMatchesReference) {
  // Theme, clock and progress are all fixed before the screenshot, since the image depends on
  // them.
  ZpThemeSetAktuell(zvsHell);
  TForm main(nullptr);
  main.SetLeft(100);
  main.SetTop(80);
  main.SetClientWidth(800);
  main.SetClientHeight(600);
  main.Show();
  Application().SetMainForm(&main);
  GClockMs = 0;
  ZpBusy("Dokument öffnen", [&] {
    TzpBusyDialog* d = BusyCurrentDialog();
    ASSERT_NE(d->Cover(), nullptr);
    EXPECT_EQ(d->Cover()->Parent(), &main);
    EXPECT_EQ(d->Cover()->Width(), 800);
    EXPECT_EQ(main.Children(main.ChildrenCount() - 1), d->Cover());
    EXPECT_EQ(d->Form()->Left(), 300);
    EXPECT_EQ(d->Form()->Top(), 316);
    GClockMs = 2000;
    d->Step(2, 8, "");
    d->Pump(true);
    EXPECT_EQ(zef::test::CompareWithReference(d->Form()->MakeScreenshot(), "busy-panel"), "");
  }, true);
  EXPECT_EQ(main.ChildrenCount(), 0);  // the cover went with the panel
  main.Hide();
  ZpThemeSetAktuell(zvsSystem);
}

}  // namespace
