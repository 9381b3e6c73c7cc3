// Floating windows under a real X server with a window manager (Xvfb with openbox), driven by
// xdotool from the probe program.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/common/TestSupport.h"
#include "tests/platform/fmx/X11ProbeSupport.h"
#include "tests/common/TestPaths.h"

using namespace zef::test;

// Each test runs a separate probe program under openbox and searches its printed output for the
// expected result lines, so the checks themselves happen in the probe and the lines here must
// match its wording exactly.
TEST(DockWindowManager, FloatingWindowUnderOpenbox) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xprop");
  const TProbeRun r = RunProbeUnderOpenbox(ZEF_DOCK_WM_PROBE);
  // Checked first with a fatal assertion, since missing lines say nothing useful when the probe
  // failed to run to its end.
  ASSERT_EQ(r.Run.ExitCode, 0) << r.Run.Output;
  for (const char* line : {"floating-above-main 1", "transient-for-main 1", "utility-window 1", "close-requests 1",
                           "floating-visible 1", "pointer 321 234", "last-bounds-win 8", "rc=0"})
    EXPECT_NE(r.Output.find(line), std::string::npos) << line << " missing in:\n" << r.Output << r.Run.Output;
}

TEST(DockWindowManager, ManagerDragsATabOutAndBackUnderOpenbox) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xprop");
  const TProbeRun r = RunProbeUnderOpenbox(ZEF_DOCK_MANAGER_WM_PROBE);
  ASSERT_EQ(r.Run.ExitCode, 0) << r.Run.Output;
  for (const char* line : {"floated 1", "float-at-pointer 1", "overlay-shown 1", "docked-left 1", "restored-main 1",
                           "restored-floating 1", "user-moved -100 60", "reopen-keeps-place 1", "rc=0"})
    EXPECT_NE(r.Output.find(line), std::string::npos) << line << " missing in:\n" << r.Output << r.Run.Output;
}
