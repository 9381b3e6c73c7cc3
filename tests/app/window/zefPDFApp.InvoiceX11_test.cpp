// The real program under Xvfb with openbox, driven by xdotool as a new user would: "Neue
// Rechnung", the four pages filled by keyboard, saved as XRechnung (CII); the written file
// passes the official schema and the program's own check.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/common/TestPaths.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

TEST(InvoiceX11, NewInvoiceByKeyboardIsAValidXRechnung) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xmllint");
  TTempDir dir;
  const std::string out = dir.File("probe.txt");
  setenv("ZEF_PROBE", ZEF_SOURCE_DIR "/tests/app/invoice_probe.sh", 1);
  setenv("ZEF_PROBE_ARGS", (std::string(ZEF_PROGRAM) + " " + dir.Path()).c_str(), 1);
  setenv("ZEF_PROBE_OUT", out.c_str(), 1);
  const TRunResult r = RunProgram(
      {"xvfb-run", "-a", "-s", "-screen 0 1280x800x24 -nolisten tcp", "openbox", "--sm-disable", "--startup",
       "sh -c 'sh \"$ZEF_PROBE\" $ZEF_PROBE_ARGS > \"$ZEF_PROBE_OUT\" 2>&1; openbox --exit'"});
  unsetenv("ZEF_PROBE");
  unsetenv("ZEF_PROBE_ARGS");
  unsetenv("ZEF_PROBE_OUT");
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  const std::string result = FileExists(out) ? ReadText(out) : std::string();
  for (const char* line : {"page 1", "page 2", "page 3", "page 4", "saved", "opened", "exit 0"})
    EXPECT_NE(result.find(line), std::string::npos) << line << " missing in:\n" << result;
  const std::string invoice = dir.File("RE-X11-1.xml");
  ASSERT_TRUE(FileExists(invoice)) << result;
  auto lint = RunProgram({"xmllint", "--noout", "--schema",
                          ZEF_SOURCE_DIR "/tests/fixtures/einvoice/cii-d16b/CrossIndustryInvoice_100pD16B.xsd", invoice});
  EXPECT_EQ(lint.ExitCode, 0) << lint.Output;
  auto check = RunProgram({ZEF_PROGRAM, "--validate", invoice});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  EXPECT_NE(check.Output.find("Ergebnis: gültig"), std::string::npos) << check.Output;
}
