// The user-interface tests run without a display on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/fmx/zefFmx.Forms.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleTest(&argc, argv);
  Application().Initialize();
  return RUN_ALL_TESTS();
}
