#include "app/services/zefPDFApp.Startup.h"

#include <gtest/gtest.h>

#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.WrapLabel.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/platform/fmx/FmxTestSupport.h"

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
    ZpStartupHideNow();
    Application().ProcessMessages();
    TFmxClock::SetManual(false);
  }
};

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
  TFmxClock::Advance(3000);  // the timer would have fired by now
  Application().ProcessMessages();
  Application().ProcessMessages();
  EXPECT_EQ(StartupFreedCount(), freed + 1);
}

// Translations too long for their place end with "…": the one-line status and the wrapping
// detail, which keeps to its three lines.
TEST_F(Startup, LongTextsEndWithAnEllipsis) {
  std::unique_ptr<TzpStartupForm> f(TzpStartupForm::CreateStartup());
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "Programmteile werden geladen ";
  f->SetStep(longText, longText, 0.5f);
  for (TLabel* label : {f->StatusLabel(), f->DetailLabel()}) {
    auto* wrap = dynamic_cast<TWrapLabel*>(label);
    ASSERT_NE(wrap, nullptr);
    const std::string shown = wrap->DisplayText();
    EXPECT_TRUE(shown.ends_with("\u2026")) << shown;
    EXPECT_LT(shown.size(), longText.size() / 4);
    EXPECT_GT(shown.size(), 20u);
  }
  auto* detail = dynamic_cast<TWrapLabel*>(f->DetailLabel());
  const std::string shown = detail->DisplayText();
  const float saved = detail->Height();
  detail->SetText(shown);
  EXPECT_LE(detail->WrappedHeight(), saved + 0.5f);
  f->SetStep("Bereit", "a.pdf", 1);
  EXPECT_EQ(dynamic_cast<TWrapLabel*>(f->StatusLabel())->DisplayText(), "Bereit");
}

// At shutdown a splash still shown, and one hidden but still waiting in the event queue, are
// freed once each; the queued freeing that comes later does nothing.
TEST_F(Startup, ShutdownFreesWhatIsLeft) {
  const int32_t freed = StartupFreedCount();
  ZpStartupShow();
  ZpStartupHideNow();  // queued, not yet freed
  ZpStartupShow();
  ASSERT_TRUE(ZpStartupVisible());
  ZpTraceSink = [](const std::string&) {};
  ZpStartupShutdown();
  EXPECT_FALSE(ZpStartupVisible());
  EXPECT_FALSE(ZpTraceSink);
  EXPECT_EQ(StartupFreedCount(), freed + 2);
  Application().ProcessMessages();
  EXPECT_EQ(StartupFreedCount(), freed + 2);
}

TEST_F(Startup, TraceGoesToTheSinkWhenOneIsSet) {
  std::vector<std::string> lines;
  ZpTrace("lost");
  ZpTraceSink = [&](const std::string& l) { lines.push_back(l); };
  ZpTrace("FormDestroy");
  ZpTraceSink = nullptr;
  ZpTrace("lost too");
  EXPECT_EQ(lines, std::vector<std::string>{"FormDestroy"});
}

TEST_F(Startup, SplashMatchesItsReference) {
  std::unique_ptr<TzpStartupForm> f(TzpStartupForm::CreateStartup());
  EXPECT_EQ(f->ClientWidth(), 640);
  EXPECT_EQ(f->ClientHeight(), 360);
  EXPECT_EQ(f->BorderStyle, TFmxFormBorderStyle::None);
  EXPECT_EQ(f->FormStyle, TFormStyle::StayOnTop);
  f->SetStep("zefPDF wird gestartet …", "Version 1.1.1.12", 0.45f);
  EXPECT_EQ(zef::test::CompareWithReference(f->MakeScreenshot(), "startup_splash"), "");
}

// An interactive start shows the splash with the version line; self-test and screenshot runs
// start without one.
TEST_F(Startup, BeginShowsTheSplashOnlyForAnInteractiveRun) {
  const std::vector<std::string> args = ZpProgramArgs();
  for (const char* arg : {"--SELFTEST", "--screenshots=x", "a.pdf"}) {
    ZpSetProgramArgs({"zefPDF", arg});
    ZpStartupBegin();
    const bool wanted = std::string(arg) == "a.pdf";
    ASSERT_EQ(ZpStartupVisible(), wanted) << arg;
    if (!wanted) continue;
    EXPECT_EQ(StartupCurrent()->StatusLabel()->Text(), "zefPDF wird gestartet …");
    EXPECT_EQ(StartupCurrent()->DetailLabel()->Text(), "Version 1.1.1.12");
    EXPECT_FLOAT_EQ(StartupCurrent()->Progress(), 0.1f);
    ZpStartupHideNow();
  }
  ZpSetProgramArgs(args);
}

// The main window reports its stages while it is built; a document named at the start hides
// the splash at once.
TEST_F(Startup, MainWindowAdvancesTheSplashAndADocumentHidesIt) {
  zef::test::AppTestSettings();
  ZpStartupShow();
  TzpStartupForm* splash = StartupCurrent();
  auto form = std::make_unique<TzpMainForm>(nullptr);
  ASSERT_EQ(StartupCurrent(), splash);
  EXPECT_FLOAT_EQ(splash->Progress(), 0.9f);
  EXPECT_EQ(splash->DetailLabel()->Text(), "Fenster wird geöffnet");
  zef::test::TTempDir dir;
  const std::string pdf = dir.File("a.pdf");
  zef::test::WriteText(pdf, zef::test::MakePdf({"<</Type /Catalog /Pages 2 0 R>>",
                                                "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                                                "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]>>"}));
  form->HandleStartArgs({pdf});
  EXPECT_FALSE(ZpStartupVisible());
  EXPECT_EQ(form->TabCount(), 1);
  form.reset();
  Application().ProcessMessages();
}

}  // namespace
