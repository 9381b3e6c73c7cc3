// The real program under a real X server with a window manager (Xvfb with openbox), driven by
// xdotool as a new user would: a window titled with the file, a second start adding a tab, the
// save question of a modified document answered by keys, the window closed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/common/TestSupport.h"
#include "tests/common/TestPaths.h"

using namespace zef::test;

TEST(MainWindowX11, OpensHandsOverAsksAndCloses) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool");
  TTempDir dir;
  const std::string pdf = MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                                   "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]>>"});
  WriteText(dir.File("a.pdf"), pdf);
  WriteText(dir.File("b.pdf"), pdf);
  // A text file is converted on opening: the document starts modified.
  WriteText(dir.File("c.txt"), "Hallo Welt\n");
  const std::string out = dir.File("probe.txt");
  setenv("ZEF_PROBE", ZEF_SOURCE_DIR "/tests/app/main_window_probe.sh", 1);
  setenv("ZEF_PROBE_ARGS", (std::string(ZEF_PROGRAM) + " " + dir.Path()).c_str(), 1);
  setenv("ZEF_PROBE_OUT", out.c_str(), 1);
  const TRunResult r = RunProgram(
      {"xvfb-run", "-a", "-s", "-screen 0 1280x800x24 -nolisten tcp", "openbox", "--sm-disable", "--startup",
       "sh -c 'sh \"$ZEF_PROBE\" $ZEF_PROBE_ARGS > \"$ZEF_PROBE_OUT\" 2>&1; while kill -0 $PPID 2>/dev/null; do openbox --exit; sleep 0.5; done'"});
  unsetenv("ZEF_PROBE");
  unsetenv("ZEF_PROBE_ARGS");
  unsetenv("ZEF_PROBE_OUT");
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  const std::string result = FileExists(out) ? ReadText(out) : std::string();
  for (const char* line : {"window-a 1", "claimed-a 1", "second-start 0", "tab-b 1", "tab-c 1", "asked 1", "kept-c 1",
                           "asked-again 1", "closed-c 1", "asked-quit 1", "exit 0"})
    EXPECT_NE(result.find(line), std::string::npos) << line << " missing in:\n" << result << r.Output;
}

// Without any display Qt would end the process from inside; the program says why instead.
TEST(MainWindowX11, NoDisplayGivesAClearMessage) {
  TTempDir dir;
  const TRunResult r = RunProgram({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                                   "XDG_CONFIG_HOME=" + dir.Path(),
                                   // own instance folder: a window another test runs must not take the file
                                   "XDG_CACHE_HOME=" + dir.Path(), ZEF_PROGRAM, "--sprache=de", dir.File("a.pdf")});
  EXPECT_EQ(r.ExitCode, 2) << r.Output;
  EXPECT_NE(r.Output.find("Keine Anzeige gefunden"), std::string::npos) << r.Output;
}
