// The real program under Xvfb with openbox, driven by xdotool as a new user would: a rectangle
// dragged with the mouse becomes a square annotation, and a double click on it opens its text.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/ToolOracle.h"
#include "tests/common/TestPaths.h"

using namespace zef::test;

TEST(AnnotX11, DraggedRectangleBecomesASquare) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "qpdf");
  TTempDir dir;
  WriteText(dir.File("a.pdf"), MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                                        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]>>"}));
  std::string result;
  const TRunResult r = RunWindowProbe("annot_probe.sh", dir.Path(), result);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  for (const char* line : {"window 1", "window-again 1", "dialog 1"})
    EXPECT_NE(result.find(line), std::string::npos) << line << " missing in:\n" << result << r.Output;
  // Both runs end by Ctrl+Q and the answer to the question, not by the probe's kill.
  size_t exits = 0;
  for (size_t at = result.find("exit 0\n"); at != std::string::npos; at = result.find("exit 0\n", at + 1)) ++exits;
  EXPECT_EQ(exits, 2u) << result;
  const TRunResult annots = QpdfJsonQuery(dir.File("a.pdf"),
                                          "for a in get(get(get(cat['/Pages'])['/Kids'][0]).get('/Annots', [])):\n"
                                          "    a = get(a)\n"
                                          "    w = a['/Rect'][2] - a['/Rect'][0]\n"
                                          "    print(a['/Subtype'], w > 50)");
  EXPECT_EQ(annots.Output, "/Square True\n") << result;
}
