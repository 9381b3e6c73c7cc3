// The writing commands over damaged page trees. A file a command reports as written must be
// sound for other readers: qpdf finds nothing (nor in the linearisation), poppler and pikepdf
// see the pages of the input; an input a command cannot write soundly ends with a German error
// and exit code 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "app/document/zefPDFApp.Actions.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace cli_writers_test {

// Three pages under two levels of Pages nodes; the media box, resources and rotation are
// inherited from the root, the crop box from the middle node. The damage goes into the root's
// or the middle node's Kids and Count.
std::string TreeFile(const std::string& ARootKids, int ARootCount, const std::string& AMidKids, int AMidCount) {
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids " + ARootKids + " /Count " + std::to_string(ARootCount) +
          " /MediaBox [0 0 595 842] /Rotate 0 /Resources << /Font << /F1 7 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>",
      "<< /Type /Pages /Parent 2 0 R /Kids " + AMidKids + " /Count " + std::to_string(AMidCount) +
          " /CropBox [0 0 500 800] >>",
      "<< /Type /Page /Parent 4 0 R /Contents 9 0 R >>",
      "<< /Type /Page /Parent 4 0 R /Contents 10 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  for (const char* text : {"Seite eins", "Seite zwei", "Seite drei"}) {
    const std::string content = std::string("BT /F1 24 Tf 72 700 Td (") + text + ") Tj ET";
    objs.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  return MakePdf(objs, " /ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>]");
}

struct TWriterFixture {
  std::string Name;
  std::string Pdf;
  int Pages;
  bool TreeDamaged;
};

// One page whose content is ACONTENT, in a stream with the extra dictionary entries AEXTRA.
std::string ContentFile(const std::string& AContent, const std::string& AExtra = "") {
  return MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F#1 5 0 R /F1 5 0 R >> >> "
                  "/Contents 4 0 R >>",
                  "<< /Length " + std::to_string(AContent.size()) + AExtra + " >>\nstream\n" + AContent + "\nendstream",
                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

std::vector<TWriterFixture> WriterFixtures() {
  const std::string good = TreeFile("[3 0 R 4 0 R]", 3, "[5 0 R 6 0 R]", 2);
  return {
      {"gut", good, 3, false},
      {"null-kind", TreeFile("[3 0 R 0 0 R 4 0 R]", 3, "[5 0 R 6 0 R]", 2), 3, true},
      {"selbst", TreeFile("[2 0 R 3 0 R 4 0 R]", 3, "[5 0 R 6 0 R]", 2), 3, true},
      {"zaehler", TreeFile("[3 0 R 4 0 R]", 4, "[5 0 R 6 0 R]", 2), 3, true},
      // A page listed twice that the counts count: four pages, as poppler, MuPDF and qpdf show it.
      {"doppelt", TreeFile("[3 0 R 4 0 R]", 4, "[5 0 R 6 0 R 5 0 R]", 3), 4, true},
      // Without its cross-reference table and trailer: the scan repair finds the same tree.
      {"abgeschnitten", good.substr(0, good.rfind("xref")), 3, false},
      {"leer", MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}), 0, false},
      // A font name with a "#" that starts no escape: written anew as "#23", the same name.
      {"raute", ContentFile("BT /F#1 24 Tf 20 100 Td (Raute) Tj ET"), 1, false},
      // Content other readers cannot read: a broken hexadecimal string, a filter name nobody knows.
      // The batch action's tagging step writes the page content anew from the bytes it holds.
      {"hex", ContentFile("BT /F1 24 Tf 20 100 Td <484!> Tj ET"), 1, false},
      {"filter", ContentFile("0 0 10 10 re f", " /Filter /Flatedecode"), 1, false},
  };
}

// Page counts as pikepdf sees them, one Python run for all files; -1 for a file it cannot open.
std::map<std::string, int> PikepdfPages(const std::vector<std::string>& AFiles) {
  std::vector<std::string> argv = {"/usr/bin/python3", "-c",
                                   "import sys, pikepdf\n"
                                   "for f in sys.argv[1:]:\n"
                                   "    try:\n"
                                   "        with pikepdf.open(f) as p: print(len(p.pages))\n"
                                   "    except Exception:\n"
                                   "        print(-1)\n"};
  argv.insert(argv.end(), AFiles.begin(), AFiles.end());
  std::istringstream lines(RunProgram(argv).Output);
  std::map<std::string, int> pages;
  for (const std::string& f : AFiles) {
    int n = -2;
    lines >> n;
    pages[f] = n;
  }
  return pages;
}

int PdfinfoPages(const std::string& AFile) {
  const std::string info = RunProgram({"pdfinfo", AFile}).Output;
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

}  // namespace cli_writers_test

using namespace cli_writers_test;

