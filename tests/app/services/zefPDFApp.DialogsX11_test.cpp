// The dialogs under a real X server with a window manager (Xvfb with openbox), keys pressed with
// xdotool from the probe program.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/common/TestSupport.h"
#include "tests/platform/fmx/X11ProbeSupport.h"
#include "tests/common/TestPaths.h"

using namespace zef::test;

TEST(DialogsX11, KeysAsAUserPressesThem) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xprop");
  const TProbeRun r = RunProbeUnderOpenbox(ZEF_DIALOG_PROBE);
  ASSERT_EQ(r.Run.ExitCode, 0) << r.Run.Output;
  for (const char* line : {"viewer-Return datenschutz 1", "viewer-Escape datenschutz 1", "ask-return 1 Hallo Berlin",
                           "ask-escape 0 Hallo",
                           "tab-walk 1 Meinex|geheim|deu shown=verdeckt", "quit-return 1", "quit-escape 0 start", "save 1 neu.pdf-im-ordner",
                           "keys-filter Strg+Plus\n", "keys-field Strg+Umschalt+F2\n",
                           "rc=0"})
    EXPECT_NE(r.Output.find(line), std::string::npos) << line << " missing in:\n" << r.Output << r.Run.Output;
}
