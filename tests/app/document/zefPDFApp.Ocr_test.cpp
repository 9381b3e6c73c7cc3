#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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
  // Only the languages asked for are read; English alone when none is asked.
  for (const auto& [asked, read] : std::vector<std::pair<std::string, std::string>>{
           {"de", "de"}, {" DE ", "de"}, {"de+en", "de+en"}, {"en", "en"}, {"", "en"}, {"  ", "en"}})
    EXPECT_EQ(ZpOcrRecognitionLanguages(asked), read) << asked;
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

// The grey raster reads as the colour one: the same words in the same boxes. A raster whose
// bytes fit neither one nor four a pixel is refused.
TEST(ZpOcr, GreyAndColourRastersReadAlike) {
  ZEF_REQUIRE_FILES("/usr/share/tesseract-ocr/5/tessdata/deu.traineddata");
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(OcrOneLinePdf(0)));
  int32_t w = 0, h = 0, gw = 0, gh = 0;
  const TBytes rgba = ZpOcrRaster(doc.get())(0, 300, w, h);
  const TBytes grey = ZpOcrGreyRaster(doc.get())(0, 300, gw, gh);
  ASSERT_EQ(grey.size(), static_cast<size_t>(w) * h);
  ASSERT_EQ(gw, w);
  ASSERT_EQ(gh, h);
  const TpdfOcrResult a = ZpOcrRecognize(rgba, w, h, "de"), b = ZpOcrRecognize(grey, w, h, "de");
  EXPECT_EQ(b.Width, w);
  EXPECT_EQ(b.Height, h);
  std::string words;
  for (const auto& word : b.Words) words += word.Text + " ";
  EXPECT_EQ(words, "Rechnung Straße 12 ");
  ASSERT_EQ(a.Words.size(), b.Words.size());
  for (size_t i = 0; i < a.Words.size(); ++i) {
    EXPECT_EQ(a.Words[i].Text, b.Words[i].Text);
    EXPECT_EQ(a.Words[i].Left, b.Words[i].Left);
    EXPECT_EQ(a.Words[i].Bottom, b.Words[i].Bottom);
  }
  for (const size_t bytes : {size_t{0}, grey.size() - 1, grey.size() + 1, grey.size() * 2, grey.size() * 4 - 1}) {
    try {
      ZpOcrRecognize(TBytes(bytes, 255), w, h, "de");
      ADD_FAILURE() << bytes << " bytes taken";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Texterkennung: Ungültiges Bild.") << bytes;
    }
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

// "--ocr" maps the text-recognition module and Tesseract, but neither the window module, Qt nor
// xmlsec; a copy of the program without the module names it.
TEST(CliOcr, RecognitionIsAModuleOfItsOwn) {
  ZEF_REQUIRE_TOOLS("env", "img2pdf");
  ZEF_REQUIRE_FILES("/usr/share/tesseract-ocr/5/tessdata/deu.traineddata");
  TTempDir dir;
  const std::string scan = OcrScanPdf(dir, "plain", 0);
  TRunResult r = RunProgram({"env", "LD_DEBUG=files", ProgramPath(), "--ocr", scan, dir.File("out.pdf"), "de"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output.substr(r.Output.size() > 2000 ? r.Output.size() - 2000 : 0);
  auto mapped = [&](std::string_view AName) { return r.Output.find(std::string(AName)) != std::string::npos; };
  EXPECT_TRUE(mapped("/libzefPDFOcr.so"));
  EXPECT_TRUE(mapped("libtesseract.so"));
  for (std::string_view heavy : {"libzefPDFWindow.so", "libQt6Core", "libxmlsec1"}) EXPECT_FALSE(mapped(heavy)) << heavy;

  const std::string copy = dir.File("zefPDF");
  std::filesystem::copy_file(ProgramPath(), copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  TRunResult missing = RunProgram({copy, "--ocr", scan, dir.File("out2.pdf"), "de"});
  EXPECT_NE(missing.ExitCode, 0);
  EXPECT_NE(missing.Output.find("libzefPDFOcr.so fehlt"), std::string::npos) << missing.Output;
  EXPECT_FALSE(std::filesystem::exists(dir.File("out2.pdf")));
}

namespace zefPDFApp_Ocr_test {

// The share in percent of the words of ATruth (with their counts) that AText holds too.
double WordRecall(const std::string& ATruth, const std::string& AText) {
  auto words = [](const std::string& AIn) {
    std::map<std::string, int32_t> m;
    std::istringstream in(AIn);
    for (std::string w; in >> w;) ++m[w];
    return m;
  };
  const auto truth = words(ATruth), got = words(AText);
  int32_t all = 0, hit = 0;
  for (const auto& [w, n] : truth) {
    all += n;
    const auto it = got.find(w);
    if (it != got.end()) hit += std::min(n, it->second);
  }
  return all ? 100.0 * hit / all : 0;
}

}  // namespace zefPDFApp_Ocr_test

// Real invoices scanned at 300 dpi: the text layer of "--ocr" holds the words of the page as the
// tesseract command reads them from the same image with the same languages, within two points of
// its recall (a rotated sidebar, digit groups and umlauts included).
TEST(CliOcr, RealInvoicesReadAsTheTesseractCommandReadsThem) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "img2pdf", "pdftotext", "tesseract");
  ZEF_REQUIRE_FILES("/usr/share/tesseract-ocr/5/tessdata/deu.traineddata",
                    "/usr/share/tesseract-ocr/5/tessdata/eng.traineddata");
  const std::string dev = "/work/shared/data/invoices-dev/ZUGFeRDv1/correct/";
  for (const std::string& original : {dev + "Intarsys/ZUGFeRD_1p0_BASIC_Einfach.pdf",
                                     dev + "Mustangproject/MustangGnuaccountingBeispielRE-20170509_505.pdf"}) {
    SCOPED_TRACE(original);
    ZEF_REQUIRE_FILES(original);
    TTempDir dir;
    ASSERT_EQ(RunProgram({"pdftoppm", "-r", "300", "-png", "-f", "1", "-l", "1", original, dir.File("seite")}).ExitCode, 0);
    std::string png;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
      if (e.path().extension() == ".png") png = e.path().string();
    ASSERT_FALSE(png.empty());
    ASSERT_EQ(RunProgram({"img2pdf", png, "-o", dir.File("scan.pdf")}).ExitCode, 0);
    const std::string truth = RunProgram({"pdftotext", "-f", "1", "-l", "1", original, "-"}).Output;
    // The same languages on both sides: German alone, and German with English.
    for (const auto& [asked, theirsLangs] : {std::pair{"de", "deu"}, std::pair{"de+en", "deu+eng"}}) {
      SCOPED_TRACE(asked);
      const TRunResult r = RunProgram({ProgramPath(), "--ocr", dir.File("scan.pdf"), dir.File("ocr.pdf"), asked});
      ASSERT_EQ(r.ExitCode, 0) << r.Output;
      const double ours =
          zefPDFApp_Ocr_test::WordRecall(truth, RunProgram({"pdftotext", dir.File("ocr.pdf"), "-"}).Output);
      const double theirs =
          zefPDFApp_Ocr_test::WordRecall(truth, RunProgram({"tesseract", png, "-", "-l", theirsLangs}).Output);
      std::printf("Wortausbeute %s (%s): %.1f %% (tesseract %.1f %%)\n",
                  std::filesystem::path(original).filename().c_str(), asked, ours, theirs);
      EXPECT_GE(ours, theirs - 2);
    }
  }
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
