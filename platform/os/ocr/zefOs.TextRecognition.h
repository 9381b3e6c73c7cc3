// Text recognition of the system (Tesseract on Linux) and the callback types and records of
// a recognition pass: page rasters in, positioned words out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

// One recognised word; pixels, origin top-left, y downwards.
struct TpdfOcrWord {
  std::string Text;
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Width and Height give the raster size the word boxes refer to; 0 when not given.
struct TpdfOcrResult {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<TpdfOcrWord> Words;
};

// RGBA pixels of a page at a resolution in dots per inch; a width or height of 0 means no raster.
// A rasteriser made for recognition may give one grey byte per pixel instead.
using TpdfPageRgbaRaster = std::function<TBytes(int32_t PageIndex, double Dpi, int32_t& Width, int32_t& Height)>;
// Recognises RGBA pixels (rows of Width × 4 bytes), or grey ones (rows of Width bytes), in a
// language.
using TpdfOcrEngine =
    std::function<TpdfOcrResult(const TBytes& Pixels, int32_t Width, int32_t Height, const std::string& Language)>;
// Told the list position and the list length before each page; the invoice capture also
// tells (count, count) at the end.
using TpdfOcrProgress = std::function<void(int32_t PageIndex, int32_t PageCount)>;

// Tesseract's language names for language codes: "de" is "deu", "de+en" is "deu+eng"; a name
// it already knows passes unchanged.
std::string OsOcrLanguages(const std::string& ALanguage);
// Two-letter codes of the languages whose recognition data is installed, in a fixed order;
// data without a two-letter code (script detection, equations) is left out.
std::vector<std::string> OsOcrInstalledLanguages();
// True when the recognition data of every language is installed.
bool OsOcrAvailable(const std::string& ALanguage);
// Recognises the words of an RGBA or a grey raster (exactly width × height bytes) with
// Tesseract; grey goes to it as it is. Raises Exception
// "Texterkennung: Sprache %s ist nicht installiert." when the language data is missing and
// "Texterkennung: Ungültiges Bild." for a raster whose size does not fit its bytes. Boxes of
// words that touch within a line are moved apart.
TpdfOcrResult OsRecognizeText(const TBytes& APixels, int32_t AWidth, int32_t AHeight, const std::string& ALanguage,
                              double ADpi = 300);
// The system's recognition as an engine callback, for rasters made at ADpi.
TpdfOcrEngine OsOcrEngine(double ADpi = 300);
