// The real program under Xvfb with openbox, driven by xdotool as a new user would: Ctrl+P,
// the dialog active by itself, Tab to the copies and two typed, two pages a sheet, "Drucken";
// the job reaches a CUPS PDF printer.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/common/CupsTestServer.h"
#include "tests/common/TestPaths.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_PrintX11_test {
using namespace zef::test;

TEST(PrintX11, CtrlPPrintsTwoUpCopies) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "cupsd", "lpadmin", "lp", "ipptool", "pdfinfo");
  ZEF_REQUIRE_FILES("/usr/lib/cups/backend/cups-pdf", "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
  ZEF_REQUIRE(::geteuid() == 0, "root (cupsd with the cups-pdf backend)");
  TCupsTestServer cups;
  ASSERT_EQ(cups.Error(), "");
  const std::string q = cups.AddPdfQueue("Fenster", false);
  cups.SetDefault(q);
  TTempDir dir;
  std::vector<std::string> objs = {"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3>>"};
  for (int i = 0; i < 3; ++i) objs.push_back("<</Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89]>>");
  WriteText(dir.File("a.pdf"), MakePdf(objs));
  std::string result;
  const TRunResult r = RunWindowProbe("print_probe.sh", dir.Path() + " " + cups.OutFolder(q), result, "1280x900x24");
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  for (const char* line : {"window 1", "dialog 1", "dialog active 1", "printed 1", "exit 0"})
    EXPECT_NE(result.find(line), std::string::npos) << line << " missing in:\n" << result << r.Output;
  ASSERT_TRUE(cups.WaitJobsDone());
  const auto files = cups.OutFiles(q);
  ASSERT_EQ(files.size(), 1u) << result;
  const std::string info = RunProgram({"pdfinfo", files[0]}).Output;
  // Three pages two a sheet give two sheets, twice: the copies the user typed.
  const size_t at = info.find("Pages:");
  ASSERT_NE(at, std::string::npos) << info;
  const int pages = std::atoi(info.c_str() + at + 6);
  EXPECT_EQ(pages, 4) << info;
  EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
}

// A queue that refuses jobs: "Drucken" brings the message of the failed job, not the report form
// of an unexpected error; after Return the window prints again as before, and nothing reached
// the crash log.
TEST(PrintX11, RefusingQueueShowsTheMessageAndTheWindowGoesOn) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "cupsd", "lpadmin", "cupsreject", "lp");
  ZEF_REQUIRE_FILES("/usr/lib/cups/backend/cups-pdf", "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
  ZEF_REQUIRE(::geteuid() == 0, "root (cupsd with the cups-pdf backend)");
  TCupsTestServer cups;
  ASSERT_EQ(cups.Error(), "");
  const std::string q = cups.AddPdfQueue("Abweisend", false);
  cups.SetDefault(q);
  cups.Reject(q);
  TTempDir dir;
  WriteText(dir.File("a.pdf"), MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                                        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89]>>"}));
  std::string result;
  const TRunResult r = RunWindowProbe("print_reject_probe.sh", dir.Path(), result, "1280x900x24");
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  for (const char* line : {"window 1", "dialog 1", "message 1", "dialog 2", "exit 0", "crash log none"})
    EXPECT_NE(result.find(line), std::string::npos) << line << " missing in:\n" << result << r.Output;
  EXPECT_EQ(result.find("crash form shown"), std::string::npos) << result;
  EXPECT_TRUE(cups.OutFiles(q).empty());
}

}  // namespace zefPDFApp_PrintX11_test
