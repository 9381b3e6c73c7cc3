// Text recognition pass: scanned pages get an invisible text layer over their word images,
// optionally after their skew was measured and removed. Engine and rasteriser are callbacks.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/os/ocr/zefOs.TextRecognition.h"

class TpdfDocument;

// Runs the pass over the pages (all pages for an empty list) and returns how many pages got a
// text layer. The rasteriser maps page space to pixels like the renderer's page matrix at
// AResolution / 72. Errors of the callbacks and the writer stop the pass and propagate.
int32_t PdfOcrPages(TpdfDocument* ADocument, const TpdfOcrEngine& AEngine, const TpdfPageRgbaRaster& ARaster,
                    const std::string& ALanguages, bool AOnlyWithoutText, const std::vector<int32_t>& APages,
                    const TpdfOcrProgress& AProgress, bool ADeskew, double AResolution);
// True when the page's extracted text holds nothing but blanks and control characters.
bool PdfOcrPageHasNoText(TpdfDocument* ADocument, int32_t APageIndex);
// Skew of the text lines in degrees, two decimals; positive when lines fall to the right.
// 0 for rasters too small or too empty to tell. The raster is RGBA or grey (one byte a pixel).
double PdfOcrEstimateSkew(const TBytes& APixels, int32_t AWidth, int32_t AHeight);
// Turns the page content by -AAngle degrees about the centre of the visible page.
void PdfOcrDeskewPage(TpdfDocument* ADocument, int32_t APageIndex, double AAngle);
// Writes the words as invisible text (render mode 3) over their boxes; boxes are raster pixels
// at AResolution. Boxes outside the raster are cut to it, words left without area are dropped.
void PdfOcrWriteTextLayer(TpdfDocument* ADocument, int32_t APageIndex, const TpdfOcrResult& AResult,
                          double AResolution);
// The renderer as rasteriser: default options without annotations. A raster that would pass
// AMaxPixels is made at the resolution that fits; the pass keeps the words in place. AGrey
// gives one grey byte per pixel instead of RGBA, which the recognition and the skew estimate
// read as well.
constexpr int64_t kPdfOcrMaxPixels = 100'000'000;
TpdfPageRgbaRaster PdfOcrRenderRaster(TpdfDocument* ADocument, int64_t AMaxPixels = kPdfOcrMaxPixels,
                                      bool AGrey = false);
