// The real program under Xvfb with openbox: a side panel and the start page left floating at quit
// come back as windows owned by the main window, and quitting then ends the process within 2 s
// (the start page's window refuses a close of its own).
#include <gtest/gtest.h>

#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_FloatQuitX11_test {

using namespace zef::test;

TEST(FloatQuitX11, RestoredFloatingPanelIsOwnedAndQuitEnds) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xprop");
  TTempDir dir;
  WriteText(dir.File("a.pdf"), MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                                        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 400 400]>>"}));
  std::string result;
  const TRunResult r = RunWindowProbe("float_quit_probe.sh", dir.Path(), result);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  for (const char* line : {"window 1", "exit 0", "floated ", "window 2", "floating 2", "owned 2", "ended 2"})
    EXPECT_NE(result.find(line), std::string::npos) << line << " missing in:\n" << result << r.Output;
}

}  // namespace zefPDFApp_FloatQuitX11_test
