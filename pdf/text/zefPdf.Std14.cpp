/*
 * Maps a font name to an index and answers width and Unicode queries from constant tables.
 * PdfStd14Index yields the index that the Latin calls take; its 100 and 101 for the two symbol
 * fonts are not what PdfSymbolUnicode and PdfSymbolWidth expect, which is ATable 1 or 2, so a
 * caller has to translate. Unknown input gives -1, 0 or an empty view rather than an error.
 */
#include "pdf/text/zefPdf.Std14.h"

#include <algorithm>

#include "pdf/text/zefPdf.FontData.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// The order is the index scheme itself, so Times-BoldItalic sits at 4 + 1 + 2 = 7. The rows of
// PdfStd14Widths are picked by the same index, so the two must stay in step.
constexpr std::string_view kLatinNames[12] = {
    "Helvetica",   "Helvetica-Bold",   "Helvetica-Oblique",   "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",       "Times-Italic",        "Times-BoldItalic",
    "Courier",     "Courier-Bold",     "Courier-Oblique",     "Courier-BoldOblique"};

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string PdfStripSubsetPrefix(std::string_view AFontName) {
  // At least eight characters, so that a name remains after the tag; a bare "ABCDEF+" is returned
  // whole.
  if (AFontName.size() >= 8 && AFontName[6] == '+' &&
      std::all_of(AFontName.begin(), AFontName.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
    return std::string(AFontName.substr(7));
  return std::string(AFontName);
}

int32_t PdfStd14Index(std::string_view AFontName) {
  std::string name = PdfStripSubsetPrefix(AFontName);
  for (int i = 0; i < 12; ++i)
    if (SameAscii(name, kLatinNames[i])) return i;
  if (SameAscii(name, "Symbol")) return kStd14Symbol;
  if (SameAscii(name, "ZapfDingbats")) return kStd14Zapf;
  std::string u;
  u.reserve(name.size());
  for (char c : name) {
    // Separators are dropped so that spellings agree: "Arial,Bold Italic" becomes ARIALBOLDITALIC
    // and yields 0 + 1 + 2 = 3.
    if (c == ' ' || c == '-' || c == ',') continue;
    u += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  std::string_view s = u;
  bool bold = s.find("BOLD") != s.npos || s.find("BLACK") != s.npos || s.find("HEAVY") != s.npos;
  bool italic = s.find("ITALIC") != s.npos || s.find("OBLIQUE") != s.npos;
  int family;
  if (s.starts_with("ARIAL") || s.starts_with("HELVETICA")) family = 0;
  else if (s.starts_with("TIMES")) family = 4;
  else if (s.starts_with("COURIER")) family = 8;
  else return -1;
  return family + (bold ? 1 : 0) + (italic ? 2 : 0);
}

std::string_view PdfStd14Name(int32_t AIndex) {
  return (AIndex >= 0 && AIndex < 12) ? kLatinNames[AIndex] : std::string_view();
}

int32_t PdfStd14Width(int32_t AIndex, char16_t AChar) {
  if (AIndex < 0 || AIndex >= 12) return -1;
  const char16_t* end = PdfStd14WidthKeys + kPdfStd14WidthKeyCount;
  // The binary search needs the keys in ascending order; the position found is also the column in
  // the font's width row.
  const char16_t* it = std::lower_bound(PdfStd14WidthKeys, end, AChar);
  if (it == end || *it != AChar) return -1;
  return PdfStd14Widths[AIndex][it - PdfStd14WidthKeys];
}

char16_t PdfSymbolUnicode(int32_t ATable, uint8_t ACode) {
  if (ATable == 1) return PdfSymbolTable[ACode].Unicode;
  if (ATable == 2) return PdfZapfDingbatsTable[ACode].Unicode;
  return 0;
}

int32_t PdfSymbolWidth(int32_t ATable, uint8_t ACode) {
  if (ATable == 1) return PdfSymbolTable[ACode].Width;
  if (ATable == 2) return PdfZapfDingbatsTable[ACode].Width;
  return -1;
}
