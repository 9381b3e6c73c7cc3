// The application's tests build real forms: they run on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/services/zefPDFApp.Theme.h"

namespace {

// Every test starts in the style a fresh program starts in, whatever the test before applied:
// grabs compare colours, and a dark view left behind would fail a later grab in the same process.
class TFreshStyle : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { ZpThemeSetAktuell(zvsSystem); }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new TFreshStyle);
  return RUN_ALL_TESTS();
}
