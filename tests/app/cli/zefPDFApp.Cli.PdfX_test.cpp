/*
 * Converts one-page PDFs to PDF/X, once through the document functions and once through the
 * "--pdfx" command. The first test checks that an unreadable profile changes nothing and that a
 * good one ends up in the output intent. The second runs a table of files and targets, and has
 * each written file judged by qpdf, by pdfinfo where it is installed, and by the program's own
 * "--preflight", which must agree with the converter's exit code.
 */
#include <gtest/gtest.h>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.Prepress.h"
#include "pdf/core/zefPdf.Document.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_Cli_PdfX_test {

using namespace zef::test;

namespace {

std::string Stream(const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The image is object 5 in every file, but a page uses it only if its resources name it and its
// content paints it. Its 2 × 2 grey pixels of 16 bits take 8 bytes, as /Length says. The catalog
// text is appended as it stands and so needs a leading space.
std::string OnePage(const std::string& content, const std::string& resources = "<<>>", const std::string& catalog = "") {
  return MakePdf({"<< /Type /Catalog /Pages 2 0 R" + catalog + " >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + resources +
                      " /Contents 4 0 R >>",
                  Stream(content),
                  "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 16 "
                  "/Length 8 >>\nstream\n" + std::string(8, '\x7f') + "\nendstream"});
}

const char* kCmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

}  // namespace

TEST(PrepressCommands, ZpMakePdfXNamesTheProfile) {
  ZEF_REQUIRE_FILES(kCmyk);
  TzpDocument doc;
  doc.LoadPdf("/tmp/Bericht.pdf", ToBytes(OnePage("1 0 0 rg 0 0 10 10 re f")), "");
  // The failed call comes first, on the same document, to show that it leaves no change behind and
  // that a later call still works.
  EXPECT_THROW(ZpMakePdfX(&doc, pxX4, ToBytes("kaputt"), 0, false), Exception);
  EXPECT_FALSE(doc.Modified());
  const std::string report = ZpMakePdfX(&doc, pxX4, ReadAllBytes(kCmyk), 0, false);
  EXPECT_TRUE(doc.Modified());
  EXPECT_NE(report.find("PDF/X-4: 0 Fehler"), std::string::npos) << report;
  auto back = TpdfDocument::LoadFromBytes(ZpPdfXBytes(&doc), "");
  TpdfDict* oi = back->ResolveDict(back->DictArray(back->Catalog(), "OutputIntents")->Items(0));
  EXPECT_FALSE(oi->TextValue("OutputCondition", "").empty());
  EXPECT_NE(oi->TextValue("OutputCondition", ""), "zefPdf CMYK");
  // The page builder writes no title, so this one comes from the path given to LoadPdf, without
  // folder and extension. The content is passed as bytes; no such file has to exist.
  EXPECT_EQ(back->InfoDict(false)->TextValue("Title", ""), "Bericht");
}

TEST(CliPdfX, WritesCheckedOutput) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  WriteText(dir.File("rgb.pdf"), OnePage("1 0 0 rg 0 0 10 10 re f"));
  // A 16-bit image stays blocking for PDF/X-1a.
  WriteText(dir.File("deep.pdf"), OnePage("q 10 0 0 10 0 0 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>"));
  // A catalog /Version above the header raises the version every reader sees.
  WriteText(dir.File("v17.pdf"), OnePage("1 0 0 rg 0 0 10 10 re f", "<<>>", " /Version /1.7"));
  const bool pdfinfo = HaveOracle("pdfinfo");
  // The first argument is a file in the test folder, the rest go to the command unchanged, even
  // the empty one after "vt1". The v17.pdf rows expect 1.6 and 1.4, so the 1.7 in the source
  // catalog must not survive the conversion.
  struct {
    std::vector<std::string> Args;
    int Exit;
    std::string Heading;
    std::string Version;  // as poppler reads the written file; "" not checked
  } cases[] = {
      {{"rgb.pdf"}, 0, "PDF/X-4: 0 Fehler", "1.6"},
      {{"rgb.pdf", "x1a"}, 0, "PDF/X-1a:2003: 0 Fehler", "1.4"},
      {{"rgb.pdf", "vt1", ""}, 0, "PDF/VT-1: 0 Fehler", ""},
      {{"deep.pdf", "x1a"}, 1, "PDF/X-1a:2003: ", ""},
      {{"v17.pdf"}, 0, "PDF/X-4: 0 Fehler", "1.6"},
      {{"v17.pdf", "x3"}, 0, "PDF/X-3:2003: 0 Fehler", "1.4"},
  };
  for (const auto& c : cases) {
    const std::string out = dir.File("out.pdf");
    std::vector<std::string> argv = {ProgramPath(), "--pdfx", dir.File(c.Args[0]), out};
    argv.insert(argv.end(), c.Args.begin() + 1, c.Args.end());
    TRunResult r = RunProgram(argv);
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Output;
    // Expected for deep.pdf too: the file is written although errors remain, and only the exit
    // code tells.
    EXPECT_TRUE(r.Output.starts_with("geschrieben: " + out + "\n")) << r.Output;
    EXPECT_NE(r.Output.find(c.Heading), std::string::npos) << r.Output;
    TRunResult check = RunProgram({"qpdf", "--check", out});
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    if (pdfinfo && !c.Version.empty()) {
      const std::string info = RunProgram({"pdfinfo", out}).Output;
      EXPECT_NE(info.find("PDF version:     " + c.Version + "\n"), std::string::npos) << c.Args[0] << "\n" << info;
    }
    // Object streams only from PDF/X-4 on; qpdf lists the objects inside them as compressed.
    const bool packed = RunProgram({"qpdf", "--show-xref", out}).Output.find(": compressed; stream") != std::string::npos;
    // True for rows without a target, which mean PDF/X-4, and for "vt1"; false for "x1a" and "x3",
    // whose version 1.4 is older than object streams.
    EXPECT_EQ(packed, c.Args.size() < 2 || c.Args[1] == "vt1") << c.Args[0];
    // Our own preflight of the file as written agrees.
    TRunResult pre = RunProgram({ProgramPath(), "--preflight", out, c.Args.size() > 1 ? c.Args[1] : "x4"});
    EXPECT_EQ(pre.ExitCode, c.Exit) << pre.Output;
  }
  // The last argument is the profile; a PDF in its place must be refused with a clear message.
  TRunResult bad = RunProgram({ProgramPath(), "--pdfx", dir.File("rgb.pdf"), dir.File("o.pdf"), "x4",
                               dir.File("rgb.pdf")});
  EXPECT_EQ(bad.ExitCode, 1) << bad.Output;
  EXPECT_NE(bad.Output.find("Das ICC-Profil ist nicht lesbar."), std::string::npos) << bad.Output;
}

}  // namespace zefPDFApp_Cli_PdfX_test
