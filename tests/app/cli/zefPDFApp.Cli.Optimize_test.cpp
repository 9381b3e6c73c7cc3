#include <gtest/gtest.h>

#include <filesystem>

#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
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

// The optimised copy is made from the pages and objects alone: an e-invoice the file carries is
// not read and judged on the way (its XML, model and findings would stand beside the copy). A
// large invoice XML, deflated in the file, leaves the peak near that of a file without it; the
// attachment comes through whole.
TEST(CliOptimize, AnEmbeddedInvoiceIsCopiedNotRead) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  std::string xml = "<?xml version=\"1.0\"?><rsm:CrossIndustryInvoice "
                    "xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\">";
  for (int i = 0; i < 400000; ++i) xml += "<z>" + std::to_string(i) + "</z>";
  xml += "</rsm:CrossIndustryInvoice>";
  const std::string packed = ToString(PdfDeflate(ToBytes(xml), 6));
  const auto file = [&](bool AInvoice) {
    std::vector<std::string> objs = {
        std::string("<< /Type /Catalog /Pages 2 0 R") + (AInvoice ? " /Names << /EmbeddedFiles 4 0 R >>" : "") + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"};
    if (AInvoice) {
      objs.push_back("<< /Names [(factur-x.xml) 5 0 R] >>");
      objs.push_back("<< /Type /Filespec /F (factur-x.xml) /UF (factur-x.xml) /AFRelationship /Alternative /EF << /F 6 0 R >> >>");
      objs.push_back("<< /Type /EmbeddedFile /Subtype /text#2Fxml /Filter /FlateDecode /Length " +
                     std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream");
    }
    return MakePdf(objs);
  };
  WriteText(dir.File("ohne.pdf"), file(false));
  WriteText(dir.File("mit.pdf"), file(true));
  const TRunResult without = RunProgram({ProgramPath(), "--optimieren", dir.File("ohne.pdf"), dir.File("o1.pdf")});
  const TRunResult with = RunProgram({ProgramPath(), "--optimieren", dir.File("mit.pdf"), dir.File("o2.pdf")});
  ASSERT_EQ(without.ExitCode, 0) << without.Output;
  ASSERT_EQ(with.ExitCode, 0) << with.Output;
  // The XML alone is 4.5 MB; read, its tree and copies would add several times that.
  EXPECT_LT(with.PeakKb, without.PeakKb + 4096) << without.PeakKb;
  const TRunResult check = RunProgram({"qpdf", "--check", dir.File("o2.pdf")});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  const TRunResult attached = RunProgram({"qpdf", "--show-attachment=factur-x.xml", dir.File("o2.pdf")});
  EXPECT_EQ(attached.Output, xml);
}
