// Scanned-page fixtures of the text recognition tests.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/common/TestSupport.h"

namespace zef::test {

// One line of text ("Rechnung Straße 12"), turned by the angle (positive: falling to the right
// on the page).
inline std::string OcrOneLinePdf(double AAngle) {
  const double a = AAngle * M_PI / 180;
  std::string cm;
  for (const double v : {std::cos(a), -std::sin(a), std::sin(a), std::cos(a)}) {
    char buf[32];
    cm.append(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6).ptr);
    cm += ' ';
  }
  cm += "160 60";
  const std::string content = "q " + cm + " cm BT /F1 22 Tf -140 -8 Td (Rechnung Stra\337e 12) Tj ET Q";
  return MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 320 120] /Resources 4 0 R /Contents 5 0 R >>",
                  "<< /Font << /F1 6 0 R >> >>",
                  "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
}

// An image-only PDF "AName.pdf" in the folder: the line drawn by poppler at 300 dpi, wrapped by
// img2pdf. Needs pdftoppm and img2pdf.
inline std::string OcrScanPdf(const TTempDir& ADir, const std::string& AName, double AAngle) {
  WriteText(ADir.File(AName + "-src.pdf"), OcrOneLinePdf(AAngle));
  RunProgram({"pdftoppm", "-r", "300", "-png", "-singlefile", ADir.File(AName + "-src.pdf"), ADir.File(AName)});
  RunProgram({"img2pdf", "--output", ADir.File(AName + ".pdf"), ADir.File(AName + ".png")});
  return ADir.File(AName + ".pdf");
}

// Sets an environment variable for the scope and puts the old value back.
struct TScopedEnv {
  std::string Name, Old;
  bool Had;
  TScopedEnv(const std::string& AName, const std::string& AValue) : Name(AName) {
    const char* v = std::getenv(AName.c_str());
    Had = v != nullptr;
    if (v) Old = v;
    setenv(AName.c_str(), AValue.c_str(), 1);
  }
  ~TScopedEnv() {
    if (Had)
      setenv(Name.c_str(), Old.c_str(), 1);
    else
      unsetenv(Name.c_str());
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;
};

}  // namespace zef::test
