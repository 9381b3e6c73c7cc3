// The real program under Xvfb with openbox on a screen 640 pixels wide, driven by xdotool: every
// tab the ribbon's row has no room for is reached through the chevron by mouse and by keys, and
// Escape closes its drop-down.
#include <gtest/gtest.h>

#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_TabOverflowX11_test {

using namespace zef::test;

TEST(TabOverflowX11, EveryHiddenTabByMouseAndKeysEscapeCloses) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xprop", "xwininfo", "wmctrl");
  TTempDir dir;
  WriteText(dir.File("a.pdf"), MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                                        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842]>>"}));
  std::string result;
  const TRunResult r = RunWindowProbe("tab_overflow_probe.sh", dir.Path(), result, "640x480x24");
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  for (const char* line : {"window 1", "maximized 1", "width 640", "exit 0"})
    EXPECT_NE(result.find(std::string(line) + "\n"), std::string::npos) << line << " missing in:\n" << result << r.Output;
  ExpectShotLikeReference(result, dir.Path(), "menu", "overflow_menu");
  // The same tab reached either way gives the same picture: one reference for both.
  for (int row = 0; row < 5; ++row) {
    SCOPED_TRACE(row);
    const std::string reference = "overflow_tab" + std::to_string(row);
    ExpectShotLikeReference(result, dir.Path(), "mouse" + std::to_string(row), reference);
    ExpectShotLikeReference(result, dir.Path(), "keys" + std::to_string(row), reference);
  }
  // Opened on the last tab reached, then closed by Escape: that tab's picture again.
  ExpectShotLikeReference(result, dir.Path(), "open", "overflow_open");
  ExpectShotLikeReference(result, dir.Path(), "closed", "overflow_tab4");
}

}  // namespace zefPDFApp_TabOverflowX11_test
