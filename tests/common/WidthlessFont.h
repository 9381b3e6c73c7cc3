// A simple font without Widths whose embedded CFF program spaces its glyphs: Nimbus Sans, with
// the metrics of Helvetica (A and B 667, C 722 in 1/1000), where a reader that ignores the
// program would take 500 for each.
#pragma once

#include <string>
#include <vector>

#include "pdf/text/zefPdf.TrueType.h"

namespace zef::test {

inline const char* const kWidthlessFontFile = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// The font dictionary, its descriptor and the program, as objects AFirst, AFirst + 1 and
// AFirst + 2; empty when the system lacks the face.
inline std::vector<std::string> WidthlessCffFont(int AFirst) {
  TBytes cff;
  try {
    cff = TpdfTrueType::LoadFromFile(kWidthlessFontFile)->TableData("CFF ");
  } catch (...) {
    return {};
  }
  if (cff.empty()) return {};
  const std::string program(cff.begin(), cff.end());
  return {"<< /Type /Font /Subtype /Type1 /BaseFont /Custom /FontDescriptor " + std::to_string(AFirst + 1) + " 0 R >>",
          "<< /Type /FontDescriptor /FontName /Custom /Flags 32 /FontBBox [-200 -300 1000 1000] /ItalicAngle 0 "
          "/Ascent 700 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 " +
              std::to_string(AFirst + 2) + " 0 R >>",
          "<< /Subtype /Type1C /Length " + std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream"};
}

}  // namespace zef::test