// The print-ready copy of a file without readable pages is refused, not written with "0 Fehler".
TEST(CliWriters, PdfXOfAFileWithoutPagesIsRefused) {
  TTempDir dir;
  for (const TWriterFixture& f : WriterFixtures()) {
    if (f.Pages != 0) continue;
    SCOPED_TRACE(f.Name);
    WriteText(dir.File(f.Name + ".pdf"), f.Pdf);
    const std::string out = dir.File(f.Name + "_x.pdf");
    const TRunResult r = RunProgram({ProgramPath(), "--pdfx", dir.File(f.Name + ".pdf"), out});
    EXPECT_EQ(r.ExitCode, 1) << r.Output;
    EXPECT_NE(r.Output.find("Fehler: Das Dokument hat keine lesbaren Seiten."), std::string::npos) << r.Output;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST(CliWriters, DamagedPageTreesGiveSoundFilesOrAGermanError) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdfinfo");
  ZEF_REQUIRE_PYTHON_MODULE("pikepdf");
  TTempDir dir;
  std::filesystem::create_directories(dir.File("ein"));
  const std::vector<TWriterFixture> fixtures = WriterFixtures();
  std::map<std::string, int> wanted;  // input name to its page count
  for (const TWriterFixture& f : fixtures) {
    WriteText(dir.File("ein/" + f.Name + ".pdf"), f.Pdf);
    wanted[f.Name] = f.Pages;
  }
  // Every step of a batch action; the pages hold text, so recognition leaves them alone.
  TzpAction action = TzpAction::Default();
  action.Name = "Alles";
  action.Ocr = "de";
  action.Sanitize = true;
  action.RedactTerms = "geheim";
  action.RedactEmail = action.RedactIban = action.RedactPhone = true;
  action.PageNumbers = true;
  action.Watermark = "ENTWURF";
  action.Accessible = true;
  action.PdfA = "2b";
  action.Optimize = true;
  action.ValidateInvoice = true;
  action.Suffix = "_aus";
  WriteText(dir.File("alles.json"), action.ToJson());

  struct TWritten {
    std::string File;
    std::string Input;
    bool Linearised;
  };
  std::vector<TWritten> written;
  std::vector<std::string> refused;  // "command input"
  for (const TWriterFixture& f : fixtures) {
    const std::string in = dir.File("ein/" + f.Name + ".pdf");
    for (const std::string command : {"--pdfa", "--optimieren", "--linearisieren"}) {
      SCOPED_TRACE(command + " " + f.Name);
      const std::string out = dir.File(f.Name + command + ".pdf");
      std::vector<std::string> argv = {ProgramPath(), command, in, out};
      if (command == "--pdfa") argv.push_back("2b");
      const TRunResult r = RunProgramApart(argv);
      if (r.Output.starts_with("geschrieben: " + out)) {
        ASSERT_TRUE(std::filesystem::exists(out));
        EXPECT_EQ(r.ExitCode, 0) << r.Output;
        if (command == "--pdfa") {
          // Our own check of the written file agrees, and the repair is named.
          EXPECT_NE(r.Output.find("Keine Befunde (PDF/A-2b, eigene Prüfung)."), std::string::npos) << r.Output;
          EXPECT_EQ(r.Output.find("Hinweis: Beschädigter Seitenbaum neu aufgebaut.") != std::string::npos,
                    f.TreeDamaged)
              << r.Output;
        }
        written.push_back({out, f.Name, command == "--linearisieren"});
      } else {
        EXPECT_EQ(r.ExitCode, 1) << r.Output;
        EXPECT_TRUE(r.Output.starts_with("Fehler: ")) << r.Output;
        refused.push_back(command + " " + f.Name);
      }
    }
  }
  const TRunResult batch = RunProgram({ProgramPath(), "--aktion", dir.File("alles.json"), dir.File("ein"), dir.File("aus")});
  EXPECT_EQ(batch.ExitCode, 1) << batch.Output;
  for (const TWriterFixture& f : fixtures) {
    const std::string out = dir.File("aus/" + f.Name + "_aus.pdf");
    if (batch.Output.find("\n" + f.Name + ".pdf: FEHLER – ") != std::string::npos) {
      EXPECT_FALSE(std::filesystem::exists(out)) << f.Name;
      refused.push_back("--aktion " + f.Name);
    } else {
      EXPECT_NE(batch.Output.find(" " + f.Name + "_aus.pdf\n"), std::string::npos) << batch.Output;
      written.push_back({out, f.Name, false});
    }
  }
  // Refused: the file without pages (poppler rejects a page count of 0) and unreadable content;
  // the damaged trees are all repaired.
  std::sort(refused.begin(), refused.end());
  EXPECT_EQ(refused, std::vector<std::string>({"--aktion hex", "--aktion leer", "--linearisieren filter", "--linearisieren hex",
                                               "--linearisieren leer", "--optimieren filter", "--optimieren hex",
                                               "--optimieren leer", "--pdfa filter", "--pdfa hex", "--pdfa leer"}));
  EXPECT_NE(batch.Output.find("leer.pdf: FEHLER – Das Dokument hat keine lesbaren Seiten."), std::string::npos)
      << batch.Output;

  std::vector<std::string> files;
  for (const TWritten& w : written) files.push_back(w.File);
  const std::map<std::string, int> pike = PikepdfPages(files);
  for (const TWritten& w : written) {
    SCOPED_TRACE(w.File);
    const TRunResult check = RunProgram({"qpdf", "--check", w.File});
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    if (w.Linearised) {
      const TRunResult lin = RunProgram({"qpdf", "--check-linearization", w.File});
      EXPECT_EQ(lin.ExitCode, 0) << lin.Output;
    }
    EXPECT_EQ(PdfinfoPages(w.File), wanted[w.Input]);
    EXPECT_EQ(pike.at(w.File), wanted[w.Input]);
  }
}
