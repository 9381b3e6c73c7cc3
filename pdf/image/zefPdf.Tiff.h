// TIFF files: pages read as picture records, and rendered pages written as one multi-page file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pdf/image/zefPdf.Images.h"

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

// A little-endian multi-page TIFF, one strip per page. A source with fewer than
// Width x Height x 4 bytes of pixels raises EpdfError.
TBytes PdfWriteTiff(const std::vector<TpdfTiffSource>& Pages, TpdfTiffColor Color, TpdfTiffCompression Compression);

// The same file built page by page: each page is converted and compressed as it comes, so a
// long export holds one raster and the compressed pages, never every raster at once.
class TpdfTiffWriter {
 public:
  TpdfTiffWriter(TpdfTiffColor Color, TpdfTiffCompression Compression);
  // RGBA pixels, top row first, at least Width x Height x 4 bytes; Dpi <= 0 means 150.
  // Raises EpdfError for short pixels and for a file that would pass 4 GB.
  void AddPage(int32_t Width, int32_t Height, std::span<const uint8_t> Pixels, double Dpi);
  int32_t PageCount() const { return FPages; }
  // The file so far; the writer is empty afterwards.
  TBytes Finish();

 private:
  TpdfTiffColor FColor;
  TpdfTiffCompression FCompression;
  TBytes FFile;
  size_t FLinkAt = 4;  // where the offset of the next IFD goes
  int32_t FPages = 0;
};
// TIFF LZW (9 to 12 bit codes, most significant bit first, early change).
TBytes PdfLzwEncode(const TBytes& Data);
