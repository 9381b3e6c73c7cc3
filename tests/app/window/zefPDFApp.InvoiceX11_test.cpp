// The real program under Xvfb with openbox, driven by xdotool as a new user would: "Neue
// Rechnung", the four pages filled by keyboard, saved as XRechnung (CII); the written file
// passes the official schema and the program's own check.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/common/TestPaths.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

TEST(InvoiceX11, NewInvoiceByKeyboardIsAValidXRechnung) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xmllint");
  TTempDir dir;
  std::string result;
  const TRunResult r = RunWindowProbe("invoice_probe.sh", dir.Path(), result);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  for (const char* line : {"page 1", "page 2", "page 3", "page 4", "saved", "opened", "exit 0"})
    EXPECT_NE(result.find(line), std::string::npos) << line << " missing in:\n" << result;
  const std::string invoice = dir.File("RE-X11-1.xml");
  ASSERT_TRUE(FileExists(invoice)) << result;
  auto lint = RunProgram({"xmllint", "--noout", "--schema",
                          ZEF_SOURCE_DIR "/einvoice/schemas/cii-d16b/CrossIndustryInvoice_100pD16B.xsd", invoice});
  EXPECT_EQ(lint.ExitCode, 0) << lint.Output;
  auto check = RunProgram({ZEF_PROGRAM, "--validate", invoice});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  EXPECT_NE(check.Output.find("Ergebnis: gültig"), std::string::npos) << check.Output;
}
