// Test helper: writes PDF files through cairo's PDF surface, an independent producer.
#pragma once

#include <string>
#include <vector>

namespace zef::test {

struct TCairoRun {
  std::string FontFile;  // a font file that FreeType reads (Type 1, TrueType, OpenType)
  double Size = 12;
  double X = 72, Y = 72;  // baseline start, cairo's top-down coordinates
  std::string Text;       // UTF-8
  bool Ligatures = false;  // show "fi"/"fl" as one glyph when the font has it
};

// One page of 595 × 842 points per inner vector. False with a message on failure.
bool MakeCairoPdf(const std::string& path, const std::vector<std::vector<TCairoRun>>& pages, std::string& error);

}  // namespace zef::test
