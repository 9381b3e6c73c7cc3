#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "app/document/zefPDFApp.Ocr.h"
#include "pdf/core/zefPdf.Document.h"
#include "tests/app/OcrTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

TEST(ZpOcr, EngineAndLanguages) {
  ZEF_REQUIRE_FILES("/usr/share/tesseract-ocr/5/tessdata/deu.traineddata",
                    "/usr/share/tesseract-ocr/5/tessdata/eng.traineddata");
  EXPECT_EQ(ZpOcrEngineName(), "Tesseract");
  EXPECT_TRUE(ZpOcrAvailable());
  const auto langs = ZpOcrLanguages();
  EXPECT_NE(std::find(langs.begin(), langs.end(), "de"), langs.end());
  EXPECT_NE(std::find(langs.begin(), langs.end(), "en"), langs.end());
  for (const auto& l : langs) EXPECT_EQ(l.size(), 2u) << l;
  TTempDir empty;
  TScopedEnv env("TESSDATA_PREFIX", empty.Path());
  EXPECT_FALSE(ZpOcrAvailable());
  EXPECT_TRUE(ZpOcrLanguages().empty());
  try {
    ZpOcrRecognize(TBytes(64 * 64 * 4, 255), 64, 64, "de");
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Texterkennung ist auf diesem System nicht verfügbar.");
  }
}

// "--ocr" on an image-only scan turned by 2 degrees: the words are found, the page is
// straightened, the file is sound; a second run finds nothing left to do.
TEST(CliOcr, ScanBecomesSearchable) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "img2pdf", "pdftotext", "qpdf");
  ZEF_REQUIRE_FILES("/usr/share/tesseract-ocr/5/tessdata/deu.traineddata");
  TTempDir dir;
  const std::string scan = OcrScanPdf(dir, "turned", 2);
  const std::string out = dir.File("turned-ocr.pdf");
  TRunResult r = RunProgram({ProgramPath(), "--ocr", scan, out, "de"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("geschrieben: " + out), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("Text erkannt: 1 Seiten"), std::string::npos) << r.Output;
  EXPECT_EQ(RunProgram({"qpdf", "--check", out}).ExitCode, 0);
  const std::string text = RunProgram({"pdftotext", out, "-"}).Output;
  EXPECT_NE(text.find("Rechnung"), std::string::npos) << text;
  EXPECT_NE(text.find("Straße"), std::string::npos) << text;
  auto doc = TpdfDocument::LoadFromFile(out);
  const std::string content = ToString(doc->GetPage(0)->ContentData());
  std::smatch m;
  ASSERT_TRUE(std::regex_search(content, m, std::regex("q( -?[0-9.]+){6} cm\n"))) << content.substr(0, 60);
  EXPECT_LE(m.position(0), 3);
  TRunResult again = RunProgram({ProgramPath(), "--ocr", out, dir.File("again.pdf")});
  EXPECT_NE(again.Output.find("Text erkannt: 0 Seiten"), std::string::npos) << again.Output;
}

TEST(CliOcr, NoRecognitionData) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "img2pdf");
  TTempDir dir;
  TTempDir empty;
  const std::string scan = OcrScanPdf(dir, "s", 0);
  TScopedEnv env("TESSDATA_PREFIX", empty.Path());
  TRunResult r = RunProgram({ProgramPath(), "--ocr", scan, dir.File("out.pdf")});
  EXPECT_NE(r.ExitCode, 0);
  EXPECT_NE(r.Output.find("Fehler: Texterkennung ist auf diesem System nicht verfügbar."), std::string::npos) << r.Output;
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.pdf")));
}
