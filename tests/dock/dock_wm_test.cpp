// Floating windows under a real X server with a window manager (Xvfb with openbox), driven by
// xdotool from the probe program.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/common/TestSupport.h"
#include "tests/fmx/X11ProbeSupport.h"

using namespace zef::test;

// Each test has a probe program drive floating or dragged dock windows under openbox, then looks
// for the expected result lines in the text file the probe writes. The first covers a single
// floating window, the second a tab that a dock manager floats, docks and restores.
TEST(DockWindowManager, FloatingWindowUnderOpenbox) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xprop");
  TTempDir dir;
  const std::string out = dir.File("probe.txt");
  const TRunResult r = RunProbeUnderOpenbox(ZEF_DOCK_WM_PROBE, out);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  // A missing file becomes an empty string, so the loop below reports each expected line by name,
  // along with the probe's output, instead of failing on the read.
  const std::string result = FileExists(out) ? ReadText(out) : std::string();
  for (const char* line : {"floating-above-main 1", "transient-for-main 1", "utility-window 1", "close-requests 1",
                           "floating-visible 1", "pointer 321 234", "rc=0"})
    EXPECT_NE(result.find(line), std::string::npos) << line << " missing in:\n" << result << r.Output;
}

TEST(DockWindowManager, ManagerDragsATabOutAndBackUnderOpenbox) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xprop");
  TTempDir dir;
  const std::string out = dir.File("probe.txt");
  const TRunResult r = RunProbeUnderOpenbox(ZEF_DOCK_MANAGER_WM_PROBE, out);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  const std::string result = FileExists(out) ? ReadText(out) : std::string();
  // Lines are found as substrings, so their order in the file does not matter.
  for (const char* line : {"floated 1", "float-at-pointer 1", "overlay-shown 1", "docked-left 1", "restored-main 1",
                           "restored-floating 1", "rc=0"})
    EXPECT_NE(result.find(line), std::string::npos) << line << " missing in:\n" << result << r.Output;
}
