// The real program under Xvfb with openbox, driven by xdotool as a new user would: a paragraph
// clicked with the edit tool is retyped in place and taken by a click outside it.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

TEST(ContentX11, ParagraphRetypedInPlace) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "qpdf", "pdftotext");
  TTempDir dir;
  // A paragraph over the upper two thirds of the page, the lower third empty.
  std::string ops = "BT /F1 20 Tf 24 TL 40 760 Td";
  for (int i = 1; i <= 18; ++i) ops += " (Alter Absatz in Zeile " + std::to_string(i) + " mit etwas Text) '";
  ops += " ET";
  WriteText(dir.File("a.pdf"),
            MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                     "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                     "/Resources <</Font <</F1 5 0 R>>>>>>",
                     "<</Length " + std::to_string(ops.size()) + ">>stream\n" + ops + "\nendstream",
                     "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding>>"}));
  std::string result;
  const TRunResult r = RunWindowProbe("content_probe.sh", dir.Path(), result);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  for (const char* line : {"window 1", "saved 1", "exit 0"})
    EXPECT_NE(result.find(line), std::string::npos) << line << " missing in:\n" << result << r.Output;
  const TRunResult text = RunProgram({"pdftotext", dir.File("a.pdf"), "-"});
  EXPECT_NE(text.Output.find("Neuer Text im Absatz"), std::string::npos) << text.Output << result;
  // The clicked paragraph is replaced (the analysis may keep the first line as a heading).
  EXPECT_EQ(text.Output.find("Zeile 9 mit"), std::string::npos) << text.Output << result;
  const TRunResult check = RunProgram({"qpdf", "--check", dir.File("a.pdf")});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
}
