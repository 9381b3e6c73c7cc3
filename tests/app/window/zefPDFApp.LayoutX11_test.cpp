// The real program under Xvfb with openbox, driven by xdotool: a header typed into the header and
// footer dialog reaches the saved file, undo takes it out of the next save and redo brings it back;
// the thumbnail panel's delete command, confirmed, leaves one page of two in the saved file.
#include <gtest/gtest.h>

#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_LayoutX11_test {

using namespace zef::test;

TEST(LayoutX11, HeaderUndoRedoSaveAndPageDelete) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "pdftotext", "pdfinfo");
  TTempDir dir;
  WriteText(dir.File("p.pdf"),
            MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                     "<</Type /Page /Parent 2 0 R /MediaBox [0 0 400 400]>>"}));
  WriteText(dir.File("q.pdf"), MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R 4 0 R] /Count 2>>",
                                        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 400 400]>>",
                                        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 300 300]>>"}));
  std::string result;
  const TRunResult r = RunWindowProbe("layout_probe.sh", dir.Path(), result);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  for (const char* line : {"window 1", "dialog 1", "header 1", "undo 1", "redo 1", "window 2", "question 2", "deleted 2"})
    EXPECT_NE(result.find(line), std::string::npos) << line << " missing in:\n" << result << r.Output;
  size_t exits = 0;
  for (size_t at = result.find("exit 0\n"); at != std::string::npos; at = result.find("exit 0\n", at + 1)) ++exits;
  EXPECT_EQ(exits, 2u) << result;
}

}  // namespace zefPDFApp_LayoutX11_test
