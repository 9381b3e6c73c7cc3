// The real program under Xvfb with openbox, driven by xdotool: the print boxes command asks for
// the bleed, takes "2,5" as 2.5 mm and the saved file carries the bleed box.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/common/TestPaths.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/ToolOracle.h"

namespace zefPDFApp_PrepressX11_test {

using namespace zef::test;

TEST(PrepressX11, BleedTypedWithACommaIsSaved) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "qpdf");
  TTempDir dir;
  WriteText(dir.File("p.pdf"),
            MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                     "<</Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /TrimBox [50 50 350 350]>>"}));
  std::string result;
  const TRunResult r = RunWindowProbe("prepress_probe.sh", dir.Path(), result);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  for (const char* line : {"window 1", "dialog 1", "message 1", "saved 1", "exit 0"})
    EXPECT_NE(result.find(line), std::string::npos) << line << " missing in:\n" << result << r.Output;
  const TRunResult box = QpdfJsonQuery(dir.File("p.pdf"),
                                       "b = get(get(cat['/Pages'])['/Kids'][0])['/BleedBox']\n"
                                       "print(round(50 - b[0], 3))");
  EXPECT_EQ(box.Output, "7.087\n") << result;
}

}  // namespace zefPDFApp_PrepressX11_test
