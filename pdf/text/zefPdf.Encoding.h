// Simple-font encodings: base encodings, Differences and glyph names to Unicode.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TpdfArray;

enum TpdfBaseEncoding : uint8_t { beStandard, beWinAnsi, beMacRoman, beSymbol, beZapf, beNone };

// Glyph name per one-byte code; "" is no name. Value type, all names empty at first.
struct TpdfSimpleEncoding {
  std::array<std::string, 256> Names;
  void Init(TpdfBaseEncoding ABase);
  // Overlays a Differences array (nullptr: nothing); references are not followed.
  void ApplyDifferences(const TpdfArray* ADifferences);
  // Lowest code named AGlyph, -1 when none.
  int32_t Code(std::string_view AGlyph) const;
};

// Exact names of the base encodings; false (ABase unchanged) for others.
bool PdfBaseEncodingByName(std::string_view AName, TpdfBaseEncoding& ABase);
// Unicode text (UTF-8) of a glyph name: glyph list, uniXXXX, uXXXX[XX], ZapfDingbats list;
// "" when none.
std::string PdfGlyphNameToUnicode(std::string_view AGlyphName);
