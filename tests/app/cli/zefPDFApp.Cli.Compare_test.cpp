/*
 * Builds small PDF pairs and checks that comparing them reports just the planted differences. The
 * first test runs the program itself with --vergleichen and looks at exit code, printed summary
 * and optional report file, also for encrypted input and bad arguments. The second calls the
 * comparison in process and holds its verdict against the comparepdf tool. Both draw on the same
 * offer fixture, so its wording and the expected strings must change together.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.Optimize.h"
#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/CompareFixtures.h"

using namespace zef::test;

namespace {

// Two versions of an offer letter as a user would have them: the second changes the year,
// drops a sentence and moves the logo.
std::string Offer(bool ASecond) {
  TFixPage p;
  p.Lines = {"Angebot Nr. 17",
             ASecond ? "Datum: 3. Mai 2025" : "Datum: 3. Mai 2024",
             "Sehr geehrte Damen und Herren,",
             "wir bieten Ihnen die Wartung Ihrer Anlage an.",
             "Der Preis betraegt 1.200 Euro im Jahr."};
  // Dropped ahead of the closing line, so that line moves up in the second version; the expected
  // counts (1 deleted, 0 inserted) require that such a shift is not reported as a text change.
  if (!ASecond) p.Lines.push_back("Das Angebot gilt vier Wochen.");
  p.Lines.push_back("Mit freundlichen Gruessen");
  // The last two numbers before cm place the image: x stays 450 while y goes from 740 to 700, so
  // it sits 40 points lower at the same 60 by 30 size.
  p.Extra = ASecond ? "q 60 0 0 30 450 700 cm /Im1 Do Q\n" : "q 60 0 0 30 450 740 cm /Im1 Do Q\n";
  return CompareFixture({p});
}

std::string Locked(const std::string& APdf, const std::string& AUserPassword) {
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(APdf));
  doc->SetEncryption(AUserPassword, "besitzer", {ppPrint});
  return ToString(doc->SaveToBytes());
}

}  // namespace

TEST(CliCompare, TwoVersionsOfAnOffer) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  const std::string v1 = dir.File("v1.pdf"), copy = dir.File("copy.pdf"), v2 = dir.File("v2.pdf");
  const std::string l1 = dir.File("l1.pdf"), l2 = dir.File("l2.pdf");
  WriteText(v1, Offer(false));
  WriteText(copy, Offer(false));
  WriteText(v2, Offer(true));
  WriteText(l1, Locked(Offer(false), "geheim"));
  WriteText(l2, Locked(Offer(true), "geheim"));
  const std::string out = dir.File("vergleich.pdf");
  // Exit 1 stands for differences found as well as for errors, so the expected lines are what tell
  // the two apart.
  struct TCase {
    std::vector<std::string> Args;
    int Exit;
    std::vector<std::string> Lines;  // expected somewhere in the output
    bool Written;
  } cases[] = {
      {{v1, copy}, 0, {"Keine Unterschiede gefunden."}, false},
      {{v1, v2},
       1,
       {"Text: 0 eingefügt, 1 gelöscht, 1 geändert", "Seiten: 0 eingefügt, 0 entfernt",
        "Grafik: 1 Seiten mit Abweichungen", "S. 1 geändert: 2024 → 2025", "S. 1 gelöscht: Das Angebot gilt vier Wochen.",
        "S. 1: "},
       false},
      {{v1, v2, out}, 1, {"geschrieben: " + out}, true},
      {{l1, l2, "--password=geheim"}, 1, {"S. 1 geändert: 2024 → 2025"}, false},
      {{l1, l2, "--password=falsch"}, 1, {"Fehler: "}, false},
      {{v1}, 1, {"Fehler: "}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args.back());
    std::error_code ec;
    // Only one case writes the report; without this removal the cases after it would still find
    // that file and fail the Written check.
    std::filesystem::remove(out, ec);
    std::vector<std::string> argv = {ProgramPath(), "--vergleichen"};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    TRunResult r = RunProgram(argv);
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Output;
    for (const std::string& line : c.Lines) EXPECT_NE(r.Output.find(line), std::string::npos) << line << "\n" << r.Output;
    EXPECT_EQ(std::filesystem::exists(out), c.Written);
    if (c.Written) {
      TRunResult check = RunProgram({"qpdf", "--check", out});
      EXPECT_EQ(check.ExitCode, 0) << check.Output;
      auto report = TpdfDocument::LoadFromFile(out);
      EXPECT_EQ(report->PageCount(), 2);  // the cover page and the one page of the new version
    }
  }
}

TEST(CliCompare, SamenessAgreesWithComparepdf) {
  ZEF_REQUIRE_TOOLS("comparepdf");
  TTempDir dir;
  struct TCase {
    const char* Name;
    std::string Old, New;
    bool Same;
  } cases[] = {
      {"identical copies", Offer(false), Offer(false), true},
      {"a moved image", CompareFixture({{{"Logo"}, "q 40 0 0 40 100 500 cm /Im1 Do Q\n"}}),
       CompareFixture({{{"Logo"}, "q 40 0 0 40 300 500 cm /Im1 Do Q\n"}}), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string a = dir.File("a.pdf"), b = dir.File("b.pdf");
    WriteText(a, c.Old);
    WriteText(b, c.New);
    TzpDocument older, newer;
    older.LoadPdf(a, ToBytes(c.Old), "");
    newer.LoadPdf(b, ToBytes(c.New), "");
    std::string summary;
    const TBytes report = ZpCompareDocuments(&older, &newer, summary);
    EXPECT_FALSE(report.empty());
    // Mode "a" compares appearance; a text comparison would not see the moved image, as "Logo" is
    // the same in both files.
    TRunResult judge = RunProgram({"comparepdf", "--compare=a", "--verbose=0", a, b});
    EXPECT_EQ(judge.ExitCode == 0, c.Same) << judge.Output;
    if (c.Same) {
      EXPECT_EQ(summary, "Keine Unterschiede gefunden.");
    } else {
      // One moved image gives two regions: it is 40 wide and goes from x 100 to 300, so the old
      // area (100 to 140) and the new one (300 to 340) do not touch.
      EXPECT_EQ(summary, "Text: 0 eingefügt, 0 gelöscht, 0 geändert\nSeiten: 0 eingefügt, 0 entfernt\n"
                         "Grafik: 1 Seiten mit Abweichungen\n\nS. 1: 2 Bereich(e) grafisch verändert");
    }
  }
}
