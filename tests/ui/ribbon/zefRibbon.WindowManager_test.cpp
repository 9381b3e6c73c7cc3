// A borderless form under a real X server with a window manager (Xvfb with openbox), driven by
// xdotool from the probe program: the window manager resizes and moves it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/common/TestSupport.h"
#include "tests/platform/fmx/X11ProbeSupport.h"
#include "tests/common/TestPaths.h"

using namespace zef::test;

TEST(RibbonWindowManager, HandleResizeAndMoveUnderOpenbox) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xprop");
  TTempDir dir;
  const std::string out = dir.File("probe.txt");
  setenv("ZEF_PROBE", ZEF_RIBBON_WM_PROBE, 1);
  setenv("ZEF_PROBE_OUT", out.c_str(), 1);
  // openbox runs the probe once it manages windows and leaves after it; xvfb-run then stops
  // the X server.
  const TRunResult r = RunProgram(
      {"xvfb-run", "-a", "-s", "-screen 0 1280x800x24 -nolisten tcp", "openbox", "--sm-disable", "--startup",
       "sh -c 'QT_QPA_PLATFORM=xcb \"$ZEF_PROBE\" > \"$ZEF_PROBE_OUT\" 2>&1; echo rc=$? >> \"$ZEF_PROBE_OUT\"; "
       "while kill -0 $PPID 2>/dev/null; do openbox --exit; sleep 0.5; done'"});
  unsetenv("ZEF_PROBE");
  unsetenv("ZEF_PROBE_OUT");
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  const std::string result = FileExists(out) ? ReadText(out) : std::string();
  for (const char* line : {"resize-wider 1", "right-edge-fixed 1", "own-drag-idle 1", "system-move 1",
                           "move-follows 1", "rc=0"})
    EXPECT_NE(result.find(line), std::string::npos) << line << " missing in:\n" << result << r.Output;
}

// The status bar's grip and the layout host's left handle resize a borderless window under
// openbox, the opposite edges fixed.
TEST(RibbonWindowManager, StatusBarGripAndHostHandleUnderOpenbox) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xprop");
  const TProbeRun r = RunProbeUnderOpenbox(ZEF_RIBBON_CHROME_PROBE);
  ASSERT_EQ(r.Run.ExitCode, 0) << r.Run.Output;
  for (const char* line : {"grip-visible 1", "handles-visible 1", "grip-grows 1", "grip-corner-fixed 1",
                           "left-wider 1", "right-edge-fixed 1", "height-kept 1", "rc=0"})
    EXPECT_NE(r.Output.find(line), std::string::npos) << line << " missing in:\n" << r.Output << r.Run.Output;
}
