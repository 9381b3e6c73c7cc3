/*
 * Tests text recognition, both through direct calls and through the program's --ocr command. The
 * scans are made on the spot: a one-line PDF is drawn as an image by pdftoppm and wrapped again by
 * img2pdf, which leaves a page without text. An environment guard points TESSDATA_PREFIX at an
 * empty folder to play a system without recognition data; child processes inherit that setting.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "app/zefPDFApp.Ocr.h"
#include "pdf/zefPdf.Document.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

// Derives /Length from the data, so the content can vary with the angle.
std::string Stream(const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One line of text, turned by the angle (positive: falling to the right on the page).
std::string OneLine(double AAngle) {
  // The matrix sends the text direction to (cos, -sin). For 2 degrees that is about (0.999391,
  // -0.034899), and as y points up in a PDF, the line falls to the right.
  const double a = AAngle * M_PI / 180;
  std::string cm;
  for (const double v : {std::cos(a), -std::sin(a), std::sin(a), std::cos(a)}) {
    char buf[32];
    // to_chars with a fixed format ignores the locale and never writes an exponent, which PDF
    // numbers do not allow.
    cm.append(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6).ptr);
    cm += ' ';
  }
  // Moves the origin to the middle of the 320 by 120 page; the text then starts at -140 -8 from
  // there, so it turns about the centre and stays on the page.
  cm += "160 60";
  // The octal escape \337 is the single byte for "ß" in WinAnsiEncoding, the encoding set for the
  // font.
  return MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 320 120] /Resources 4 0 R /Contents 5 0 R >>",
                  "<< /Font << /F1 6 0 R >> >>",
                  Stream("q " + cm + " cm BT /F1 22 Tf -140 -8 Td (Rechnung Stra\337e 12) Tj ET Q"),
                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
}

// An image-only PDF: the line drawn by poppler at 300 dpi, wrapped by img2pdf.
std::string Scan(const TTempDir& ADir, const std::string& AName, double AAngle) {
  WriteText(ADir.File(AName + "-src.pdf"), OneLine(AAngle));
  // With -singlefile the image is named AName.png without a page number, the name that the next
  // step expects.
  RunProgram({"pdftoppm", "-r", "300", "-png", "-singlefile", ADir.File(AName + "-src.pdf"), ADir.File(AName)});
  RunProgram({"img2pdf", "--output", ADir.File(AName + ".pdf"), ADir.File(AName + ".png")});
  return ADir.File(AName + ".pdf");
}

// Sets an environment variable for the life of the object and then restores it. Had keeps a
// variable that was unset apart from one that was set but empty, so the former is removed again.
struct TEnv {
  std::string Name, Old;
  bool Had;
  TEnv(const std::string& AName, const std::string& AValue) : Name(AName) {
    const char* v = std::getenv(AName.c_str());
    Had = v != nullptr;
    if (v) Old = v;
    setenv(AName.c_str(), AValue.c_str(), 1);
  }
  ~TEnv() {
    if (Had)
      setenv(Name.c_str(), Old.c_str(), 1);
    else
      unsetenv(Name.c_str());
  }
};

}  // namespace

TEST(ZpOcr, EngineAndLanguages) {
  ZEF_REQUIRE_FILES("/usr/share/tesseract-ocr/5/tessdata/deu.traineddata",
                    "/usr/share/tesseract-ocr/5/tessdata/eng.traineddata");
  EXPECT_EQ(ZpOcrEngineName(), "Tesseract");
  EXPECT_TRUE(ZpOcrAvailable());
  const auto langs = ZpOcrLanguages();
  EXPECT_NE(std::find(langs.begin(), langs.end(), "de"), langs.end());
  EXPECT_NE(std::find(langs.begin(), langs.end(), "en"), langs.end());
  // The data files carry three-letter names such as deu, while the list must give two-letter
  // codes.
  for (const auto& l : langs) EXPECT_EQ(l.size(), 2u) << l;
  TTempDir empty;
  // From here on the installed data is hidden, so the checks that need it have to come before.
  TEnv env("TESSDATA_PREFIX", empty.Path());
  EXPECT_FALSE(ZpOcrAvailable());
  EXPECT_TRUE(ZpOcrLanguages().empty());
  try {
    // A white picture of 64 by 64 pixels with 4 bytes each, 16384 bytes in all; the size is valid,
    // so the error can only stem from the missing data.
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
  const std::string scan = Scan(dir, "turned", 2);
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
  // The match object below points into this string, so it needs a name and must outlive the match.
  const std::string content = ToString(doc->GetPage(0)->ContentData());
  std::smatch m;
  ASSERT_TRUE(std::regex_search(content, m, std::regex("q( -?[0-9.]+){6} cm\n"))) << content.substr(0, 60);
  // The page content must open with a saved state and a matrix of six numbers, the turn that
  // straightens the scan; at most three characters may stand before it.
  EXPECT_LE(m.position(0), 3);
  // The input is now the first result, whose page already has text, so no page is left to
  // recognize.
  TRunResult again = RunProgram({ProgramPath(), "--ocr", out, dir.File("again.pdf")});
  EXPECT_NE(again.Output.find("Text erkannt: 0 Seiten"), std::string::npos) << again.Output;
}

TEST(CliOcr, NoRecognitionData) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "img2pdf");
  TTempDir dir;
  TTempDir empty;
  const std::string scan = Scan(dir, "s", 0);
  // The scan is ready by now; the guard affects only the program started next.
  TEnv env("TESSDATA_PREFIX", empty.Path());
  TRunResult r = RunProgram({ProgramPath(), "--ocr", scan, dir.File("out.pdf")});
  EXPECT_NE(r.ExitCode, 0);
  EXPECT_NE(r.Output.find("Fehler: Texterkennung ist auf diesem System nicht verfügbar."), std::string::npos) << r.Output;
  // The failed run must not leave an output file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.pdf")));
}
