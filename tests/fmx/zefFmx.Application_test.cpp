#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fmx/zefFmx.Forms.h"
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
