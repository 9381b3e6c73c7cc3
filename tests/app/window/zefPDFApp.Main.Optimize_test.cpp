// The window's optimise and compare commands with scripted answers.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.Panels.h"
#include "pdf/tools/zefPdf.Optimize.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/zefDockManager.Panel.h"

namespace zefPDFApp_Main_Optimize_test {

using namespace zef::test;

namespace {

// Two pages with the same long uncompressed content: a rewrite makes it smaller.
std::string WordyPdf() {
  // The baselines run from y = 780 down to 780 - 59 * 12 = 72, so all 60 lines stay on the 842
  // point high page.
  std::string content;
  for (int i = 0; i < 60; ++i) content += "BT /F1 9 Tf 20 " + std::to_string(780 - i * 12) + " Td (Zeile " + std::to_string(i) + " des Angebots) Tj ET\n";
  // Length counts the content alone; the line break before endstream is not part of it.
  const std::string stream = "<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream";
  // The strings' positions have to match the references: the page tree is 2, the pages 3 and 4,
  // their contents 5 and 6, the shared resources 7. Passing the stream twice gives two separate
  // but equal objects, which is what duplicate removal needs to find something.
  return MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R 4 0 R] /Count 2>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 5 0 R /Resources 7 0 R>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 6 0 R /Resources 7 0 R>>", stream,
                  stream, "<</Font <</F1 <</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>>>>>"});
}

class MainOptimize : public TMainWindowTest {
 protected:
  // Each test of this fixture starts with angebot.pdf on disk in Dir and open in the window, with
  // D pointing at its document.
  void SetUp() override {
    TMainWindowTest::SetUp();
    D = OpenFile(Dir.File("angebot.pdf"), WordyPdf());
  }
  // Tries the panels text_60 down to text_1 and returns the text of the first that holds a
  // TzpTextPanel, so the highest number wins. The result is empty if none matches, and a panel
  // numbered above 60 would not be found.
  std::string LastReport() {
    for (int n = 60; n > 0; --n)
      if (TzefDockPanel* p = F->Dock()->FindPanel("text_" + std::to_string(n)))
        if (auto* t = dynamic_cast<TzpTextPanel*>(p->Content())) return t->Text();
    return {};
  }
  TTempDir Dir;
  TzpDocument* D = nullptr;
};

}  // namespace

TEST(OptimizeDialog, RowsAndSizes) {
  // Each row pairs the dialog's wording with the expected numbers; the choice not to downscale has
  // no number in it and must give 0 dpi.
  struct TCase {
    std::string Dpi, Quality;
    int32_t ImageDpi, JpegQuality;
  } cases[] = {{ZpTr("Nicht verkleinern"), ZpTr("Hoch"), 0, 90},
               {"150", ZpTr("Mittel"), 150, 75},
               {"72", ZpTr("Niedrig (kleinste Datei)"), 72, 50}};
  for (const TCase& c : cases) {
    const TpdfOptimizeOptions o = ZpOptimizeOptionsOf(c.Dpi, c.Quality, false);
    EXPECT_EQ(o.ImageDpi, c.ImageDpi) << c.Dpi;
    EXPECT_EQ(o.JpegQuality, c.JpegQuality) << c.Quality;
    EXPECT_TRUE(o.Dedupe);
    EXPECT_FALSE(o.RemoveMetadata);
  }
  EXPECT_TRUE(ZpOptimizeOptionsOf("150", ZpTr("Mittel"), true).RemoveMetadata);
  // Whole kilobytes rounded down, but at least 1: 5000 / 1024 gives 4, while 0 and 1023 bytes both
  // show 1.
  const std::pair<int64_t, int64_t> sizes[] = {{0, 1}, {1023, 1}, {1024, 1}, {2047, 1}, {5000, 4}, {1 << 20, 1024}};
  for (const auto& [bytes, kb] : sizes) EXPECT_EQ(ZpShownKb(bytes), kb) << bytes;
}

