/*
 * Tests the splash window from show through steps and finish to its release, and the trace hook
 * beside it. Time is a manual clock, so the close timer fires exactly when a test advances it.
 * Closing hides the window at once, but it is freed from the message queue, which is why the tests
 * call ProcessMessages before they compare the count of freed windows.
 */
#include "app/zefPDFApp.Startup.h"

#include <gtest/gtest.h>

#include "platform/fmx/zefFmx.Clock.h"
#include "tests/fmx/FmxTestSupport.h"

namespace {

using zef::app::detail::StartupCurrent;
using zef::app::detail::StartupFreedCount;

// The splash runs on the manual clock: the close timer fires when the test moves it.
class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    Application().Initialize();
    TFmxClock::SetManual(true);
  }
  void TearDown() override {
    // Runs even after a failed test: the splash is hidden, the queue is emptied so that the window
    // is freed, and only then does the real clock return, so nothing leaks into the next test.
    ZpStartupHideNow();
    Application().ProcessMessages();
    TFmxClock::SetManual(false);
  }
};

// A run counts as non-interactive if an argument after the first begins with one of the two
// switches, in any case and with or without a value; "x--selftest" does not begin with it.
TEST(StartupWanted, SelfTestAndScreenshotRunsAreNotInteractive) {
  struct TCase {
    std::vector<std::string> Args;
    bool Wanted;
  } cases[] = {
      {{"zefPDF"}, true},
      {{}, true},
      {{"zefPDF", "a.pdf", "--vordergrund"}, true},
      {{"zefPDF", "a.pdf", "--SelfTest=quick"}, false},
      {{"zefPDF", "--screenshots"}, false},
      {{"--selftest"}, true},  // the program path does not count
      {{"zefPDF", "x--selftest"}, true},
  };
  for (const TCase& c : cases) EXPECT_EQ(ZpStartupWanted(c.Args), c.Wanted) << (c.Args.size() > 1 ? c.Args[1] : "");
}

TEST_F(Startup, CloseTimerFollowsShowAndFinishTimes) {
  struct TCase {
    uint32_t FinishAfter, CloseAfter;
  } cases[] = {{300, 2200}, {5000, 1200}, {1300, 1200}, {0, 2500}};
  for (const TCase& c : cases) {
    // The counter runs on across tests, so only the difference counts.
    const int32_t freed = StartupFreedCount();
    ZpStartupShow();
    ASSERT_TRUE(ZpStartupVisible());
    TzpStartupForm* f = StartupCurrent();
    TFmxClock::Advance(c.FinishAfter);
    ZpStartupFinish("a.pdf");
    ASSERT_NE(f->CloseTimer(), nullptr);
    EXPECT_EQ(f->CloseTimer()->Interval(), c.CloseAfter) << c.FinishAfter;
    EXPECT_FLOAT_EQ(f->Progress(), 1);
    EXPECT_EQ(f->DetailLabel()->Text(), "a.pdf");
    // A second finish changes nothing.
    TFmxClock::Advance(100);
    ZpStartupFinish("b.pdf");
    EXPECT_EQ(f->DetailLabel()->Text(), "a.pdf");
    // With the 100 already passed this reaches one millisecond before the end: for 2200 that is
    // 100 + 2099 = 2199. The single step after it must close the splash.
    TFmxClock::Advance(c.CloseAfter - 101);
    EXPECT_TRUE(ZpStartupVisible());
    TFmxClock::Advance(1);
    EXPECT_FALSE(ZpStartupVisible());
    // Freed from the queue, not inside the timer's own event, and only once.
    Application().ProcessMessages();
    Application().ProcessMessages();
    EXPECT_EQ(StartupFreedCount(), freed + 1);
  }
}

TEST_F(Startup, ProgressNeverGoesBackAndStepsAfterHidingDoNothing) {
  ZpStartupShow();
  TzpStartupForm* f = StartupCurrent();
  ASSERT_NE(f, nullptr);
  ZpStartupShow();  // a second show keeps the one splash
  EXPECT_EQ(StartupCurrent(), f);
  struct TCase {
    float Step, Shown;
  } cases[] = {{0.6f, 0.6f}, {0.35f, 0.6f}, {-1, 0.6f}, {2, 1}};
  for (const TCase& c : cases) {
    ZpStartupStep("Status", "Detail", c.Step);
    EXPECT_FLOAT_EQ(f->Progress(), c.Shown) << c.Step;
    EXPECT_FLOAT_EQ(f->FillBar()->Width(), 340 * c.Shown);
  }
  EXPECT_EQ(f->StatusLabel()->Text(), "Status");
  ZpStartupHideNow();
  EXPECT_FALSE(ZpStartupVisible());
  ZpStartupStep("x", "y", 1);  // no splash: nothing happens
  ZpStartupFinish("z");
  Application().ProcessMessages();
}

TEST_F(Startup, HidingWhileTheCloseTimerRunsFreesTheWindowOnce) {
  const int32_t freed = StartupFreedCount();
  ZpStartupShow();
  ZpStartupFinish("fertig");
  ZpStartupHideNow();
  EXPECT_FALSE(ZpStartupVisible());
  // Longer than the 2500 ms the timer was set to, so a timer still running would show up as a
  // second release.
  TFmxClock::Advance(3000);  // the timer would have fired by now
  Application().ProcessMessages();
  Application().ProcessMessages();
  EXPECT_EQ(StartupFreedCount(), freed + 1);
}

TEST_F(Startup, TraceGoesToTheSinkWhenOneIsSet) {
  std::vector<std::string> lines;
  ZpTrace("lost");
  ZpTraceSink = [&](const std::string& l) { lines.push_back(l); };
  ZpTrace("FormDestroy");
  // The sink holds a reference to the local list, so it has to be cleared before the test ends.
  ZpTraceSink = nullptr;
  ZpTrace("lost too");
  EXPECT_EQ(lines, std::vector<std::string>{"FormDestroy"});
}

TEST_F(Startup, SplashMatchesItsReference) {
  // Created without ZpStartupShow, so the test owns the form and no close timer or shared splash
  // is involved.
  std::unique_ptr<TzpStartupForm> f(TzpStartupForm::CreateStartup());
  EXPECT_EQ(f->ClientWidth(), 640);
  EXPECT_EQ(f->ClientHeight(), 360);
  EXPECT_EQ(f->BorderStyle, TFmxFormBorderStyle::None);
  EXPECT_EQ(f->FormStyle, TFormStyle::StayOnTop);
  // Fixed texts and a fixed progress make the picture the same on each run.
  f->SetStep("zefPDF wird gestartet …", "Version 1.1.1.12", 0.45f);
  EXPECT_EQ(zef::test::CompareWithReference(f->MakeScreenshot(), "startup_splash"), "");
}

}  // namespace
