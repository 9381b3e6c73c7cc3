// The real program under Xvfb with openbox: where the main window and its floating windows come
// back, whom the floating windows belong to, and that quitting ends the process.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_WindowsX11_test {

using namespace zef::test;

std::string OnePage() {
  return MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 400 400]>>"});
}

// A side panel and the start page left floating at quit come back as windows owned by the main
// window and stacked in front of it as the window manager reports the stacking, also once the
// main window is clicked and when it comes up maximised; quitting then ends the process within
// 2 s (the start page's window refuses a close of its own), with Ctrl+Q and with the window
// manager's close alike. Mapped before the main window, one of them used to lie under it.
TEST(WindowsX11, RestoredFloatingPanelIsOwnedInFrontAndQuitEnds) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xprop", "wmctrl");
  TTempDir dir;
  WriteText(dir.File("a.pdf"), OnePage());
  std::string result;
  const TRunResult r = RunWindowProbe("float_quit_probe.sh", dir.Path(), result);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  for (const char* line : {"window 1", "exit 0", "floated ", "floating 2: 2", "owned 2: 2", "in front 2: 2\n",
                           "in front 2 after activation: 2", "ended 2", "maximized 3", "floating 3: 2", "owned 3: 2",
                           "in front 3: 2\n", "in front 3 after activation: 2", "ended 3"})
    EXPECT_NE(result.find(line), std::string::npos) << line << " missing in:\n" << result << r.Output;
}

// The stored place puts the frame there; moved by the user, the window comes back where it was
// left, start after start.
TEST(WindowsX11, MainWindowComesBackWhereTheUserLeftIt) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xprop", "xwininfo");
  TTempDir dir;
  WriteText(dir.File("a.pdf"), OnePage());
  std::string result;
  const TRunResult r = RunWindowProbe("window_place_probe.sh", dir.Path(), result);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  for (const char* line : {"window 1", "placed 2", "dragged 2", "kept 3", "kept 4"})
    EXPECT_NE(result.find(line), std::string::npos) << line << " missing in:\n" << result << r.Output;
  size_t exits = 0;
  for (size_t at = result.find("exit 0\n"); at != std::string::npos; at = result.find("exit 0\n", at + 1)) ++exits;
  EXPECT_EQ(exits, 4u) << result;
}

// On a screen of 1280 × 800 the frame, title bar and status bar included, lies inside the work
// area the window manager reports, with the default size and with a stored size larger than the
// screen, also with a panel along the bottom edge; the first start, maximised, put back to its
// normal size fits the work area with its status bar on the screen. The default 1200 × 800 and
// its frame used to reach below the screen and hide the status bar there.
TEST(WindowsX11, MainWindowFitsTheWorkArea) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xprop", "xwininfo", "xmessage");
  TTempDir dir;
  WriteText(dir.File("a.pdf"), OnePage());
  std::string result;
  const TRunResult r = RunWindowProbe("window_fit_probe.sh", dir.Path(), result);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  for (const char* line : {"fits first\n", "inside default\n", "inside large\n", "work area: 0 0 1280 740\n",
                           "inside panel-default\n", "inside panel-large\n"})
    EXPECT_NE(result.find(line), std::string::npos) << line << " missing in:\n" << result << r.Output;
}

// A stored maximised window comes up maximised start after start, asked once by the program, and
// stays so when a second start hands it a file (shown again, it used to be taken off the screen
// and put back at its normal bounds); put back by the window manager, its title bar lies on the
// screen.
TEST(WindowsX11, MaximisedStartStaysMaximised) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xprop", "xwininfo", "wmctrl");
  TTempDir dir;
  WriteText(dir.File("a.pdf"), OnePage());
  std::string result;
  const TRunResult r = RunWindowProbe("maximized_start_probe.sh", dir.Path(), result);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  for (int n = 1; n <= 6; ++n)
    for (const std::string line : {"came up maximized ", "still maximized ", "title on screen "})
      EXPECT_NE(result.find(line + std::to_string(n) + "\n"), std::string::npos) << line << n << " missing in:\n"
                                                                                 << result << r.Output;
  size_t exits = 0;
  for (size_t at = result.find("exit 0\n"); at != std::string::npos; at = result.find("exit 0\n", at + 1)) ++exits;
  EXPECT_EQ(exits, 7u) << result;
}

}  // namespace zefPDFApp_WindowsX11_test
