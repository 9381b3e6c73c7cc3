// The main window and the capture window under Xvfb with openbox, read as the user sees them:
// what the presentation shows, which controls lie inside the window, the text of every message
// box and question that comes up, and what was written to the disk (the probe program drives the
// windows with xdotool and prints what it found).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/TestPaths.h"
#include "tests/common/TestSupport.h"
#include "tests/platform/fmx/X11ProbeSupport.h"

namespace zefPDFApp_WindowPointsX11_test {

using namespace zef::test;

struct TCase {
  const char* Name;    // the probe's case
  const char* Screen;  // Xvfb's screen
  std::vector<std::string> Lines;
};

// Each case names the lines its probe must print:
// - present: started on page 2, the presentation shows page 2 whole and nothing of its
//   neighbours (it used to show the bottom of page 1); each arrow key moves a whole page.
// - narrow: on a 640 × 480 screen, maximised, the bar under the ribbon keeps its page buttons,
//   the page box and the zoom box inside the window (it was cut after "/ 3"), and the last-page
//   button works when clicked.
// - capture: in French at the window's least width nothing lies beyond the window's edges or
//   its holder's, every button is as wide as its caption (the top row of buttons used to pass
//   the left edge), and the date fields show the French pattern.
// - pdfa: "PDF/A erzeugen" says the full path it wrote, and a second run writes beside the first
//   copy instead of over it; the PDF/A copy of the file page asks where in the save dialog, asks
//   before replacing the file typed there, and leaves it as it was when the answer is no.
// - small: tabs of two files named alike tell their folders apart; Ctrl+, opens the options;
//   a language chosen there asks to restart, and the restarted window has both tabs back.
// - signed: in English the status bar of a file with one signature says so in words, not as
//   "1 signatures".
// - field: one click on a text field at 173 % gives its editor the keys (they went nowhere, and
//   Return closed the field empty), and the editor writes as large as the page shows the field.
// - fit: on a 1366 × 768 screen the help window and a floating panel asked for beyond the bottom
//   edge come up inside the work area (the help window's title bar was above the top edge).
TEST(WindowPointsX11, WhatTheUserSees) {
  ZEF_REQUIRE_TOOLS("xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "xprop", "wmctrl");
  const TCase cases[] = {
      {"present",
       "1280x800x24",
       {"full screen 1", "page 2 whole 1", "right page 3 whole 1", "right stays on page 3 1", "left page 2 whole 1",
        "left page 1 whole 1", "page down page 2 whole 1", "closed 1"}},
      {"narrow", "640x480x24", {"maximized 1", "bar controls inside 8 of 8", "last page clicked 1"}},
      {"capture", "1280x800x24", {"language fr", "laid out whole 1", "date pattern translated 1"}},
      {"pdfa",
       "1280x800x24",
       {"message names brief_pdfa.pdf 1", "written brief_pdfa.pdf 1", "message names brief_pdfa_2.pdf 1",
        "written brief_pdfa_2.pdf 1", "save dialog 1", "asked before replacing 1", "existing kept 1"}},
      {"small", "1280x800x24", {"tabs told apart 1", "options 1", "restart asked 1", "restarted 1", "tabs back 1"}},
      {"signed", "1280x800x24", {"one signature in words 1"}},
      {"chat", "1280x800x24", {"chat shown 1", "typed text in the question box 1"}},
      {"field",
       "1280x800x24",
       {"editor opened 1", "editor focused at the first click 1", "editor text as large as the page's 1",
        "typed into the field 1", "return keeps the typed value 1"}},
      {"fit", "1366x768x24", {"help inside the work area 1", "panel inside the work area 1"}},
      {"unreadable",
       "1280x800x24",
       {"en one error box naming the file 1", "en no crash report 1", "en no tab 1", "fr one error box naming the file 1",
        "fr no crash report 1", "fr no tab 1"}},
  };
  for (const TCase& c : cases) {
    const TProbeRun r =
        RunProbeUnderOpenbox(std::string(ZEF_BINARY_DIR) + "/tests/zefpdf_window_points_probe", c.Name, c.Screen);
    EXPECT_EQ(r.Run.ExitCode, 0) << c.Name << "\n" << r.Run.Output;
    for (const std::string& line : c.Lines)
      EXPECT_NE(r.Output.find(line + "\n"), std::string::npos) << c.Name << ": " << line << " missing in:\n" << r.Output;
    EXPECT_NE(r.Output.find("rc=0"), std::string::npos) << c.Name << "\n" << r.Output;
  }
}

}  // namespace zefPDFApp_WindowPointsX11_test