// A smaller, sound copy in a new file; linearised on request; a cancelled save writes nothing.
TEST_F(MainOptimize, OptimiseWritesASmallerCopy) {
  ZEF_REQUIRE_TOOLS("qpdf");
  const auto before = std::filesystem::file_size(Dir.File("angebot.pdf"));
  // The answers are queued before the command runs, in dialog order: first the options, where an
  // empty list keeps the presets, then the target file.
  ZpScriptAnswer({});
  ZpScriptAnswer({Dir.File("klein.pdf")});
  F->ExecuteCommand("doc.optimize");
  ASSERT_TRUE(std::filesystem::exists(Dir.File("klein.pdf")));
  EXPECT_LT(std::filesystem::file_size(Dir.File("klein.pdf")), before);
  // Searching backwards from position 0 can only match at the start, so 0 means the message begins
  // with this text; the line break requires a further line after it.
  EXPECT_EQ(LastMessage().rfind("Info: " + ZpTrFmt("Gespeichert: %s", {Dir.File("klein.pdf")}) + "\n", 0), 0u)
      << LastMessage();
  // Plain division is enough for the old size: two streams of 60 lines with about 50 bytes each
  // lie well above 1024 bytes, where the minimum of 1 plays no part.
  EXPECT_NE(LastMessage().find(ZpTrFmt("Größe: %d KB → %d KB", {static_cast<int64_t>(before / 1024),
                                                                  ZpShownKb(std::filesystem::file_size(Dir.File("klein.pdf")))})),
            std::string::npos)
      << LastMessage();
  const TRunResult check = RunProgram({"qpdf", "--check", Dir.File("klein.pdf")});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  EXPECT_FALSE(D->Modified());
  EXPECT_EQ(F->TabCount(), 1);

  // The last answer asks for the linearised file that qpdf checks below.
  ZpScriptAnswer({"150", ZpTr("Mittel"), ZpTr("Nein"), ZpTr("Ja")});
  ZpScriptAnswer({Dir.File("web.pdf")});
  F->ExecuteCommand("doc.optimize");
  const TRunResult lin = RunProgram({"qpdf", "--check-linearization", Dir.File("web.pdf")});
  EXPECT_EQ(lin.ExitCode, 0) << lin.Output;

  // The options are accepted here and only the file dialog is cancelled.
  ZpScriptAnswer({});
  ZpScriptCancel();
  F->ExecuteCommand("doc.optimize");
  EXPECT_FALSE(std::filesystem::exists(Dir.File("angebot_optimiert.pdf")));
}

// The same file against itself: a report tab and the summary without differences.
TEST_F(MainOptimize, CompareOpensTheReportAndTheSummary) {
  ZEF_REQUIRE_TOOLS("pdfinfo");
  const int32_t tabs = F->TabCount();
  ZpScriptAnswer({Dir.File("angebot.pdf")});
  F->ExecuteCommand("doc.compare");
  FlushQueued();
  EXPECT_EQ(F->TabCount(), tabs + 1);
  // The report has become the active tab, while D still refers to the compared document and
  // supplies the title's second half.
  EXPECT_EQ(F->ActiveTab()->Doc->Title(), ZpTr("Vergleich") + " – " + D->Title());
  EXPECT_EQ(LastReport().rfind("Keine Unterschiede", 0), 0u) << LastReport();
  WriteText(Dir.File("bericht.pdf"), ToString(F->ActiveTab()->Doc->SaveToBytes()));
  EXPECT_EQ(RunProgram({"pdfinfo", Dir.File("bericht.pdf")}).ExitCode, 0);

  // An older version that is no PDF opens nothing.
  WriteText(Dir.File("kaputt.pdf"), "kein PDF");
  ZpScriptAnswer({Dir.File("kaputt.pdf")});
  EXPECT_ANY_THROW(F->ExecuteCommand("doc.compare"));
  // The count still includes the first comparison's report, so the failed one added no tab.
  EXPECT_EQ(F->TabCount(), tabs + 1);
}

}  // namespace zefPDFApp_Main_Optimize_test
