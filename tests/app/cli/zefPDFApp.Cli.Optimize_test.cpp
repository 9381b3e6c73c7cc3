#include <gtest/gtest.h>

#include <filesystem>

#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

// With a thumbnail for the optimiser to drop; qpdf expects thumbnails outside the first-page
// section of a linearised file, so the linearise rows use the file without it.
std::string OnePage(bool thumb) {
  return MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100]") + (thumb ? " /Thumb 4 0 R" : "") + " >>",
                  "<< /Length 3 >>\nstream\nabc\nendstream"},
                 "/Root 1 0 R");
}

}  // namespace

TEST(CliOptimize, BothCommandsWriteTheirFileOrRefuse) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  const std::string plain = dir.File("in.pdf");
  WriteText(plain, OnePage(true));
  const std::string bare = dir.File("bare.pdf");
  WriteText(bare, OnePage(false));
  const std::string locked = dir.File("locked.pdf");
  {
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(OnePage(false)));
    doc->SetEncryption("", "besitzer", {ppPrint});
    WriteAllBytes(locked, doc->SaveToBytes());
  }
  struct TCase {
    std::vector<std::string> Args;
    int Exit;
    std::string Output;  // the expected start of the second line ("" for none)
    bool Written;
  } cases[] = {
      {{"--optimieren", plain, "o1.pdf", "100", "50"}, 0, "Bilder verkleinert: 0, neu komprimiert: 0", true},
      {{"--optimieren", plain, "o2.pdf"}, 0, "Bilder verkleinert: 0", true},
      {{"--optimieren", plain, "o3.pdf", "", "60", "--out=" + dir.File("r.txt")}, 0, "Bilder verkleinert: 0", true},
      {{"--linearisieren", bare, "o4.pdf"}, 0, "", true},
      {{"--linearisieren", locked, "o5.pdf"}, 1,
       "Verschlüsselte Dokumente können nicht linearisiert werden. Bitte zuerst den Kennwortschutz entfernen.", false},
      {{"--linearisieren", bare}, 1, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args[0] + " " + c.Args.back());
    std::vector<std::string> argv = {ProgramPath()};
    for (const auto& a : c.Args) argv.push_back(a.size() == 6 && a[0] == 'o' ? dir.File(a) : a);
    TRunResult r = RunProgram(argv);
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Output;
    const std::string out = c.Args.size() > 2 ? dir.File(c.Args[2]) : "";
    EXPECT_EQ(!out.empty() && std::filesystem::exists(out), c.Written);
    if (c.Written) {
      EXPECT_EQ(r.Output.rfind("geschrieben: " + out, 0), 0u) << r.Output;
      TRunResult check = RunProgram({"qpdf", "--check", out});
      EXPECT_EQ(check.ExitCode, 0) << check.Output;
    }
    if (!c.Output.empty()) {
      EXPECT_NE(r.Output.find(c.Output), std::string::npos) << r.Output;
    }
  }
  const std::string report = ReadText(dir.File("r.txt"));
  EXPECT_NE(report.find("; Größe: "), std::string::npos) << report;
}
