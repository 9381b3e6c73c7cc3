// The real program under Xvfb with openbox, walked with the keyboard as a new user would: opening
// an encrypted file with Ctrl+O and its password, zooming, paging after a tab switch, the
// "Kennwort festlegen" fields by Tab and Shift+Tab, a drop-down left with Escape and Ctrl+Q.
#include <gtest/gtest.h>

#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_KeyboardWalkX11_test {

using namespace zef::test;

// Pages with their number in large type, so that a grab shows which page is up.
std::string NumberedPages(int ACount) {
  std::string kids;
  for (int i = 0; i < ACount; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  std::vector<std::string> objects{"<</Type /Catalog /Pages 2 0 R>>",
                                   "<</Type /Pages /Kids [" + kids + "] /Count " + std::to_string(ACount) + ">>"};
  const int font = 3 + 2 * ACount;
  for (int i = 0; i < ACount; ++i) {
    const std::string ops = "4 w 40 40 515 762 re S BT /F1 300 Tf 210 330 Td (" + std::to_string(i + 1) + ") Tj ET";
    objects.push_back("<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " + std::to_string(4 + 2 * i) +
                      " 0 R /Resources <</Font <</F1 " + std::to_string(font) + " 0 R>>>>>>");
    objects.push_back("<</Length " + std::to_string(ops.size()) + ">>stream\n" + ops + "\nendstream");
  }
  objects.push_back("<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>");
  return MakePdf(objects);
}

TEST(KeyboardWalkX11, OpenPasswordZoomPagePasswordDialogDropDownAndQuit) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xprop", "xwininfo", "wmctrl", "qpdf");
  TTempDir dir;
  WriteText(dir.File("plain.pdf"), NumberedPages(3));
  const TRunResult enc = RunProgram({"qpdf", "--encrypt", "geheim", "eigner", "256", "--", dir.File("plain.pdf"),
                                     dir.File("enc.pdf")});
  ASSERT_EQ(enc.ExitCode, 0) << enc.Output;
  WriteText(dir.File("b.pdf"), NumberedPages(1));
  std::string result;
  const TRunResult r = RunWindowProbe("keyboard_walk_probe.sh", dir.Path(), result, "640x480x24");
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  for (const char* line : {"window 1", "focused at start 1", "maximized 1", "open dialog 1", "password prompt 1", "opened 1",
                           "second file 1", "tab switched 1", "handover 0", "encrypt dialog 1", "confirmed 1",
                           "quit question 1", "save question 1", "exit 0"})
    EXPECT_NE(result.find(std::string(line) + "\n"), std::string::npos) << line << " missing in:\n" << result << r.Output;
  // Saved at the quit, the file opens with the password typed last into both fields, and no
  // longer with the first one or the old one.
  EXPECT_EQ(RunProgram({"qpdf", "--password=neu", "--check", dir.File("enc.pdf")}).ExitCode, 0);
  for (const char* wrong : {"alt", "geheim", "altneu"})
    EXPECT_NE(RunProgram({"qpdf", std::string("--password=") + wrong, "--check", dir.File("enc.pdf")}).ExitCode, 0)
        << wrong;
  // The prompt shows no typed character; the document, its page zoomed in twice and out once,
  // then a screen further down after PageDown; both passwords in dots; the notice that the next save encrypts; the drop-down
  // open and closed again; the save question.
  for (const char* shot :
       {"password", "opened", "zoomin", "zoomout", "pagedown", "encrypt", "encrypted", "dropdown", "closed", "savequestion"})
    ExpectShotLikeReference(result, dir.Path(), shot, std::string("walk_") + shot);
}

}  // namespace zefPDFApp_KeyboardWalkX11_test
