// Filling a form and saving it in the main window under Xvfb with openbox, as a user does with
// mouse and keyboard (the probe program drives the window with xdotool and prints what it found).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/TestPaths.h"
#include "tests/common/TestSupport.h"
#include "tests/platform/fmx/X11ProbeSupport.h"

namespace zefPDFApp_FormFillX11_test {

using namespace zef::test;

struct TCase {
  const char* Name;  // the probe's case
  std::vector<std::string> Lines;
};

// Each case names the lines its probe must print:
// - caret: one click into "Jérôme Lefèvre" at 253 % with the field's start scrolled off the view,
//   then "Z": the key goes in where the click landed (the click used to select the whole value,
//   so the key replaced it).
// - tabs: ten fields filled by keyboard alone after the first click, Shift+Tab back to type over
//   the ninth, Return, Ctrl+S: every value in its field, and qpdf and MuPDF read them all from
//   the saved file (Tab closed the editor and the next keys went nowhere).
// - unchanged: a click into a filled field and Return leave the document unmodified (quitting
//   asked to save a file the user had not touched).
// - disk: a file another program wrote after opening is not overwritten without a question;
//   cancelling keeps its bytes, overwriting on request writes this window's copy, and the next
//   save over the window's own file asks nothing.
TEST(FormFillX11, FillAndSaveAsAUserDoes) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xprop", "qpdf", "mutool");
  const TCase cases[] = {
      {"caret",
       {"field start scrolled out 1", "editor has the keys 1", "nothing selected 1", "key inserted, value kept 1",
        "inserted at the click 1"}},
      {"tabs",
       {"first field has the keys 1", "values in their fields 10 of 10", "saved without a question 1",
        "qpdf reads 10 values 1", "mutool shows 10 values 1", "qpdf check 1"}},
      {"unchanged", {"editor has the keys 1", "editor closed 1", "document unmodified 1", "value kept 1"}},
      {"disk",
       {"asked before overwriting 1", "cancel keeps their file 1", "still modified 1", "asked again 1",
        "overwritten on request 1", "file holds this window's value 1", "own file saved without a question 1"}},
  };
  for (const TCase& c : cases) {
    const TProbeRun r = RunProbeUnderOpenbox(std::string(ZEF_BINARY_DIR) + "/tests/zefpdf_form_fill_probe", c.Name);
    EXPECT_EQ(r.Run.ExitCode, 0) << c.Name << "\n" << r.Run.Output;
    for (const std::string& line : c.Lines)
      EXPECT_NE(r.Output.find(line + "\n"), std::string::npos) << c.Name << ": " << line << " missing in:\n" << r.Output;
    EXPECT_NE(r.Output.find("rc=0"), std::string::npos) << c.Name << "\n" << r.Output;
  }
}

}  // namespace zefPDFApp_FormFillX11_test
