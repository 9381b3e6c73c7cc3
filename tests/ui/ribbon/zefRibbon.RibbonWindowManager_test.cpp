// The ribbon as the title bar of a borderless form under a real X server with a window manager
// (Xvfb with openbox), driven by xdotool from the probe program.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/common/TestSupport.h"
#include "tests/common/TestPaths.h"

using namespace zef::test;

TEST(RibbonWindowManager, CaptionDragMovesAndDoubleClickMaximises) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xprop");
  TTempDir dir;
  const std::string out = dir.File("probe.txt");
  setenv("ZEF_PROBE", ZEF_RIBBON_CAPTION_PROBE, 1);
  setenv("ZEF_PROBE_OUT", out.c_str(), 1);
  const TRunResult r = RunProgram(
      {"xvfb-run", "-a", "-s", "-screen 0 1280x800x24 -nolisten tcp", "openbox", "--sm-disable", "--startup",
       "sh -c 'QT_QPA_PLATFORM=xcb \"$ZEF_PROBE\" > \"$ZEF_PROBE_OUT\" 2>&1; echo rc=$? >> \"$ZEF_PROBE_OUT\"; "
       "while kill -0 $PPID 2>/dev/null; do openbox --exit; sleep 0.5; done'"});
  unsetenv("ZEF_PROBE");
  unsetenv("ZEF_PROBE_OUT");
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  const std::string result = FileExists(out) ? ReadText(out) : std::string();
  for (const char* line : {"caption-move 1", "caption-maximize 1", "rc=0"})
    EXPECT_NE(result.find(line), std::string::npos) << line << " missing in:\n" << result << r.Output;
}
