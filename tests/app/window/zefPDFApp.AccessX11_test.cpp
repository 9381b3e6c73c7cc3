// The real program under Xvfb with openbox, driven by xdotool: the PDF/A command as a user
// runs it from the start, answering its questions with the keyboard.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "tests/common/TestPaths.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

TEST(AccessX11, PdfACopyFromTheKeyboard) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "qpdf", "pdfinfo");
  TTempDir dir;
  const std::string c = "BT /F1 12 Tf 72 700 Td (Archiv) Tj ET";
  WriteText(dir.File("a.pdf"),
            MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                     "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources <</Font <</F1 5 0 R>>>> "
                     "/Contents 4 0 R>>",
                     "<</Length " + std::to_string(c.size()) + ">>\nstream\n" + c + "\nendstream",
                     "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>"}));
  std::string result;
  const TRunResult r = RunWindowProbe("pdfa_probe.sh", dir.Path(), result);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  for (const char* line : {"window 1", "variant 1", "report 1", "copy 1", "window 2", "check 2"})
    EXPECT_NE(result.find(line), std::string::npos) << line << " missing in:\n" << result << r.Output;
  size_t exits = 0;
  for (size_t at = result.find("exit 0\n"); at != std::string::npos; at = result.find("exit 0\n", at + 1)) ++exits;
  EXPECT_EQ(exits, 2u) << result;
  // The copy beside the source is PDF/A-3b, the preset variant, by our check and to qpdf.
  const std::string copy = dir.File("a_pdfa.pdf");
  ASSERT_TRUE(FileExists(copy)) << result;
  EXPECT_EQ(RunProgram({"qpdf", "--check", copy}).ExitCode, 0);
  const TRunResult meta = RunProgram({"pdfinfo", "-meta", copy});
  EXPECT_NE(meta.Output.find("pdfaid:part"), std::string::npos) << meta.Output;
  auto written = TpdfDocument::LoadFromFile(copy);
  EXPECT_EQ(PdfAIssuesText(PdfValidateA(written.get(), TpdfAFlavour::Make(3, u'B'))), "");
}
