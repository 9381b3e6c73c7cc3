// The search bar under a real X server with a window manager (Xvfb with openbox), clicked and
// typed at with xdotool from the probe program.
#include <gtest/gtest.h>

#include "tests/common/TestSupport.h"
#include "tests/platform/fmx/X11ProbeSupport.h"
#include "tests/common/TestPaths.h"

using namespace zef::test;

TEST(MainZoomX11, ZoomFromTheBarAndSearchBackwards) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xprop");
  const TProbeRun r = RunProbeUnderOpenbox(ZEF_MAIN_ZOOM_PROBE);
  ASSERT_EQ(r.Run.ExitCode, 0) << r.Run.Output;
  for (const char* line : {"page-ansicht 1", "zoomed 1", "zoombox-shows 1", "found 1", "stepped-back 1",
                           "cleared 1", "rc=0"})
    EXPECT_NE(r.Output.find(line), std::string::npos) << line << " missing in:\n" << r.Output << r.Run.Output;
}
