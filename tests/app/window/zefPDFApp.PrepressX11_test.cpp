// The real program under Xvfb with openbox, driven by xdotool: the print boxes command asks for
// the bleed, takes "2,5" as 2.5 mm and the saved file carries the bleed box.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/common/TestPaths.h"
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
  const std::string out = dir.File("probe.txt");
  setenv("ZEF_PROBE", ZEF_SOURCE_DIR "/tests/app/prepress_probe.sh", 1);
  setenv("ZEF_PROBE_ARGS", (std::string(ZEF_PROGRAM) + " " + dir.Path()).c_str(), 1);
  setenv("ZEF_PROBE_OUT", out.c_str(), 1);
  const TRunResult r = RunProgram(
      {"xvfb-run", "-a", "-s", "-screen 0 1280x800x24 -nolisten tcp", "openbox", "--sm-disable", "--startup",
       "sh -c 'sh \"$ZEF_PROBE\" $ZEF_PROBE_ARGS > \"$ZEF_PROBE_OUT\" 2>&1; openbox --exit'"});
  unsetenv("ZEF_PROBE");
  unsetenv("ZEF_PROBE_ARGS");
  unsetenv("ZEF_PROBE_OUT");
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  const std::string result = FileExists(out) ? ReadText(out) : std::string();
  for (const char* line : {"window 1", "dialog 1", "message 1", "saved 1", "exit 0"})
    EXPECT_NE(result.find(line), std::string::npos) << line << " missing in:\n" << result << r.Output;
  const TRunResult box = QpdfJsonQuery(dir.File("p.pdf"),
                                       "b = get(get(cat['/Pages'])['/Kids'][0])['/BleedBox']\n"
                                       "print(round(50 - b[0], 3))");
  EXPECT_EQ(box.Output, "7.087\n") << result;
}

}  // namespace zefPDFApp_PrepressX11_test
