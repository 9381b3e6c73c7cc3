/*
 * Checks the print preflight at three levels: the wording of its report, its run on an open
 * document, and the "--preflight" command with its targets and exit codes. The documents are
 * one-page PDFs that differ only in their page content. The last test feeds broken content to the
 * command and a broken profile to "--pdfx", which must end with a report or an error message and
 * not with a crash.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.Prepress.h"
#include "pdf/core/zefPdf.Document.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_Cli_Preflight_test {

using namespace zef::test;

namespace {

std::string Stream(const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One page with a trim box; an RGB fill when asked, and four 10 × 10 images at 72 dpi.
std::string OnePage(const std::string& content) {
  // The image is present in every file but is painted only when the content calls "/Im Do". Its 10
  // × 10 grey pixels of 8 bits match the /Length of 100.
  return MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /TrimBox [0 0 200 200] /BleedBox [0 0 200 "
                  "200] /Resources << /XObject << /Im 5 0 R >> >> /Contents 4 0 R >>",
                  Stream(content),
                  "<< /Type /XObject /Subtype /Image /Width 10 /Height 10 /ColorSpace /DeviceGray "
                  "/BitsPerComponent 8 /Length 100 >>\nstream\n" +
                      std::string(100, '\0') + "\nendstream"});
}

}  // namespace

TEST(PrepressCommands, VersionChoicesAndReport) {
  const std::vector<std::string> choices = ZpXVersionChoices();
  // The loop below reads one expected value per choice, so a longer list must stop the test here.
  ASSERT_EQ(choices.size(), 7u);
  const TpdfXVersion expected[] = {pxX1a, pxX3, pxX4, pxX6, pxVT1, pxE1, pxNone};
  for (size_t i = 0; i < choices.size(); ++i) EXPECT_EQ(ZpXVersionOf(choices[i]), expected[i]) << choices[i];
  EXPECT_EQ(ZpXVersionOf("PDF/X-4p"), pxX4);

  EXPECT_EQ(ZpPreflightReport(pxX4, {}), "PDF/X-4: 0 Fehler, 0 Warnungen.");
  // Issues are printed in the order given, and the heading counts only errors and warnings, so the
  // hint is left out of it. Page -1 prints no page and index 2 prints "Seite 3". A count of 2 adds
  // "(2×)" while 1 adds nothing, and the last field decides on "behebbar".
  EXPECT_EQ(ZpPreflightReport(pxNone, {{psInfo, "OI.MISSING", -1, 1, "Keine.", true},
                                       {psError, "IMG.DPI", 2, 2, "Text", true},
                                       {psWarning, "LINE.HAIR", 0, 1, "Dünn.", false}}),
            "Allgemeine Druckprüfung: 1 Fehler, 1 Warnungen.\n"
            "Hinweis [OI.MISSING] Keine. – behebbar\n"
            "FEHLER [IMG.DPI] Seite 3: Text (2×) – behebbar\n"
            "Warnung [LINE.HAIR] Seite 1: Dünn.");
}

// The preflight works on a reparsed copy: the open document stays as it is.
TEST(PrepressCommands, ZpPreflightLeavesTheDocument) {
  TzpDocument doc;
  // The content sets an RGB colour but fills nothing with it, and the colour finding is expected
  // all the same. The image is stretched to 100 points: 10 pixels over 100/72 inch make 7.2 dpi,
  // reported as 7.
  doc.LoadPdf("a.pdf", ToBytes(OnePage("1 0 0 rg q 100 0 0 100 0 0 cm /Im Do Q")), "");
  const int32_t version = doc.Version();
  const std::string report = ZpPreflight(&doc, pxX4, 300, 150);
  // Both are checked, the version number and the modified flag, as either would show that the run
  // touched the open document.
  EXPECT_EQ(doc.Version(), version);
  EXPECT_FALSE(doc.Modified());
  EXPECT_NE(report.find("FEHLER [COLOR.RGB] Seite 1: Text/Grafik: geräteabhängiges RGB"), std::string::npos) << report;
  EXPECT_NE(report.find("Warnung [IMG.DPI] Seite 1: Bild mit nur 7 dpi (empfohlen ab 150 dpi)."), std::string::npos)
      << report;
  // Resolution 0 switches the image test off.
  EXPECT_EQ(ZpPreflight(&doc, pxX4, 300, 0).find("IMG.DPI"), std::string::npos);
}

TEST(CliPreflight, TargetsAndExitCodes) {
  TTempDir dir;
  WriteText(dir.File("rgb.pdf"), OnePage("1 0 0 rg 0 0 10 10 re f"));
  WriteText(dir.File("cmyk.pdf"), OnePage("0 0 0 1 k 0 0 10 10 re f"));
  // Errors alone decide the exit code: the "druck" row for rgb.pdf has one warning and still
  // expects 0. Targets are accepted in capitals and in short forms such as "vt" and "e". A first
  // line ending in "PDF/X-4: " leaves the counts open.
  struct {
    std::vector<std::string> Args;
    int Exit;
    std::string FirstLine;
  } cases[] = {
      // No target and an unknown one mean PDF/X-4.
      {{"rgb.pdf"}, 1, "PDF/X-4: "},
      {{"rgb.pdf", "quatsch"}, 1, "PDF/X-4: "},
      {{"rgb.pdf", "X1A"}, 1, "PDF/X-1a:2003: "},
      {{"rgb.pdf", "vt"}, 1, "PDF/VT-1: "},
      {{"rgb.pdf", "e"}, 1, "PDF/E-1: 3 Fehler, 2 Warnungen."},
      {{"rgb.pdf", "druck"}, 0, "Allgemeine Druckprüfung: 0 Fehler, 1 Warnungen."},
      {{"cmyk.pdf", "druck"}, 0, "Allgemeine Druckprüfung: 0 Fehler, 0 Warnungen."},
      {{"missing.pdf"}, 1, "Fehler: "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {ProgramPath(), "--preflight", dir.File(c.Args[0])};
    // Added only when the row has a target, so that the first row really runs without one.
    if (c.Args.size() > 1) argv.push_back(c.Args[1]);
    TRunResult r = RunProgram(argv);
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Output;
    EXPECT_TRUE(r.Output.starts_with(c.FirstLine)) << r.Output;
  }
}

// Hostile inputs: content that does not parse is reported, not fatal; a profile of garbage
// stops --pdfx before anything is written.
TEST(CliPreflight, HostileContentAndProfile) {
  TTempDir dir;
  // Arrays, a dictionary and strings are opened and not closed, and /F9 is not in the resources.
  WriteText(dir.File("kaputt.pdf"), OnePage("q 1 0 0 rg [[[ <</Gift (( BT /F9 Tf ] Tj 0 0 10 10 re f <ab"));
  TRunResult r = RunProgram({ProgramPath(), "--preflight", dir.File("kaputt.pdf")});
  // Which verdict such a page gets is left open; the command has to end by itself and print its
  // usual heading.
  EXPECT_TRUE(r.ExitCode == 0 || r.ExitCode == 1) << r.Output;
  EXPECT_TRUE(r.Output.starts_with("PDF/X-4: ")) << r.Output;

  // The page is plain CMYK and the target valid, so the message checked below can only come from
  // the profile.
  WriteText(dir.File("cmyk.pdf"), OnePage("0 0 0 1 k 0 0 10 10 re f"));
  WriteText(dir.File("kaputt.icc"), std::string(512, '\x7f'));
  r = RunProgram({ProgramPath(), "--pdfx", dir.File("cmyk.pdf"), dir.File("x.pdf"), "x4", dir.File("kaputt.icc")});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_NE(r.Output.find("Das ICC-Profil ist nicht lesbar."), std::string::npos) << r.Output;
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.pdf")));
}

}  // namespace zefPDFApp_Cli_Preflight_test
