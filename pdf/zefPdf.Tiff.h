// TIFF files: pages read as picture records, and rendered pages written as one multi-page file.
#pragma once

#include <cstdint>
#include <vector>

#include "pdf/zefPdf.Images.h"

// One page of a TIFF file with its resolution (0 when the file gives none).
struct TpdfTiffPage {
  TpdfImage Image;
  double DpiX = 0;
  double DpiY = 0;
};

// A rendered page for the writer: RGBA pixels, top row first; Dpi <= 0 means 150.
struct TpdfTiffSource {
  int32_t Width = 0;
  int32_t Height = 0;
  TBytes Pixels;
  double Dpi = 0;
};

enum TpdfTiffColor : uint8_t { tcRgb = 0, tcGray, tcBilevel };
enum TpdfTiffCompression : uint8_t { tzNone = 0, tzDeflate, tzLzw };

bool PdfIsTiff(const TBytes& Data);
// Every readable page in file order. Raises EpdfError ("Keine TIFF-Datei.", "TIFF: ...")
// instead of returning no page; damaged image data leaves zero bytes and is no error.
std::vector<TpdfTiffPage> PdfReadTiff(const TBytes& Data);

// A little-endian multi-page TIFF, one strip per page. Each source holds at least
// Width x Height x 4 bytes of pixels.
TBytes PdfWriteTiff(const std::vector<TpdfTiffSource>& Pages, TpdfTiffColor Color, TpdfTiffCompression Compression);
// TIFF LZW (9 to 12 bit codes, most significant bit first, early change).
TBytes PdfLzwEncode(const TBytes& Data);
