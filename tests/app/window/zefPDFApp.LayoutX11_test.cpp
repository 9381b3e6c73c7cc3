// The real program under Xvfb with openbox, driven by xdotool: a header typed into the header and
// footer dialog reaches the saved file, undo takes it out of the next save and redo brings it back.
#include <gtest/gtest.h>

#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_LayoutX11_test {

using namespace zef::test;

TEST(LayoutX11, HeaderUndoRedoSave) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "pdftotext");
  TTempDir dir;
  WriteText(dir.File("p.pdf"),
            MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                     "<</Type /Page /Parent 2 0 R /MediaBox [0 0 400 400]>>"}));
  std::string result;
  const TRunResult r = RunWindowProbe("layout_probe.sh", dir.Path(), result);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  for (const char* line : {"window 1", "dialog 1", "header 1", "undo 1", "redo 1", "exit 0"})
    EXPECT_NE(result.find(line), std::string::npos) << line << " missing in:\n" << result << r.Output;
}

}  // namespace zefPDFApp_LayoutX11_test
