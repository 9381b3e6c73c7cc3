// The standard 14 fonts: names, look-alike names and their constant metrics.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Standard font indices: 0-11 the Latin fonts (family 0 Helvetica, 4 Times, 8 Courier,
// +1 bold, +2 italic), 100 Symbol, 101 ZapfDingbats, -1 none.
constexpr int32_t kStd14Symbol = 100;
constexpr int32_t kStd14Zapf = 101;

// Removes a subset tag "ABCDEF+".
std::string PdfStripSubsetPrefix(std::string_view AFontName);
// The standard font index of a font name (exact names first, then a style heuristic).
int32_t PdfStd14Index(std::string_view AFontName);
// The name of a Latin standard font 0-11, "" otherwise.
std::string_view PdfStd14Name(int32_t AIndex);
// Width of one UTF-16 code unit in Latin standard font AIndex (0-11); -1 when none.
int32_t PdfStd14Width(int32_t AIndex, char16_t AChar);
// Unicode (0 none) and width of a code of the Symbol (ATable 1) or ZapfDingbats (2) font.
char16_t PdfSymbolUnicode(int32_t ATable, uint8_t ACode);
int32_t PdfSymbolWidth(int32_t ATable, uint8_t ACode);
