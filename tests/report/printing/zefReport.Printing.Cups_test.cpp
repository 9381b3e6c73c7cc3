// The CUPS backend against a private cupsd with cups-pdf queues: printers, trays and
// capabilities as CUPS reports them, jobs as CUPS received them (ipptool) and their output
// (pdfinfo, pdftotext).
#include "report/printing/zefReport.Printing.Cups.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/common/CupsTestServer.h"
#include "tests/common/TestSupport.h"

namespace {

using zef::test::RunProgram;
using zef::test::TCupsTestServer;

// This expands to several statements without a final semicolon, so use it as a statement of its
// own at the start of a test and never as the body of an if without braces.
#define ZEF_REQUIRE_CUPS()                                                                           \
  ZEF_REQUIRE_TOOLS("cupsd", "lpadmin", "lp", "lpstat", "lpoptions", "cupsreject", "ipptool", "pdfinfo", \
                    "pdftotext");                                                                    \
  ZEF_REQUIRE_FILES("/usr/lib/cups/backend/cups-pdf", "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");   \
  ZEF_REQUIRE(::geteuid() == 0, "root (cupsd with the cups-pdf backend)")

// A4 pages; with AText each says "Seite n", else each holds a small box (no font to embed,
// which keeps the queue's Ghostscript pass short).
std::unique_ptr<TzrRenderedReport> TextReport(int32_t APages, bool AText = false) {
  auto r = std::make_unique<TzrRenderedReport>("Testbericht");
  for (int32_t i = 0; i < APages; ++i) {
    // Lengths are in micrometres: 210000 x 297000 is 210 x 297 mm. The item below starts 20 mm
    // from the left and top edges and is 150 mm wide and 20 mm high.
    TzrRenderedPage* p = r->AddPage(210000, 297000);
    TzrDrawItem it;
    it.Kind = AText ? zdkText : zdkRect;
    it.Left = it.Top = 20000;
    it.Width = 150000;
    it.Height = 20000;
    it.FillColor = 0xFF336699u;
    if (AText) {
      it.Text = "Seite " + std::to_string(i + 1);
      it.FontFamily = "DejaVu Sans";
      it.FontSize = 14;
      it.TextColor = 0xFF000000u;
    }
    p->Add(it);
  }
  return r;
}

// Reads the number behind pdfinfo's "Pages:" label; the label is six characters long and atoi
// skips the blanks after it. Without the label the result is -1, which no expected page count can
// equal, so a failed pdfinfo run shows up as a wrong count.
int PdfPages(const std::string& APath) {
  const auto r = RunProgram({"pdfinfo", APath});
  const size_t at = r.Output.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(r.Output.c_str() + at + 6);
}

// Sets TMPDIR for the scope, so the backend's temporary files land where the test looks.
struct TTmpDir {
  std::string Old;
  // Tells an unset TMPDIR from one set to an empty string; Old is empty in both cases.
  bool Had;
  explicit TTmpDir(const std::string& ADir) {
    const char* o = std::getenv("TMPDIR");
    Had = o != nullptr;
    // The value is copied before setenv runs, because setenv may invalidate the pointer that
    // getenv returned.
    if (o) Old = o;
    ::setenv("TMPDIR", ADir.c_str(), 1);
  }
  // A variable that did not exist before is removed again, not left behind as an empty one.
  ~TTmpDir() {
    if (Had)
      ::setenv("TMPDIR", Old.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
};

// Counts regular files at any depth. A folder that cannot be opened sets ec and gives 0 without an
// exception, so a count of 0 means "cleaned up" only where the test has created the folder itself.
size_t FilesBelow(const std::string& ADir) {
  size_t n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(ADir, ec))
    if (e.is_regular_file()) ++n;
  return n;
}

TEST(CupsBackend, PrintersTraysAndCapabilities) {
  ZEF_REQUIRE_CUPS();
  TCupsTestServer cups;
  ASSERT_EQ(cups.Error(), "");
  // The description holds a comma, blanks, single quotes and characters beyond ASCII, so the name
  // read back also proves that the quoting in the tools' output is undone correctly.
  const std::string office = cups.AddPdfQueue("Office", false, "Büro A, 2. OG – 'Nord'");
  const std::string trays = cups.AddPdfQueue("Trays", true);
  cups.SetDefault(office);
  TzrCupsPrintBackend cupsBackend;
  EXPECT_EQ(cupsBackend.DefaultPrinter(), office);
  const auto printers = cupsBackend.Printers();
  ASSERT_EQ(printers.size(), 2u);
  EXPECT_EQ(printers[0].Name, office);
  EXPECT_TRUE(printers[0].IsDefault);
  EXPECT_EQ(printers[0].DisplayName, "Büro A, 2. OG – 'Nord'");
  // The second argument of AddPdfQueue makes the difference: the queue added with false shows no
  // trays and no duplex, the one added with true shows three trays, duplex and colour.
  EXPECT_TRUE(printers[0].Sources.empty());
  EXPECT_FALSE(printers[0].SupportsDuplex);
  EXPECT_EQ(printers[1].Name, trays);
  EXPECT_FALSE(printers[1].IsDefault);
  // A description equal to the queue name is none.
  EXPECT_EQ(printers[1].DisplayName, "");
  ASSERT_EQ(printers[1].Sources.size(), 3u);
  EXPECT_EQ(printers[1].Sources[1].Id, "Tray1");
  EXPECT_TRUE(printers[1].SupportsDuplex);
  EXPECT_TRUE(printers[1].SupportsColor);
  // An empty name asks for the default printer, and the answer carries that queue's real name.
  const TzrPrinterInfo def = cupsBackend.PrinterInfo("");
  EXPECT_EQ(def.Name, office);
  EXPECT_TRUE(def.IsDefault);
}

TEST(CupsBackend, SimplexQueuePrintsNoDuplexBlanks) {
  ZEF_REQUIRE_CUPS();
  TCupsTestServer cups;
  ASSERT_EQ(cups.Error(), "");
  const std::string q = cups.AddPdfQueue("Simplex", false);
  // Only the environment variable changes here; the folder itself has to exist by the time Print
  // runs.
  TTmpDir tmp(cups.Folder() + "/tmp");
  std::filesystem::create_directories(cups.Folder() + "/tmp");
  TzrPrintSettings s = TzrPrintSettings::Default();
  s.PrinterName = q;
  // Duplex is requested although the queue cannot do it. The backend has to go by the queue's
  // abilities: the job says one-sided and gets no blank backs.
  s.Duplex = dxLongEdge;
  s.Copies = 2;
  s.Collate = false;
  TzrCupsPrintBackend backend;
  backend.Print(TextReport(3).get(), s);
  ASSERT_TRUE(cups.WaitJobsDone());
  const auto files = cups.OutFiles(q);
  ASSERT_EQ(files.size(), 1u);
  // Three pages in two copies give 6. The uncollated duplex plan for the same settings would have
  // 12 entries, with a blank after each printed page.
  EXPECT_EQ(PdfPages(files[0]), 6);
  const std::string jobs = cups.Jobs();
  EXPECT_NE(jobs.find("sides (keyword) = one-sided"), std::string::npos) << jobs;
  EXPECT_NE(jobs.find("media (keyword) = a4"), std::string::npos) << jobs;
  // Nothing may remain of the backend's temporary files once the jobs are done.
  EXPECT_EQ(FilesBelow(cups.Folder() + "/tmp"), 0u);
}

TEST(CupsBackend, AlternatingTraysGiveOneJobPerRun) {
  ZEF_REQUIRE_CUPS();
  TCupsTestServer cups;
  ASSERT_EQ(cups.Error(), "");
  const std::string q = cups.AddPdfQueue("Trays", true);
  std::filesystem::create_directories(cups.Folder() + "/tmp");
  TTmpDir tmp(cups.Folder() + "/tmp");
  TzrPrintSettings s = TzrPrintSettings::Default();
  s.PrinterName = q;
  // The first sheet comes from one tray and the others from the second. With duplex the first
  // sheet takes pages 0 and 1, and the second copy goes back to the first tray, so two copies need
  // four jobs.
  s.SourceFirst = "tray1";  // trays match without letter case
  s.SourceOther = "Tray2";
  s.Copies = 2;
  s.Duplex = dxLongEdge;
  s.Monochrome = true;
  TzrCupsPrintBackend backend;
  backend.Print(TextReport(3).get(), s);
  ASSERT_TRUE(cups.WaitJobsDone());
  const std::string jobs = cups.Jobs();
  // Runs: Tray1 [0 1], Tray2 [2 -1], Tray1 [0 1], Tray2 [2].
  size_t at = 0;
  std::vector<std::string> slots;
  // Collects the tray of each job in the order of the listing. For "InputSlot (keyword) = Tray1"
  // the value starts two characters after the equals sign and ends before the line feed.
  while ((at = jobs.find("InputSlot (", at)) != std::string::npos) {
    const size_t eq = jobs.find("= ", at);
    slots.push_back(jobs.substr(eq + 2, jobs.find('\n', eq) - eq - 2));
    // Steps past the start of this match; otherwise the next find would return the same place
    // again and the loop would not end.
    ++at;
  }
  EXPECT_EQ(slots, (std::vector<std::string>{"Tray1", "Tray2", "Tray1", "Tray2"})) << jobs;
  EXPECT_NE(jobs.find("sides (keyword) = two-sided-long-edge"), std::string::npos) << jobs;
  EXPECT_NE(jobs.find("print-color-mode (keyword) = monochrome"), std::string::npos) << jobs;
  // One output file for each of the four runs.
  EXPECT_EQ(cups.OutFiles(q).size(), 4u);
  EXPECT_EQ(FilesBelow(cups.Folder() + "/tmp"), 0u);
}

TEST(CupsBackend, HostileTitleArrivesUnchanged) {
  ZEF_REQUIRE_CUPS();
  TCupsTestServer cups;
  ASSERT_EQ(cups.Error(), "");
  const std::string q = cups.AddPdfQueue("Titles", false);
  // This file would come into being only if a shell carried out a part of the title.
  const std::string marker = cups.Folder() + "/pwned";
  // Mixes both kinds of quotes, both forms of command substitution, a semicolon and a line feed;
  // all of it has to reach CUPS as plain text.
  const std::string title = "Bob's \"Bericht\" $(touch " + marker + "); `touch " + marker + "` ; rm -rf x\nZeile 2";
  TzrPrintSettings s = TzrPrintSettings::Default();
  s.PrinterName = q;
  s.JobName = title;
  TzrCupsPrintBackend backend;
  backend.Print(TextReport(1).get(), s);
  ASSERT_TRUE(cups.WaitJobsDone());
  EXPECT_FALSE(std::filesystem::exists(marker));
  // ipptool shows quotes with a backslash (and complains of the line feed, which CUPS keeps).
  std::string shown;
  for (char c : title) shown += c == '"' ? std::string("\\\"") : std::string(1, c);
  const std::string jobs = cups.Jobs();
  // The line feed at the end of the search text makes sure that nothing follows the title, and a
  // shortened title would not match either.
  EXPECT_NE(jobs.find("job-name (nameWithoutLanguage) = " + shown + "\n"), std::string::npos) << jobs;
}

TEST(CupsBackend, FailuresOfLp) {
  ZEF_REQUIRE_CUPS();
  TCupsTestServer cups;
  ASSERT_EQ(cups.Error(), "");
  const std::string q = cups.AddPdfQueue("Closed", false);
  // The queue exists but takes no jobs, which gives a different lp message from the unknown name
  // "X" below.
  cups.Reject(q);
  TzrCupsPrintBackend backend;
  TzrPrintSettings s = TzrPrintSettings::Default();
  s.PrinterName = "X";
  try {
    backend.Print(TextReport(1).get(), s);
    ADD_FAILURE();
  } catch (const EzrPrintError& e) {
    // The exception text is the backend's own German prefix with the printer's name, followed by
    // what lp wrote.
    EXPECT_EQ(e.Message(), "Druck auf \"X\" fehlgeschlagen: lp: Error - The printer or class does not exist.");
  }
  s.PrinterName = q;
  try {
    backend.Print(TextReport(1).get(), s);
    ADD_FAILURE();
  } catch (const EzrPrintError& e) {
    EXPECT_EQ(e.Message(), "Druck auf \"" + q + "\" fehlgeschlagen: lp: Destination \"" + q + "\" is not accepting jobs.");
  }
  EXPECT_THROW(backend.Print(nullptr, s), EzrPrintError);
}

TEST(CupsBackend, NoServer) {
  ZEF_REQUIRE_TOOLS("lpstat", "lpoptions", "lp");
  // A port nobody listens on: the tools find no server.
  const char* old = std::getenv("CUPS_SERVER");
  // A copy, since the setenv below may invalidate what old points to; afterwards old serves only
  // as the test for "was set".
  const std::string keep = old ? old : "";
  ::setenv("CUPS_SERVER", "127.0.0.1:1", 1);
  TzrCupsPrintBackend backend;
  // While listing, a missing server is no error but an empty list and an empty default name. Only
  // Print turns it into an exception.
  EXPECT_TRUE(backend.Printers().empty());
  EXPECT_EQ(backend.DefaultPrinter(), "");
  try {
    backend.Print(TextReport(1).get(), TzrPrintSettings::Default());
    // ADD_FAILURE lets the test go on. FAIL would return here and leave CUPS_SERVER changed for
    // the tests that follow in this process.
    ADD_FAILURE();
  } catch (const EzrPrintError& e) {
    EXPECT_EQ(e.Message(), "Kein Drucker eingerichtet (CUPS).");
  }
  if (old)
    ::setenv("CUPS_SERVER", keep.c_str(), 1);
  else
    ::unsetenv("CUPS_SERVER");
}

TEST(CupsBackend, OutputFileKeepsDuplexBlanks) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdfinfo", "pdftotext");
  zef::test::TTempDir dir;
  TzrPrintSettings s = TzrPrintSettings::Default();
  // With an output file the job is written as a PDF, so this test needs no cupsd, only the tools
  // that inspect the result.
  s.OutputFile = dir.File("job.pdf");
  s.Duplex = dxLongEdge;
  s.Copies = 2;
  TzrCupsPrintBackend().Print(TextReport(3, true).get(), s);
  EXPECT_EQ(RunProgram({"qpdf", "--check", s.OutputFile}).ExitCode, 0);
  // 3 pages + 1 blank + 3 pages = 7: the last copy gets no blank, as nothing follows it.
  ASSERT_EQ(PdfPages(s.OutputFile), 7);
  // Collated copies; the odd page count gets a blank back before the second copy.
  const char* expected[] = {"Seite 1", "Seite 2", "Seite 3", "", "Seite 1", "Seite 2", "Seite 3"};
  for (int page = 1; page <= 7; ++page) {
    const std::string text =
        Trim(RunProgram({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), s.OutputFile, "-"}).Output);
    EXPECT_EQ(text, expected[page - 1]) << page;
  }
}

TEST(CupsBackend, RunCommandPassesArgumentsVerbatim) {
  ZEF_REQUIRE_TOOLS("sh");
  std::string out;
  // The word after the script becomes $0 and the next one $1. The expected text shows that $1
  // arrives without being expanded, that LANG and LC_ALL are both "C" for the child, and that
  // standard error lands in the same string as standard output.
  EXPECT_EQ(ZrRunCommand({"sh", "-c", "printf '%s|%s|%s' \"$1\" \"$LANG\" \"$LC_ALL\"; echo err >&2; exit 3", "sh",
                          "a b; $(x)"},
                         out),
            3);
  EXPECT_EQ(out, "a b; $(x)|C|Cerr\n");
  // -1 stands for a program that could not be run, apart from exit codes such as the 3 above.
  EXPECT_EQ(ZrRunCommand({"/nonexistent/tool"}, out), -1);
}

}  // namespace
