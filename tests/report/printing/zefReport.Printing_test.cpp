// Print jobs: planning of pages, copies, duplex blanks and tray runs; sheet sizes for lp; the
// readers of the CUPS tools' output (captured from a test server) and the lp arguments.
#include "report/printing/zefReport.Printing.h"

#include <gtest/gtest.h>

#include "report/core/zefReport.Core.Types.h"
#include "tests/common/TestSupport.h"

namespace {

using zef::test::ReadText;

// The path starts at the source folder fixed at compile time, so the tests do not depend on the
// working directory.
std::string Fixture(const std::string& AName) { return ReadText(std::string(ZEF_SOURCE_DIR) + "/tests/fixtures/printing/" + AName); }

// Reduces a plan to its page indexes, which count from 0; -1 is a blank back.
std::vector<int32_t> Indexes(const std::vector<TzrPlannedPage>& APlan) {
  std::vector<int32_t> v;
  for (const auto& p : APlan) v.push_back(p.PageIndex);
  return v;
}

// Writes runs as text so that one comparison covers trays, order and pages: a run of pages 0 and 1
// from tray A followed by page 2 from tray B reads "A: 0 1;B: 2;".
std::string RunsText(const std::vector<TzrPrintRun>& ARuns) {
  std::string s;
  for (const auto& r : ARuns) {
    s += r.Source + ":";
    for (int32_t p : r.Pages) s += " " + std::to_string(p);
    s += ";";
  }
  return s;
}

TzrPrintSettings Settings(int32_t ACopies, bool ACollate, TzrDuplex ADuplex, std::string AFirst = "", std::string AOther = "") {
  // Everything not passed in, such as the page range, keeps its default.
  TzrPrintSettings s = TzrPrintSettings::Default();
  s.Copies = ACopies;
  s.Collate = ACollate;
  s.Duplex = ADuplex;
  s.SourceFirst = std::move(AFirst);
  s.SourceOther = std::move(AOther);
  return s;
}

TEST(PrintPlan, PagesCopiesAndDuplexBlanks) {
  struct Case {
    const char* Name;
    int32_t Count;
    TzrPrintSettings S;
    std::vector<int32_t> Pages;
  };
  TzrPrintSettings range = Settings(1, true, dxNone);
  // The range in the settings counts from 1 while the plan counts from 0. Pages 2 to 20 of a
  // report with 4 pages are cut at its end and become the indexes 1, 2 and 3.
  range.FromPage = 2;
  range.ToPage = 20;
  // A blank keeps two copies off the same sheet. Collated, three pages leave one back empty, which
  // is filled before the second copy but not after the last. Uncollated, each repeated page is a
  // copy of its own and gets a blank, the last one too.
  const Case cases[] = {
      {"defaults", 3, Settings(1, true, dxNone), {0, 1, 2}},
      {"collated duplex", 3, Settings(2, true, dxLongEdge), {0, 1, 2, -1, 0, 1, 2}},
      {"uncollated duplex", 3, Settings(2, false, dxLongEdge), {0, -1, 0, -1, 1, -1, 1, -1, 2, -1, 2, -1}},
      {"uncollated simplex", 3, Settings(2, false, dxNone), {0, 0, 1, 1, 2, 2}},
      {"zero copies print one", 2, Settings(0, true, dxNone), {0, 1}},
      {"to beyond the end", 4, range, {1, 2, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(Indexes(ZrPlanPrintPages(c.Count, c.S)), c.Pages) << c.Name;

  // The plan is 0 1 2 -1 0 1 2: entry 0 is a front, entry 1 its back, and entry 4 opens the second
  // copy. Copy counts from 1.
  const auto plan = ZrPlanPrintPages(3, Settings(2, true, dxLongEdge));
  EXPECT_TRUE(plan[0].FirstOfSheet);
  EXPECT_FALSE(plan[1].FirstOfSheet);
  EXPECT_EQ(plan[4].Copy, 2);
}

TEST(PrintPlan, Errors) {
  TzrPrintSettings s = TzrPrintSettings::Default();
  s.FromPage = 5;
  s.ToPage = 3;
  try {
    ZrPlanPrintPages(10, s);
    FAIL();
  } catch (const EzrPrintError& e) {
    EXPECT_EQ(e.Message(), "Seitenbereich 5–3 ist leer.");
  }
  s = TzrPrintSettings::Default();
  s.Copies = 1000;
  // The inner try checks the message and throws again, since EXPECT_THROW has to see the exception
  // as well.
  EXPECT_THROW(
      try { ZrPlanPrintPages(3, s); } catch (const EzrPrintError& e) {
        EXPECT_EQ(e.Message(), "Höchstens 999 Kopien.");
        throw;
      },
      EzrPrintError);
  // A report without pages is an error, not an empty plan.
  EXPECT_THROW(ZrPlanPrintPages(0, TzrPrintSettings::Default()), EzrPrintError);
}

TEST(PrintPlan, TrayRuns) {
  // The first tray serves the first sheet only, not the first page: in the duplex cases below it
  // takes pages 0 and 1. Each collated copy starts with it again, and a blank stays in the run of
  // its sheet.
  EXPECT_EQ(RunsText(ZrPrintRuns(ZrPlanPrintPages(3, Settings(1, true, dxNone, "A", "B")))), "A: 0;B: 1 2;");
  EXPECT_EQ(RunsText(ZrPrintRuns(ZrPlanPrintPages(3, Settings(2, true, dxNone, "A", "B")))), "A: 0;B: 1 2;A: 0;B: 1 2;");
  EXPECT_EQ(RunsText(ZrPrintRuns(ZrPlanPrintPages(3, Settings(1, true, dxLongEdge, "A", "B")))), "A: 0 1;B: 2;");
  EXPECT_EQ(RunsText(ZrPrintRuns(ZrPlanPrintPages(3, Settings(2, true, dxLongEdge, "A", "B")))),
            "A: 0 1;B: 2 -1;A: 0 1;B: 2;");
  // Names that differ only in letter case are the same tray, so no new run starts; the run keeps
  // the spelling met first.
  EXPECT_EQ(RunsText(ZrPrintRuns(ZrPlanPrintPages(3, Settings(1, true, dxNone, "tray", "TRAY")))), "tray: 0 1 2;");
  EXPECT_TRUE(ZrPrintRuns({}).empty());
}

TEST(PrintPlan, RunsSplitWhereTheSheetSizeChanges) {
  TzrRenderedReport report("t");
  report.AddPage(210000, 297000);
  report.AddPage(100000, 150000);
  report.AddPage(297000, 210000);
  // By the plan, page 1 would be the back of page 0. As lp gets one media option for a job, a
  // change of size ends the run even within a sheet. Page 2 is A4 landscape and still counts as
  // "a4".
  const auto runs = ZrPrintRuns(ZrPlanPrintPages(3, Settings(1, true, dxLongEdge)), report);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].Media, "a4");
  EXPECT_EQ(runs[1].Media, "custom_100x150mm_100x150mm");
  // The blank back keeps the size of the page before it.
  EXPECT_EQ(runs[1].Pages, (std::vector<int32_t>{1}));
  EXPECT_EQ(runs[2].Media, "a4");
}

TEST(PrintPlan, MediaKeywords) {
  struct Case {
    int64_t W, H;
    const char* Media;
  };
  // The order of width and height does not matter, and custom names put the shorter side first.
  // Each side may differ from the named size by up to 500 µm: 297400 x 209600 is 400 µm off on
  // both sides and stays "a4", while 297600 is 600 µm off and gives a custom name with a fraction.
  const Case cases[] = {
      {210000, 297000, "a4"},
      {297400, 209600, "a4"},  // landscape, within 500 µm
      {148000, 210000, "a5"},
      {215900, 279400, "letter"},
      {100000, 150000, "custom_100x150mm_100x150mm"},  // a label: no CUPS paper name
      {150000, 100000, "custom_100x150mm_100x150mm"},
      {176000, 250000, "custom_176x250mm_176x250mm"},  // B5 means JIS to many printers
      {210000, 297600, "custom_210x297.6mm_210x297.6mm"},
  };
  for (const Case& c : cases) EXPECT_EQ(ZrMediaKeyword(c.W, c.H), c.Media) << c.W << "x" << c.H;
}

TEST(CupsText, ShellQuote) {
  EXPECT_EQ(ZrShellQuote("Office"), "'Office'");
  // Nothing can be escaped within single quotes, so the quote closes the word, adds an escaped
  // quote and opens the word again: 'Bob' then \' then 's printer'.
  EXPECT_EQ(ZrShellQuote("Bob's printer"), "'Bob'\\''s printer'");
  EXPECT_EQ(ZrShellQuote(""), "''");
  // The shell reads the word back unchanged.
  ZEF_REQUIRE_TOOLS("sh");
  const std::string hostile = "a'b \"c\" $(touch x); `y` \\n";
  // printf %s writes its argument as the shell parsed it, so any difference would come from the
  // quoting.
  const auto r = zef::test::RunProgram({"sh", "-c", "printf %s " + ZrShellQuote(hostile)});
  EXPECT_EQ(r.Output, hostile);
}

TEST(CupsText, PrinterListAndDefault) {
  EXPECT_EQ(ZrParseLpstatPrinters(Fixture("lpstat-e.txt")), (std::vector<std::string>{"Office", "Trays"}));
  EXPECT_EQ(ZrParseLpstatPrinters(Fixture("lpstat-p.txt")), (std::vector<std::string>{"Office", "Trays"}));
  // Two forms of line are understood: "printer NAME ..." gives its second word, a bare word is the
  // name itself. The tool's own message is skipped and a repeated name is listed once.
  EXPECT_EQ(ZrParseLpstatPrinters("printer Office is idle.\nlpstat: No destinations added.\nSolo\nSolo\n"),
            (std::vector<std::string>{"Office", "Solo"}));
  EXPECT_EQ(ZrParseLpstatDefault(Fixture("lpstat-d.txt")), "Office");
  EXPECT_EQ(ZrParseLpstatDefault(Fixture("lpstat-d-none.txt")), "");
}

TEST(CupsText, OptionValues) {
  const std::string office = Fixture("lpoptions-office.txt");
  // CUPS leaves the inner quotes unescaped.
  EXPECT_EQ(ZrLpOptionValue(office, "printer-info"), "Büro A, 2. OG – 'Nord'");
  EXPECT_EQ(ZrLpOptionValue(office, "printer-make-and-model"), "Generic CUPS-PDF Printer (w/ options)");
  EXPECT_EQ(ZrLpOptionValue(office, "copies"), "1");
  EXPECT_EQ(ZrLpOptionValue(office, "missing"), "");
  // Here the inner quote does have a backslash, which is removed.
  EXPECT_EQ(ZrLpOptionValue("a=1 printer-info='It\\'s here' b=2", "printer-info"), "It's here");
  // A value without quotes ends at the first blank.
  EXPECT_EQ(ZrLpOptionValue("printer-info=Office 3rd", "printer-info"), "Office");
  // A quote that is never closed takes the rest of the text.
  EXPECT_EQ(ZrLpOptionValue("printer-info=\"open", "printer-info"), "open");
}

TEST(CupsText, TraysAndCapabilities) {
  TzrPrinterInfo info;
  ZrParseLpOptions(Fixture("lpoptions-trays-l.txt"), info);
  ASSERT_EQ(info.Sources.size(), 3u);
  EXPECT_EQ(info.Sources[0].Id, "Auto");
  EXPECT_EQ(info.Sources[2].Name, "Tray2");
  EXPECT_TRUE(info.SupportsDuplex);
  EXPECT_TRUE(info.SupportsColor);
  // The parser adds to the info it is given. Tray1 is known already and is not listed twice,
  // Manual is new, so three trays become four; the star that marks the default choice is not part
  // of the Id.
  ZrParseLpOptions("MediaSource/Source: Tray1 *Manual\n", info);
  ASSERT_EQ(info.Sources.size(), 4u);
  EXPECT_EQ(info.Sources[3].Id, "Manual");
  EXPECT_EQ(info.FindSource("tray2"), 2);
  // The result has the printer's own spelling, whatever case was asked for; an unknown tray gives
  // an empty string.
  EXPECT_EQ(ZrPaperSourceId(info, "TRAY1"), "Tray1");
  EXPECT_EQ(ZrPaperSourceId(info, "Schacht 9"), "");

  TzrPrinterInfo gray;
  // An option that is present but offers only Gray or None is no capability, and a line without a
  // colon is passed over.
  ZrParseLpOptions("ColorModel/Color Mode: *Gray\nDuplex/2-Sided: *None\nno colon here\n", gray);
  EXPECT_FALSE(gray.SupportsColor);
  EXPECT_FALSE(gray.SupportsDuplex);
}

TEST(CupsText, LpArguments) {
  using V = std::vector<std::string>;
  // Empty values leave their options out, but the sides option is sent for simplex too.
  EXPECT_EQ(ZrLpArguments("", "", "", dxNone, false), (V{"-o", "sides=one-sided"}));
  // Tray and monochrome are each passed under two names, the PPD option (InputSlot, ColorModel)
  // and the IPP attribute (media-source, print-color-mode).
  EXPECT_EQ(ZrLpArguments("Office", "Rechnung", "Tray1", dxShortEdge, true, "a5"),
            (V{"-d", "Office", "-t", "Rechnung", "-o", "sides=two-sided-short-edge", "-o", "InputSlot=Tray1", "-o",
               "media-source=Tray1", "-o", "print-color-mode=monochrome", "-o", "ColorModel=Gray", "-o", "media=a5"}));
  EXPECT_EQ(ZrLpArguments("P", "", "", dxLongEdge, false)[3], "sides=two-sided-long-edge");
}

TEST(PrintRegistry, NoBackendAndRegistration) {
  // The registry outlives the test, so the backend found here is put back at the end. Hence also
  // ADD_FAILURE below: FAIL would return before that happens.
  const TzrPrintBackendRef before = ZrPrintBackend();
  ZrRegisterPrintBackend(nullptr);
  TzrRenderedReport report("t");
  report.AddPage(1000, 1000);
  try {
    ZrPrintReport(&report, TzrPrintSettings::Default());
    ADD_FAILURE();
  } catch (const EzrPrintError& e) {
    EXPECT_EQ(e.Message(), "Drucken wird auf dieser Plattform nicht unterstützt.");
  }
  ZrRegisterPrintBackend(before);
}

}  // namespace
