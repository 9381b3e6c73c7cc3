#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.Screen.h"
#include "platform/rtl/zefRtl.Threads.h"

// Exceptions of a key handler and of a queued call leave the event loop running and reach the
// application's exception event, each once; without a handler they are dropped after a message.
TEST(FmxApplication, ExceptionsOfEventsReachTheExceptionEvent) {
  std::vector<std::string> seen;
  Application().OnException = [&](TFmxObject*, const std::exception& E) { seen.push_back(E.what()); };
  TForm form(nullptr);
  form.OnKeyDown = [](TCommonCustomForm*, uint16_t&, char32_t&, TShiftState) {
    throw std::runtime_error("Taste");
  };
  form.Show();
  QTest::keyClick(form.Widget(), Qt::Key_A);
  TThread::ForceQueue(nullptr, [] { throw std::runtime_error("Warteschlange"); });
  Application().ProcessMessages();
  // A key sent through the form directly ends there as well.
  form.KeyDown(vk::Return, 0, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"Taste", "Warteschlange", "Taste"}));

  Application().OnException = nullptr;
  testing::internal::CaptureStderr();
  QTest::keyClick(form.Widget(), Qt::Key_A);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Taste"), std::string::npos);
  form.Hide();
}

// Starting the application fills the rtl's screen facts from Qt's primary screen (the offscreen
// platform reports 800 x 800), which code below the user interface reads.
TEST(FmxApplication, StartFillsTheScreenFacts) {
  ASSERT_TRUE(Application().Initialized());
  const TScreenFacts f = ScreenFacts();
  EXPECT_EQ(f.Width, static_cast<float>(TScreen::Width()));
  EXPECT_EQ(f.Height, static_cast<float>(TScreen::Height()));
  EXPECT_GT(f.Width, 0);
  EXPECT_GT(f.Scale, 0);
}
