// Constant tables of the base encodings and the standard 14 fonts (data in the generated .cpp).
#pragma once

#include <cstdint>

// Glyph names per code; "" means no name.
extern const char* const PdfStandardEncodingNames[256];
extern const char* const PdfWinAnsiEncodingNames[256];
extern const char* const PdfMacRomanEncodingNames[256];

constexpr int kPdfStd14WidthKeyCount = 372;
// Ascending UTF-16 code units; the widths of the twelve Latin fonts by standard index (-1 none).
extern const char16_t PdfStd14WidthKeys[kPdfStd14WidthKeyCount];
extern const int16_t PdfStd14Widths[12][kPdfStd14WidthKeyCount];

struct TpdfSymbolEntry {
  char16_t Unicode;  // 0: no glyph
  int16_t Width;
};
// The built-in encodings of Symbol and ZapfDingbats by code.
extern const TpdfSymbolEntry PdfSymbolTable[256];
extern const TpdfSymbolEntry PdfZapfDingbatsTable[256];
