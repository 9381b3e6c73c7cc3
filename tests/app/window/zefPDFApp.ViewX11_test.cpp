// The real program under Xvfb with openbox, driven by xdotool as a new user would: full screen
// and back by F11 and by Ctrl+L, the presentation with its keys, the print dialog, a cancelled
// quit and the split view.
#include <gtest/gtest.h>

#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_ViewX11_test {

using namespace zef::test;

TEST(ViewX11, FullScreenPresentationPrintDialogAndCancelledQuit) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xprop", "xwininfo", "xclip");
  TTempDir dir;
  // Three pages, each with its number and a frame, so that a grab shows which page is up.
  std::vector<std::string> objects{"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3>>"};
  for (int i = 0; i < 3; ++i)
    objects.push_back("<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " + std::to_string(6 + i) +
                      " 0 R /Resources <</Font <</F1 9 0 R>>>>>>");
  for (int i = 1; i <= 3; ++i) {
    const std::string ops = "4 w 40 40 515 762 re S BT /F1 300 Tf 210 330 Td (" + std::to_string(i) + ") Tj ET";
    objects.push_back("<</Length " + std::to_string(ops.size()) + ">>stream\n" + ops + "\nendstream");
  }
  objects.push_back("<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>");
  WriteText(dir.File("a.pdf"), MakePdf(objects));
  std::string result;
  const TRunResult r = RunWindowProbe("view_probe.sh", dir.Path(), result);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  for (const char* line : {"window 1", "f11 fullscreen 1", "f11 normal 1", "escape normal 1", "ctrl+l on 1", "ctrl+l off 1",
                           "handover 0", "present 1", "present fullscreen 1", "present closed 1", "alive 1",
                           "print dialog 1", "print closed 1", "save question 1", "kept 1", "primary 1", "exit 0"})
    EXPECT_NE(result.find(std::string(line) + "\n"), std::string::npos) << line << " missing in:\n" << result << r.Output;
  // The window at each step as the user saw it: the document, full screen, the presentation
  // on page 3, the print dialog, the save question and the split view.
  for (const char* shot : {"document", "fullscreen", "present", "print", "savequestion", "split"})
    ExpectShotLikeReference(result, dir.Path(), shot, std::string("view_") + shot);
}

}  // namespace zefPDFApp_ViewX11_test
