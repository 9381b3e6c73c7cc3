/*
 * Turns text into outlines, by "--pfade" and by the function on an open document, and checks that
 * the text is gone while the page looks the same. The table test compares the whole printed report
 * and looks for leftover text with pdftotext. The next converts one page of two and extracts the
 * text of both. The last renders a large line before and after the conversion with pdftoppm and
 * compares the pixels.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.Prepress.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/text/zefPdf.Text.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_Cli_Pfade_test {

using namespace zef::test;

namespace {

std::string Stream(const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Two pages; with text, page 1 says "Seite 1" and page 2 "Seite 2" in Helvetica.
std::string TwoPages(bool text) {
  // Both pages share the resources in object 5 and, through them, the font in object 8. The font
  // is listed even when no text uses it, which is why the report for empty.pdf still counts one
  // font removed.
  return MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 5 0 R /Contents 6 0 R >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 5 0 R /Contents 7 0 R >>",
                  "<< /Font << /F1 8 0 R >> >>",
                  Stream(text ? "BT /F1 12 Tf 20 100 Td (Seite 1) Tj ET" : "0 0 10 10 re f"),
                  Stream(text ? "BT /F1 12 Tf 20 100 Td (Seite 2) Tj ET" : ""),
                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

}  // namespace

TEST(CliPfade, Table) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdftotext");
  ZEF_REQUIRE_FILES("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  TTempDir dir;
  WriteText(dir.File("text.pdf"), TwoPages(true));
  WriteText(dir.File("empty.pdf"), TwoPages(false));
  // "Seite 1" has six characters with an outline and so has "Seite 2", which makes the twelve.
  // Each case has an output name of its own, so a file left by an earlier case cannot disturb the
  // check that a failed run writes nothing.
  struct {
    std::vector<std::string> Args;
    int Exit;
    std::vector<std::string> Lines;  // after "geschrieben: ..." (or the only line on failure)
  } cases[] = {
      // Twelve outlines: the spaces have none.
      {{"text.pdf", "out1.pdf"},
       0,
       {"12 Zeichen auf 2 von 2 Seiten in Pfade umgewandelt.",
        "12 Zeichen nicht eingebetteter Schriften mit der Ersatzschrift der Anzeige.",
        "1 Schriften aus dem Dokument entfernt.",
        "Schrift „Helvetica“ ist nicht eingebettet: Umrisse aus der Ersatzschrift wie in der Anzeige."}},
      {{"empty.pdf", "out2.pdf"},
       0,
       {"Das Dokument enthält keinen Text, der umgewandelt werden kann.", "1 Schriften aus dem Dokument entfernt."}},
      {{"missing.pdf", "out3.pdf"}, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args[0]);
    const std::string out = dir.File(c.Args[1]);
    TRunResult r = RunProgram({ProgramPath(), "--pfade", dir.File(c.Args[0]), out});
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Output;
    if (c.Exit != 0) {
      // Searching backwards from position 0 can only match at the very start, so this tests a
      // prefix.
      EXPECT_EQ(r.Output.rfind("Fehler: ", 0), 0u) << r.Output;
      EXPECT_FALSE(std::filesystem::exists(out));
      continue;
    }
    std::string expect = "geschrieben: " + out + "\n";
    for (const auto& l : c.Lines) expect += l + "\n";
    // The whole output is compared, so an additional or reordered line fails as well.
    EXPECT_EQ(r.Output, expect);
    EXPECT_EQ(RunProgram({"qpdf", "--check", out}).ExitCode, 0);
    // pdftotext ends every page with a form feed even if it finds no text, hence the Trim.
    EXPECT_EQ(Trim(RunProgram({"pdftotext", out, "-"}).Output), "");
  }
}

// Converting one page leaves the other as it was.
TEST(CliPfade, ChosenPageOnly) {
  ZEF_REQUIRE_FILES("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  TzpDocument doc;
  doc.LoadPdf("t.pdf", ToBytes(TwoPages(true)), "");
  // Pages count from 0 here, and the report's "1 von 1" counts the chosen pages, not the two in
  // the document.
  const std::string report = ZpConvertTextToPaths(&doc, {0});
  // The space has no outline.
  EXPECT_EQ(report.substr(0, report.find('\n')), "6 Zeichen auf 1 von 1 Seiten in Pfade umgewandelt.");
  EXPECT_TRUE(doc.Modified());
  TpdfTextExtractor x(doc.Pdf());
  EXPECT_EQ(Trim(x.PageText(doc.Pdf()->GetPage(0))), "");
  EXPECT_NE(x.PageText(doc.Pdf()->GetPage(1)).find("Seite 2"), std::string::npos);
}

// Poppler sees the outlines where it saw the text: the dark pixels of both renderings of a
// large line mostly coincide.
TEST(CliPfade, OutlinesLookLikeTheText) {
  ZEF_REQUIRE_TOOLS("pdftoppm");
  ZEF_REQUIRE_FILES("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  TTempDir dir;
  WriteText(dir.File("gross.pdf"),
            MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 100] /Resources << /Font << /F1 5 0 R >> >> "
                     "/Contents 4 0 R >>",
                     Stream("BT /F1 48 Tf 10 30 Td (Druckbogen) Tj ET"),
                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
  ASSERT_EQ(RunProgram({ProgramPath(), "--pfade", dir.File("gross.pdf"), dir.File("pfade.pdf")}).ExitCode, 0);
  // Dark pixels (below half grey) of a greyscale rendering at 72 dpi.
  const auto dark = [&](const std::string& APdf) {
    // With -singlefile pdftoppm adds only the extension: gross.pdf becomes gross.pgm.
    const std::string prefix = dir.File(std::filesystem::path(APdf).stem().string());
    EXPECT_EQ(RunProgram({"pdftoppm", "-gray", "-r", "72", "-singlefile", APdf, prefix}).ExitCode, 0);
    const std::string pgm = ReadText(prefix + ".pgm");
    // "P5\n400 100\n255\n" and the pixels.
    size_t at = 0;
    // The position still moves on after the third line feed is counted, so it ends on the first
    // pixel. For the header above that is byte 15.
    for (int lines = 0; lines < 3 && at < pgm.size(); ++at)
      if (pgm[at] == '\n') ++lines;
    std::vector<bool> out;
    // Without the cast a light pixel such as 200 would be negative where char is signed, and would
    // count as dark.
    for (size_t i = at; i < pgm.size(); ++i) out.push_back(static_cast<uint8_t>(pgm[i]) < 128);
    return out;
  };
  const std::vector<bool> before = dark(dir.File("gross.pdf")), after = dark(dir.File("pfade.pdf"));
  // At 72 dpi one point is one pixel, so the 400 × 100 page gives 40000 values. Equal sizes are
  // needed before the loop indexes both.
  ASSERT_EQ(before.size(), 400u * 100u);
  ASSERT_EQ(after.size(), before.size());
  size_t inked = 0, differ = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    inked += before[i];
    differ += before[i] != after[i];
  }
  // Enough dark pixels must exist for the ratio below to mean something.
  EXPECT_GT(inked, 2000u);
  // The limit is relative to the dark pixels before: with 2001 of them 300 may differ, 301 may
  // not. Lost text would make both numbers equal and fail.
  EXPECT_LT(static_cast<double>(differ), 0.15 * static_cast<double>(inked)) << differ << " of " << inked;
}

}  // namespace zefPDFApp_Cli_Pfade_test
