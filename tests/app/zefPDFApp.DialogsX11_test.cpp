// The dialogs under a real X server with a window manager (Xvfb with openbox), keys pressed with
// xdotool from the probe program.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/common/TestSupport.h"
#include "tests/fmx/X11ProbeSupport.h"

using namespace zef::test;

TEST(DialogsX11, KeysAsAUserPressesThem) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xprop");
  TTempDir dir;
  const std::string out = dir.File("probe.txt");
  const TRunResult r = RunProbeUnderOpenbox(ZEF_DIALOG_PROBE, out);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  const std::string result = FileExists(out) ? ReadText(out) : std::string();
  for (const char* line : {"viewer-Return datenschutz 1", "viewer-Escape datenschutz 1", "ask-return 1 Hallo Berlin",
                           "ask-escape 0 Hallo", "quit-return 1", "quit-escape 0 start", "save 1 neu.pdf-im-ordner",
                           "rc=0"})
    EXPECT_NE(result.find(line), std::string::npos) << line << " missing in:\n" << result << r.Output;
}
