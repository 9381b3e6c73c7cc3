// The real program under Xvfb with openbox, driven by xdotool as a new user would: full screen
// and back, the presentation with its keys, the print dialog, and a cancelled quit.
#include <gtest/gtest.h>

#include "pdf/core/zefPdf.Document.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_ViewX11_test {

using namespace zef::test;

TEST(ViewX11, FullScreenPresentationPrintDialogAndCancelledQuit) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xprop");
  TTempDir dir;
  auto pdf = TpdfDocument::Create();
  for (int i = 0; i < 3; ++i) pdf->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
  WriteText(dir.File("a.pdf"), ToString(pdf->SaveToBytes()));
  std::string result;
  const TRunResult r = RunWindowProbe("view_probe.sh", dir.Path(), result);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  for (const char* line : {"window 1", "fullscreen 1", "normal 1", "handover 0", "present 1", "present fullscreen 1",
                           "present closed 1", "alive 1", "print dialog 1", "print closed 1", "save question 1",
                           "kept 1", "exit 0"})
    EXPECT_NE(result.find(std::string(line) + "\n"), std::string::npos) << line << " missing in:\n" << result << r.Output;
}

}  // namespace zefPDFApp_ViewX11_test
